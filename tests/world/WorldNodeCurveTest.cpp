/*
 * Follows a curve's knots from XML tables through editing to evaluation and emitted OpenCL code.
 * Knots are the data that is stored and edited, while the table used by evaluate is derived from
 * them by updateAnimation, so a test that evaluates first calls updateAnimation after its last
 * edit. Emission needs no such call: it works from the knots and the builder's own animation
 * context. The time_curve flag decides whether wrapping applies at all, and several tests run a
 * time curve and a colour curve side by side to show the difference.
 */
#include "world/WorldNodeCurve.h"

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

// The tensions default to 0, so a test that cares about tangents has to pass them explicitly.
CurveKnot knot(float time, float value, float back = 0.f, float forw = 0.f)
{
	CurveKnot k;
	k.time = time;
	k.value = value;
	k.back_tension = back;
	k.forw_tension = forw;
	return k;
}

// The opening tag is 16 characters long, so the first table starts at column 17, as one error
// message below expects.
std::string curveText(const std::string& tables) { return "<curve name=\"c\">" + tables + "</curve>"; }

// The name is free so that tests can pass wrong ones: the reader ignores it for the first two
// tables but checks it for the tension tables.
std::string table(const std::string& name, const std::string& values)
{
	return "<table name=\"" + name + "\"><values>" + values + "</values></table>";
}

// Reduces the knots to their times, in list order, so that one comparison checks both order and
// count.
std::vector<float> times(const WorldNodeCurve& c)
{
	std::vector<float> t;
	for(const CurveKnot& k : c.knots)
		t.push_back(k.time);
	return t;
}

} // namespace

TEST(WorldNodeCurveTest, WritesFourTablesAndReadsThemBack)
{
	// The two knots differ in each of the four fields, so swapped tables or swapped knots would
	// show up in the text.
	WorldNodeCurve curve("val_curve", true);
	curve.knots = {knot(0.f, 1.5f, 1.f, 0.25f), knot(2.f, -3.f, 0.f, 1.f)};
	const std::string text = writeNode(curve, 1);
	EXPECT_EQ("\t<curve name=\"val_curve\">\n"
			  "\t\t<table name=\"knots\">\n\t\t\t<values>0 2</values>\n\t\t</table>\n"
			  "\t\t<table name=\"values\">\n\t\t\t<values>1.5 -3</values>\n\t\t</table>\n"
			  "\t\t<table name=\"back_tension\">\n\t\t\t<values>1 0</values>\n\t\t</table>\n"
			  "\t\t<table name=\"forw_tension\">\n\t\t\t<values>0.25 1</values>\n\t\t</table>\n"
			  "\t</curve>\n",
		text);

	WorldNodeCurve back; // A colour curve: reading keeps its time_curve flag.
	readNode(back, text);
	EXPECT_EQ("val_curve", back.name);
	EXPECT_FALSE(back.time_curve);
	ASSERT_EQ(2u, back.knots.size());
	EXPECT_EQ(0.25f, back.knots[0].forw_tension);
	EXPECT_EQ(-3.f, back.knots[1].value);
	EXPECT_EQ(text, writeNode(back, 1));
	EXPECT_TRUE(back.table.times.empty()); // Built by the next updateAnimation only.

	// An unnamed curve gets no name attribute. Eight characters cover the opening tag and its line
	// break, which leaves the tables out of the comparison.
	EXPECT_EQ("<curve>\n", writeNode(WorldNodeCurve()).substr(0, 8));
}

TEST(WorldNodeCurveTest, ReadsByPositionSkippingCommentsAndGivesDefaultTensions)
{
	WorldNodeCurve curve;
	// The tables are called a and b here: the first is taken as times and the second as values,
	// whatever their names.
	readNode(curve, "<curve><!--times-->" + table("a", "0 1 2") + "text" + table("b", "0 10 20") + "</curve>");
	EXPECT_EQ((std::vector<float>{0.f, 1.f, 2.f}), times(curve));
	EXPECT_EQ(10.f, curve.knots[1].value);
	// Without tension tables both ends get tension 1 on both sides, the inner knots 0.
	const float expected[] = {1.f, 0.f, 1.f};
	for(int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(expected[i], curve.knots[i].back_tension) << i;
		EXPECT_EQ(expected[i], curve.knots[i].forw_tension) << i;
	}
}

