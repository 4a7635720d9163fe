// Cellular and simplex noise natives: the radial map, nearest point and edge metric, the pull of both crackle forms,
// the shape of the constant tables, and the NaN point for inputs they cannot place.

#include "render/CrackleNoise.h"

#include "render/CrackleNoiseTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace Nebulith;

TEST(CrackleNoiseTest, RadialMapIsAnIncreasingMapOfTheUnitInterval)
{
	EXPECT_NEAR(crackleRadialMap(0.f), 0.f, 1e-6f);
	// The result at 0 carries a minus sign, as -0.f or as a tiny negative value. The tolerance
	// above accepts either sign, so the sign bit has its own check.
	EXPECT_TRUE(std::signbit(crackleRadialMap(0.f)));
	EXPECT_NEAR(crackleRadialMap(0.20925808f), 0.1f, 1e-6f);
	EXPECT_NEAR(crackleRadialMap(1.f), 1.f, 1e-6f);
	float last = crackleRadialMap(0.f);
	// Dividing by 4096 is exact in float, so the samples are evenly spaced and the last one is
	// exactly 1.
	for(int i = 1; i <= 4096; ++i)
	{
		const float v = crackleRadialMap(i / 4096.f);
		EXPECT_GT(v, last) << i;
		last = v;
	}
	// The pieces join: just below each bound the value is the one at the bound.
	for(float bound : { 0.20925808f, 0.4100613f, 0.59184104f, 0.7979286f, 0.9184105f, 0.97928554f, 0.9940816f })
		EXPECT_NEAR(crackleRadialMap(std::nextafter(bound, 0.f)), crackleRadialMap(bound), 2e-5f) << bound;
}

TEST(CrackleNoiseTest, NearestPointAndEdgeMetric)
{
	CracklePoint grid[9];
	// Index i lies at x = i / 3 - 1, y = i % 3 - 1: index 4 is the origin, 1 is (-1, 0), 6 is (1,
	// -1) and 7 is (1, 0).
	for(int i = 0; i < 9; ++i)
		grid[i] = CracklePoint{ (double)(i / 3) - 1, (double)(i % 3) - 1 };
	EXPECT_EQ(crackleNearestPoint(grid, CracklePoint{ 0.1, 0.2 }), 4);
	EXPECT_EQ(crackleNearestPoint(grid, CracklePoint{ 0.9, -0.8 }), 6);
	EXPECT_EQ(crackleNearestPoint(grid, CracklePoint{ 0.5, 0.0 }), 4); // Equal to 4 and 7: the lower index.

	// On the bisector towards the nearest neighbour 1, at the centre -1e100 would only be beaten by 0.
	EXPECT_DOUBLE_EQ(crackleEdgeMetric(grid, CracklePoint{ 0.5, 0.0 }), 1.0);
	// The bisector towards point 7 lies at x = 0.5, so x = 0.25 is half of the way there; a
	// diagonal neighbour gives only 0.25, and the largest share counts.
	EXPECT_DOUBLE_EQ(crackleEdgeMetric(grid, CracklePoint{ 0.25, 0.0 }), 0.5);
	EXPECT_EQ(crackleEdgeMetric(grid, CracklePoint{ 0.0, 0.0 }), 0.0);
	CracklePoint coincident[9];
	std::copy(grid, grid + 9, coincident);
	// A neighbour on top of the centre point has no bisector. The metric must then be 1, not the
	// 0.2 that point 7 gives for x = 0.1.
	coincident[0] = coincident[4];
	EXPECT_EQ(crackleEdgeMetric(coincident, CracklePoint{ 0.1, 0.0 }), 1.0);
}

TEST(CrackleNoiseTest, SimplexNoiseIsZeroAtTheOriginAndBounded)
{
	EXPECT_EQ(simplexNoise3(0, 0, 0), 0.0);
	double lo = 0, hi = 0;
	for(int i = 0; i < 2000; ++i)
	{
		// The samples run through both signs of x and y: x from -200 to about 540, y from -700 to
		// about 1119.
		const double x = 0.37 * i - 200, y = 0.91 * i - 700, z = 0.013 * i;
		const double v = simplexNoise3(x, y, z);
		lo = std::min(lo, v);
		hi = std::max(hi, v);
	}
	EXPECT_GE(lo, -1.1);
	EXPECT_LE(hi, 1.1);
	// These two checks demand a real spread; a noise stuck at 0 would meet the bounds above.
	EXPECT_LT(lo, -0.3);
	EXPECT_GT(hi, 0.3);
	EXPECT_TRUE(std::isnan(simplexNoise3(1e300, 0, 0)));
	EXPECT_TRUE(std::isnan(simplexNoise3(0, std::numeric_limits<double>::quiet_NaN(), 0)));
}

