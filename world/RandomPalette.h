#pragma once

#include "utils/Reference.h"

#include <cstdint>

class PCG32;

namespace Nebulith
{

class WorldNodeIFS;
typedef Reference<WorldNodeIFS> WorldNodeIFSRef;

/// Replaces the destination's colouring by a new one named "Colouring" whose "hue", "saturation" and "value"
/// curves hold num_colour_nodes evenly spaced knots (times 0 to 1) with random values: five draws per knot, knot
/// by knot. The curves' tables are built on the next updateAnimation. The template is not read. An empty
/// destination changes nothing and draws nothing. Fewer than two knots would give knot times that are not numbers:
/// throws Lumerin::Exception "A random palette needs at least two colour nodes (got <n>)." without drawing.
void randomisePalette(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, int32_t num_colour_nodes, PCG32& rng);

} // namespace Nebulith
