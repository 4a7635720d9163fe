/*
 * Checks a three-channel float image through pixel values that can be worked out by hand. Most
 * tests build an image whose colours encode their own coordinates, then sample, convert or resize
 * it, so a wrong value hints at which pixel was read instead. Results handed back as the general
 * Map2D type are cast to the concrete image class before their pixels are read. Colours are
 * compared with exact equality, so pixel values are small integers or binary fractions.
 */
#include "utils/FloatImage.h"

#include "utils/Exception.h"
#include "utils/ImageMapFloat.h"
#include "utils/TaskManager.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

// Pixel (x, y) holds (100 y + 10 x, 100 y + 10 x + 1, 100 y + 10 x + 2).
Reference<FloatImage> indexImage(size_t w, size_t h)
{
	// Values are unique only up to ten columns: pixels (10, 0) and (0, 1) would both hold 100.
	Reference<FloatImage> im = new FloatImage(w, h);
	for(size_t y = 0; y < h; ++y)
		for(size_t x = 0; x < w; ++x)
		{
			const float base = (float)(100 * y + 10 * x);
			im->getPixel(x, y) = Colour3f(base, base + 1, base + 2);
		}
	return im;
}

// The image as an ImageMapFloat, kept alive by the returned handle.
Reference<ImageMapFloat> asImageMapFloat(const Reference<Map2D>& m)
{
	// EXPECT, because ASSERT returns without a value and would not compile in this function.
	EXPECT_NE(nullptr, dynamic_cast<ImageMapFloat*>(m.getPointer()));
	return m.downcast<ImageMapFloat>();
}

} // namespace

TEST(FloatImageTest, StorageAndQueries)
{
	FloatImage im(7, 5);
	EXPECT_EQ(0u, (uintptr_t)&im.getPixel(0, 0) % 64);
	EXPECT_EQ(3u, im.numChannels());
	EXPECT_EQ(12u, im.bytesPerPixel());
	EXPECT_EQ(7u * 5 * 12, im.byteSize());
	EXPECT_EQ(1.0f, im.getGamma());
	EXPECT_FALSE(im.hasAlphaChannel());
	EXPECT_FALSE(im.isAlphaChannelAllOne());
	EXPECT_TRUE(im.extractAlphaChannel().isNull());
	TaskManager tasks(0);
	EXPECT_TRUE(im.resizeMT(3, 3, tasks).isNull());

	// Starting at 1 proves that the call itself writes the zeros checked below.
	float d_du = 1, d_dv = 1;
	EXPECT_EQ(0.f, im.sampleChannelZeroWithDerivatives(0.3f, 0.3f, d_du, d_dv));
	EXPECT_EQ(0.f, d_du);
	EXPECT_EQ(0.f, d_dv);

	try
	{
		// The pixel count fits in size_t, but at 12 bytes per pixel the byte size does not.
		FloatImage too_big(SIZE_MAX / 8, 4);
		FAIL();
	}
	catch(Lumerin::Exception& e)
	{
		EXPECT_EQ(0u, std::string(e.what()).find("Failed to create image (memory allocation failure of ")) << e.what();
	}
}

TEST(FloatImageTest, Lookups)
{
	Reference<FloatImage> im = indexImage(4, 2);
	EXPECT_EQ(Colour4f(110, 111, 112, 0), im->pixelColour(1, 1));

	struct Case { float u, v; float r; };
	// u scales by the width 4 and 1 - v by the height 2: u = 0.875 is column 3.5, giving (30 + 0)
	// / 2 = 15.
	const Case cases[] = {
		{0.f, 1.f, 0.f}, // 1 - v = 0: the top row.
		{0.f, 0.f, 0.f}, // Wraps to the top row too.
		{0.25f, 0.5f, 110.f},
		{0.125f, 1.f, 5.f},
		{0.875f, 1.f, 15.f}, // Between the last column and the first.
		{-0.75f, 1.f, 10.f},
		{0.f, 0.75f, 50.f}, // Between the two rows.
	};
	for(const Case& c : cases)
	{
		const Colour4f col = im->sampleColourTiled(c.u, c.v);
		EXPECT_EQ(Colour4f(c.r, c.r + 1, c.r + 2, 0), col) << c.u << ", " << c.v;
		// Channel 2 does not select blue here: the mean of all three comes back, computed with
		// this same float factor.
		EXPECT_EQ((col.x[0] + col.x[1] + col.x[2]) * 0.33333334f, im->sampleChannelTiled(c.u, c.v, 2));
	}
}