TEST(CrackleNoiseTest, UnitPullReturnsThePlacedPoint)
{
	// Exponent 1 and factor 1: the point placed in the disc, times the scale.
	for(int i = 0; i < 50; ++i)
	{
		const double a0 = 0.02 * i, a1 = 0.7 - 0.013 * i, a2 = 0.31, a3 = 0.017 * i;
		double r[2];
		crackleOldNative(r, a0, a1, a2, a3, 1.5, 0.2, 1.0, 0.8, 1.0, 2.0);
		// With a2 = 0.31 the last term is -0.0475, so the first pass (a0 = 0, a1 = 0.7) gives a
		// radius of 0.35 - 0.0475 = 0.3025.
		const double rad = (a0 + a1) * 0.5 + (a2 - 0.5) * 0.25;
		EXPECT_NEAR(r[0], rad * std::sin(a3 * 2 * M_PI) * 1.5, 1e-13);
		EXPECT_NEAR(r[1], rad * std::cos(a3 * 2 * M_PI) * 1.5, 1e-13);

		// The layer, the last argument, changes with i while the expected point does not depend on
		// it: a unit pull must hide the layer.
		crackleNative(r, a0, a3, 2.0, 0.15, 1.0, 0.9, 1.0, i);
		// The radius goes through the float radial map here, hence a tolerance of 1e-6 where the
		// other form is held to 1e-13.
		const double m = crackleRadialMap((float)std::sqrt(a0));
		EXPECT_NEAR(r[0], m * std::sin(a3 * 2 * M_PI) * 2.0, 1e-6);
		EXPECT_NEAR(r[1], m * std::cos(a3 * 2 * M_PI) * 2.0, 1e-6);
	}
}

TEST(CrackleNoiseTest, StrongPullGathersPointsAtCellPoints)
{
	// A large exponent pulls every point that is not close to its cell's edge onto the cell point: most results
	// fall on a few distinct points.
	std::map<std::pair<long, long>, int> old_points, new_points;
	const int n = 400;
	for(int i = 0; i < n; ++i)
	{
		double r[2];
		crackleOldNative(r, (i % 20) / 20.0, (i % 7) / 7.0, 0.5, i / (double)n, 1.0, 0.5, 200.0, 0.3, 1.0, 0.0);
		// Rounding to a millionth makes results that differ only by rounding error share one key.
		++old_points[{ std::lround(r[0] * 1e6), std::lround(r[1] * 1e6) }];
		crackleNative(r, (i % 20) / 20.0, i / (double)n, 1.0, 0.5, 200.0, 0.5, 1.0, 0.0);
		++new_points[{ std::lround(r[0] * 1e6), std::lround(r[1] * 1e6) }];
	}
	for(const auto* points : { &old_points, &new_points })
	{
		std::vector<int> counts;
		for(const auto& p : *points)
			counts.push_back(p.second);
		// Sorting through reverse iterators puts the largest counts first.
		std::sort(counts.rbegin(), counts.rend());
		int top = 0;
		for(size_t i = 0; i < std::min<size_t>(20, counts.size()); ++i)
			top += counts[i];
		// The twenty fullest points, or all of them if there are fewer, must hold more than 280 of
		// the 400 results.
		EXPECT_GT(top, n * 7 / 10);
	}
}

