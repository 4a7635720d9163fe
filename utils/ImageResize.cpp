/*
 * Computes target sizes and resamples float images with a tent filter. For a range of destination
 * rows, the source pixels and weights under the tent are worked out per column and per row, and
 * their products weight the source pixels. Dividing by the weight sum evens out tents cut off at
 * the borders. The calls share no state.
 */
#include "utils/ImageResize.h"

#include "utils/ImageMapFloat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ImageResize
{

Size fitLongerSide(size_t width, size_t height, size_t target_size)
{
	if(width == 0 || height == 0)
		return Size{0, 0};
	Size s;
	if(width < height)
	{
		s.height = target_size;
		// The 128-bit product cannot overflow before the division. A 300 x 400 image with target
		// 100 becomes 75 x 100.
		s.width = (size_t)((unsigned __int128)width * target_size / height);
	}
	else
	{
		s.width = target_size;
		s.height = (size_t)((unsigned __int128)height * target_size / width);
	}
	s.width = std::max<size_t>(s.width, 1);
	s.height = std::max<size_t>(s.height, 1);
	return s;
}

namespace
{

// The source pixels under a tent of the given radius at centre c, with their weights.
struct Footprint
{
	size_t begin;
	std::vector<float> weights;
};

void footprint(float c, float radius, size_t size, Footprint& f)
{
	// For c = 4 and radius 2 the range is 3 to 6, with weights 0.5, 1, 0.5 and 0; the clamps keep
	// it inside the image.
	const long lo = std::max(0L, (long)(c - (radius - 1)));
	const long hi = std::min((long)size, (long)(c + radius + 1));
	f.begin = (size_t)lo;
	f.weights.clear();
	for(long a = lo; a < hi; ++a)
		f.weights.push_back(std::max(0.f, 1 - std::fabs((float)a - c) / radius));
}

} // namespace

void tentFilterRows(const ImageMapFloat& src, ImageMapFloat& dst, float sx, float sy, size_t row_begin, size_t row_end)
{
	const size_t src_channels = src.numChannels();
	const size_t channels = dst.numChannels();
	const size_t W = src.getWidth(), H = src.getHeight();
	const size_t W2 = dst.getWidth();
	// A radius below 1 could miss every source pixel when enlarging; at 1 the filter interpolates
	// between neighbours.
	const float rx = std::max(sx, 1.f), ry = std::max(sy, 1.f);

	// Column footprints do not depend on the row, so they are built once per call.
	std::vector<Footprint> columns(W2);
	for(size_t i = 0; i < W2; ++i)
		footprint((float)i * sx, rx, W, columns[i]);

	Footprint rows;
	std::vector<float> sum(channels);
	for(size_t j = row_begin; j < row_end; ++j)
	{
		footprint((float)j * sy, ry, H, rows);
		for(size_t i = 0; i < W2; ++i)
		{
			const Footprint& cols = columns[i];
			std::fill(sum.begin(), sum.end(), 0.f);
			float weight_sum = 0;
			for(size_t b = 0; b < rows.weights.size(); ++b)
			{
				const float wy = rows.weights[b];
				for(size_t a = 0; a < cols.weights.size(); ++a)
				{
					const float w = cols.weights[a] * wy;
					const float* p = src.getPixel(cols.begin + a, rows.begin + b);
					for(size_t c = 0; c < channels && c < src_channels; ++c)
						sum[c] += w * p[c];
					weight_sum += w;
				}
			}
			float* out = dst.getPixel(i, j);
			// The weight sum is positive whenever the source has pixels: the nearest one lies within the tent.
			for(size_t c = 0; c < channels; ++c)
				out[c] = (c < src_channels && weight_sum > 0) ? sum[c] / weight_sum : 0;
		}
	}
}

} // namespace ImageResize
