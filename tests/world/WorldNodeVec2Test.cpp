/*
 * Covers the 2D value node, which holds either a constant x and y or a curve over time. The tests
 * go from parsing and its failures to the switch between both forms: setValueAtTime creates the
 * curve, and from then on writing, evaluation and code emission use the curve. x and y remain as
 * the constant, untouched by later knots.
 */
#include "world/WorldNodeVec2.h"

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

TEST(WorldNodeVec2Test, ReadsTwoNumbersSeparatedByAnyWhiteSpace)
{
	// Blanks, tabs and line feeds around and between the numbers are all accepted, as are an f
	// suffix and an exponent.
	const char* texts[] = {"1 2", " 1 \t 2 ", "1f 2F", "\n1\n2\n", "1e0 2.0"};
	for(const char* text : texts)
	{
		WorldNodeVec2 vec("v");
		readNode(vec, std::string("<vec2 name=\"offset\">") + text + "</vec2>");
		EXPECT_EQ(1.0, vec.x) << text;
		EXPECT_EQ(2.0, vec.y) << text;
		EXPECT_EQ("offset", vec.name);
	}
	WorldNodeVec2 special;
	readNode(special, "<vec2>NaN -Inf</vec2>");
	EXPECT_TRUE(std::isnan(special.x));
	EXPECT_EQ(-std::numeric_limits<double>::infinity(), special.y);
	// The name attribute is written even when empty.
	EXPECT_EQ("<vec2 name=\"\">NaN -Inf</vec2>\n", writeNode(special));
}

TEST(WorldNodeVec2Test, MalformedTextsFailWithTheElementsPosition)
{
	struct Case
	{
		const char* text;
		const char* message;
		// x and y are stored together once two numbers have been read. "1" therefore leaves the
		// initial 5 and 6, while "1 2 3" fails only at the surplus number and leaves 1 and 2.
		double x, y; // Afterwards.
	};
	const Case cases[] = {
		{"<vec2>1</vec2>", "Failed to parse vec2 from '1'. (in element 'vec2', around line 1, column 1)", 5, 6},
		{"<vec2>1 2 3</vec2>", "Failed to parse vec2 from '1 2 3'. (in element 'vec2', around line 1, column 1)", 1, 2},
		{"<vec2>a b</vec2>", "Failed to parse vec2 from 'a b'. (in element 'vec2', around line 1, column 1)", 5, 6},
		{"<vec2>1,2</vec2>", "Failed to parse vec2 from '1,2'. (in element 'vec2', around line 1, column 1)", 5, 6},
		{"<x>\n\n<vec2/></x>", "Failed to parse vec2 from elem. (in element 'vec2', around line 3, column 1)", 5, 6},
	};
	for(const Case& c : cases)
	{
		WorldNodeVec2 vec("v", 5, 6);
		TiXmlDocument doc;
		const TiXmlElement& root = WorldTest::parseRoot(doc, c.text);
		const TiXmlElement& elem = root.ValueStr() == "vec2" ? root : *root.FirstChildElement("vec2");
		XMLReadContext context;
		EXPECT_EQ(c.message, WorldTest::thrownMessage([&]() { vec.readXML(elem, context); })) << c.text;
		EXPECT_EQ(c.x, vec.x) << c.text;
		EXPECT_EQ(c.y, vec.y) << c.text;
	}
}

TEST(WorldNodeVec2Test, WritesOneLineWithoutACurve)
{
	EXPECT_EQ("\t<vec2 name=\"offset\">0.5 -3</vec2>\n", writeNode(WorldNodeVec2("offset", 0.5, -3), 1));
	EXPECT_EQ("<vec2 name=\"\">0 0</vec2>\n", writeNode(WorldNodeVec2()));
}