TEST(WorldNodeCurveTest, ReadSortsTheKnotsAfterSettingTheTensions)
{
	WorldNodeCurve curve;
	// The tables are matched by index before sorting, so the knot at time 2 takes value 20 and
	// tensions 0.2 and 0.4, then moves to the end with them. Sorting the times first would hand
	// those numbers to the knot at time 0.
	readNode(curve, curveText(table("knots", "2 0 1") + table("values", "20 0 10") + table("back_tension", "0.2 0 0.1") +
						 table("forw_tension", "0.4 0 0.3")));
	EXPECT_EQ((std::vector<float>{0.f, 1.f, 2.f}), times(curve));
	EXPECT_EQ(10.f, curve.knots[1].value);
	EXPECT_EQ(0.1f, curve.knots[1].back_tension);
	EXPECT_EQ(0.4f, curve.knots[2].forw_tension);
}

TEST(WorldNodeCurveTest, BackTensionWithoutForwardTensionGivesForwardZero)
{
	WorldNodeCurve curve;
	// A back_tension table switches off the default of 1 at the ends: the missing forward tensions
	// become 0 there too.
	readNode(curve, curveText(table("knots", "0 1") + table("values", "0 1") + table("back_tension", "0.5 0.5")));
	EXPECT_EQ(0.5f, curve.knots[0].back_tension);
	EXPECT_EQ(0.f, curve.knots[0].forw_tension);
	EXPECT_EQ(0.f, curve.knots[1].forw_tension);
}

TEST(WorldNodeCurveTest, MalformedCurvesFailWithTheirMessages)
{
	struct Case
	{
		std::string text;
		const char* message;
	};
	// The cases go through the tables in reading order, each one valid up to the point that fails.
	// An absent knots table and an empty one give the same message, and an unnamed third table is
	// refused like a misnamed one.
	const Case cases[] = {
		{curveText(""), "Curve had zero knots."},
		{curveText(table("knots", "")), "Curve had zero knots."},
		{curveText(table("knots", "0 1")), "Curve element has no values table (in element 'curve', around line 1, column 1)"},
		{curveText(table("knots", "0 1") + table("values", "1")), "values size was not same as knots size."},
		{curveText(table("knots", "0 1") + table("values", "1 2") + table("back", "1 1")),
			"Expected table to be called 'back_tension'."},
		{curveText(table("knots", "0 1") + table("values", "1 2") + "<table><values>1 1</values></table>"),
			"Expected table to be called 'back_tension'."},
		{curveText(table("knots", "0 1") + table("values", "1 2") + table("back_tension", "1")),
			"back_tension size was not same as knots size."},
		{curveText(table("knots", "0 1") + table("values", "1 2") + table("back_tension", "1 1") + table("forw", "1 1")),
			"Expected table to be called 'forw_tension'."},
		{curveText(table("knots", "0 1") + table("values", "1 2") + table("back_tension", "1 1") + table("forw_tension", "1 1 1")),
			"forw_tension size was not same as knots size."},
		{curveText("<table name=\"knots\"/>"),
			"Failed to find 'values' element of table (in element 'table', around line 1, column 17)"},
	};
	for(const Case& c : cases)
	{
		WorldNodeCurve curve;
		EXPECT_EQ(c.message, readError(curve, c.text)) << c.text;
	}
}

TEST(WorldNodeCurveTest, SetKnotReplacesOrInsertsInOrder)
{
	WorldNodeCurve curve;
	curve.knots = {knot(0, 1, 1, 1), knot(2, 3, 1, 1)};
	// The result tells whether a knot was added. Time 2 already has one, so its value changes in
	// place and its tensions stay.
	EXPECT_FALSE(curve.setKnot(2.f, 4.f));
	EXPECT_EQ(4.f, curve.knots[1].value);
	EXPECT_EQ(1.f, curve.knots[1].back_tension);
	// No knot has time 1, so one is inserted between its neighbours with tensions 0.
	EXPECT_TRUE(curve.setKnot(1.f, 9.f));
	EXPECT_EQ((std::vector<float>{0.f, 1.f, 2.f}), times(curve));
	EXPECT_EQ(0.f, curve.knots[1].forw_tension);
	EXPECT_EQ(1, curve.findKnot(1.f, 9.f));
	// Time and value must both match; the knot at time 1 has value 9, so 9.5 finds nothing.
	EXPECT_EQ(-1, curve.findKnot(1.f, 9.5f));
}

