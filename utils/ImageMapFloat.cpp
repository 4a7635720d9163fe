/*
 * Stores interleaved float channels and provides wrapped lookups, channel copies, blurring and
 * resizing. The two plain lookups share bilinearPos, which turns u and v into four corner pixels
 * and their weights; the derivative lookup works out its own three-by-three neighbourhood. Images
 * with one or two channels are treated as grey from their first channel, while those with three or
 * more use the first three as colour.
 */
#include "utils/ImageMapFloat.h"

#include "utils/Exception.h"
#include "utils/FloatImage.h"
#include "utils/ImageResize.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

ImageMapFloat::ImageMapFloat(size_t width_, size_t height_, size_t num_channels)
:	width(width_),
	height(height_),
	N(num_channels),
	gamma(2.2f),
	ds_over_2(0.5f / (float)width_),
	dt_over_2(0.5f / (float)height_)
{
	size_t num_floats;
	// The second product reuses num_floats as input and output, and runs only if width x height
	// fitted. Both checks come before the allocation, since a wrapped product would give an array
	// too small for the pixel indexing.
	if(__builtin_mul_overflow(width, height, &num_floats) || __builtin_mul_overflow(num_floats, N, &num_floats))
		throw Lumerin::Exception("Failed to create image (memory allocation failure)");
	try
	{
		data.resizeNoCopy(num_floats);
	}
	catch(std::bad_alloc&)
	{
		throw Lumerin::Exception("Failed to create image (memory allocation failure)");
	}
}

Colour4f ImageMapFloat::pixelColour(size_t x, size_t y) const
{
	const float* p = getPixel(x, y);
	// With fewer than three channels the first value fills all four components, the fourth
	// included; a colour image gets 0 there.
	if(N >= 3)
		return Colour4f(p[0], p[1], p[2], 0);
	return Colour4f(p[0], p[0], p[0], p[0]);
}

namespace
{

// The integer part of a coordinate in [0, size], kept within [0, size - 1]; NaN gives 0.
inline size_t clampedIndex(float x, size_t size)
{
	if(!(x >= 0))
		return 0;
	const size_t i = (size_t)x;
	return i < size ? i : size - 1;
}

inline size_t wrapNext(size_t i, size_t size)
{
	// For a size of 1 this returns 0, so both corners fall on the same pixel.
	return i + 1 >= size ? 0 : i + 1;
}

// The corners and bilinear weights of a wrapped lookup.
struct BilinearPos
{
	size_t x0, x1, y0, y1;
	__m128 weights;  // (x0, y0), (x1, y0), (x0, y1), (x1, y1).
};

inline BilinearPos bilinearPos(float u, float v, size_t W, size_t H)
{
	const float x = (float)W * (u - std::floor(u));
	// Negating v makes it run upwards from the bottom row's side: with H = 4, v = 0.25 gives 4 x
	// 0.75 = row 3. Rounding may yield exactly H, which clampedIndex turns into the last row with
	// a fraction of 1.
	const float y = (float)H * ((-v) - std::floor(-v));
	BilinearPos p;
	p.x0 = clampedIndex(x, W);
	p.y0 = clampedIndex(y, H);
	p.x1 = wrapNext(p.x0, W);
	p.y1 = wrapNext(p.y0, H);
	const float fx = x - (float)p.x0;
	const float fy = y - (float)p.y0;
	// _mm_set_ps takes the highest lane first, so the lanes end up in the corner order given in
	// BilinearPos. For fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125, which sum to
	// 1.
	p.weights = _mm_mul_ps(_mm_set_ps(fx, 1 - fx, fx, 1 - fx), _mm_set_ps(fy, fy, 1 - fy, 1 - fy));
	return p;
}

inline float horizontalSum(__m128 v)
{
	alignas(16) float f[4];
	_mm_store_ps(f, v);
	return (f[0] + f[1]) + (f[2] + f[3]);
}

inline float lerp(float a, float b, float t)
{
	return a * (1 - t) + b * t;
}

} // namespace

