/*
 * Checks the real node, which is either a plain number or a value animated by a curve over time.
 * Reading and writing switch between the two forms: a node with a curve writes the curve element
 * in place of its number. Setting a value at a nonzero time creates the curve, and later calls
 * edit its knots. Before a curve is evaluated, updateAnimation is run with the context that says
 * whether time wraps. Code generation makes the same choice, giving a slot in the static data for
 * a number and a function call for a curve.
 */
#include "world/WorldNodeReal.h"

#include "world/AnimationContext.h"
#include "world/OpenCLSourceBuilder.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

namespace
{

// Two knots, value 3 at time 0 and value 4 at time 1, under the curve name that the real node
// looks for.
const std::string curve_text = "<curve name=\"val_curve\"><table name=\"knots\"><values>0 1</values></table>"
							   "<table name=\"values\"><values>3 4</values></table></curve>";

} // namespace

TEST(WorldNodeRealTest, WritesOneLineWithTheNameAlways)
{
	EXPECT_EQ("<real name=\"\">0.25</real>\n", writeNode(WorldNodeReal("", 0.25)));
	EXPECT_EQ("\t\t<real name=\"x\">1</real>\n", writeNode(WorldNodeReal("x", 1.0), 2));
	EXPECT_EQ("<real name=\"a&amp;b\">-1e-7</real>\n", writeNode(WorldNodeReal("a&b", -1e-7)));
}

TEST(WorldNodeRealTest, ReadsValueAndDefinitionAttributes)
{
	WorldNodeReal real;
	readNode(real, "<real name=\"weight\" minval=\"-1\" maxval=\"Inf\" notes=\"a &amp; b\"> 0.5 </real>");
	EXPECT_EQ("weight", real.name);
	EXPECT_EQ(0.5, real.value);
	EXPECT_EQ(-1.0, real.minval);
	EXPECT_EQ(std::numeric_limits<double>::infinity(), real.maxval);
	EXPECT_EQ(0.5, real.demoval); // Defaults to the value read.
	EXPECT_EQ("a & b", real.notes);
	EXPECT_TRUE(real.val_curve.isNull());

	// An element without text reads as 0 here, where an int node reports an error. The missing
	// name attribute leaves the earlier name, and the given demoval takes the place of the
	// default.
	readNode(real, "<real demoval=\"2\"/>");
	EXPECT_EQ(0.0, real.value);
	EXPECT_EQ(2.0, real.demoval);
	EXPECT_EQ("weight", real.name);
}

TEST(WorldNodeRealTest, SpecialValuesRoundTrip)
{
	// These exact spellings are needed in both directions; the lower case "inf" is refused in the
	// test below.
	for(const char* text : {"NaN", "Inf", "-Inf"})
	{
		const std::string element = std::string("<real name=\"v\">") + text + "</real>\n";
		WorldNodeReal real;
		readNode(real, element);
		EXPECT_EQ(element, writeNode(real));
	}
}

TEST(WorldNodeRealTest, BadNumbersFailWithTheConversionMessage)
{
	WorldNodeReal real("r", 5.0);
	EXPECT_EQ("Failed to convert 'abc' to a double.", readError(real, "<real name=\"n\">abc</real>"));
	EXPECT_EQ("n", real.name);
	EXPECT_EQ(5.0, real.value);
	// The whole text must be a number, so "1x" fails, while an int node would accept it as 1.
	EXPECT_EQ("Failed to convert '1x' to a double.", readError(real, "<real minval=\"1x\">1</real>"));
	EXPECT_EQ("Failed to convert 'big' to a double.", readError(real, "<real demoval=\"big\">2</real>"));
	EXPECT_EQ(2.0, real.value); // Read before the demoval failed.
	EXPECT_EQ("Failed to convert 'inf' to a double.", readError(real, "<real>inf</real>"));
}

TEST(WorldNodeRealTest, ReadsTheValCurveAsATimeCurveAndKeepsTheValue)
{
	WorldNodeReal real("r", 1.5);
	// With a val_curve present the number 7 is not taken, so the value stays 1.5. The curve named
	// "other" is passed over, since a curve child is matched by its name.
	readNode(real, "<real name=\"r\">7<curve name=\"other\"/>" + curve_text + "</real>");
	ASSERT_TRUE(real.val_curve.nonNull());
	EXPECT_TRUE(real.val_curve->time_curve);
	EXPECT_EQ("val_curve", real.val_curve->name);
	EXPECT_EQ(1.5, real.value);
	EXPECT_EQ(2u, real.val_curve->knots.size());

	const std::string written = writeNode(real, 1);
	EXPECT_EQ(0u, written.find("\t<real name=\"r\">\n\t\t<curve name=\"val_curve\">\n"));
	// The last 20 characters are the two closing lines, 11 for the curve and 9 for the real, so
	// nothing follows the curve inside the element.
	EXPECT_EQ("\t\t</curve>\n\t</real>\n", written.substr(written.size() - 20));

	// A later read without a curve element leaves the curve in place.
	readNode(real, "<real name=\"r\">2</real>");
	EXPECT_TRUE(real.val_curve.nonNull());
	EXPECT_EQ(2.0, real.value);
}

