/*
 * Checks how lists of curve knots become spline tables and how those tables evaluate. Building
 * sorts the knots by time, drops repeated and NaN times, computes tangents from the tensions and,
 * when wrapping, appends a copy of the first knot one period later. Evaluation then finds the
 * segment for a time, after folding it into the period if the curve wraps. Since building and
 * evaluation both take the wrap flag, the tests give a filled table the same value in both calls.
 * The real and the Vec2 variants are held to the same rules.
 */
#include "world/CurveSplineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Nebulith;

namespace
{

CurveKnot knot(float time, float value, float back = 0.f, float forw = 0.f)
{
	CurveKnot k;
	k.time = time;
	k.value = value;
	k.back_tension = back;
	k.forw_tension = forw;
	return k;
}

Vec2CurveKnot vec2Knot(float time, float x, float y, float back = 0.f, float forw = 0.f)
{
	Vec2CurveKnot k;
	k.time = time;
	k.x = x;
	k.y = y;
	k.back_tension = back;
	k.forw_tension = forw;
	return k;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so can't be used in a
// function that returns one. The knot list must not be empty, or the check fails.
RealCurveSplineTable realTable(const std::vector<CurveKnot>& knots, bool wrap, float period)
{
	RealCurveSplineTable table;
	EXPECT_TRUE(buildRealCurveTable(table, knots, wrap, period));
	return table;
}

const float nan_f = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(CurveSplineTableTest, FloatPosModFoldsIntoThePeriod)
{
	struct Case
	{
		float x, y, expected;
	};
	// The result lies from 0 up to but not including the period: -0.25 over 1 gives 0.75, while -1
	// over 1 gives 0 and not 1. NaN folds to 0, so a NaN time still leads to a usable position.
	const Case cases[] = {{-1.f, 1.f, 0.f}, {-0.25f, 1.f, 0.75f}, {2.5f, 1.f, 0.5f}, {0.f, 1.f, 0.f}, {-0.5f, 2.f, 1.5f},
		{3.f, 2.f, 1.f}, {-4.f, 2.f, 0.f}, {nan_f, 1.f, 0.f}};
	for(const Case& c : cases)
		EXPECT_EQ(c.expected, floatPosMod(c.x, c.y)) << c.x << " mod " << c.y;
}

TEST(CurveSplineTableTest, EmptyKnotListLeavesTheTableUntouched)
{
	RealCurveSplineTable table = realTable({knot(0, 1), knot(1, 2)}, false, 0.f);
	EXPECT_FALSE(buildRealCurveTable(table, {}, false, 0.f));
	// The failed build must leave the two earlier times in place rather than clear the table
	// first.
	EXPECT_EQ(2u, table.times.size());

	Vec2CurveSplineTable vec2_table;
	EXPECT_FALSE(buildVec2CurveTable(vec2_table, {}, true, 1.f));
	EXPECT_TRUE(vec2_table.times.empty());
}

TEST(CurveSplineTableTest, EmptyTableEvaluatesToZero)
{
	EXPECT_EQ(0.f, evalRealCurve(RealCurveSplineTable(), 1.f, false));
	const Vec2f v = evalVec2Curve(Vec2CurveSplineTable(), 1.f, true);
	EXPECT_EQ(0.f, v.x);
	EXPECT_EQ(0.f, v.y);
}

TEST(CurveSplineTableTest, OneKnotGivesAConstantWithAndWithoutWrap)
{
	for(const bool wrap : {false, true})
		for(const float period : {0.f, 2.f, -1.f})
		{
			const RealCurveSplineTable table = realTable({knot(0.5f, 3.25f)}, wrap, period);
			// A list of one knot gets no closing copy even when wrapping, so the period, here also
			// zero or negative, has no effect. A longer list that shrinks to one knot does get the
			// copy, as the next test shows.
			ASSERT_EQ(1u, table.times.size());
			for(const float t : {-10.f, 0.f, 0.5f, 0.75f, 100.f, nan_f})
				EXPECT_EQ(3.25f, evalRealCurve(table, t, wrap)) << wrap << " " << period << " " << t;

			Vec2CurveSplineTable vec2_table;
			ASSERT_TRUE(buildVec2CurveTable(vec2_table, {vec2Knot(0.5f, 1.f, -2.f)}, wrap, period));
			ASSERT_EQ(1u, vec2_table.times.size());
			for(const float t : {-10.f, 0.5f, 100.f})
			{
				const Vec2f v = evalVec2Curve(vec2_table, t, wrap);
				EXPECT_EQ(1.f, v.x);
				EXPECT_EQ(-2.f, v.y);
			}
		}
}

TEST(CurveSplineTableTest, KnotsSharingATimeKeepTheFirstInListOrder)
{
	// Sorting has to keep the list order of equal times: 10 comes before 20 at time 1, and 5
	// before 6 at time 0, so 10 and 5 survive.
	const RealCurveSplineTable table = realTable({knot(1, 10), knot(0, 5), knot(1, 20), knot(0, 6)}, false, 0.f);
	ASSERT_EQ(2u, table.times.size());
	EXPECT_EQ(0.f, table.times[0]);
	EXPECT_EQ(5.f, table.entries[0].value);
	EXPECT_EQ(10.f, table.entries[1].value);

	const RealCurveSplineTable single = realTable({knot(2, 7), knot(2, 8), knot(2, 9)}, false, 0.f);
	ASSERT_EQ(1u, single.times.size());
	for(const float t : {0.f, 2.f, 3.f})
		EXPECT_EQ(7.f, evalRealCurve(single, t, false));

	// Wrapping, the one distinct knot gets its closing copy one period later, as any curve of two knots or more.
	const RealCurveSplineTable wrapped = realTable({knot(2, 7), knot(2, 8)}, true, 3.f);
	ASSERT_EQ(2u, wrapped.times.size());
	EXPECT_EQ(2.f, wrapped.times[0]);
	// The copy's time is the first time plus the period: 2 + 3 = 5.
	EXPECT_EQ(5.f, wrapped.times[1]);
	EXPECT_EQ(7.f, wrapped.entries[1].value);
	for(const float t : {0.f, 2.f, 3.5f, 5.f, 9.f})
		EXPECT_EQ(7.f, evalRealCurve(wrapped, t, true)) << t;
	Vec2CurveSplineTable vec2_wrapped;
	ASSERT_TRUE(buildVec2CurveTable(vec2_wrapped, {vec2Knot(1.f, 1.f, -2.f), vec2Knot(1.f, 3.f, 4.f)}, true, 2.f));
	ASSERT_EQ(2u, vec2_wrapped.times.size());
	EXPECT_EQ(3.f, vec2_wrapped.times[1]);
	// 2.5 lies between the knot at 1 and its copy at 3. Both ends have the same value, so the
	// segment is flat.
	const Vec2f v = evalVec2Curve(vec2_wrapped, 2.5f, true);
	EXPECT_EQ(1.f, v.x);
	EXPECT_EQ(-2.f, v.y);
}

TEST(CurveSplineTableTest, KnotValuesComeBackExactly)
{
	// The period of 4 used below is past the last time, 2.9, so wrapping drops none of these
	// knots. The values are compared exactly: evaluating at a knot must give back its stored float
	// without rounding from the spline formula.
	const std::vector<CurveKnot> knots = {knot(0.f, 0.3f, 1, 0.2f), knot(0.7f, -1.1f, 0.5f, 0.9f), knot(1.3f, 2.7f, 0, 0),
		knot(2.9f, 0.1f, 0.3f, 1)};
	for(const bool wrap : {false, true})
	{
		const RealCurveSplineTable table = realTable(knots, wrap, 4.f);
		for(const CurveKnot& k : knots)
			EXPECT_EQ(k.value, evalRealCurve(table, k.time, wrap)) << k.time;
	}
}

TEST(CurveSplineTableTest, TensionsOfOneGiveAStraightLine)
{
	const RealCurveSplineTable table = realTable({knot(1.f, 2.f, 1, 1), knot(3.f, 6.f, 1, 1)}, false, 0.f);
	EXPECT_EQ(2.f, table.entries[0].out_tangent);
	EXPECT_EQ(2.f, table.entries[1].in_tangent);
	// The step of 0.125 is exact in binary, so the loop does reach t = 3.
	for(float t = 1.f; t <= 3.f; t += 0.125f)
		EXPECT_NEAR(2.f * t, evalRealCurve(table, t, false), 1e-5f) << t;
}

TEST(CurveSplineTableTest, EndTensionsChooseFullOrHalfSlope)
{
	// Without wrap the outer slope is 0, so tension 0 gives the mean of 0 and the segment's slope.
	const RealCurveSplineTable full = realTable({knot(0, 0, 0, 1), knot(1, 2, 1, 0)}, false, 0.f);
	// The first knot's forward tension sets its outgoing tangent and the second knot's back
	// tension its incoming one. Both are 1 here, which gives the full slope of 2.
	EXPECT_EQ(2.f, full.entries[0].out_tangent);
	EXPECT_EQ(2.f, full.entries[1].in_tangent);
	const RealCurveSplineTable half = realTable({knot(0, 0, 0, 0), knot(1, 2, 0, 0)}, false, 0.f);
	// With tension 0 the tangent is (0 + 2) / 2 = 1.
	EXPECT_EQ(1.f, half.entries[0].out_tangent);
	EXPECT_EQ(1.f, half.entries[1].in_tangent);
	// Centred tangents at u = 1/2 give exactly the midpoint.
	EXPECT_EQ(1.f, evalRealCurve(half, 0.5f, false));
}

TEST(CurveSplineTableTest, WithoutWrapTheEndsHold)
{
	const RealCurveSplineTable table = realTable({knot(1, 4), knot(2, -3), knot(5, 8)}, false, 0.f);
	// A NaN time counts as before the first knot and gives its value; infinity below gives the
	// last one.
	for(const float t : {-100.f, 0.f, 1.f, nan_f})
		EXPECT_EQ(4.f, evalRealCurve(table, t, false)) << t;
	for(const float t : {5.f, 6.f, std::numeric_limits<float>::infinity()})
		EXPECT_EQ(8.f, evalRealCurve(table, t, false)) << t;
}

TEST(CurveSplineTableTest, WrappingRepeatsOverThePeriod)
{
	const RealCurveSplineTable table = realTable({knot(0, 1, 0.3f, 0.3f), knot(1, 5, 0.2f, 0.7f)}, true, 2.f);
	// Two knots plus the closing copy, which sits at 0 + 2 with the first knot's value.
	ASSERT_EQ(3u, table.times.size());
	EXPECT_EQ(2.f, table.times[2]);
	EXPECT_EQ(1.f, table.entries[2].value);

	struct Case
	{
		float t, like;
	};
	// Times one or more periods apart must agree: 4.25 - 2 * 2 = 0.25 and -1.75 + 2 = 0.25. These
	// numbers are exact in binary, so folding adds no rounding and the results can be compared
	// with EXPECT_EQ.
	const Case cases[] = {{2.5f, 0.5f}, {-0.5f, 1.5f}, {4.25f, 0.25f}, {-1.75f, 0.25f}};
	for(const Case& c : cases)
		EXPECT_EQ(evalRealCurve(table, c.like, true), evalRealCurve(table, c.t, true)) << c.t;
	EXPECT_EQ(1.f, evalRealCurve(table, 2.f, true));
	EXPECT_EQ(1.f, evalRealCurve(table, 0.f, true));
	// -0.5 lies on the closing segment from the knot at 1 back to the first value.
	const float closing = evalRealCurve(table, 1.5f, true);
	EXPECT_GT(closing, 1.f);
	EXPECT_LT(closing, 5.f);
}

TEST(CurveSplineTableTest, WrappedSeamHasAContinuousSlope)
{
	const RealCurveSplineTable table = realTable({knot(0, 0, 0.4f, 0.4f), knot(1, 3, 0, 0), knot(2, 1, 0, 0)}, true, 3.f);
	// Entry 3 is the closing copy of the knot at 0, so it must carry the same incoming and
	// outgoing tangents as entry 0.
	EXPECT_EQ(table.entries[0].in_tangent, table.entries[3].in_tangent);
	EXPECT_EQ(table.entries[0].out_tangent, table.entries[3].out_tangent);
}

TEST(CurveSplineTableTest, DegeneratePeriodsStayInsideTheTable)
{
	// A period of zero or less makes the appended time out of order; evaluation must still index inside the
	// table (the sanitizer build checks the reads).
	for(const float period : {0.f, -0.5f, -5.f})
	{
		const RealCurveSplineTable table = realTable({knot(0, 1), knot(3, 2)}, true, period);
		// Both knots stay, although the one at 3 is later than the copy's time. Knots past the
		// seam are dropped in the test with a positive period, not in these.
		ASSERT_EQ(3u, table.times.size());
		for(const float t : {-7.f, -0.5f, 0.f, 0.5f, 2.f, 3.f, 4.f, 9.f, nan_f})
		{
			// The value is not checked, because such a curve has no meaningful result; only the
			// reads matter.
			const float v = evalRealCurve(table, t, true);
			(void)v;
		}

		Vec2CurveSplineTable vec2_table;
		ASSERT_TRUE(buildVec2CurveTable(vec2_table, {vec2Knot(0, 1, 1), vec2Knot(3, 2, 2)}, true, period));
		for(const float t : {-7.f, 0.5f, 4.f, 9.f, nan_f})
			evalVec2Curve(vec2_table, t, true);
	}
	// With period -5 the search for t = 4 runs past the last time; the clamped segment is the last one.
	const RealCurveSplineTable table = realTable({knot(0, 1), knot(3, 2)}, true, -5.f);
	EXPECT_TRUE(std::isfinite(evalRealCurve(table, 4.f, true)));
}

TEST(CurveSplineTableTest, NaNKnotTimesSortLastAndAreDropped)
{
	const RealCurveSplineTable table = realTable({knot(nan_f, 9), knot(1, 2), knot(nan_f, 8), knot(0, 1)}, false, 0.f);
	ASSERT_EQ(2u, table.times.size());
	EXPECT_EQ(0.f, table.times[0]);
	EXPECT_EQ(1.f, table.times[1]);
	// NaN orders after every number and is not less than another NaN. With a plain < it would
	// compare as equivalent to every number, which breaks the strict weak ordering that the
	// standard sorting functions require.
	EXPECT_TRUE(knotTimeLess(1.f, nan_f));
	EXPECT_FALSE(knotTimeLess(nan_f, 1.f));
	EXPECT_FALSE(knotTimeLess(nan_f, nan_f));
}

TEST(CurveSplineTableTest, Vec2CurvesEvaluateEachComponent)
{
	const std::vector<Vec2CurveKnot> knots = {vec2Knot(0, 0, 10, 1, 1), vec2Knot(2, 4, 6, 1, 1)};
	Vec2CurveSplineTable table;
	ASSERT_TRUE(buildVec2CurveTable(table, knots, false, 0.f));
	// Each component gets its own slope: x has (4 - 0) / 2 = 2 and y has (6 - 10) / 2 = -2. With
	// tensions of 1 the curve is straight, so halfway, at time 1, it passes (2, 8).
	EXPECT_EQ(2.f, table.entries[0].out_tangent_x);
	EXPECT_EQ(-2.f, table.entries[0].out_tangent_y);
	for(const Vec2CurveKnot& k : knots)
	{
		const Vec2f v = evalVec2Curve(table, k.time, false);
		EXPECT_EQ(k.x, v.x);
		EXPECT_EQ(k.y, v.y);
	}
	const Vec2f mid = evalVec2Curve(table, 1.f, false);
	EXPECT_NEAR(2.f, mid.x, 1e-6f);
	EXPECT_NEAR(8.f, mid.y, 1e-6f);

	Vec2CurveSplineTable wrapped;
	ASSERT_TRUE(buildVec2CurveTable(wrapped, knots, true, 4.f));
	// With a period of 4, time 5 folds to 1.
	const Vec2f a = evalVec2Curve(wrapped, 5.f, true);
	const Vec2f b = evalVec2Curve(wrapped, 1.f, true);
	EXPECT_EQ(b.x, a.x);
	EXPECT_EQ(b.y, a.y);
	const Vec2f before = evalVec2Curve(wrapped, -1.f, true); // Like 3, on the closing segment.
	const Vec2f like = evalVec2Curve(wrapped, 3.f, true);
	EXPECT_EQ(like.x, before.x);
	EXPECT_EQ(like.y, before.y);
}

TEST(CurveSplineTableTest, KnotsOnOrPastTheSeamGiveWayToTheClosingCopy)
{
	// Knots at 0..4 over a period of 4: the knot at 4 sits on the seam, where the first knot's copy goes.
	const RealCurveSplineTable real = realTable({knot(0, 1), knot(1, 2), knot(2, 3), knot(3, 2), knot(4, 9), knot(6, 5)},
		true, 4.f);
	// The knots at 4 and 6 are dropped and four remain, plus the copy. The last value is therefore
	// the first knot's 1, not the 9 that was listed at time 4.
	ASSERT_EQ(5u, real.times.size());
	EXPECT_EQ(4.f, real.times[4]);
	EXPECT_EQ(1.f, real.entries[4].value);

	Vec2CurveSplineTable vec2;
	ASSERT_TRUE(buildVec2CurveTable(vec2, {vec2Knot(0, 1, -1), vec2Knot(1, 2, 0), vec2Knot(2, 3, 1), vec2Knot(3, 2, 0),
		vec2Knot(4, 1, -1)}, true, 4.f));
	// The knot at 4 has the same value as the first one, yet it is still replaced by the copy;
	// keeping both would give six times and a segment of zero length.
	ASSERT_EQ(5u, vec2.times.size());
	// Runs over three periods, from below zero to past the seam at 8. A segment of zero length
	// would divide by zero and show up as a value that isn't finite.
	for(float t = -3.f; t <= 9.f; t += 0.125f)
	{
		const float r = evalRealCurve(real, t, true);
		const Vec2f v = evalVec2Curve(vec2, t, true);
		EXPECT_TRUE(std::isfinite(r) && std::isfinite(v.x) && std::isfinite(v.y)) << t;
	}
	EXPECT_EQ(1.f, evalRealCurve(real, 4.f, true));
	EXPECT_EQ(2.f, evalVec2Curve(vec2, 5.f, true).x);

	// Without wrap every knot stays.
	EXPECT_EQ(6u, realTable({knot(0, 1), knot(1, 2), knot(2, 3), knot(3, 2), knot(4, 9), knot(6, 5)}, false, 4.f).times.size());
}
