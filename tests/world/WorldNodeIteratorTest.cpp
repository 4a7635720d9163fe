/*
 * Checks how an iterator node reads, writes, clones and lists its four children: transform,
 * shader, weights selector and time scale. The XML pieces below are joined in different orders to
 * show that reading goes by tag, while writing has a fixed order. The first three children are
 * required and the time scale is optional. Text comparison after a second read or a clone stands
 * in for comparing the whole tree.
 */
#include "world/WorldNodeIterator.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

const std::string affine =
	"<affine2><real name=\"x_axis_angle\">0</real><real name=\"x_axis_length\">1</real><real name=\"y_axis_angle\">90</real>"
	"<real name=\"y_axis_length\">1</real><vec2 name=\"offset\">0 0</vec2></affine2>";
const std::string transform = "<flam3_transform>" + affine + "</flam3_transform>";
const std::string shader = "<flam3_shader><real name=\"palette_index\">0.5</real><real name=\"blend_speed\">0.5</real>"
						   "<real name=\"opacity\">1</real></flam3_shader>";
const std::string selector = "<weights_selector><real name=\"base_weight\">1</real></weights_selector>";

} // namespace

TEST(WorldNodeIteratorTest, ReadWriteAndClone)
{
	// Children by tag, in any order; without time_scale the iterator keeps 1 and writes it.
	WorldNodeIterator iterator;
	WorldTest::readNode(iterator, "<iterator name=\"Iterator 1\">" + selector + shader + transform + "</iterator>");
	EXPECT_EQ(iterator.name, "Iterator 1");
	// Stops here if a child is missing, because the lines below dereference these references.
	ASSERT_TRUE(iterator.transform.nonNull() && iterator.shader.nonNull() && iterator.weights_selector.nonNull());
	EXPECT_EQ(iterator.shader->palette_index->value, 0.5);
	EXPECT_EQ(iterator.time_scale->value, 1.0);
	const std::string xml = WorldTest::writeNode(iterator);
	// The text before the shader must hold the transform right after the opening tag, at offset 28
	// + 2 = 30. The input had the transform last, so this shows that writing does not follow the
	// order read.
	EXPECT_EQ(xml.substr(0, xml.find("\t<flam3_shader")).find("<flam3_transform>"), std::string("<iterator name=\"Iterator 1\">\n\t").size());
	EXPECT_NE(xml.find("\t<real name=\"time_scale\">1</real>\n</iterator>\n"), std::string::npos);

	// The written text includes the time_scale that the first input lacked, and reading it back
	// must change nothing.
	WorldNodeIterator again;
	WorldTest::readNode(again, xml);
	EXPECT_EQ(WorldTest::writeNode(again), xml);

	WorldNodeIterator scaled;
	WorldTest::readNode(scaled, "<iterator>" + transform + shader + selector + "<real name=\"time_scale\">2.5</real></iterator>");
	EXPECT_EQ(scaled.time_scale->value, 2.5);

	Reference<WorldNodeIterator> copy = scaled.clone().downcast<WorldNodeIterator>();
	EXPECT_EQ(WorldTest::writeNode(*copy), WorldTest::writeNode(scaled));
	// Editing the copy must leave the source at 2.5, which a shared time_scale node would not.
	copy->time_scale->value = 1;
	EXPECT_EQ(scaled.time_scale->value, 2.5);
	EXPECT_NE(copy->transform.getPointer(), scaled.transform.getPointer());
}

TEST(WorldNodeIteratorTest, Subtree)
{
	WorldNodeIterator iterator;
	WorldTest::readNode(iterator, "<iterator>" + transform + shader + selector + "</iterator>");
	std::vector<WorldNode*> subtree;
	iterator.getSubtree(subtree);
	// getSubtree appends to the vector it is given, so calling it child by child builds the
	// expected order: the iterator itself, its children's subtrees, then time_scale last.
	std::vector<WorldNode*> expected{ &iterator };
	iterator.transform->getSubtree(expected);
	iterator.shader->getSubtree(expected);
	iterator.weights_selector->getSubtree(expected);
	expected.push_back(iterator.time_scale.getPointer());
	EXPECT_EQ(subtree, expected);
}

TEST(WorldNodeIteratorTest, MissingChildren)
{
	// Each input lacks one required child. The position in the message is that of the iterator
	// element, as a missing child has none of its own. No input has a time_scale, yet that is no
	// error.
	const std::pair<std::string, std::string> cases[] = {
		{ shader + selector, "Missing flam3_transform element (in element 'iterator', around line 1, column 1)." },
		{ transform + selector, "Missing flam3_shader element (in element 'iterator', around line 1, column 1)." },
		{ transform + shader, "Missing weights_selector element (in element 'iterator', around line 1, column 1)." },
	};
	for(const auto& c : cases)
	{
		WorldNodeIterator iterator;
		EXPECT_EQ(WorldTest::readError(iterator, "<iterator>" + c.first + "</iterator>"), c.second);
	}
}
