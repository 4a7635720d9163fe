// The curve and series natives of generated code, compared with the world model's own curve evaluation and with
// published values of the exponential, cosine and sine integrals; their edge cases (ends, wrap, bad counts, NaN).

#include "render/SplineNatives.h"

#include "world/CurveSplineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Nebulith;

namespace
{

// The table packed as the generator packs it, after `offset` unrelated reals.
std::vector<double> packReal(const RealCurveSplineTable& t, size_t offset)
{
	std::vector<double> d(offset, 99.0);
	d.insert(d.end(), t.times.begin(), t.times.end());
	for(const RealCurveEntry& e : t.entries)
		d.insert(d.end(), { e.value, e.in_tangent, e.out_tangent });
	return d;
}

std::vector<double> packVec2(const Vec2CurveSplineTable& t)
{
	std::vector<double> d(t.times.begin(), t.times.end());
	for(const Vec2CurveEntry& e : t.entries)
		d.insert(d.end(), { e.x, e.y, e.in_tangent_x, e.in_tangent_y, e.out_tangent_x, e.out_tangent_y });
	return d;
}

double spline(const std::vector<double>& d, double t, bool wrap, int count, int offset)
{
	return realSplineEvalNative(t, wrap ? 1 : 0, count, offset, d.data());
}

} // namespace

TEST(SplineNativesTest, ScalarCurvesFollowTheWorldsEvaluation)
{
	const std::vector<CurveKnot> knots = { { 0.f, 1.f, 1.f, 0.f }, { 0.75f, 3.f, 0.f, 0.f }, { 1.5f, -2.f, 0.5f, 0.f }, { 4.f, 0.5f, 0.f, 1.f } };
	for(bool wrap : { false, true })
	{
		SCOPED_TRACE(wrap);
		RealCurveSplineTable table;
		ASSERT_TRUE(buildRealCurveTable(table, knots, wrap, 5.f));
		const std::vector<double> d = packReal(table, 3);
		const int n = (int)table.times.size();
		for(double t = -7.0; t <= 12.0; t += 0.0625)
			EXPECT_NEAR(spline(d, t, wrap, n, 3), evalRealCurve(table, (float)t, wrap), 2e-5) << t;
	}
}

TEST(SplineNativesTest, ScalarEndsWrapAndBadInput)
{
	// Knots (0, 1) and (2, 3) with tangents 0.5 and 2 at the ends.
	const std::vector<double> d = { 0, 2, 1, 0.5, 0.5, 3, 2, 2 };
	EXPECT_EQ(spline(d, -1.0, false, 2, 0), 1.0);
	EXPECT_EQ(spline(d, 0.0, false, 2, 0), 1.0);
	EXPECT_EQ(spline(d, 2.0, false, 2, 0), 3.0);
	EXPECT_EQ(spline(d, 50.0, false, 2, 0), 3.0);
	// Hermite in the middle: u = 0.5, h = 2: 0.5 + 1.5 + (0.125 * 2) * 0.5 - (0.125 * 2) * 2.
	EXPECT_DOUBLE_EQ(spline(d, 1.0, false, 2, 0), 0.5 * 1 + 0.5 * 3 + 0.125 * 2 * 0.5 - 0.125 * 2 * 2);
	EXPECT_DOUBLE_EQ(spline(d, 3.0, true, 2, 0), spline(d, 1.0, true, 2, 0));
	EXPECT_DOUBLE_EQ(spline(d, -0.5, true, 2, 0), spline(d, 1.5, true, 2, 0));

	EXPECT_EQ(spline(d, 1.0, false, 0, 0), 0.0);
	EXPECT_EQ(spline({ 5.0, -4.0, 1.0, 1.0 }, 7.0, true, 1, 0), -4.0);
	EXPECT_TRUE(std::isnan(spline(d, std::numeric_limits<double>::quiet_NaN(), false, 2, 0)));
	EXPECT_TRUE(std::isnan(spline(d, std::numeric_limits<double>::quiet_NaN(), true, 2, 0)));
	// Times (0, 1, 1): a NaN time lands in the last, zero-length segment, which gives its left value.
	const std::vector<double> dup = { 0, 1, 1, 10, 0, 0, 20, 0, 0, 30, 0, 0 };
	EXPECT_EQ(spline(dup, std::numeric_limits<double>::quiet_NaN(), false, 3, 0), 20.0);
	// Knots sharing one time: nothing to wrap over, the ends hold.
	const std::vector<double> flat = { 2, 2, 7, 0, 0, 9, 0, 0 };
	EXPECT_EQ(spline(flat, 5.0, true, 2, 0), 9.0);
	EXPECT_EQ(spline(flat, -5.0, true, 2, 0), 7.0);
}

