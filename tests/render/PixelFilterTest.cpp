#include "render/Histogram.h"
#include "render/PixelFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

double tableSum(const Histogram& h)
{
	const int hf = h.filter_size / 2 - 1;
	const int taps = 2 * hf + 1;
	double sum = 0.0;
	for(int i = 0; i < taps * taps; ++i)
		sum += h.filter_table[size_t(i)];
	return sum;
}

} // namespace

struct FilterSizeCase
{
	uint32_t kind;
	uint32_t aa_level;
	int n;
};

TEST(PixelFilterTable, SizeAndNormalisationOfEveryKind)
{
	const FilterSizeCase cases[] = {
		{ PixelFilterKind_Strong, 2, 15 },            // half 7, 13 x 13 taps
		{ PixelFilterKind_Fine, 2, 13 },              // half 6, 11 x 11 taps
		{ PixelFilterKind_Smooth, 3, 24 },            // half 12, 23 x 23 taps
		{ PixelFilterKind_MitchellNetravali, 2, 10 }, // 9.2 rounded up, 9 x 9 taps
		{ PixelFilterKind_Strong, 4, 29 },
		{ PixelFilterKind_Smooth, 1, 8 },             // built at aa 1 too, though unused
	};
	for(const FilterSizeCase& c : cases)
	{
		SCOPED_TRACE("kind " + std::to_string(c.kind) + " aa " + std::to_string(c.aa_level));
		Histogram h;
		ASSERT_TRUE(h.allocate(16, 16, 1, c.aa_level));
		h.buildFilterTable(c.kind, 0.0, 0.5, 4.6);
		EXPECT_EQ(h.filter_kind, c.kind);
		EXPECT_EQ(h.filter_size, c.n);
		EXPECT_EQ(h.filter_table.size(), size_t(c.n - 1) * size_t(c.n - 1));
		EXPECT_NEAR(tableSum(h), 1.0, 1e-5);
	}
}

TEST(PixelFilterTable, MitchellNetravaliHandComputedTaps)
{
	// Radius 2 at aa 2: n = 4, half = 2, 3 x 3 taps at offsets of 1/2. With B = 0, C = 0.5 the kernel is 6 at the
	// centre, 0 at t = 1 (edge taps) and 42 - 30 sqrt 2 at the corners (t = sqrt 2).
	Histogram h;
	ASSERT_TRUE(h.allocate(8, 8, 1, 2));
	h.buildFilterTable(PixelFilterKind_MitchellNetravali, 0.0, 0.5, 2.0);
	ASSERT_EQ(h.filter_size, 4);
	const double corner = 42.0 - 30.0 * std::sqrt(2.0);
	const double sum = 6.0 + 4.0 * corner;
	const float expected[9] = { float(corner / sum), 0.0f, float(corner / sum), 0.0f, float(6.0 / sum), 0.0f,
		float(corner / sum), 0.0f, float(corner / sum) };
	for(int i = 0; i < 9; ++i)
		EXPECT_NEAR(h.filter_table[size_t(i)], expected[i], 1e-6) << i;
	EXPECT_NEAR(h.filter_table[4], 1.39718, 1e-5);
	EXPECT_NEAR(h.filter_table[0], -0.099295, 1e-6);
}

TEST(PixelFilterTable, MitchellParametersStayUntilChanged)
{
	Histogram h;
	ASSERT_TRUE(h.allocate(8, 8, 1, 2));
	h.buildFilterTable(PixelFilterKind_MitchellNetravali, 1.0 / 3, 1.0 / 3, 3.0);
	EXPECT_EQ(h.filters[PixelFilterKind_MitchellNetravali], h.mitchell);
	EXPECT_EQ(h.mitchell->B, 1.0 / 3);
	EXPECT_EQ(h.mitchell->filter_radius, 3.0);
	// Another kind ignores the arguments and keeps the Mitchell-Netravali ones.
	h.buildFilterTable(PixelFilterKind_Fine, 9.0, 9.0, 9.0);
	EXPECT_EQ(h.mitchell->filter_radius, 3.0);
	// A reallocation rebuilds the current kind for the new level.
	h.buildFilterTable(PixelFilterKind_MitchellNetravali, 0.0, 0.5, 3.0);
	ASSERT_TRUE(h.allocate(8, 8, 1, 3));
	EXPECT_EQ(h.filter_kind, uint32_t(PixelFilterKind_MitchellNetravali));
	EXPECT_EQ(h.filter_size, 9);
}