TEST(WorldNodeVec2Test, ReadsTheCurveAndKeepsXAndY)
{
	WorldNodeVec2 vec("v", 5, 6);
	// With a curve child the text "1 2" is ignored, so x and y keep their initial 5 and 6.
	readNode(vec, "<vec2 name=\"v\">1 2<vec2_curve name=\"val_curve\"><table name=\"knots\"><values>0 1</values></table>"
				  "<table name=\"values\"><values>0 0 1 1</values></table></vec2_curve></vec2>");
	ASSERT_TRUE(vec.val_curve.nonNull());
	EXPECT_EQ(5.0, vec.x);
	EXPECT_EQ(6.0, vec.y);
	const std::string text = writeNode(vec);
	EXPECT_EQ(0u, text.find("<vec2 name=\"v\">\n\t<vec2_curve name=\"val_curve\">\n"));
	// The two closing lines have 15 and 8 characters with their line feeds. Finding them 23 before
	// the end means nothing follows them.
	EXPECT_EQ(text.size() - 23, text.find("\t</vec2_curve>\n</vec2>\n"));
}

TEST(WorldNodeVec2Test, SetValueAtTime)
{
	WorldNodeVec2 vec("v", 1, 2);
	// At time 0 without a curve only the constant changes, and false says that no knot was added.
	EXPECT_FALSE(vec.setValueAtTime(3, 4, 0.f));
	EXPECT_EQ(3.0, vec.x);
	EXPECT_EQ(4.0, vec.y);
	EXPECT_TRUE(vec.val_curve.isNull());

	// A time other than 0 creates the curve with two knots: the old constant (3, 4) at time 0 and
	// the new value at 1.5.
	EXPECT_TRUE(vec.setValueAtTime(5, 6, 1.5f));
	ASSERT_TRUE(vec.val_curve.nonNull());
	EXPECT_EQ("val_curve", vec.val_curve->name);
	ASSERT_EQ(2u, vec.val_curve->knots.size());
	EXPECT_EQ(0.f, vec.val_curve->knots[0].time);
	EXPECT_EQ(3.f, vec.val_curve->knots[0].x);
	EXPECT_EQ(1.5f, vec.val_curve->knots[1].time);
	EXPECT_EQ(6.f, vec.val_curve->knots[1].y);
	EXPECT_EQ(1.f, vec.val_curve->knots[0].forw_tension);
	EXPECT_EQ(1.f, vec.val_curve->knots[1].back_tension);
	EXPECT_EQ(3.0, vec.x);

	// A knot at 1.5 exists, so its value is replaced and the count stays at two. The next call
	// adds a third knot at 1.
	EXPECT_FALSE(vec.setValueAtTime(7, 8, 1.5f));
	EXPECT_TRUE(vec.setValueAtTime(7, 8, 1.f));
	EXPECT_EQ(3u, vec.val_curve->knots.size());

	// Evaluation uses the table built here, so this has to follow the last edit. At a knot's own
	// time the result is exactly that knot's value.
	vec.updateAnimation(AnimationContext());
	double x, y;
	vec.valueAtTime(1.f, false, x, y);
	EXPECT_EQ(7.0, x);
	EXPECT_EQ(8.0, y);
}

TEST(WorldNodeVec2Test, EmitsTwoStaticSlotsOrACurveCall)
{
	OpenCLSourceBuilder builder(nullptr, false, true);
	// One value is already present, so x and y take slots 1 and 2.
	builder.static_float_values.push_back(9.f);
	WorldNodeVec2 vec("v", 0.5, -3);
	EXPECT_EQ("(vec2r)((real)static_float_data[1], (real)static_float_data[2])", vec.emitOpenCLCode(builder));
	EXPECT_EQ((std::vector<float>{9.f, 0.5f, -3.f}), builder.static_float_values);

	vec.setValueAtTime(1, 1, 2.f);
	// With a curve the node emits a call to the curve's function, numbered 0 as the first from
	// this builder.
	EXPECT_EQ("vec2_curve_0(" + getKernelArgList() + ")", vec.emitOpenCLCode(builder));
}

TEST(WorldNodeVec2Test, CloneIsDeep)
{
	WorldNodeVec2 vec("v", 1, 2);
	vec.setValueAtTime(3, 4, 1.f);
	WorldNodeVec2Ref copy = vec.clone().downcast<WorldNodeVec2>();
	EXPECT_EQ(writeNode(vec), writeNode(*copy));
	// Equal text alone would also pass if both nodes shared one curve, so the pointers are
	// compared too.
	EXPECT_NE(vec.val_curve.getPointer(), copy->val_curve.getPointer());
}
