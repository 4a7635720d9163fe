#pragma once

#include "utils/AlignedArray.h"
#include "utils/Bitmap.h"
#include "utils/ImageMapFloat.h"
#include "utils/Reference.h"

#include <cstdint>

namespace Nebulith
{

class IfsCodeGenerator;

/// What a preview keeps between calls: its float image and the data blocks handed to compiled code (16-byte
/// aligned, grown as needed, never shrunk).
struct TransformPreviewState
{
	Reference<ImageMapFloat> image; // 160 x 160, 3 channels; made on first use.
	AlignedArray<double, 16> internal_data;
	AlignedArray<double, 16> uniforms;
	AlignedArray<double, 16> gaussians;
};

/// Side of the square preview image, in pixels.
const int TRANSFORM_PREVIEW_SIZE = 160;

/// Draws what one compiled variation does: it is applied once to 131,072 fixed pseudo-random points of [-1, 1]^2,
/// each result coloured by where it came from (red by x, green by y) and splatted at 64 pixels per unit around
/// the image centre; the picture is normalised to a mean of half brightness. stage 0, 1 and anything else select
/// the pre, main and post variations. The same compiled world always gives the same bytes. A missing iterator or
/// variation prints "ERROR: no such iter" or "ERROR: no such in_stage_index" and leaves output unchanged. A failure of
/// the Virel run-time library inside the compiled code (an exhausted heap) throws Lumerin::Exception with its message
/// and leaves output unchanged.
void renderTransformPreview(IfsCodeGenerator& generator, int32_t iterator_index, int32_t stage, int32_t index_in_stage,
	TransformPreviewState& state, Bitmap& output);

} // namespace Nebulith
