/*
 * Holds three-channel float pixels, answers wrapped texture lookups on them and converts them to
 * other images. sampleColourTiled turns u and v into pixel positions while resize computes its
 * positions directly; both then rely on bilinearAt for the blending. The conversions hand back
 * newly allocated images through a Reference.
 */
#include "utils/FloatImage.h"

#include "utils/Exception.h"
#include "utils/ImageMapFloat.h"
#include "utils/ImageResize.h"
#include "utils/StringUtils.h"

#include <cmath>

FloatImage::FloatImage(size_t width_, size_t height_)
:	width(width_),
	height(height_)
{
	size_t num_pixels, num_bytes;
	// A pixel takes 12 bytes, three floats. If the first product overflows, the second is skipped
	// and num_bytes stays unset, which is why the message below then uses UINT64_MAX.
	const bool overflow = __builtin_mul_overflow(width, height, &num_pixels) || __builtin_mul_overflow(num_pixels, (size_t)12, &num_bytes);
	try
	{
		if(overflow)
			throw std::bad_alloc();
		pixels.resizeNoCopy(num_pixels);
	}
	catch(std::bad_alloc&)
	{
		throw Lumerin::Exception("Failed to create image (memory allocation failure of " +
			getNiceByteSize(overflow ? UINT64_MAX : (uint64_t)num_bytes) + ")");
	}
}

FloatImage::FloatImage(const FloatImage& other)
:	Map2D(),
	pixels(other.pixels),
	width(other.width),
	height(other.height)
{}

Colour4f FloatImage::pixelColour(size_t x, size_t y) const
{
	const Colour3f& c = getPixel(x, y);
	return Colour4f(c.r, c.g, c.b, 0);
}

// The fractional part, plus 1 when negative: [0, 1) for finite values.
static inline float wrappedFraction(float t)
{
	const float f = t - std::trunc(t);
	return f < 0 ? f + 1 : f;
}

// The integer part of a coordinate in [0, size], at most size - 1; NaN gives 0.
static inline size_t clampedIndex(float x, size_t size)
{
	// The negated test also catches NaN, whose conversion to an integer would be undefined.
	if(!(x >= 0))
		return 0;
	const size_t i = (size_t)x;
	// Rounding can make x equal size: a tiny negative u wraps to exactly 1. With width 4, x = 4
	// then gives index 3 and fraction 1, so bilinearAt takes everything from wrapped column 0.
	return i < size ? i : size - 1;
}

Colour4f FloatImage::sampleColourTiled(float u, float v) const
{
	// Rows run downwards while v runs upwards, hence 1 - v: with height 4, v = 0.25 gives y = 3.
	return bilinearAt((float)width * wrappedFraction(u), (float)height * wrappedFraction(1 - v));
}

Colour4f FloatImage::bilinearAt(float x, float y) const
{
	const size_t x0 = clampedIndex(x, width), y0 = clampedIndex(y, height);
	// The modulo needs a non-empty image. With width 4, x = 3.25 blends 0.75 of column 3 with 0.25
	// of column 0.
	const size_t x1 = (x0 + 1) % width, y1 = (y0 + 1) % height;
	const float fx = x - (float)x0, fy = y - (float)y0;
	const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
	const Colour3f& c00 = getPixel(x0, y0);
	const Colour3f& c10 = getPixel(x1, y0);
	const Colour3f& c01 = getPixel(x0, y1);
	const Colour3f& c11 = getPixel(x1, y1);
	return Colour4f(
		w00 * c00.r + w10 * c10.r + w01 * c01.r + w11 * c11.r,
		w00 * c00.g + w10 * c10.g + w01 * c01.g + w11 * c11.g,
		w00 * c00.b + w10 * c10.b + w01 * c01.b + w11 * c11.b,
		0);
}

float FloatImage::sampleChannelTiled(float u, float v, size_t) const
{
	const Colour4f c = sampleColourTiled(u, v);
	return (c.x[0] + c.x[1] + c.x[2]) * 0.33333334f;
}

float FloatImage::sampleChannelZeroWithDerivatives(float, float, float& d_du_out, float& d_dv_out) const
{
	d_du_out = 0;
	d_dv_out = 0;
	return 0;
}

Reference<Map2D> FloatImage::extractChannelZero() const
{
	ImageMapFloat* out = new ImageMapFloat(width, height, 1);
	for(size_t i = 0; i < width * height; ++i)
		out->getData()[i] = pixels[i].r;
	return out;
}

Reference<Map2D> FloatImage::toSingleChannelImage() const
{
	return extractChannelZero();
}

Reference<Map2D> FloatImage::toFloatImage() const
{
	return new FloatImage(*this);
}

Reference<Map2D> FloatImage::getBlurredGreyscale(TaskManager&) const
{
	return new FloatImage(*this);
}

Reference<Map2D> FloatImage::resize(size_t target_size, bool& is_linear_out) const
{
	is_linear_out = true;
	const ImageResize::Size s = ImageResize::fitLongerSide(width, height, target_size);
	Reference<ImageMapFloat> out = new ImageMapFloat(s.width, s.height, 3);
	// Enlarging 2 columns to 4, column 3 samples x = 3 x 2 / 4 = 1.5, half of column 1 and half of
	// wrapped column 0.
	for(size_t y = 0; y < s.height; ++y)
		for(size_t x = 0; x < s.width; ++x)
		{
			// Row y samples source row y x height / new height (and likewise for columns), computed directly
			// so that a same-size resize reproduces the image exactly.
			const Colour4f c = bilinearAt((float)((double)x * (double)width / (double)s.width),
				(float)((double)y * (double)height / (double)s.height));
			float* p = out->getPixel(x, y);
			p[0] = c.x[0];
			p[1] = c.x[1];
			p[2] = c.x[2];
		}
	return out;
}

Reference<Map2D> FloatImage::resizeMT(size_t, size_t, TaskManager&) const
{
	return Reference<Map2D>();
}