Colour4f ImageMapFloat::sampleColourTiled(float u, float v) const
{
	const BilinearPos p = bilinearPos(u, v, width, height);
	const float* c00 = getPixel(p.x0, p.y0);
	const float* c10 = getPixel(p.x1, p.y0);
	const float* c01 = getPixel(p.x0, p.y1);
	const float* c11 = getPixel(p.x1, p.y1);
	alignas(16) float w[4];
	_mm_store_ps(w, p.weights);

	__m128 sum;
	if(N >= 3)
	{
		// The three floats are picked singly because a four-float load at the last pixel of a
		// three-channel image would read past its end.
		sum = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_set_ps(0, c00[2], c00[1], c00[0]));
		sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[1]), _mm_set_ps(0, c10[2], c10[1], c10[0])));
		sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[2]), _mm_set_ps(0, c01[2], c01[1], c01[0])));
		sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[3]), _mm_set_ps(0, c11[2], c11[1], c11[0])));
	}
	else
	{
		// The samples are listed in reverse so that each meets its own corner's weight.
		const float s = horizontalSum(_mm_mul_ps(p.weights, _mm_set_ps(c11[0], c01[0], c10[0], c00[0])));
		sum = _mm_set1_ps(s);
	}
	Colour4f c;
	_mm_store_ps(c.x, sum);
	return c;
}

float ImageMapFloat::sampleChannelTiled(float u, float v, size_t channel) const
{
	// The channel must be below N, as it directly indexes the floats of a pixel.
	const BilinearPos p = bilinearPos(u, v, width, height);
	const __m128 samples = _mm_set_ps(getPixel(p.x1, p.y1)[channel], getPixel(p.x0, p.y1)[channel],
		getPixel(p.x1, p.y0)[channel], getPixel(p.x0, p.y0)[channel]);
	return horizontalSum(_mm_mul_ps(p.weights, samples));
}

float ImageMapFloat::sampleChannelZeroWithDerivatives(float u, float v, float& d_du_out, float& d_dv_out) const
{
	// Shift to pixel centres, then use the quadratic B-spline's derivative over three columns and rows.
	const float us = u - ds_over_2;
	const float vs = -v - dt_over_2;
	const float x = (float)width * (us - std::floor(us));
	const float y = (float)height * (vs - std::floor(vs));
	const size_t x0 = clampedIndex(x, width), y0 = clampedIndex(y, height);
	const size_t x1 = wrapNext(x0, width), x2 = wrapNext(x1, width);
	const size_t y1 = wrapNext(y0, height), y2 = wrapNext(y1, height);
	const float fx = x - (float)x0;
	const float fy = y - (float)y0;

	auto T = [&](size_t px, size_t py) { return getPixel(px, py)[0]; };

	// Two rows (or columns) either side of the sample point, and the blend factor between them.
	const bool lower_y = fy + 0.5f < 1;
	// The half pixel taken off above is added back here, so the value is blended at the unshifted
	// position. With width 4, u = 0.5 gives x = 1.5, x0 = 1 and fx = 0.5; then xa = 2 and tx = 0,
	// which is column 2 exactly.
	const size_t ya = lower_y ? y0 : y1, yb = lower_y ? y1 : y2;
	const float ty = lower_y ? fy + 0.5f : fy - 0.5f;
	const bool lower_x = fx + 0.5f < 1;
	const size_t xa = lower_x ? x0 : x1, xb = lower_x ? x1 : x2;
	const float tx = lower_x ? fx + 0.5f : fx - 0.5f;

	// The weights sum to 0, so a constant image has no slope. At fx = 0.5 they are -0.5, 0 and
	// 0.5, a central difference; at fx = 1 they match those of the next pixel at 0, so the slope
	// has no jump between pixels. Multiplying by the width converts it from per pixel to per unit
	// of u.
	const float wx0 = -(1 - fx), wx1 = 1 - 2 * fx, wx2 = fx;
	auto rowDerivative = [&](size_t row) { return wx0 * T(x0, row) + wx1 * T(x1, row) + wx2 * T(x2, row); };
	d_du_out = lerp(rowDerivative(ya), rowDerivative(yb), ty) * (float)width;

	const float wy0 = -(1 - fy), wy1 = 1 - 2 * fy, wy2 = fy;
	auto columnDerivative = [&](size_t col) { return wy0 * T(col, y0) + wy1 * T(col, y1) + wy2 * T(col, y2); };
	// The factor is negative because y grows as v falls.
	d_dv_out = lerp(columnDerivative(xa), columnDerivative(xb), tx) * -(float)height;

	return lerp(lerp(T(xa, ya), T(xb, ya), tx), lerp(T(xa, yb), T(xb, yb), tx), ty);
}

