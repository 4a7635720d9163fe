#pragma once

#include <cstddef>

class ImageMapFloat;

/// The resampling shared by the image classes' resizes.
namespace ImageResize
{

struct Size
{
	size_t width, height;
};

/// The size whose longer side is target_size, the other side scaled to keep the aspect (integer part), each
/// side at least 1 pixel. An image without pixels gives 0 x 0.
Size fitLongerSide(size_t width, size_t height, size_t target_size);

/// Fills destination rows [row_begin, row_end) of every channel of dst from the same channels of src with a
/// separable tent filter: destination pixel (i, j) is centred at source (i sx, j sy), radii max(sx, 1) and
/// max(sy, 1). Reads only src and writes only those rows, so row ranges may run in parallel.
void tentFilterRows(const ImageMapFloat& src, ImageMapFloat& dst, float sx, float sy, size_t row_begin, size_t row_end);

} // namespace ImageResize
