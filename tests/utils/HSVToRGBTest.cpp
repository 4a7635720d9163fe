#include "utils/HSVToRGB.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

namespace
{

using RGB = std::array<float, 3>;

RGB convert(float h, float s, float v)
{
	RGB rgb;
	hsvToRGB(h, s, v, rgb.data());
	return rgb;
}

bool sameBits(const RGB& a, const RGB& b)
{
	return std::memcmp(a.data(), b.data(), sizeof(RGB)) == 0;
}

// The hue wrap as repeated steps of 360, for hues small enough that it ends.
float stepWrap(float h)
{
	while (h < 0.0f)
		h += 360.0f;
	while (h > 360.0f)
		h -= 360.0f;
	return h;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(HSVToRGB, PrimaryAndSecondaryHues)
{
	const struct { float h; RGB rgb; } cases[] = {
		{ 0, { 1, 0, 0 } }, { 60, { 1, 1, 0 } }, { 120, { 0, 1, 0 } }, { 180, { 0, 1, 1 } }, { 240, { 0, 0, 1 } },
		{ 300, { 1, 0, 1 } }, { 360, { 1, 0, 0 } }, { 720, { 1, 0, 0 } }, { -120, { 0, 0, 1 } }, { -360, { 1, 0, 0 } },
		// Between the corners the ramps use 1/60 as the float 0.016666668.
		{ 30, { 1, 30.0f * 0.016666668f, 0 } }, { 270, { 30.0f * 0.016666668f, 0, 1 } },
	};
	for (const auto& c : cases)
		EXPECT_EQ(convert(c.h, 1, 1), c.rgb) << "hue " << c.h;

	EXPECT_TRUE(sameBits(convert(-120, 1, 1), convert(240, 1, 1)));
	EXPECT_TRUE(sameBits(convert(720, 1, 1), convert(360, 1, 1)));
}

TEST(HSVToRGB, SaturationAndValue)
{
	EXPECT_EQ(convert(0, 0.5f, 0.8f), (RGB{ 0.8f, 0.4f, 0.4f }));
	EXPECT_EQ(convert(120, 1, 0), (RGB{ 0, 0, 0 }));

	// Saturation 0 gives grey for any hue, also for hues that are not finite or are huge.
	for (float h : { 0.0f, 45.0f, 359.0f, -1e-6f, 1e30f, -1e30f, 3.4e38f, kInf, -kInf, kNaN })
		for (float v : { 0.0f, 0.25f, 1.0f })
			EXPECT_EQ(convert(h, 0, v), (RGB{ v, v, v })) << "hue " << h;
}

TEST(HSVToRGB, HugeAndNonFiniteHuesEnd)
{
	for (float h : { 1e30f, -1e30f, 3.4e38f, -3.4e38f, 16777216.0f * 360.0f, kInf, -kInf, kNaN })
	{
		const RGB rgb = convert(h, 1, 1);
		for (float c : rgb)
		{
			EXPECT_TRUE(c >= 0.0f && c <= 1.0f) << "hue " << h << " gives " << c;
		}
	}
	// A non-finite hue counts as 0.
	EXPECT_EQ(convert(kNaN, 1, 1), (RGB{ 1, 0, 0 }));
	EXPECT_EQ(convert(kInf, 1, 1), (RGB{ 1, 0, 0 }));
	// Exact multiples of 360 stay red however large.
	EXPECT_EQ(convert(360.0f * 1048576.0f, 1, 1), (RGB{ 1, 0, 0 }));
}

TEST(HSVToRGB, WrapMatchesStepsOf360)
{
	// Where stepping by 360 ends and is exact, the result is bit for bit the one of the stepped hue.
	const float corners[] = { -1e-6f, -1e-30f, -360.0f, 360.0f, 720.0f, 360.00003f, -720.0f };
	const int num_corners = (int)std::size(corners);
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> dist(-1e5f, 1e5f);
	for (int i = 0; i < 100000; i++)
	{
		const float h = i < num_corners ? corners[i] : dist(rng);
		ASSERT_TRUE(sameBits(convert(h, 0.7f, 0.9f), convert(stepWrap(h), 0.7f, 0.9f))) << "hue " << h;
	}
}
