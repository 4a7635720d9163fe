#include "utils/ImageMapFloat.h"

#include "utils/TaskManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

Reference<ImageMapFloat> noiseImage(size_t w, size_t h, size_t n, uint32_t seed)
{
	Reference<ImageMapFloat> im = new ImageMapFloat(w, h, n);
	uint32_t state = seed;
	for(size_t i = 0; i < w * h * n; ++i)
	{
		state = state * 1664525u + 1013904223u;
		im->getData()[i] = (float)(state >> 8) / 16777216.0f;
	}
	return im;
}

Reference<ImageMapFloat> impulseImage(size_t w, size_t h, size_t x, size_t y)
{
	Reference<ImageMapFloat> im = new ImageMapFloat(w, h, 1);
	std::memset(im->getData(), 0, w * h * sizeof(float));
	im->getPixel(x, y)[0] = 1.f;
	return im;
}

bool bitIdentical(const ImageMapFloat& a, const ImageMapFloat& b)
{
	return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() && a.numChannels() == b.numChannels() &&
		std::memcmp(a.getData(), b.getData(), a.byteSize()) == 0;
}

// The image as an ImageMapFloat, kept alive by the returned handle.
Reference<ImageMapFloat> asImageMapFloat(const Reference<Map2D>& m)
{
	EXPECT_NE(nullptr, dynamic_cast<ImageMapFloat*>(m.getPointer()));
	return m.downcast<ImageMapFloat>();
}

// The first and last-plus-one rows and columns holding non-zero values.
struct Extent { size_t x0, x1, y0, y1; };
Extent nonZeroExtent(const ImageMapFloat& im)
{
	Extent e{im.getWidth(), 0, im.getHeight(), 0};
	for(size_t y = 0; y < im.getHeight(); ++y)
		for(size_t x = 0; x < im.getWidth(); ++x)
			if(im.getPixel(x, y)[0] != 0)
			{
				e.x0 = std::min(e.x0, x);
				e.x1 = std::max(e.x1, x + 1);
				e.y0 = std::min(e.y0, y);
				e.y1 = std::max(e.y1, y + 1);
			}
	return e;
}

} // namespace

TEST(ImageMapFloatBlurResizeTest, BlurRadius)
{
	struct Case { float sigma; size_t w, h; int radius; };
	const Case cases[] = {
		{1.f, 100, 100, 4},
		{0.01f, 100, 100, 1}, // Very small: at least 1.
		{10.f, 3, 100, 2}, // Never beyond the image.
		{0.f, 100, 100, 1},
		{-2.f, 100, 100, 1},
		{std::numeric_limits<float>::quiet_NaN(), 100, 100, 1},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.radius, ImageMapFloat::gaussianBlurRadius(c.sigma, c.w, c.h)) << c.sigma;

	// The radius shows as the reach of a blurred impulse.
	TaskManager tasks(0);
	Reference<ImageMapFloat> impulse = impulseImage(40, 40, 20, 20);
	ImageMapFloat out(40, 40, 1);
	ImageMapFloat::gaussianBlur(*impulse, out, 1.f, tasks);
	const Extent e = nonZeroExtent(out);
	EXPECT_EQ(16u, e.x0);
	EXPECT_EQ(25u, e.x1);
	EXPECT_EQ(16u, e.y0);
	EXPECT_EQ(25u, e.y1);
	EXPECT_EQ(out.getPixel(19, 20)[0], out.getPixel(21, 20)[0]); // Symmetric.

	Reference<ImageMapFloat> tall = impulseImage(3, 100, 1, 50);
	ImageMapFloat tall_out(3, 100, 1);
	ImageMapFloat::gaussianBlur(*tall, tall_out, 10.f, tasks);
	const Extent t = nonZeroExtent(tall_out);
	EXPECT_EQ(48u, t.y0);
	EXPECT_EQ(53u, t.y1);
}

// The taps sum to 1 and the image wraps, so a constant image stays constant, borders included.
TEST(ImageMapFloatBlurResizeTest, BlurOfConstantIsConstant)
{
	TaskManager tasks(3);
	for(float sigma : {0.5f, 1.f, 2.5f, 7.f})
	{
		const size_t w = 17, h = 9;
		Reference<ImageMapFloat> im = new ImageMapFloat(w, h, 2); // Channel 0 of a two-channel source.
		for(size_t i = 0; i < w * h; ++i)
		{
			im->getData()[2 * i] = 0.6f;
			im->getData()[2 * i + 1] = 123.f;
		}
		ImageMapFloat out(w, h, 1);
		ImageMapFloat::gaussianBlur(*im, out, sigma, tasks);
		for(size_t i = 0; i < w * h; ++i)
			ASSERT_NEAR(0.6f, out.getData()[i], 1e-6) << "sigma " << sigma << " pixel " << i;
	}
}