TEST(CrackleNoiseTest, UnplaceableInputsGiveTheNaNPoint)
{
	const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
	struct Case
	{
		const char* what;
		// Both arrays follow the parameter order of their native after the result pointer. Scale,
		// cell size and layer sit at 4, 5 and 9 here, but at 2, 3 and 7 in new_args.
		double old_args[10];
		double new_args[8];
	};
	const Case cases[] = {
		{ "NaN random", { nan, 0.5, 0.5, 0.1, 1, 0.5, 1, 0.5, 1, 0 }, { nan, 0.1, 1, 0.5, 1, 0.5, 1, 0 } },
		{ "infinite scale", { 0.5, 0.5, 0.5, 0.1, inf, 0.5, 1, 0.5, 1, 0 }, { 0.5, 0.1, inf, 0.5, 1, 0.5, 1, 0 } },
		{ "cell size 0", { 0.5, 0.5, 0.5, 0.1, 1, 0, 1, 0.5, 1, 0 }, { 0.5, 0.1, 1, 0, 1, 0.5, 1, 0 } },
		{ "cell index beyond an int", { 0.5, 0.5, 0.5, 0.1, 1, 1e-300, 1, 0.5, 1, 0 }, { 0.5, 0.1, 1, 1e-300, 1, 0.5, 1, 0 } },
		{ "layer beyond an int", { 0.5, 0.5, 0.5, 0.1, 1, 0.5, 1, 0.5, 1, 1e300 }, { 0.5, 0.1, 1, 0.5, 1, 0.5, 1, 1e20 } },
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const double* a = c.old_args;
		double r[2] = { 0, 0 };
		crackleOldNative(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
		EXPECT_TRUE(std::isnan(r[0]) && std::isnan(r[1]));
		const double* b = c.new_args;
		// Cleared again, or the NaNs of the first call would satisfy the check on the second.
		r[0] = r[1] = 0;
		crackleNative(r, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
		EXPECT_TRUE(std::isnan(r[0]) && std::isnan(r[1]));
	}
}

TEST(CrackleNoiseTest, ConstantTablesKeepTheirLeadingEntriesAndShape)
{
	using namespace CrackleNoiseTables;
	const uint32_t p_head[8] = { 127, 71, 882, 898, 798, 463, 517, 451 };
	const uint8_t hx_head[8] = { 231, 101, 162, 155, 221, 105, 34, 28 };
	const uint8_t hy_head[8] = { 50, 163, 25, 146, 86, 180, 182, 69 };
	const uint8_t hz_head[8] = { 139, 47, 196, 125, 189, 195, 215, 57 };
	for(int i = 0; i < 8; ++i)
	{
		EXPECT_EQ(simplex_perm[i], p_head[i]);
		EXPECT_EQ(hash_x[i], hx_head[i]);
		EXPECT_EQ(hash_y[i], hy_head[i]);
		EXPECT_EQ(hash_z[i], hz_head[i]);
	}
	// 1024 distinct unsigned values with a maximum of 1023 can only be a permutation of 0 to 1023.
	std::set<uint32_t> p(simplex_perm, simplex_perm + 1024);
	EXPECT_EQ(p.size(), 1024u);
	EXPECT_EQ(*p.rbegin(), 1023u);
	// The second half repeats the first, so an index up to 2047 reads the same entry as that index
	// modulo 1024.
	for(int m = 0; m < 1024; ++m)
		EXPECT_EQ(simplex_perm[m + 1024], simplex_perm[m]);
	// 256 distinct bytes are a permutation of 0 to 255.
	for(const uint8_t* h : { hash_x, hash_y, hash_z })
		EXPECT_EQ(std::set<uint8_t>(h, h + 256).size(), 256u);

	EXPECT_EQ(simplex_gradients[0][0], 0.79148875);
	EXPECT_EQ(simplex_gradients[0][1], 0.11986299);
	EXPECT_EQ(simplex_gradients[0][2], -0.59931496);
	EXPECT_EQ(simplex_gradients[1][0], 0.51387411);
	EXPECT_EQ(simplex_gradients[1][1], -0.61170974);
	EXPECT_EQ(simplex_gradients[1][2], 0.60145208);
	// The entries are written with eight decimals, so their squared length is 1 only to about
	// 1e-7.
	for(const auto& g : simplex_gradients)
		EXPECT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0, 1e-7);

	const float j_head[4] = { 0.3441532f, 0.3683344f, 0.3009147f, 0.7874165f };
	for(int i = 0; i < 4; ++i)
		EXPECT_EQ(jitter[i], j_head[i]);
	std::set<float> j(jitter, jitter + 256);
	EXPECT_EQ(j.size(), 256u);
	// The set is ordered, so its two ends are the smallest and largest jitter, both strictly
	// between 0 and 1.
	EXPECT_EQ(*j.begin(), 0.00162899f);
	EXPECT_EQ(*j.rbegin(), 0.99718094f);
}
