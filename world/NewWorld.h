#pragma once

#include "utils/Reference.h"

#include <cstdint>

class PCG32;

namespace Nebulith
{

class WorldNodeIFS;
typedef Reference<WorldNodeIFS> WorldNodeIFSRef;

/// The IFS a new world starts from, named "New empty world": a camera "Camera" at (0, 0) with rotate 0 and
/// sensor_width 4, no iterators, no animation parameters, a copy of the template's imaging (else a new "Imaging"
/// of the given size) and a copy of the template's colouring (else a random palette of num_colour_nodes knots per
/// curve, the only use of the generator). The template may be empty and is not changed.
WorldNodeIFSRef newEmptyWorld(WorldNodeIFSRef template_ifs, int32_t num_colour_nodes, int32_t image_width,
	int32_t image_height, PCG32& rng);

} // namespace Nebulith
