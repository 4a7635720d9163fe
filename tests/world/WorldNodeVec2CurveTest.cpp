/*
 * Covers the curve of 2D knots through its whole use: reading and writing its tables, editing
 * knots, building the evaluation table and emitting OpenCL code. Knots are the stored data;
 * updateAnimation derives the table from them, so it has to run after edits and before evaluate.
 * The helpers build table XML, list the knot times and supply a curve with knots at 0, 1 and 2.
 */
#include "world/WorldNodeVec2Curve.h"

#include "world/AnimationContext.h"
#include "world/OpenCLSourceBuilder.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

namespace
{

// Adds no line breaks, so the columns in the expected messages can be counted along a single line.
std::string table(const std::string& name, const std::string& values)
{
	return "<table name=\"" + name + "\"><values>" + values + "</values></table>";
}

std::vector<float> times(const WorldNodeVec2Curve& c)
{
	std::vector<float> t;
	for(const Vec2CurveKnot& k : c.knots)
		t.push_back(k.time);
	return t;
}

// The tensions come from setKnots: 1 in both directions at the first and last knot, 0 at the
// middle one.
WorldNodeVec2Curve threeKnots()
{
	WorldNodeVec2Curve curve("val_curve");
	curve.setKnots({0.f, 1.f, 2.f}, {Vec2f{0, 0}, Vec2f{1, 2}, Vec2f{3, 4}});
	return curve;
}

} // namespace

TEST(WorldNodeVec2CurveTest, WritesAVec2ValuesTableAndReadsItBack)
{
	WorldNodeVec2Curve curve = threeKnots();
	curve.knots[1].back_tension = 0.5f;
	const std::string text = writeNode(curve);
	EXPECT_EQ("<vec2_curve name=\"val_curve\">\n"
			  "\t<table name=\"knots\">\n\t\t<values>0 1 2</values>\n\t</table>\n"
			  "\t<table name=\"values\">\n\t\t<values>0 0 1 2 3 4</values>\n\t</table>\n"
			  "\t<table name=\"back_tension\">\n\t\t<values>1 0.5 1</values>\n\t</table>\n"
			  "\t<table name=\"forw_tension\">\n\t\t<values>1 0 1</values>\n\t</table>\n"
			  "</vec2_curve>\n",
		text);
	WorldNodeVec2Curve back;
	readNode(back, text);
	EXPECT_EQ(text, writeNode(back));
}

// When the tension tables are missing, reading sets 1 only on the sides facing into the curve:
// forward at the first knot, back at the last. This differs from setKnots, which also sets the
// outer sides to 1.
TEST(WorldNodeVec2CurveTest, DefaultTensionsLeaveTheFirstAndArriveAtTheLast)
{
	WorldNodeVec2Curve curve;
	readNode(curve, "<vec2_curve>" + table("knots", "0 1 2") + table("values", "0 0 1 1 2 2") + "</vec2_curve>");
	ASSERT_EQ(3u, curve.knots.size());
	EXPECT_EQ(0.f, curve.knots[0].back_tension);
	EXPECT_EQ(1.f, curve.knots[0].forw_tension);
	EXPECT_EQ(0.f, curve.knots[1].back_tension);
	EXPECT_EQ(0.f, curve.knots[1].forw_tension);
	EXPECT_EQ(1.f, curve.knots[2].back_tension);
	EXPECT_EQ(0.f, curve.knots[2].forw_tension);
}

TEST(WorldNodeVec2CurveTest, MalformedCurvesFailWithTheirMessages)
{
	struct Case
	{
		std::string tables;
		const char* message;
	};
	// Values are counted in pairs, so "1 2" is one value for two knots and "1 2 3" is odd. Column
	// 82 is 12 characters of vec2_curve tag, 48 of knots table and 21 of values table tag, plus
	// one. The tension tables are expected in fixed order, back before forward.
	const Case cases[] = {
		{"", "Curve had zero knots."},
		{table("knots", ""), "Curve had zero knots."},
		{table("knots", "0 1"), "Curve element has no values table (in element 'vec2_curve', around line 1, column 1)"},
		{table("knots", "0 1") + table("values", "1 2"), "values size was not same as knots size."},
		{table("knots", "0 1") + table("values", "1 2 3"),
			"Odd number of values in vec2 table. (in element 'values', around line 1, column 82)"},
		{table("knots", "0 1") + table("values", "1 2 3 4") + table("forw_tension", "1 1"),
			"Expected table to be called 'back_tension'."},
		{table("knots", "0 1") + table("values", "1 2 3 4") + table("back_tension", "1 1") + table("forw_tension", "1"),
			"forw_tension size was not same as knots size."},
	};
	for(const Case& c : cases)
	{
		WorldNodeVec2Curve curve;
		EXPECT_EQ(c.message, readError(curve, "<vec2_curve>" + c.tables + "</vec2_curve>")) << c.tables;
	}
}