// Widths without a proper kernel give sound results instead of NaN: the identity for no width (or a width so
// small that the centre tap overflows), and the mean-preserving flat kernel for widths beyond the tap cut-off.
TEST(ImageMapFloatBlurResizeTest, BlurDegenerateWidths)
{
	TaskManager tasks(2);
	Reference<ImageMapFloat> im = noiseImage(12, 8, 1, 7);
	for(float sigma : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-39f})
	{
		ImageMapFloat out(12, 8, 1);
		ImageMapFloat::gaussianBlur(*im, out, sigma, tasks);
		EXPECT_TRUE(bitIdentical(*im, out)) << sigma;
	}

	ImageMapFloat wide(12, 8, 1);
	ImageMapFloat::gaussianBlur(*im, wide, 1e20f, tasks);
	double in_sum = 0, out_sum = 0;
	for(size_t i = 0; i < 96; ++i)
	{
		ASSERT_TRUE(std::isfinite(wide.getData()[i]));
		in_sum += im->getData()[i];
		out_sum += wide.getData()[i];
	}
	EXPECT_NEAR(in_sum, out_sum, 1e-4);
}

TEST(ImageMapFloatBlurResizeTest, SameResultsOnAnyNumberOfWorkers)
{
	Reference<ImageMapFloat> im = noiseImage(37, 23, 3, 1);
	TaskManager none(0), four(4);

	ImageMapFloat blur0(37, 23, 1), blur4(37, 23, 1);
	ImageMapFloat::gaussianBlur(*im, blur0, 2.f, none);
	ImageMapFloat::gaussianBlur(*im, blur4, 2.f, four);
	EXPECT_TRUE(bitIdentical(blur0, blur4));

	for(const auto& size : {std::make_pair(10, 7), std::make_pair(37, 23), std::make_pair(80, 3), std::make_pair(5, 60)})
	{
		Reference<Map2D> r0 = im->resizeMT(size.first, size.second, none);
		Reference<Map2D> r4 = im->resizeMT(size.first, size.second, four);
		EXPECT_TRUE(bitIdentical(*asImageMapFloat(r0), *asImageMapFloat(r4))) << size.first << "x" << size.second;
	}
}

TEST(ImageMapFloatBlurResizeTest, ResizeMT)
{
	TaskManager tasks(4);

	// The same size reproduces the image.
	Reference<ImageMapFloat> im = noiseImage(13, 11, 3, 5);
	EXPECT_TRUE(bitIdentical(*im, *asImageMapFloat(im->resizeMT(13, 11, tasks))));

	// A constant image stays constant, shrinking and enlarging.
	Reference<ImageMapFloat> flat = new ImageMapFloat(30, 20, 1);
	for(size_t i = 0; i < 600; ++i)
		flat->getData()[i] = 0.25f;
	for(const auto& size : {std::make_pair(7, 3), std::make_pair(64, 50), std::make_pair(1, 1)})
	{
		Reference<ImageMapFloat> out = asImageMapFloat(flat->resizeMT(size.first, size.second, tasks));
		for(size_t i = 0; i < out->getWidth() * out->getHeight(); ++i)
			ASSERT_EQ(0.25f, out->getData()[i]) << size.first << "x" << size.second;
	}

	// Which channels are kept.
	struct Case { size_t channels; std::vector<std::string> names; size_t out_channels; };
	const Case cases[] = {
		{5, {"wavelength400", "b", "c", "d", "e"}, 5},
		{5, {"wavelengt", "b", "c", "d", "e"}, 3}, // Nine characters never match.
		{4, {}, 3},
		{2, {}, 1},
		{1, {}, 1},
		{2, {"wavelength1", "wavelength2"}, 2},
	};
	for(const Case& c : cases)
	{
		Reference<ImageMapFloat> src = noiseImage(8, 6, c.channels, 3);
		src->setChannelNames(c.names);
		Reference<ImageMapFloat> out = asImageMapFloat(src->resizeMT(8, 6, tasks));
		EXPECT_EQ(c.out_channels, out->numChannels()) << c.channels;
		EXPECT_EQ(c.names, out->getChannelNames());
		EXPECT_EQ(src->getPixel(7, 5)[0], out->getPixel(7, 5)[0]);
		EXPECT_EQ(src->getPixel(7, 5)[c.out_channels - 1], out->getPixel(7, 5)[c.out_channels - 1]);
	}

	// No rows or columns to fill.
	EXPECT_EQ(0u, asImageMapFloat(im->resizeMT(0, 5, tasks))->byteSize());
	EXPECT_EQ(0u, asImageMapFloat(im->resizeMT(5, 0, tasks))->byteSize());
}
