/*
 * Covers the table of 2D values, stored as pairs but written as one flat list of numbers. The
 * tests follow pairs through writing and reading, then check what a failed read leaves behind and
 * that a clone has the same content.
 */
#include "world/WorldNodeVec2Table.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

TEST(WorldNodeVec2TableTest, PairsRoundTrip)
{
	WorldNodeVec2Table table("values");
	table.values = {Vec2f{0.f, 1.f}, Vec2f{2.f, 3.5f}};
	const std::string text = writeNode(table, 1);
	// The element is a plain table, the same tag a float table writes, although typeName gives
	// vec2_table.
	EXPECT_EQ("\t<table name=\"values\">\n\t\t<values>0 1 2 3.5</values>\n\t</table>\n", text);

	WorldNodeVec2Table back;
	readNode(back, text);
	EXPECT_EQ("values", back.name);
	ASSERT_EQ(2u, back.values.size());
	EXPECT_EQ(2.f, back.values[1].x);
	EXPECT_EQ(3.5f, back.values[1].y);
	EXPECT_EQ(WORLD_NODE_VEC2_TABLE_TYPE, back.getType());
	EXPECT_EQ("vec2_table", back.typeName());
}

TEST(WorldNodeVec2TableTest, OddCountsAndWordsAreRejected)
{
	WorldNodeVec2Table table;
	EXPECT_EQ("Odd number of values in vec2 table. (in element 'values', around line 1, column 8)",
		readError(table, "<table><values>1 2 3</values></table>"));
	// Numbers are stored pair by pair, so (1, 2) is in the list before the lone 3 fails.
	ASSERT_EQ(1u, table.values.size()); // The complete pair before.
	EXPECT_EQ("Failed to parse table value from 'y'. (in element 'values', around line 1, column 8)",
		readError(table, "<table><values>1 y</values></table>"));
	// Reading clears the list first: the pair from the previous read is gone, and 1 alone never
	// became one.
	EXPECT_TRUE(table.values.empty());
	EXPECT_EQ("Failed to find 'values' element of table (in element 'table', around line 1, column 1)",
		readError(table, "<table/>"));
}

TEST(WorldNodeVec2TableTest, CloneCopiesThePairs)
{
	WorldNodeVec2Table table("v");
	table.values = {Vec2f{5.f, 6.f}};
	WorldNodeVec2TableRef copy = table.clone().downcast<WorldNodeVec2Table>();
	EXPECT_EQ("v", copy->name);
	ASSERT_EQ(1u, copy->values.size());
	EXPECT_EQ(6.f, copy->values[0].y);
}