TEST(FloatImageTest, Conversions)
{
	Reference<FloatImage> im = indexImage(3, 2);
	Reference<ImageMapFloat> red = asImageMapFloat(im->extractChannelZero());
	EXPECT_EQ(1u, red->numChannels());
	EXPECT_EQ(120.f, red->getPixel(2, 1)[0]);
	// Red is 110 and the mean would be 111, so this tells channel zero from an average.
	EXPECT_EQ(110.f, asImageMapFloat(im->toSingleChannelImage())->getPixel(1, 1)[0]);

	TaskManager tasks(0);
	for(const Reference<Map2D>& copy : {im->toFloatImage(), im->getBlurredGreyscale(tasks)})
	{
		ASSERT_NE(nullptr, dynamic_cast<FloatImage*>(copy.getPointer()));
		ASSERT_NE(im.getPointer(), copy.getPointer());
		// Holds for the blurred greyscale too, which keeps the colours and the sharpness of the
		// source.
		EXPECT_EQ(Colour4f(120, 121, 122, 0), copy->pixelColour(2, 1));
	}
}

TEST(FloatImageTest, Resize)
{
	bool linear = false;
	// The same size reproduces the image: every row samples its own source row.
	Reference<FloatImage> im = indexImage(6, 4);
	Reference<ImageMapFloat> same = asImageMapFloat(im->resize(6, linear));
	EXPECT_TRUE(linear);
	ASSERT_EQ(6u, same->getWidth());
	ASSERT_EQ(4u, same->getHeight());
	ASSERT_EQ(3u, same->numChannels());
	for(size_t y = 0; y < 4; ++y)
		for(size_t x = 0; x < 6; ++x)
			for(size_t c = 0; c < 3; ++c)
				ASSERT_EQ(im->getPixel(x, y).r + (float)c, same->getPixel(x, y)[c]) << x << ", " << y;

	// Halving takes every other row and column, the first row first.
	Reference<ImageMapFloat> half = asImageMapFloat(im->resize(3, linear));
	ASSERT_EQ(2u, half->getHeight());
	EXPECT_EQ(0.f, half->getPixel(0, 0)[0]);
	// Output (1, 1) reads source (2, 2), which holds 200 + 20.
	EXPECT_EQ(220.f, half->getPixel(1, 1)[0]);

	struct Case { size_t w, h, target, new_w, new_h; };
	const Case cases[] = {
		{40, 20, 10, 10, 5},
		{20, 40, 10, 5, 10},
		{500, 1, 50, 50, 1}, // At least one row.
		{0, 3, 10, 0, 0},
	};
	for(const Case& c : cases)
	{
		Reference<FloatImage> flat = new FloatImage(c.w, c.h);
		for(size_t y = 0; y < c.h; ++y)
			for(size_t x = 0; x < c.w; ++x)
				flat->getPixel(x, y) = Colour3f(0.25f, 0.5f, 2.f);
		Reference<ImageMapFloat> out = asImageMapFloat(flat->resize(c.target, linear));
		ASSERT_EQ(c.new_w, out->getWidth());
		ASSERT_EQ(c.new_h, out->getHeight());
		// With no output pixels the loop is empty, so the 0 x 3 case checks only the size.
		for(size_t y = 0; y < c.new_h; ++y)
			for(size_t x = 0; x < c.new_w; ++x)
				ASSERT_EQ(Colour4f(0.25f, 0.5f, 2.f, 0), out->pixelColour(x, y));
	}
}
