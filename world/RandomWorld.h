#pragma once

#include "world/TransformRegistry.h"

#include <cstdint>

class PCG32;

namespace Nebulith
{

class WorldNodeIFS;
typedef Reference<WorldNodeIFS> WorldNodeIFSRef;

/// One unit float from one output r: the float with bits (r >> 9) | 0x3F800000, minus 1; in [0, 1), step 2^-23.
float randomUnitFloat(PCG32& rng);

/// A complete random world: newEmptyWorld, num_iterators iterators "Iterator 1", "Iterator 2", ..., preset
/// transforms with probability 0.2 (one unit float) or random transforms from the registry, random shaders and
/// selectors at time 0 and a new random palette. Of the template (which may be empty) it keeps at most the imaging
/// and the shader opacities; the template and the registry are only read.
WorldNodeIFSRef newRandomWorld(WorldNodeIFSRef& template_ifs, int32_t num_iterators, int32_t num_colour_nodes,
	int32_t image_width, int32_t image_height, PCG32& rng, TransformRegistryRef& registry);

} // namespace Nebulith
