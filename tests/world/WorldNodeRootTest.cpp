/*
 * Checks the world's root node: its defaults, the XML it writes and what it reads back. The two
 * helpers supply the input: ifsText gives the text of one IFS element as it stands inside a world,
 * and readRoot parses a text into a new root node. The tests build on that text and compare the
 * resulting list, the format version in the node and the one in the read context.
 */
#include "world/WorldNodeRoot.h"

#include "WorldBuilders.h"
#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

// Written at depth 1, so the result can be placed directly in the expected world text. Another tag
// renames only the outermost element.
std::string ifsText(const std::string& name, const char* tag = "IFS")
{
	std::string text = WorldTest::writeNode(*WorldTest::makeIFS(name, 1), 1);
	if(std::string(tag) != "IFS")
	{
		text.replace(text.find("<IFS"), 4, std::string("<") + tag);
		// Searched after the first replacement, which may have changed the text's length; rfind
		// takes the last closing tag, the one that belongs to the outer element.
		text.replace(text.rfind("</IFS>"), 6, std::string("</") + tag + ">");
	}
	return text;
}

WorldNodeRootRef readRoot(const std::string& text, XMLReadContext& context)
{
	TiXmlDocument doc;
	WorldNodeRootRef root = new WorldNodeRoot();
	root->readXML(WorldTest::parseRoot(doc, text), context);
	return root;
}

} // namespace

TEST(WorldNodeRootTest, NewRoot)
{
	WorldNodeRoot root;
	EXPECT_EQ(root.name, "World");
	EXPECT_EQ(root.format_version->value, 2);
	EXPECT_EQ(root.format_version->name, "format_version");
	EXPECT_TRUE(root.ifs_list.empty());
	EXPECT_TRUE(root.clone().isNull());
	EXPECT_EQ(root.getType(), 0);
	EXPECT_EQ(root.typeName(), "root");
	EXPECT_EQ(WorldTest::writeNode(root), "<world name=\"World\">\n\t<int name=\"format_version\">2</int>\n</world>\n");

	root.addIFS(WorldTest::makeIFS("A", 1));
	EXPECT_EQ(root.ifs_list[0]->parent, &root);
	std::vector<WorldNode*> subtree;
	root.getSubtree(subtree);
	EXPECT_EQ(subtree[0], &root);
	EXPECT_EQ(subtree[1], root.ifs_list[0].getPointer());
}

TEST(WorldNodeRootTest, EveryIFSIsWrittenAndRead)
{
	WorldNodeRoot root;
	root.addIFS(WorldTest::makeIFS("A", 1));
	root.addIFS(WorldTest::makeIFS("B", 2));
	const std::string text = WorldTest::writeNode(root);
	// The extra line feed between A and B is a blank line separating the two IFS elements; none
	// follows the last one.
	EXPECT_EQ(text, "<world name=\"World\">\n\t<int name=\"format_version\">2</int>\n" + ifsText("A") + "\n" +
						WorldTest::writeNode(*root.ifs_list[1], 1) + "</world>\n");

	XMLReadContext context;
	WorldNodeRootRef read = readRoot(text, context);
	ASSERT_EQ(read->ifs_list.size(), 2u);
	EXPECT_EQ(read->ifs_list[0]->name, "A");
	EXPECT_EQ(read->ifs_list[1]->name, "B");
	EXPECT_EQ(read->ifs_list[1]->parent, read.getPointer());
	EXPECT_EQ(context.format_version, 2);
	EXPECT_EQ(WorldTest::writeNode(*read), text);
}

TEST(WorldNodeRootTest, FormatVersionAndOlderIFSTag)
{
	struct Case
	{
		std::string content;
		int32_t version_in_memory;
		// Stays 0 when the text has no format_version element, while the node itself keeps its
		// default of 2. With a 1 in the text both become 1.
		int32_t context_version;
		std::vector<std::string> ifs_names;
	};
	const Case cases[] = {
		{ ifsText("A"), 2, 0, { "A" } },
		{ "<int name=\"format_version\">1</int>" + ifsText("A"), 1, 1, { "A" } },
		{ ifsText("Old", "flam3_IFS") + ifsText("Older", "flam3_IFS"), 2, 0, { "Old", "Older" } },
		// With both tags only the IFS elements are read.
		{ ifsText("Old", "flam3_IFS") + ifsText("New"), 2, 0, { "New" } },
		{ "<!-- no IFS -->", 2, 0, {} },
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.content.substr(0, 60));
		XMLReadContext context;
		WorldNodeRootRef root = readRoot("<world name=\"W\">" + c.content + "</world>", context);
		EXPECT_EQ(root->name, "W");
		EXPECT_EQ(root->format_version->value, c.version_in_memory);
		EXPECT_EQ(context.format_version, c.context_version);
		std::vector<std::string> names;
		for(const WorldNodeIFSRef& ifs : root->ifs_list)
			names.push_back(ifs->name);
		EXPECT_EQ(names, c.ifs_names);
	}
}
