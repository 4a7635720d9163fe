/*
 * Covers the selector node, which has a base weight and a list of weights as children. The tests
 * follow it from construction, where the list is still null, through reading, which sets up the
 * list even when the XML has none, to writing, cloning and collecting the subtree.
 */
#include "world/WorldNodeWeightsSelector.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

TEST(WorldNodeWeightsSelectorTest, Construction)
{
	WorldNodeWeightsSelector selector("S");
	EXPECT_EQ(selector.getType(), 23);
	EXPECT_EQ(selector.base_weight->name, "base_weight");
	EXPECT_EQ(selector.base_weight->value, 1.0);
	EXPECT_TRUE(selector.per_iterator_weights.isNull());
}

TEST(WorldNodeWeightsSelectorTest, ReadWriteAndClone)
{
	WorldNodeWeightsSelector selector;
	// The base weight is taken from the real child whatever its name, here "other". Comments
	// between the weights are skipped, and the vec2 element in the list is there to show that its
	// tag isn't checked.
	WorldTest::readNode(selector, "<weights_selector name=\"S\"><real name=\"other\">2</real>"
								  "<node name=\"per_iterator_weights\"><!-- c --><real name=\"w0\">0.5</real><!-- c -->"
								  "<real name=\"w1\">1</real><vec2 name=\"w2\">3</vec2></node></weights_selector>");
	EXPECT_EQ(selector.base_weight->name, "other");
	EXPECT_EQ(selector.base_weight->value, 2.0);
	ASSERT_EQ(selector.per_iterator_weights->numChildren(), 3u);
	EXPECT_EQ(selector.per_iterator_weights->children[2]->name, "w2");
	// The vec2 element became a real node with the value 3, so it is written back as a real
	// element.
	EXPECT_EQ(selector.per_iterator_weights->children[2].downcast<WorldNodeReal>()->value, 3.0);
	EXPECT_EQ(selector.per_iterator_weights->children[0]->parent, selector.per_iterator_weights.getPointer());

	const std::string xml = WorldTest::writeNode(selector);
	EXPECT_EQ(xml,
		"<weights_selector name=\"S\">\n"
		"\t<real name=\"other\">2</real>\n"
		"\t<node name=\"per_iterator_weights\">\n"
		"\t\t<real name=\"w0\">0.5</real>\n"
		"\t\t<real name=\"w1\">1</real>\n"
		"\t\t<real name=\"w2\">3</real>\n"
		"\t</node>\n"
		"</weights_selector>\n");
	// Comments and the odd tag are gone from the written text, so from here on reading and writing
	// must reproduce it exactly.
	WorldNodeWeightsSelector again;
	WorldTest::readNode(again, xml);
	EXPECT_EQ(WorldTest::writeNode(again), xml);

	Reference<WorldNodeWeightsSelector> copy = selector.clone().downcast<WorldNodeWeightsSelector>();
	EXPECT_EQ(WorldTest::writeNode(*copy), xml);
	// Changing a weight in the copy must not reach the original, which shows that the list's
	// children are cloned too.
	copy->per_iterator_weights->children[0].downcast<WorldNodeReal>()->value = 9;
	EXPECT_EQ(selector.per_iterator_weights->children[0].downcast<WorldNodeReal>()->value, 0.5);

	std::vector<WorldNode*> subtree;
	selector.getSubtree(subtree);
	EXPECT_EQ(subtree.size(), 6u); // Selector, base weight, list, three weights.
}

TEST(WorldNodeWeightsSelectorTest, AbsentChildren)
{
	// Without a real child a base_weight of 1; without the list an empty one, written as an empty node element.
	WorldNodeWeightsSelector selector;
	// A node element with another name isn't taken as the list, and the real inside it isn't taken
	// as the base weight, since it is no direct child.
	WorldTest::readNode(selector, "<weights_selector><node name=\"other\"><real name=\"x\">5</real></node></weights_selector>");
	EXPECT_EQ(selector.base_weight->name, "base_weight");
	EXPECT_EQ(selector.base_weight->value, 1.0);
	ASSERT_TRUE(selector.per_iterator_weights.nonNull());
	EXPECT_EQ(selector.per_iterator_weights->numChildren(), 0u);
	EXPECT_EQ(WorldTest::writeNode(selector),
		"<weights_selector>\n\t<real name=\"base_weight\">1</real>\n\t<node name=\"per_iterator_weights\">\n\t</node>\n</weights_selector>\n");
}