TEST(WorldNodeCurveTest, MoveKnotKeepsEqualTimesInListOrder)
{
	WorldNodeCurve curve;
	curve.knots = {knot(0, 0), knot(1, 5), knot(2, 6), knot(3, 7)};
	// Knot 3 moves onto time 1: it stays after the knot that was before it at that time.
	EXPECT_EQ(1, curve.moveKnot(3, 1.f, 5.f)); // The first knot matching (1, 5) is the old one.
	EXPECT_EQ((std::vector<float>{0.f, 1.f, 1.f, 2.f}), times(curve));
	// Moving the first knot leaves the times 1, 1, 1.5, 2, so it is now at index 2.
	EXPECT_EQ(2, curve.moveKnot(0, 1.5f, 8.f));
	// An index outside the list, here -4 or 4 with four knots, comes back unchanged and no knot is
	// touched.
	EXPECT_EQ(-4, curve.moveKnot(-4, 0.f, 0.f));
	EXPECT_EQ(4, curve.moveKnot(4, 0.f, 0.f));
	EXPECT_EQ(4u, curve.knots.size());
}

TEST(WorldNodeCurveTest, ResetToIdentityGivesTheDiagonal)
{
	WorldNodeCurve curve("c", true);
	curve.resetToIdentity();
	ASSERT_EQ(5u, curve.knots.size());
	for(int i = 0; i < 5; ++i)
	{
		EXPECT_EQ(i * 0.25f, curve.knots[i].time);
		EXPECT_EQ(i * 0.25f, curve.knots[i].value);
		// The ends get tension 1 and the inner knots 0, the same defaults the reader uses when
		// there are no tension tables.
		const float tension = (i == 0 || i == 4) ? 1.f : 0.f;
		EXPECT_EQ(tension, curve.knots[i].back_tension);
		EXPECT_EQ(tension, curve.knots[i].forw_tension);
	}
	EXPECT_TRUE(curve.time_curve);
}

TEST(WorldNodeCurveTest, TrimDropsKnotsBeyondOnePeriodOnlyForWrappingTimeCurves)
{
	const std::vector<CurveKnot> knots = {knot(1, 0), knot(3, 1), knot(5, 2), knot(6.5f, 3)};
	WorldNodeCurve time_curve("c", true);
	time_curve.knots = knots;
	time_curve.trimAnimation(false, 2.0);
	EXPECT_EQ(4u, time_curve.knots.size());
	// The period counts from the first knot, not from zero: 1 + 4 = 5, so the knot at exactly 5
	// stays and the one at 6.5 goes.
	time_curve.trimAnimation(true, 4.0);
	EXPECT_EQ((std::vector<float>{1.f, 3.f, 5.f}), times(time_curve));

	WorldNodeCurve colour_curve("c", false);
	colour_curve.knots = knots;
	// The limit would be 1 + 1 = 2 and cost three knots if this were a time curve.
	colour_curve.trimAnimation(true, 1.0);
	EXPECT_EQ(4u, colour_curve.knots.size());
}

TEST(WorldNodeCurveTest, UpdateAnimationBuildsWithTheEffectiveWrap)
{
	AnimationContext context;
	context.wrap_anim = true;
	context.anim_length = 4.f;

	WorldNodeCurve time_curve("c", true);
	time_curve.knots = {knot(0, 0, 1, 1), knot(1, 1, 1, 1)};
	time_curve.updateAnimation(context);
	// Two knots give three entries: wrapping adds a closing one at the first time plus the length,
	// 0 + 4 = 4.
	ASSERT_EQ(3u, time_curve.table.times.size());
	EXPECT_EQ(4.f, time_curve.table.times[2]);
	// Time 4.5 is one length of 4 beyond 0.5, so both fall on the same point.
	EXPECT_EQ(time_curve.evaluate(0.5f, true), time_curve.evaluate(4.5f, true));

	WorldNodeCurve colour_curve("c", false);
	colour_curve.knots = time_curve.knots;
	colour_curve.updateAnimation(context);
	EXPECT_EQ(2u, colour_curve.table.times.size());
	// Without wrapping, a time beyond the last knot gives that knot's value.
	EXPECT_EQ(1.f, colour_curve.evaluate(4.5f, true));
}