// A new one-channel image holding one channel of src.
static Reference<Map2D> channelCopy(const ImageMapFloat& src, size_t channel)
{
	const size_t W = src.getWidth(), H = src.getHeight(), N = src.numChannels();
	ImageMapFloat* out = new ImageMapFloat(W, H, 1);
	const float* s = src.getData();
	float* d = out->getData();
	for(size_t i = 0; i < W * H; ++i)
		d[i] = s[i * N + channel];
	return out;
}

Reference<Map2D> ImageMapFloat::extractAlphaChannel() const
{
	// The last channel is taken whatever N is, so a one-channel image yields a copy of its only
	// channel.
	return channelCopy(*this, N - 1);
}

bool ImageMapFloat::isAlphaChannelAllOne() const
{
	// An image without alpha counts as fully opaque.
	if(!hasAlphaChannel())
		return true;
	for(size_t i = 0; i < width * height; ++i)
		if(data[i * N + N - 1] != 1.0f)
			return false;
	return true;
}

Reference<Map2D> ImageMapFloat::extractChannelZero() const
{
	return channelCopy(*this, 0);
}

Reference<Map2D> ImageMapFloat::toSingleChannelImage() const
{
	return channelCopy(*this, 0);
}

Reference<Map2D> ImageMapFloat::toFloatImage() const
{
	FloatImage* out = new FloatImage(width, height);
	for(size_t y = 0; y < height; ++y)
		for(size_t x = 0; x < width; ++x)
		{
			const float* p = getPixel(x, y);
			Colour3f& c = out->getPixel(x, y);
			if(N >= 3)
				c = Colour3f(p[0], p[1], p[2]);
			else
				c = Colour3f(p[0], p[0], p[0]);
		}
	return out;
}

Reference<Map2D> ImageMapFloat::getBlurredGreyscale(TaskManager& task_manager) const
{
	// The second channel of a two-channel image and anything beyond the third stay out of the
	// mean.
	const size_t k = N <= 2 ? 1 : 3;
	ImageMapFloat grey(width, height, 1);
	for(size_t i = 0; i < width * height; ++i)
	{
		float sum = 0;
		for(size_t c = 0; c < k; ++c)
			sum += data[i * N + c];
		grey.getData()[i] = sum / (float)k;
	}
	Reference<ImageMapFloat> out = new ImageMapFloat(width, height, 1);
	// The blur parameter scales with the longer side, 10 for 1000 pixels. grey is a local, so the
	// blur must have finished with it when this call returns.
	gaussianBlur(grey, *out, 0.01f * (float)std::max(width, height), task_manager);
	return out;
}

Reference<Map2D> ImageMapFloat::resize(size_t target_size, bool& is_linear_out) const
{
	is_linear_out = true;
	// Channels beyond the first, or beyond the third for colour, are dropped.
	const size_t out_channels = N < 3 ? 1 : 3;
	const ImageResize::Size new_size = ImageResize::fitLongerSide(width, height, target_size);
	Reference<ImageMapFloat> out = new ImageMapFloat(new_size.width, new_size.height, out_channels);
	// Returning here for an empty image avoids dividing by zero below.
	if(new_size.width == 0)
		return out;
	// Source pixels per output pixel: shrinking a width of 1000 to 250 gives 4.
	const float scale = (float)width / (float)new_size.width;
	ImageResize::tentFilterRows(*this, *out, scale, scale, 0, new_size.height);
	return out;
}
