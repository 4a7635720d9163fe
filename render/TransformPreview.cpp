/*
 * Draws a picture of one compiled variation by sending fixed pseudo-random points through it and
 * splatting the results into a float image, which is then scaled to bytes. The caller's state
 * keeps the image and the data blocks between calls, and each call clears or refills them. The
 * indices are checked first and the output is written last, so a call that fails early leaves the
 * old picture alone. The generator must already hold a built world.
 */
#include "render/TransformPreview.h"

#include "render/IfsCodeGenerator.h"
#include "lang/vm/RuntimeLibrary.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/PCG32.h"

#include <algorithm>
#include <cmath>

namespace Nebulith
{

namespace
{

const int NUM_SAMPLES = 131072;
// The input square [-1, 1] spans 128 of the 160 pixels, so a variation that changes nothing fills
// pixels 16 to 144 and leaves a margin around it.
const float PIXELS_PER_UNIT = 64.f;

// A uniform draw in [0, 1): the 32-bit output times 2^-32, exact in a double.
double draw(PCG32& rng) { return (double)rng.next() * (1.0 / 4294967296.0); }

// Adds the colour with the weight to pixel (x, y) when it lies inside the image.
void addToPixel(ImageMapFloat& image, int x, int y, float weight, const float colour[3])
{
	// Only the upper edge is tested: callers pass coordinates that are at least 0, but the right
	// or lower neighbour of the last pixel can be 160.
	if(x >= TRANSFORM_PREVIEW_SIZE || y >= TRANSFORM_PREVIEW_SIZE)
		return;
	float* p = image.getPixel((size_t)x, (size_t)y);
	for(int c = 0; c < 3; ++c)
		p[c] += colour[c] * weight;
}

} // namespace

void renderTransformPreview(IfsCodeGenerator& generator, int32_t iterator_index, int32_t stage, int32_t index_in_stage,
	TransformPreviewState& state, Bitmap& output)
{
	const std::vector<CompiledIterator>& iterators = generator.compiledIterators();
	if(iterator_index < 0 || (size_t)iterator_index >= iterators.size())
	{
		consolePrint("ERROR: no such iter");
		return;
	}
	const CompiledIterator& iter = iterators[(size_t)iterator_index];
	const std::vector<CompiledVariation>& list = stage == 0 ? iter.pre_variations : (stage == 1 ? iter.variations : iter.post_variations);
	if(index_in_stage < 0 || (size_t)index_in_stage >= list.size() || !list[(size_t)index_in_stage].eval_fn)
	{
		consolePrint("ERROR: no such in_stage_index");
		return;
	}
	const CompiledEvalFn eval = list[(size_t)index_in_stage].eval_fn;

	if(state.image.isNull())
		state.image = new ImageMapFloat(TRANSFORM_PREVIEW_SIZE, TRANSFORM_PREVIEW_SIZE, 3);
	ImageMapFloat& image = *state.image;
	std::fill(image.getData(), image.getData() + TRANSFORM_PREVIEW_SIZE * TRANSFORM_PREVIEW_SIZE * 3, 0.f);

	// Compiled code may read whole arrays of randoms: they always hold the declared 64.
	state.internal_data.resizeNoCopy(generator.internalCount());
	state.uniforms.resizeNoCopy(std::max<size_t>(iter.num_unit_randoms, IfsCodeGenerator::MAX_RANDOMS));
	state.gaussians.resizeNoCopy(std::max<size_t>(iter.num_gauss_randoms, IfsCodeGenerator::MAX_RANDOMS));
	// Resizing does not set the contents, and entries beyond the variation's own count are not
	// drawn below, so they are zeroed to keep the picture repeatable.
	std::fill(state.uniforms.data(), state.uniforms.data() + state.uniforms.size(), 0.0);
	std::fill(state.gaussians.data(), state.gaussians.data() + state.gaussians.size(), 0.0);
	// Needs the block at its final size, and must run before the first evaluation reads it.
	generator.runInitFunctions(0.0, state.internal_data.data());

	// Compiled code that the run-time library fails (an exhausted heap) is left by a long jump.
	auto sample = [&] {
		PCG32 rng;
		// The same start on every call makes the picture repeatable. Changing the number or order
		// of the draws below changes it.
		rng.state = 0x6147D0B53255FCB7ULL;
		rng.increment = 3;
		alignas(16) double p[2];
		alignas(16) double result[2];
		for(int s = 0; s < NUM_SAMPLES; ++s)
		{
			const double ux = draw(rng), uy = draw(rng);
			p[0] = 2 * ux - 1;
			p[1] = 2 * uy - 1;
			for(uint32_t i = 0; i < iter.num_unit_randoms; ++i)
				state.uniforms[i] = draw(rng);
			for(uint32_t i = 0; i < iter.num_gauss_randoms; ++i)
			{
				const double u1 = draw(rng), u2 = draw(rng);
				// The Box-Muller transform, keeping only its cosine half, so each Gaussian costs
				// two draws. For example, u1 = 0.5 and u2 = 0 give about 1.177.
				state.gaussians[i] = std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
			}

			eval(result, p, state.internal_data.data(), state.uniforms.data(), state.gaussians.data());
			// All draws of the sample are done by now, so dropping a point does not shift the
			// numbers of later ones.
			if(!std::isfinite(result[0]) || !std::isfinite(result[1]))
				continue;
			const float px = (float)result[0] * PIXELS_PER_UNIT + 80.f;
			const float py = (float)result[1] * PIXELS_PER_UNIT + 80.f;
			// Range-tested before the conversion; beyond the image nothing would be drawn anyway.
			if(!(px >= 0.f && py >= 0.f && px < (float)TRANSFORM_PREVIEW_SIZE && py < (float)TRANSFORM_PREVIEW_SIZE))
				continue;
			const int ix = (int)px, iy = (int)py;
			// The fractions share the point among four pixels with weights that add up to 1. At
			// (100.25, 50.5) the left two get 0.375 each and the right two 0.125 each.
			const float fx = px - (float)ix, fy = py - (float)iy;
			const float colour[3] = { (float)ux, (float)uy, 0.5f };
			addToPixel(image, ix, iy, (1 - fx) * (1 - fy), colour);
			addToPixel(image, ix + 1, iy, fx * (1 - fy), colour);
			addToPixel(image, ix, iy + 1, (1 - fx) * fy, colour);
			addToPixel(image, ix + 1, iy + 1, fx * fy, colour);
		}
	};
	std::string error;
	// Thrown before output is resized or written, which keeps the previous picture intact.
	if(!VirelRuntime::runGuarded(sample, error))
		throw Lumerin::Exception(error);

	const size_t num_values = (size_t)TRANSFORM_PREVIEW_SIZE * TRANSFORM_PREVIEW_SIZE * 3;
	const float* values = image.getData();
	double sum = 0;
	size_t num_positive = 0;
	for(size_t i = 0; i < num_values; ++i)
	{
		sum += values[i];
		if(values[i] > 0)
			++num_positive;
	}
	// Channel values that received nothing are left out of the mean, so a sparse picture is not
	// over-brightened. Two positive values 1 and 3 give 2 * 127.5 / 4 = 63.75, and so the bytes 63
	// and 191. An empty image uses 1 instead of dividing by 0.
	const double scale = num_positive > 0 ? (double)num_positive * 127.5 / sum : 1.0;

	output.resize(TRANSFORM_PREVIEW_SIZE, TRANSFORM_PREVIEW_SIZE);
	for(int y = 0; y < TRANSFORM_PREVIEW_SIZE; ++y)
		for(int x = 0; x < TRANSFORM_PREVIEW_SIZE; ++x)
		{
			const float* v = image.getPixel((size_t)x, (size_t)y);
			uint8_t* b = output.getPixel((size_t)x, (size_t)y);
			// Bytes are stored blue first. The limit comes before the cast because converting a
			// larger value to uint8_t is undefined.
			b[0] = (uint8_t)std::min(scale * v[2], 255.0);
			b[1] = (uint8_t)std::min(scale * v[1], 255.0);
			b[2] = (uint8_t)std::min(scale * v[0], 255.0);
			b[3] = 255;
		}
}

} // namespace Nebulith
