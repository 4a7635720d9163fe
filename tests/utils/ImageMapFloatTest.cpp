#include "utils/ImageMapFloat.h"

#include "utils/Exception.h"
#include "utils/FloatImage.h"
#include "utils/TaskManager.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

// An image whose channel c of pixel (x, y) is 100 y + 10 x + c.
Reference<ImageMapFloat> indexImage(size_t w, size_t h, size_t n)
{
	Reference<ImageMapFloat> im = new ImageMapFloat(w, h, n);
	for(size_t y = 0; y < h; ++y)
		for(size_t x = 0; x < w; ++x)
			for(size_t c = 0; c < n; ++c)
				im->getPixel(x, y)[c] = (float)(100 * y + 10 * x + c);
	return im;
}

Reference<ImageMapFloat> constantImage(size_t w, size_t h, size_t n, float value)
{
	Reference<ImageMapFloat> im = new ImageMapFloat(w, h, n);
	for(size_t i = 0; i < w * h * n; ++i)
		im->getData()[i] = value;
	return im;
}

// The image as an ImageMapFloat, kept alive by the returned handle.
Reference<ImageMapFloat> asImageMapFloat(const Reference<Map2D>& m)
{
	EXPECT_NE(nullptr, dynamic_cast<ImageMapFloat*>(m.getPointer()));
	return m.downcast<ImageMapFloat>();
}

} // namespace

TEST(ImageMapFloatTest, SizesAndStorage)
{
	ImageMapFloat empty(0, 0, 3);
	EXPECT_EQ(nullptr, empty.getData());
	EXPECT_EQ(0u, empty.byteSize());

	ImageMapFloat im(5, 3, 4);
	EXPECT_EQ(0u, (uintptr_t)im.getData() % 16);
	EXPECT_EQ(16u, im.bytesPerPixel());
	EXPECT_EQ(5u * 3 * 4 * 4, im.byteSize());
	EXPECT_EQ(2.2f, im.getGamma());
	EXPECT_FALSE(im.queryA());
	EXPECT_FALSE(im.queryB());

	try
	{
		ImageMapFloat too_big(SIZE_MAX / 2, 4, 1);
		FAIL();
	}
	catch(Lumerin::Exception& e)
	{
		EXPECT_EQ("Failed to create image (memory allocation failure)", e.what());
	}
}

TEST(ImageMapFloatTest, WrappedLookup)
{
	// One row of four columns holding 0, 10, 20, 30.
	Reference<ImageMapFloat> im = indexImage(4, 1, 1);
	struct Case { float u; float expected; };
	const Case cases[] = {
		{0.f, 0.f},
		{1.f, 0.f}, // Wraps to u = 0.
		{0.125f, 5.f},
		{0.875f, 15.f}, // Halfway between the last column and the first.
		{-0.25f, 30.f},
		{2.5f, 20.f},
	};
	for(const Case& c : cases)
	{
		EXPECT_EQ(c.expected, im->sampleChannelTiled(c.u, 0.f, 0)) << c.u;
		EXPECT_EQ(Colour4f(c.expected, c.expected, c.expected, c.expected), im->sampleColourTiled(c.u, 0.f)) << c.u;
	}

	// v runs upward: v = 0 is the top row, a small positive v is near the bottom.
	Reference<ImageMapFloat> rows = indexImage(1, 4, 3);
	EXPECT_EQ(Colour4f(0, 1, 2, 0), rows->sampleColourTiled(0.f, 0.f));
	EXPECT_EQ(Colour4f(300, 301, 302, 0), rows->sampleColourTiled(0.f, 0.25f));
	EXPECT_EQ(Colour4f(150, 151, 152, 0), rows->sampleColourTiled(0.f, 0.125f)); // Between the last row and the first.
	EXPECT_EQ(102.f, rows->sampleChannelTiled(0.f, -0.25f, 2));
	EXPECT_EQ(Colour4f(100, 101, 102, 0), rows->pixelColour(0, 1));
}

TEST(ImageMapFloatTest, ValueAndDerivatives)
{
	struct Case
	{
		bool along_x;  // Ramp along the columns, else along the rows.
		float u, v;
		float value, d_du, d_dv;
	};
	// Ramps of slope 1 per pixel on 8 x 8: the value is 8 u (or -8 v), d/du is 8 and d/dv is -8 (v runs upward).
	const Case cases[] = {
		{true, 3.75f / 8, 0.3f, 3.75f, 8.f, 0.f},
		{true, 3.25f / 8, 0.7f, 3.25f, 8.f, 0.f},
		{false, 0.2f, -3.75f / 8, 3.75f, 0.f, -8.f},
		{false, 0.6f, -3.25f / 8, 3.25f, 0.f, -8.f},
	};
	for(const Case& c : cases)
	{
		Reference<ImageMapFloat> im = new ImageMapFloat(8, 8, 1);
		for(size_t y = 0; y < 8; ++y)
			for(size_t x = 0; x < 8; ++x)
				im->getPixel(x, y)[0] = (float)(c.along_x ? x : y);
		float d_du, d_dv;
		const float value = im->sampleChannelZeroWithDerivatives(c.u, c.v, d_du, d_dv);
		EXPECT_NEAR(c.value, value, 1e-5) << c.u << ", " << c.v;
		EXPECT_NEAR(c.d_du, d_du, 1e-4) << c.u << ", " << c.v;
		EXPECT_NEAR(c.d_dv, d_dv, 1e-4) << c.u << ", " << c.v;
	}

	Reference<ImageMapFloat> flat = constantImage(5, 3, 2, 0.75f);
	float d_du, d_dv;
	EXPECT_EQ(0.75f, flat->sampleChannelZeroWithDerivatives(0.37f, 0.81f, d_du, d_dv));
	EXPECT_EQ(0.f, d_du);
	EXPECT_EQ(0.f, d_dv);
}