TEST(WorldNodeRealTest, SetValueAtTimeCreatesAndEditsTheCurve)
{
	WorldNodeReal real("r", 1.0);
	// The result tells whether a knot was added. At time 0 without a curve the plain value is
	// changed and no curve is made.
	EXPECT_FALSE(real.setValueAtTime(2.0, 0.0));
	EXPECT_EQ(2.0, real.value);
	EXPECT_TRUE(real.val_curve.isNull());

	// The first nonzero time makes a curve with two knots: the current value 2 at time 0 and the
	// new value 3 at time 2. The plain value itself stays 2.
	EXPECT_TRUE(real.setValueAtTime(3.0, 2.0));
	ASSERT_TRUE(real.val_curve.nonNull());
	EXPECT_EQ("val_curve", real.val_curve->name);
	EXPECT_TRUE(real.val_curve->time_curve);
	EXPECT_EQ(2.0, real.value);
	ASSERT_EQ(2u, real.val_curve->knots.size());
	const CurveKnot& k0 = real.val_curve->knots[0];
	const CurveKnot& k1 = real.val_curve->knots[1];
	EXPECT_EQ(0.f, k0.time);
	EXPECT_EQ(2.f, k0.value);
	EXPECT_EQ(2.f, k1.time);
	EXPECT_EQ(3.f, k1.value);
	EXPECT_EQ(1.f, k0.back_tension);
	EXPECT_EQ(1.f, k1.forw_tension);

	// A knot at time 2 exists, so its value is overwritten and the result is false. Time 1 has
	// none, so the next call adds a third knot.
	EXPECT_FALSE(real.setValueAtTime(4.0, 2.0));
	EXPECT_EQ(4.f, real.val_curve->knots[1].value);
	EXPECT_TRUE(real.setValueAtTime(5.0, 1.0));
	EXPECT_EQ(3u, real.val_curve->knots.size());

	WorldNodeReal unanimated("u", 1.0);
	// A time that is not a number is handled like time 0: the plain value changes and no curve is
	// created.
	EXPECT_FALSE(unanimated.setValueAtTime(6.0, std::nan("")));
	EXPECT_EQ(6.0, unanimated.value);
}

TEST(WorldNodeRealTest, NegativeTimeCurveRunsFromTheNewKnot)
{
	WorldNodeReal real("r", 1.0);
	EXPECT_TRUE(real.setValueAtTime(3.0, -2.0));
	EXPECT_EQ(0.f, real.val_curve->knots[0].time); // Unsorted as created.
	EXPECT_EQ(-2.f, real.val_curve->knots[1].time);
	// The knots are stored as 0 then -2, yet evaluation must see them in time order: 3 at -2, 1 at
	// 0, and halfway between, at -1, the mean 2.
	real.updateAnimation(AnimationContext());
	EXPECT_EQ(3.0, real.valueAtTime(-2.f, false));
	EXPECT_EQ(1.0, real.valueAtTime(0.f, false));
	EXPECT_NEAR(2.0, real.valueAtTime(-1.f, false), 1e-6);
}

TEST(WorldNodeRealTest, ValueAtTimeWrapsOnlyWithWrapAnim)
{
	WorldNodeReal real("r", 1.0);
	real.setValueAtTime(3.0, 2.0);
	AnimationContext context;
	context.wrap_anim = true;
	// With a length of 4, time 5 wraps to 5 - 4 = 1, so both lookups must give exactly the same
	// value.
	context.anim_length = 4.f;
	real.updateAnimation(context);
	EXPECT_EQ(real.valueAtTime(1.f, true), real.valueAtTime(5.f, true));
	// Without a curve the plain value is returned for any time, and no updateAnimation call is
	// needed first.
	EXPECT_EQ(9.5, WorldNodeReal("c", 9.5).valueAtTime(3.f, true));
}

TEST(WorldNodeRealTest, CloneCopiesEverythingDeeply)
{
	WorldNodeReal real("r", 1.0);
	real.minval = -2;
	real.maxval = 2;
	real.demoval = 0.5;
	real.notes = "n";
	real.setValueAtTime(3.0, 2.0);
	WorldNodeRealRef copy = real.clone().downcast<WorldNodeReal>();
	EXPECT_EQ(writeNode(real), writeNode(*copy));
	EXPECT_EQ(-2.0, copy->minval);
	EXPECT_EQ(2.0, copy->maxval);
	EXPECT_EQ(0.5, copy->demoval);
	EXPECT_EQ("n", copy->notes);
	ASSERT_TRUE(copy->val_curve.nonNull());
	// The copy has its own curve, so editing the knots of one node does not change the other.
	EXPECT_NE(real.val_curve.getPointer(), copy->val_curve.getPointer());
	EXPECT_TRUE(copy->val_curve->time_curve);
}

TEST(WorldNodeRealTest, EmitsAStaticSlotOrACurveCall)
{
	OpenCLSourceBuilder builder(nullptr, true, true);
	WorldNodeReal a("a", 0.1);
	WorldNodeReal b("b", 2.0);
	// Each call appends the value, narrowed to float, to static_float_values and returns the index
	// it got. Three calls give 0.1, 2, 0.1 in slots 0 to 2, so the order of emission fixes the
	// layout of the data.
	EXPECT_EQ("static_float_data[0]", a.emitOpenCLCode(builder));
	EXPECT_EQ("static_float_data[1]", b.emitOpenCLCode(builder));
	EXPECT_EQ("static_float_data[2]", a.emitOpenCLCode(builder)); // Every emission takes a new slot.
	EXPECT_EQ((std::vector<float>{0.1f, 2.f, 0.1f}), builder.static_float_values);
	EXPECT_TRUE(builder.source.empty());

	// Setting a value at time 1 gives b a curve, so it now emits a call to a generated function.
	// The function takes its number from function_counter, which goes from 0 to 1.
	b.setValueAtTime(3.0, 1.0);
	EXPECT_EQ("curve_0(kernel_args, static_float_data, dynamic_float_data, qrng_data, thread_data)", b.emitOpenCLCode(builder));
	EXPECT_EQ(1u, builder.function_counter);
}