TEST(WorldNodeVec2CurveTest, KnotEditing)
{
	WorldNodeVec2Curve curve = threeKnots();
	// False means a knot at that time existed and took the new value; true means a knot was added,
	// at its place in time order.
	EXPECT_FALSE(curve.setKnot(1.f, Vec2f{5, 6}));
	EXPECT_EQ(1, curve.findKnot(1.f, Vec2f{5, 6}));
	EXPECT_TRUE(curve.setKnot(0.5f, Vec2f{7, 8}));
	EXPECT_EQ((std::vector<float>{0.f, 0.5f, 1.f, 2.f}), times(curve));
	// Both the time and the value must match: the knot at 0.5 holds (7, 8), not (7, 9).
	EXPECT_EQ(-1, curve.findKnot(0.5f, Vec2f{7, 9}));

	// Moving knot 0 (0, 0) to time 1.5 with x 9 puts it between the knots at 1 and 2.
	EXPECT_EQ(2, curve.moveKnot(0, true, 1.5f, 9.f));
	EXPECT_EQ(9.f, curve.knots[2].x);
	EXPECT_EQ(0.f, curve.knots[2].y);
	// With false the value goes to y instead of x. The knot at 0.5 keeps its time, so its index
	// stays 0.
	EXPECT_EQ(0, curve.moveKnot(0, false, 0.5f, -1.f));
	EXPECT_EQ(-1.f, curve.knots[0].y);
	// There are four knots, so 4 is just past the end. An index out of range gives -1 and changes
	// nothing.
	EXPECT_EQ(-1, curve.moveKnot(4, true, 0.f, 0.f));
	EXPECT_EQ(-1, curve.moveKnot(-1, true, 0.f, 0.f));

	EXPECT_TRUE(curve.removeKnot(0));
	EXPECT_EQ((std::vector<float>{1.f, 1.5f, 2.f}), times(curve));
	EXPECT_FALSE(curve.removeKnot(3));
	EXPECT_FALSE(curve.removeKnot(-1));
}

TEST(WorldNodeVec2CurveTest, SetKnotsKeepsTensionsOfRemainingKnotsAndDoesNotSort)
{
	WorldNodeVec2Curve curve = threeKnots();
	curve.knots[1].forw_tension = 0.25f;
	// Knot 1 keeps its place, so its 0.25 must survive. The times stay in the order given, even
	// though they aren't ascending.
	curve.setKnots({3.f, 1.f, 2.f, 0.f}, {Vec2f{0, 0}, Vec2f{1, 1}, Vec2f{2, 2}, Vec2f{3, 3}});
	EXPECT_EQ((std::vector<float>{3.f, 1.f, 2.f, 0.f}), times(curve));
	EXPECT_EQ(0.25f, curve.knots[1].forw_tension);
	EXPECT_EQ(1.f, curve.knots[0].back_tension);
	EXPECT_EQ(1.f, curve.knots[3].forw_tension);
	EXPECT_EQ(1.f, curve.knots[2].back_tension); // Set when it was the last knot; a remaining knot keeps it.
}

TEST(WorldNodeVec2CurveTest, TrimWhateverTheWrapFlag)
{
	WorldNodeVec2Curve curve = threeKnots();
	// The knot exactly at the end time stays; the one at 2 goes.
	curve.trimAnimation(true, 1.0);
	EXPECT_EQ((std::vector<float>{0.f, 1.f}), times(curve));
	curve = threeKnots();
	curve.trimAnimation(false, 1.0);
	EXPECT_EQ((std::vector<float>{0.f, 1.f}), times(curve));
}

TEST(WorldNodeVec2CurveTest, UpdateAnimationWrapsWithTheContext)
{
	WorldNodeVec2Curve curve = threeKnots();
	AnimationContext context;
	context.wrap_anim = true;
	context.anim_length = 3.f;
	curve.updateAnimation(context);
	// Wrapping adds one time to the three knots, to close the loop from the last knot back to the
	// first.
	ASSERT_EQ(4u, curve.table.times.size());
	const Vec2f a = curve.evaluate(0.5f, true);
	// 3.5 is one length of 3 after 0.5, so both must give the same point.
	const Vec2f b = curve.evaluate(3.5f, true);
	EXPECT_EQ(a.x, b.x);
	EXPECT_EQ(a.y, b.y);

	WorldNodeVec2CurveRef copy = curve.clone().downcast<WorldNodeVec2Curve>();
	// A clone copies the knots but not the derived table. The written text depends on the knots
	// alone and still matches.
	EXPECT_TRUE(copy->table.times.empty());
	EXPECT_EQ(writeNode(curve), writeNode(*copy));

	curve.removeKnot(0);
	// Indices shift after a removal, so this removes the knot at 1. Only (3, 4) at time 2 remains,
	// and it holds at any time, here at 0.
	curve.removeKnot(0);
	curve.updateAnimation(context);
	const Vec2f c = curve.evaluate(0.f, true);
	EXPECT_EQ(3.f, c.x);
	EXPECT_EQ(4.f, c.y);
}

TEST(WorldNodeVec2CurveTest, EmitsTheSplineCallInBothPrecisions)
{
	const std::string decl = getKernelParamDeclaration();
	for(const bool use_double : {false, true})
	{
		OpenCLSourceBuilder builder(nullptr, use_double, true);
		builder.function_counter = 3;
		// Two values already present move the curve's data to offset 2, which must appear in the
		// emitted address.
		builder.static_float_values = {1.f, 2.f};
		WorldNodeVec2Curve curve = threeKnots();
		EXPECT_EQ("vec2_curve_3", curve.emitOpenCLCode(builder));
		const std::string call = "float2_spline_eval(thread_data->t, false, 3, &static_float_data[2]);";
		// The spline function returns a float2, so with doubles each component is converted to
		// real separately.
		const std::string body = use_double ? "{ float2 v = " + call + "  return (vec2r)((real)v.x, (real)v.y); }"
											: "{ return " + call + " }";
		EXPECT_EQ("inline vec2r vec2_curve_3(" + decl + ") " + body + "\n", builder.source);
		// The two earlier values, three times and six floats for each of the three knots: 2 + 3 +
		// 18 = 23.
		EXPECT_EQ(2u + 3u + 3u * 6u, builder.static_float_values.size());
		EXPECT_EQ(4u, builder.function_counter);
	}
}