TEST(ImageMapFloatTest, AlphaChannel)
{
	struct Case { size_t channels; bool has_alpha; };
	const Case cases[] = {{1, false}, {2, true}, {3, false}, {4, true}};
	for(const Case& c : cases)
	{
		Reference<ImageMapFloat> im = constantImage(3, 2, c.channels, 1.0f);
		EXPECT_EQ(c.has_alpha, im->hasAlphaChannel()) << c.channels;
		EXPECT_TRUE(im->isAlphaChannelAllOne()) << c.channels;
		im->getPixel(2, 1)[c.channels - 1] = 0.5f;
		EXPECT_EQ(!c.has_alpha, im->isAlphaChannelAllOne()) << c.channels; // Without alpha the answer stays true.
	}
	EXPECT_TRUE(ImageMapFloat(0, 0, 4).isAlphaChannelAllOne());

	// The last channel, also of a three-channel image.
	Reference<ImageMapFloat> rgb = indexImage(3, 2, 3);
	Reference<ImageMapFloat> alpha = asImageMapFloat(rgb->extractAlphaChannel());
	EXPECT_EQ(1u, alpha->numChannels());
	EXPECT_EQ(112.f, alpha->getPixel(1, 1)[0]);
}

TEST(ImageMapFloatTest, Conversions)
{
	Reference<ImageMapFloat> rgba = indexImage(3, 2, 4);
	for(const Reference<Map2D>& m : {rgba->extractChannelZero(), rgba->toSingleChannelImage()})
	{
		Reference<ImageMapFloat> zero = asImageMapFloat(m);
		ASSERT_EQ(3u, zero->getWidth());
		ASSERT_EQ(2u, zero->getHeight());
		EXPECT_EQ(1u, zero->numChannels());
		EXPECT_EQ(120.f, zero->getPixel(2, 1)[0]);
	}

	Reference<Map2D> f = rgba->toFloatImage();
	FloatImage* fi = dynamic_cast<FloatImage*>(f.getPointer());
	ASSERT_NE(nullptr, fi);
	EXPECT_EQ(Colour4f(120, 121, 122, 0), fi->pixelColour(2, 1));

	Reference<Map2D> g = indexImage(3, 2, 2)->toFloatImage();
	EXPECT_EQ(Colour4f(120, 120, 120, 0), g->pixelColour(2, 1)); // Channel 0 in all three.
}

TEST(ImageMapFloatTest, Resize)
{
	struct Case { size_t w, h, channels, target, new_w, new_h, new_channels; };
	const Case cases[] = {
		{200, 100, 3, 50, 50, 25, 3},
		{100, 200, 4, 50, 25, 50, 3},
		{40, 30, 2, 10, 10, 7, 1},
		{1000, 1, 1, 50, 50, 1, 1}, // At least one row.
		{0, 0, 3, 50, 0, 0, 3},
	};
	for(const Case& c : cases)
	{
		bool linear = false;
		Reference<Map2D> r = constantImage(c.w, c.h, c.channels, 0.25f)->resize(c.target, linear);
		EXPECT_TRUE(linear);
		Reference<ImageMapFloat> out = asImageMapFloat(r);
		ASSERT_EQ(c.new_w, out->getWidth()) << c.w << "x" << c.h;
		ASSERT_EQ(c.new_h, out->getHeight()) << c.w << "x" << c.h;
		ASSERT_EQ(c.new_channels, out->numChannels());
		for(size_t i = 0; i < c.new_w * c.new_h * c.new_channels; ++i)
			ASSERT_EQ(0.25f, out->getData()[i]) << c.w << "x" << c.h << " value " << i; // A constant image stays constant.
	}

	// Halving: pixel (1, 0) is centred on source (2, 0) with radius 2, so columns 1, 2, 3 weigh 0.5, 1, 0.5
	// and rows 0, 1 weigh 1, 0.5 (row 2 has weight 0).
	bool linear;
	Reference<Map2D> half = indexImage(8, 4, 1)->resize(4, linear);
	Reference<ImageMapFloat> h = asImageMapFloat(half);
	ASSERT_EQ(2u, h->getHeight());
	const float row0 = 0.5f * 10 + 20 + 0.5f * 30, row1 = 0.5f * 110 + 120 + 0.5f * 130;
	const float expected = (row0 * 1 + row1 * 0.5f) / (2 * 1 + 2 * 0.5f);
	EXPECT_NEAR(expected, h->getPixel(1, 0)[0], 1e-4);
}

TEST(ImageMapFloatTest, BlurredGreyscale)
{
	TaskManager tasks(2);
	Reference<ImageMapFloat> im = new ImageMapFloat(20, 10, 3);
	for(size_t i = 0; i < 200; ++i)
	{
		im->getData()[3 * i + 0] = 0.25f;
		im->getData()[3 * i + 1] = 0.5f;
		im->getData()[3 * i + 2] = 0.75f;
	}
	Reference<ImageMapFloat> grey = asImageMapFloat(im->getBlurredGreyscale(tasks));
	ASSERT_EQ(20u, grey->getWidth());
	ASSERT_EQ(10u, grey->getHeight());
	ASSERT_EQ(1u, grey->numChannels());
	for(size_t i = 0; i < 200; ++i)
		ASSERT_NEAR(0.5f, grey->getData()[i], 1e-6);
}
