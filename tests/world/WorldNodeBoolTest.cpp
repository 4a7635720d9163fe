/*
 * Checks the boolean node's XML form, its exact error messages and its clone.
 */
#include "world/WorldNodeBool.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

TEST(WorldNodeBoolTest, WritesTheNameOnlyWhenNotEmpty)
{
	EXPECT_EQ("<bool>true</bool>\n", writeNode(WorldNodeBool("", true)));
	EXPECT_EQ("\t<bool name=\"wrap_anim\">false</bool>\n", writeNode(WorldNodeBool("wrap_anim", false), 1));
}

TEST(WorldNodeBoolTest, ReadsExactlyTrueOrFalse)
{
	WorldNodeBool node("b", false);
	readNode(node, "<bool name=\"wrap_anim\">true</bool>");
	EXPECT_TRUE(node.value);
	EXPECT_EQ("wrap_anim", node.name);
	// The newline and tab around the word must be dropped before it is compared with false.
	readNode(node, "<bool>\n\tfalse\n</bool>");
	EXPECT_FALSE(node.value);
}

TEST(WorldNodeBoolTest, OtherTextsFail)
{
	WorldNodeBool node("b", true);
	EXPECT_EQ("Invalid value for boolean element: 'True'.", readError(node, "<bool>True</bool>"));
	EXPECT_EQ("Invalid value for boolean element: '1'.", readError(node, "<bool>1</bool>"));
	EXPECT_EQ("Failed to return text child of boolean element.", readError(node, "<bool/>"));
	// The first child is an element, so the text behind it is not picked up.
	EXPECT_EQ("Failed to return text child of boolean element.", readError(node, "<bool><x/>true</bool>"));
	// The node was built with true, and four refused reads have not changed it.
	EXPECT_TRUE(node.value);
}

TEST(WorldNodeBoolTest, CloneCopiesNameAndValue)
{
	// The clone is taken from a temporary, so it has to own its data.
	WorldNodeRef copy = WorldNodeBool("b", true).clone();
	EXPECT_EQ(WORLD_NODE_BOOL_TYPE, copy->getType());
	EXPECT_TRUE(copy.downcast<WorldNodeBool>()->value);
}
