/*
 * Assembles a random world as a fixed sequence of steps on one world object: an empty world, its
 * iterators, then transforms, shaders, selectors and palette. The steps share a single generator,
 * so their order decides which numbers each one receives.
 */
#include "world/RandomWorld.h"

#include "utils/PCG32.h"
#include "utils/StringUtils.h"
#include "world/NewWorld.h"
#include "world/RandomPalette.h"
#include "world/RandomShaders.h"
#include "world/RandomTransforms.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodeIterator.h"

#include <cstring>

namespace Nebulith
{

float randomUnitFloat(PCG32& rng)
{
	// The upper 23 bits of the output become the mantissa of a float in [1, 2). Output 0x80000000
	// gives bits 0x3FC00000, which is 1.5, so the result is 0.5.
	const uint32_t bits = (rng.next() >> 9) | 0x3F800000u;
	float x;
	std::memcpy(&x, &bits, sizeof(x));
	return x - 1.0f;
}

WorldNodeIFSRef newRandomWorld(WorldNodeIFSRef& template_ifs, int32_t num_iterators, int32_t num_colour_nodes,
	int32_t image_width, int32_t image_height, PCG32& rng, TransformRegistryRef& registry)
{
	WorldNodeIFSRef world = newEmptyWorld(template_ifs, num_colour_nodes, image_width, image_height, rng);
	for(int32_t i = 1; i <= num_iterators; ++i)
		world->iterators->addChild(new WorldNodeIterator("Iterator " + int32ToString(i)));

	// The iterators must exist before this point, as the randomising steps receive only the world.
	if(randomUnitFloat(rng) < 0.2f)
		randomisePresetTransforms(template_ifs, world, rng);
	else
		randomiseAllTransforms(template_ifs, world, rng, registry);
	randomiseShaders(template_ifs, world, rng, 0.0);
	randomiseSelectors(template_ifs, world, rng, 0.0);
	randomisePalette(template_ifs, world, num_colour_nodes, rng);
	return world;
}

} // namespace Nebulith