TEST(PixelFilterTable, UnusableWidthsAreBounded)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case
	{
		double radius;
		int n;
	} cases[] = { { nan, 2 }, { -3.0, 2 }, { 0.2, 2 }, { 1e12, Histogram::MAX_FILTER_SIZE },
		{ std::numeric_limits<double>::infinity(), Histogram::MAX_FILTER_SIZE } };
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.radius);
		Histogram h;
		ASSERT_TRUE(h.allocate(8, 8, 1, 2));
		h.buildFilterTable(PixelFilterKind_MitchellNetravali, 0.0, 0.5, c.radius);
		EXPECT_EQ(h.filter_size, c.n);
		EXPECT_NEAR(tableSum(h), 1.0, 1e-4);
	}
}

TEST(PixelFilterTable, KernelSummingToZeroKeepsOnlyTheCentreTap)
{
	// B = 3 makes the kernel 0 at the centre, the only tap of a 2-cell table.
	Histogram h;
	ASSERT_TRUE(h.allocate(8, 8, 1, 2));
	h.buildFilterTable(PixelFilterKind_MitchellNetravali, 3.0, 0.0, 1.0);
	ASSERT_EQ(h.filter_size, 2);
	EXPECT_EQ(h.filter_table[0], 1.0f);
}

TEST(PixelFilter, KeysCubicShape)
{
	// x = 3r: 12 at the centre, zero crossings at x = 1, 2, 3, negative between 1 and 2, zero beyond.
	EXPECT_DOUBLE_EQ(keysCubic(0.0), 12.0);
	for(double x : { 1.0, 2.0, 3.0 })
		EXPECT_NEAR(keysCubic((x / 3) * (x / 3)), 0.0, 1e-9) << x;
	EXPECT_LT(keysCubic((1.5 / 3) * (1.5 / 3)), 0.0);
	EXPECT_GT(keysCubic((2.5 / 3) * (2.5 / 3)), 0.0);
	EXPECT_EQ(keysCubic(1.0001), 0.0);
	// x = 0.5: 16/8 - 28/4 + 12 = 7.
	EXPECT_NEAR(keysCubic((0.5 / 3) * (0.5 / 3)), 7.0, 1e-12);

	RadialCubicFilter strong(7.25);
	EXPECT_EQ(strong.radius(), 7.25);
	EXPECT_DOUBLE_EQ(strong.eval(0.3, 0.4), keysCubic(0.25));
}

TEST(PixelFilter, TruncatedGaussianIsZeroAtTheEdgeAndNeverNegative)
{
	TruncatedGaussianFilter smooth(8.0);
	EXPECT_EQ(smooth.radius(), 8.0);
	EXPECT_NEAR(smooth.eval(1.0, 0.0), 0.0, 1e-15);
	EXPECT_NEAR(smooth.eval(0.0, 0.0), 1.0 - std::exp(-32.0), 1e-15);
	EXPECT_NEAR(smooth.eval(0.25, 0.0), std::exp(-2.0) - std::exp(-32.0), 1e-15);
	for(double r = 0.0; r < 2.0; r += 0.05)
		EXPECT_GE(smooth.eval(r, r * 0.5), 0.0);
}

TEST(PixelFilter, MitchellNetravaliPieces)
{
	// Six times the published filter of t = |2r| with B = C = 1/3: 6 - 2B at t = 0, B at t = 1, 0 from t = 2.
	const double B = 1.0 / 3, C = 1.0 / 3;
	EXPECT_NEAR(mitchellNetravali(0.0, B, C), 6.0 - 2.0 * B, 1e-12);
	EXPECT_NEAR(mitchellNetravali(0.5, B, C), B, 1e-12); // t = 1: 6 x B/6
	EXPECT_NEAR(mitchellNetravali(-0.5, B, C), B, 1e-12);
	EXPECT_NEAR(mitchellNetravali(1.0, B, C), 0.0, 1e-12);
	EXPECT_EQ(mitchellNetravali(1.01, B, C), 0.0);
	MitchellNetravaliFilter f(B, C, 4.6);
	EXPECT_NEAR(f.eval(0.3, 0.4), mitchellNetravali(0.5, B, C), 1e-12);
}
