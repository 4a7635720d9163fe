#include "world/WorldNodeColouring.h"

#include "world/AnimationContext.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

std::string curveXML(const std::string& name, const std::string& values)
{
	return "<curve name=\"" + name + "\"><table name=\"knots\"><values>0 1</values></table>"
		   "<table name=\"values\"><values>" + values + "</values></table></curve>";
}

const std::string table_xml = "<table name=\"palette\"><values>1 0 0 0 1 0 0.5</values></table>";

} // namespace

TEST(WorldNodeColouringTest, TableOnly)
{
	WorldNodeColouring colouring("Colouring");
	colouring.table = new WorldNodeTable("palette", { 1, 0, 0 });
	const std::string xml = WorldTest::writeNode(colouring);
	// No name attribute, whatever the name.
	EXPECT_EQ(xml, "<colouring>\n\t<table name=\"palette\">\n\t\t<values>1 0 0</values>\n\t</table>\n</colouring>\n");

	WorldNodeColouring read;
	WorldTest::readNode(read, xml);
	EXPECT_EQ(read.name, "");
	EXPECT_TRUE(read.hue.isNull() && read.saturation.isNull() && read.value.isNull());
	ASSERT_TRUE(read.table.nonNull());
	EXPECT_EQ(read.table->values, colouring.table->values);
	read.updateAnimation(AnimationContext()); // Nothing to rebuild.
	EXPECT_EQ(read.getType(), 2);
	EXPECT_EQ(WorldNodeColouring::TYPE_ID, 2);
	EXPECT_EQ(read.typeName(), "colouring");
}

TEST(WorldNodeColouringTest, CurvesByPositionAndTableByTag)
{
	// A table first, then three elements from the first curve on: hue, saturation and value in document order,
	// whatever their names (the third even under another tag).
	WorldNodeColouring colouring;
	WorldTest::readNode(colouring, "<colouring name=\"c\">" + table_xml + "<!-- x -->" + curveXML("a", "0 1") + curveXML("b", "1 1") +
									   "<node name=\"z\"><table name=\"knots\"><values>0 1</values></table>"
									   "<table name=\"values\"><values>0.5 0.5</values></table></node></colouring>");
	EXPECT_EQ(colouring.name, "c");
	ASSERT_TRUE(colouring.hue.nonNull() && colouring.saturation.nonNull() && colouring.value.nonNull() && colouring.table.nonNull());
	EXPECT_EQ(colouring.hue->name, "a");
	EXPECT_EQ(colouring.saturation->name, "b");
	EXPECT_EQ(colouring.value->name, "z");
	EXPECT_EQ(colouring.value->knots[0].value, 0.5f);
	EXPECT_EQ(colouring.table->values.size(), 7u);

	// Written back, the curves come first and all three are tagged curve.
	const std::string xml = WorldTest::writeNode(colouring);
	EXPECT_LT(xml.find("<curve name=\"a\">"), xml.find("<table name=\"palette\">"));
	EXPECT_NE(xml.find("<curve name=\"z\">"), std::string::npos);
	WorldNodeColouring again;
	WorldTest::readNode(again, xml);
	EXPECT_EQ(WorldTest::writeNode(again), xml);

	colouring.updateAnimation(AnimationContext());
	EXPECT_FLOAT_EQ(colouring.value->evaluate(0.3f, false), 0.5f);

	std::vector<WorldNode*> subtree;
	colouring.getSubtree(subtree);
	EXPECT_EQ(subtree, (std::vector<WorldNode*>{ &colouring, colouring.hue.getPointer(), colouring.saturation.getPointer(),
						   colouring.value.getPointer(), colouring.table.getPointer() }));

	Reference<WorldNodeColouring> copy = colouring.clone().downcast<WorldNodeColouring>();
	EXPECT_EQ(WorldTest::writeNode(*copy), xml);
	copy->hue->knots[0].value = 0.9f;
	EXPECT_EQ(colouring.hue->knots[0].value, 0.f);
	EXPECT_NE(copy->table.getPointer(), colouring.table.getPointer());
}

TEST(WorldNodeColouringTest, TooFewCurveElements)
{
	const std::pair<std::string, std::string> cases[] = {
		{ "<colouring>\n" + curveXML("h", "0 1") + "</colouring>",
			"Missing saturation curve element (in element 'colouring', around line 1, column 1)." },
		// Elements before the first curve do not count.
		{ "<colouring>\n" + table_xml + curveXML("h", "0 1") + "<!-- s -->" + curveXML("s", "0 1") + "</colouring>",
			"Missing value curve element (in element 'colouring', around line 1, column 1)." },
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.first);
		WorldNodeColouring colouring;
		colouring.hue = new WorldNodeCurve("kept");
		EXPECT_EQ(WorldTest::readError(colouring, c.first), c.second);
		// Refused before any curve is read.
		EXPECT_EQ(colouring.hue->name, "kept");
		EXPECT_TRUE(colouring.saturation.isNull() && colouring.table.isNull());
	}

	// A palette table in the place of the value curve is read as a curve: its values element is no table.
	WorldNodeColouring colouring;
	EXPECT_EQ(WorldTest::readError(colouring, "<colouring>" + curveXML("h", "0 1") + curveXML("s", "0 1") + table_xml + "</colouring>"),
		"Failed to find 'values' element of table (in element 'values', around line 1, column 276)");
}

TEST(WorldNodeColouringTest, FileRoundTripIsByteIdentical)
{
	const std::string text = WorldTest::readDataFile("colouring_curves_and_table.xml");
	WorldNodeColouring colouring;
	WorldTest::readNode(colouring, text);
	EXPECT_EQ(WorldTest::writeNode(colouring), text);
	EXPECT_EQ(colouring.hue->name, "hue");
	EXPECT_EQ(colouring.value->knots[1].value, 1.f);
	EXPECT_FALSE(colouring.hue->time_curve);
	EXPECT_EQ(colouring.table->values.size(), 9u);
	EXPECT_EQ(WorldTest::writeNode(*colouring.clone()), text);

	// Colour curves are no time curves: they do not wrap even when the animation does.
	AnimationContext wrapping;
	wrapping.wrap_anim = true;
	wrapping.anim_length = 0.5f;
	colouring.updateAnimation(wrapping);
	EXPECT_FLOAT_EQ(colouring.hue->evaluate(1.f, true), 0.1f);
	EXPECT_FLOAT_EQ(colouring.saturation->evaluate(0.5f, true), 0.5f);
	EXPECT_FLOAT_EQ(colouring.value->evaluate(0.5f, true), 1.f);
}
