/*
 * Covers the table node, which keeps a list of floats and writes them as one blank-separated text
 * in a values child. Parsing goes through parseValues and writing through valuesText, and the
 * tests pin which spellings are accepted, which one is written, and what remains in the list after
 * a failed read.
 */
#include "world/WorldNodeTable.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

TEST(WorldNodeTableTest, WritesThreeLinesWithTheValuesIndentedOnceMore)
{
	const WorldNodeTable table("layer_weights", {1.f, 1.f, 1.f, 1.f});
	EXPECT_EQ("\t\t<table name=\"layer_weights\">\n\t\t\t<values>1 1 1 1</values>\n\t\t</table>\n", writeNode(table, 2));
	// An empty name drops the attribute, but the values element is written even without numbers.
	EXPECT_EQ("<table>\n\t<values></values>\n</table>\n", writeNode(WorldNodeTable()));
}

TEST(WorldNodeTableTest, ValuesUseTheShortestFloatText)
{
	WorldNodeTable table("t");
	// A trailing f or F is accepted on reading and dropped on writing, so 0.5f comes back as 0.5
	// and 2F as 2.
	table.parseValues("0.1 0.5f 2F -3e-7 1e21");
	ASSERT_EQ(5u, table.values.size());
	EXPECT_EQ(0.1f, table.values[0]);
	EXPECT_EQ(0.5f, table.values[1]);
	EXPECT_EQ(2.f, table.values[2]);
	EXPECT_EQ("0.1 0.5 2 -3e-7 1e21", table.valuesText());
}

TEST(WorldNodeTableTest, SpecialValuesRoundTrip)
{
	WorldNodeTable table("t");
	table.parseValues("\n NaN\tInf -Inf 0 ");
	ASSERT_EQ(4u, table.values.size());
	// NaN is unequal to itself, so it can't be compared with EXPECT_EQ.
	EXPECT_TRUE(std::isnan(table.values[0]));
	EXPECT_EQ(std::numeric_limits<float>::infinity(), table.values[1]);
	EXPECT_EQ(-std::numeric_limits<float>::infinity(), table.values[2]);
	EXPECT_EQ("NaN Inf -Inf 0", table.valuesText());
}

TEST(WorldNodeTableTest, ReadsTheFirstValuesChildElement)
{
	WorldNodeTable table("old");
	// The other element and the comment are skipped, and the second values element is ignored.
	readNode(table, "<table name=\"knots\"><other>9</other><!--c--><values>0.5f 2</values><values>7</values></table>");
	EXPECT_EQ("knots", table.name);
	EXPECT_EQ((std::vector<float>{0.5f, 2.f}), table.values);

	readNode(table, "<table><values/></table>");
	EXPECT_EQ("knots", table.name); // No name attribute: the name stays.
	EXPECT_TRUE(table.values.empty());

	// A name attribute that is present but empty does replace the name, unlike a missing one.
	readNode(table, "<table name=\"\"><values>   </values></table>");
	EXPECT_EQ("", table.name);
	EXPECT_TRUE(table.values.empty());
}

TEST(WorldNodeTableTest, ReadErrorsNameTheElement)
{
	WorldNodeTable table("t");
	// Only direct children count: the values element inside x isn't found.
	EXPECT_EQ("Failed to find 'values' element of table (in element 'table', around line 1, column 1)",
		readError(table, "<table><x><values>1</values></x></table>"));
	// TinyXML counts a tab to the next multiple of four columns.
	EXPECT_EQ("Failed to parse table value from 'x2'. (in element 'values', around line 2, column 5)",
		readError(table, "<table>\n\t<values>1 x2 3</values></table>"));
	EXPECT_EQ((std::vector<float>{1.f}), table.values); // The numbers before the bad one.
	// The 1 is read and parsing stops at the comma, so the message quotes the rest, ',2'. Column 8
	// follows the seven characters of the table tag.
	EXPECT_EQ("Failed to parse table value from ',2'. (in element 'values', around line 1, column 8)",
		readError(table, "<table><values>1,2</values></table>"));
}

TEST(WorldNodeTableTest, CloneCopiesNameAndValues)
{
	WorldNodeTable table("t", {1.f, 2.f});
	WorldNodeTableRef copy = table.clone().downcast<WorldNodeTable>();
	EXPECT_EQ("t", copy->name);
	EXPECT_EQ(table.values, copy->values);
	EXPECT_EQ(WORLD_NODE_TABLE_TYPE, copy->getType());
	std::vector<WorldNode*> nodes;
	table.getSubtree(nodes);
	EXPECT_EQ(1u, nodes.size());
}