TEST(WorldNodeCurveTest, OneKnotCurveEvaluatesToItsValueAfterAnEdit)
{
	AnimationContext context;
	context.wrap_anim = true;
	context.anim_length = 2.f;
	WorldNodeCurve curve("c", true);
	curve.knots = {knot(0, 1), knot(1, 5)};
	curve.updateAnimation(context);
	curve.knots.erase(curve.knots.begin()); // The editor erases a knot itself.
	curve.updateAnimation(context);
	// Only the knot (1, 5) is left, so times before, between and after the old knots have to give
	// 5.
	for(const float t : {-1.f, 0.f, 0.5f, 3.f})
		EXPECT_EQ(5.f, curve.evaluate(t, true)) << t;

	curve.knots.clear();
	curve.updateAnimation(context);
	EXPECT_EQ(0.f, curve.evaluate(0.5f, true)); // No stale table either.

	WorldNodeCurve read;
	readNode(read, curveText(table("knots", "2") + table("values", "7")));
	read.updateAnimation(context);
	EXPECT_EQ(7.f, read.evaluate(0.f, true));
}

TEST(WorldNodeCurveTest, CloneCopiesKnotsButNotTheTable)
{
	WorldNodeCurve curve("val_curve", true);
	curve.knots = {knot(0, 1), knot(1, 2)};
	// The table is built first, so that the empty one in the copy shows it was not cloned. The
	// copy needs its own updateAnimation before it is evaluated.
	curve.updateAnimation(AnimationContext());
	WorldNodeCurveRef copy = curve.clone().downcast<WorldNodeCurve>();
	EXPECT_EQ("val_curve", copy->name);
	EXPECT_TRUE(copy->time_curve);
	EXPECT_EQ(2u, copy->knots.size());
	EXPECT_TRUE(copy->table.times.empty());
	copy->knots[0].value = 9.f;
	EXPECT_EQ(1.f, curve.knots[0].value);
}

TEST(WorldNodeCurveTest, EmitsASplineFunctionOverItsStaticData)
{
	OpenCLSourceBuilder builder(nullptr, false, true);
	builder.anim_context.wrap_anim = true;
	builder.anim_context.anim_length = 3.f;
	// One value already in slot 0 makes the first curve start at slot 1, which shows that offsets
	// count from the current end of the list.
	builder.static_float_values = {42.f};

	WorldNodeCurve colour("c", false);
	colour.knots = {knot(0, 1, 1, 1), knot(1, 2, 1, 1)};
	EXPECT_EQ("curve_0", colour.emitOpenCLCode(builder));
	WorldNodeCurve timed("c", true);
	timed.knots = colour.knots;
	EXPECT_EQ("curve_1", timed.emitOpenCLCode(builder));

	const std::string decl = getKernelParamDeclaration();
	// The first curve fills slots 1 to 8, so the second starts at 9. The wrap flag is true only
	// for the time curve, whose entry count is 3 because of the closing entry.
	EXPECT_EQ("inline real curve_0(" + decl + ") { return (real)float_spline_eval(thread_data->t, false, 2, &static_float_data[1]); }\n"
			  "inline real curve_1(" + decl + ") { return (real)float_spline_eval(thread_data->t, true, 3, &static_float_data[9]); }\n",
		builder.source);
	// 1 earlier value, 2 times + 2 x 3 floats, then 3 times + 3 x 3 floats.
	ASSERT_EQ(1u + 8u + 12u, builder.static_float_values.size());
	EXPECT_EQ(0.f, builder.static_float_values[1]);
	EXPECT_EQ(1.f, builder.static_float_values[2]);
	EXPECT_EQ(1.f, builder.static_float_values[3]); // First entry's value.
	EXPECT_EQ(1.f, builder.static_float_values[5]); // Its outgoing tangent, the slope with tension 1.
	EXPECT_EQ(3.f, builder.static_float_values[11]); // The closing time 0 + 3.
	EXPECT_EQ(2u, builder.function_counter);
	EXPECT_EQ(0u, builder.dynamic_float_counter);
}

TEST(WorldNodeCurveTest, OneKnotCurveEmitsAConstantTable)
{
	OpenCLSourceBuilder builder(nullptr, false, true);
	builder.anim_context.wrap_anim = true;
	builder.anim_context.anim_length = 3.f;
	WorldNodeCurve curve("c", true);
	curve.knots = {knot(0.5f, 4.f)};
	curve.emitOpenCLCode(builder);
	// One time and one entry of three floats: value 4 and two zero tangents. Although the context
	// wraps, no closing entry is added and the emitted flag is false.
	EXPECT_EQ((std::vector<float>{0.5f, 4.f, 0.f, 0.f}), builder.static_float_values);
	EXPECT_NE(std::string::npos, builder.source.find("float_spline_eval(thread_data->t, false, 1, &static_float_data[0])"));
}
