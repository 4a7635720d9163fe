/*
 * Checks the XML form of the int node with the shared text helpers, and its cloning. Writing gives
 * one tagged line with the decimal value, while reading replaces both name and value in an
 * existing node.
 */
#include "world/WorldNodeInt.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

TEST(WorldNodeIntTest, WritesTheNameAlways)
{
	EXPECT_EQ("<int name=\"\">0</int>\n", writeNode(WorldNodeInt("", 0)));
	EXPECT_EQ("\t<int name=\"format_version\">-2147483648</int>\n", writeNode(WorldNodeInt("format_version", INT32_MIN), 1));
}

TEST(WorldNodeIntTest, ReadsDecimalText)
{
	struct Case
	{
		const char* text;
		int32_t value;
	};
	// Parsing skips leading blanks and stops at the first character that is no digit, so "12abc"
	// gives 12. A number too large for 32 bits is clamped: 99999999999 becomes INT32_MAX.
	const Case cases[] = {{"2", 2}, {"-17", -17}, {" 12 ", 12}, {"12abc", 12}, {"99999999999", INT32_MAX}};
	for(const Case& c : cases)
	{
		WorldNodeInt node("n", 0);
		readNode(node, std::string("<int name=\"width\">") + c.text + "</int>");
		EXPECT_EQ(c.value, node.value) << c.text;
		EXPECT_EQ("width", node.name);
	}
}

TEST(WorldNodeIntTest, TextThatIsNoNumberFails)
{
	WorldNodeInt node("n", 4);
	EXPECT_EQ("Failed to convert 'abc' to an int.", readError(node, "<int>abc</int>"));
	EXPECT_EQ("Failed to convert '' to an int.", readError(node, "<int name=\"e\"/>"));
	// A failed read keeps the old value 4, but the name attribute was already taken over from the
	// element.
	EXPECT_EQ(4, node.value);
	EXPECT_EQ("e", node.name);
}

TEST(WorldNodeIntTest, CloneCopiesNameAndValue)
{
	WorldNodeRef copy = WorldNodeInt("n", 7).clone();
	EXPECT_EQ(WORLD_NODE_INT_TYPE, copy->getType());
	EXPECT_EQ(7, copy.downcast<WorldNodeInt>()->value);
	EXPECT_EQ("n", copy->name);
}
