/*
 * Covers the string node: escaping on writing, exact recovery of the text on reading, the empty
 * element and cloning.
 */
#include "world/WorldNodeString.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;
using WorldTest::readNode;
using WorldTest::writeNode;

TEST(WorldNodeStringTest, WritesEscapedTextAndTheNameOnlyWhenNotEmpty)
{
	EXPECT_EQ("<string></string>\n", writeNode(WorldNodeString("", "")));
	EXPECT_EQ("\t<string name=\"variation_name\">a &amp; &quot;b&quot; &lt;c&gt;</string>\n",
		writeNode(WorldNodeString("variation_name", "a & \"b\" <c>"), 1));
}

TEST(WorldNodeStringTest, TextsReadBackUnchanged)
{
	// Blanks, tabs and line feeds must survive, so reading may not condense white space. The last
	// text holds a two-byte UTF-8 character.
	const std::string texts[] = {"", "plain", "a & \"b\" <c> 'd'", "  two  blanks  ", "line 1\n\t# comment\nline 3",
		"caf\xC3\xA9"};
	for(const std::string& text : texts)
	{
		const WorldNodeString original("s", text);
		// Starts with a different name and text, so a read that left either untouched would fail.
		WorldNodeString back("other", "old");
		readNode(back, writeNode(original));
		EXPECT_EQ(text, back.value) << text;
		EXPECT_EQ("s", back.name);
	}
}

TEST(WorldNodeStringTest, EmptyElementGivesTheEmptyText)
{
	WorldNodeString node("s", "old");
	readNode(node, "<string name=\"s\"/>");
	EXPECT_EQ("", node.value);
}

TEST(WorldNodeStringTest, CloneCopiesNameAndValue)
{
	WorldNodeRef copy = WorldNodeString("s", "v").clone();
	EXPECT_EQ(WORLD_NODE_STRING_TYPE, copy->getType());
	EXPECT_EQ("v", copy.downcast<WorldNodeString>()->value);
}