TEST(SplineNativesTest, Vec2CurvesFollowTheWorldsEvaluationAndHoldTheirEnds)
{
	std::vector<Vec2CurveKnot> knots = { { 0.f, 1.f, -1.f, 1.f, 1.f }, { 1.f, 2.f, 0.5f, 0.f, 0.f }, { 2.5f, -1.f, 3.f, 1.f, 1.f } };
	for(bool wrap : { false, true })
	{
		SCOPED_TRACE(wrap);
		Vec2CurveSplineTable table;
		ASSERT_TRUE(buildVec2CurveTable(table, knots, wrap, 3.f));
		const std::vector<double> d = packVec2(table);
		const int n = (int)table.times.size();
		for(double t = -4.0; t <= 8.0; t += 0.125)
		{
			double r[2];
			vec2SplineEvalNative(r, t, wrap, n, 0, d.data());
			const Vec2f e = evalVec2Curve(table, (float)t, wrap);
			EXPECT_NEAR(r[0], e.x, 2e-5) << t;
			EXPECT_NEAR(r[1], e.y, 2e-5) << t;
		}
		if(!wrap)
		{
			double r[2];
			vec2SplineEvalNative(r, -1.0, false, n, 0, d.data());
			EXPECT_EQ(r[0], 1.0);
			EXPECT_EQ(r[1], -1.0);
			vec2SplineEvalNative(r, 9.0, false, n, 0, d.data());
			EXPECT_EQ(r[0], -1.0);
			EXPECT_EQ(r[1], 3.0);
		}
	}
	double r[2] = { 5, 5 };
	vec2SplineEvalNative(r, 0.0, false, 0, 0, nullptr);
	EXPECT_EQ(r[0], 0.0);
	EXPECT_EQ(r[1], 0.0);
	const std::vector<double> one = { 3.0, 0.25, -0.5, 9, 9, 9, 9 };
	vec2SplineEvalNative(r, 100.0, true, 1, 0, one.data());
	EXPECT_EQ(r[0], 0.25);
	EXPECT_EQ(r[1], -0.5);
}

TEST(SplineNativesTest, ExponentialIntegralSeries)
{
	const double gamma_float = 0.5772156715393066, gamma = 0.5772156649015329;
	double r[2];
	const double one[2] = { 1, 0 };
	eiSeriesNative(r, one, 1.0);
	EXPECT_NEAR(r[0], 1.8951178163559368 + (gamma_float - gamma), 1e-10); // Ei(1), to the series' threshold
	EXPECT_EQ(r[1], 0.0);

	// Ei(i x) = Ci(x) + i (Si(x) + pi / 2) with the principal logarithm; s scales both parts.
	const double i1[2] = { 0, 1 };
	eiSeriesNative(r, i1, -2.0);
	EXPECT_NEAR(r[0], -2.0 * (0.33740392290096813 + (gamma_float - gamma)), 1e-10);
	EXPECT_NEAR(r[1], -2.0 * (0.94608307036718301 + M_PI / 2), 1e-10);

	// Far from the origin the series ends with the term of n = 63: compare with that partial sum.
	const double far[2] = { 60, 0 };
	eiSeriesNative(r, far, 1.0);
	long double partial = gamma_float + std::log(60.0L);
	for(int n = 1; n <= 63; ++n)
		partial += std::exp(n * std::log(60.0L) - std::lgamma((long double)n + 1)) / n;
	EXPECT_NEAR(r[0] / (double)partial, 1.0, 1e-12);
}

TEST(SplineNativesTest, LogarithmicIntegralSeries)
{
	double r[2];
	const double e[2] = { M_E, 0 };
	liSeriesNative(r, e, 1.0); // li(e) = Ei(1), to the coarser threshold.
	EXPECT_NEAR(r[0], 1.8951178163559368, 1e-5);
	EXPECT_EQ(r[1], 0.0);
	const double one[2] = { 1, 0 };
	liSeriesNative(r, one, 1.0);
	EXPECT_EQ(r[0], -std::numeric_limits<double>::infinity());
}
