// The nesting scan against TinyXML's own tree, on every XML file of the checkout.

#include "world/XMLNestingScan.h"
#include "world/WorldXML.h"

#include "utils/FileUtils.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace Nebulith;

namespace
{

uint64_t elementDepth(const TiXmlNode& top)
{
	uint64_t deepest = 0;
	std::vector<std::pair<const TiXmlNode*, uint64_t>> pending = {{&top, 0}};
	while(!pending.empty())
	{
		const auto [node, depth] = pending.back();
		pending.pop_back();
		deepest = std::max(deepest, depth);
		for(const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
			pending.push_back({e, depth + 1});
	}
	return deepest;
}

uint64_t mostAttributes(const TiXmlNode& top)
{
	uint64_t most = 0;
	std::vector<const TiXmlNode*> pending = {&top};
	while(!pending.empty())
	{
		const TiXmlNode* node = pending.back();
		pending.pop_back();
		if(const TiXmlElement* e = node->ToElement())
		{
			uint64_t count = 0;
			for(const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
				++count;
			most = std::max(most, count);
		}
		for(const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
			pending.push_back(e);
	}
	return most;
}

} // namespace

// Real files (worlds, flam3 genomes, the transform library, examples) are followed to their end, and the bound is
// the depth of the tree TinyXML builds (and the attribute bound its largest attribute count), so none of them comes
// nearer to the limits than it really is. The fixtures that are malformed on purpose are bounded too.
TEST(XMLNestingScanTest, RealFilesAreFollowedAndBoundedByTheirOwnDepth)
{
	size_t files = 0;
	for(const std::string& dir : {std::string(NEBULITH_TEST_DATA_DIR), std::string(NEBULITH_SOURCE_DIR) + "/data"})
		for(const auto& entry : std::filesystem::recursive_directory_iterator(dir))
		{
			const std::string path = entry.path().string();
			const std::string ext = entry.path().extension().string();
			if(!entry.is_regular_file() || (ext != ".nebx" && ext != ".flame" && ext != ".xml"))
				continue;
			const std::string input = xmlParserInput(FileUtils::readEntireFileTextMode(path));
			const XMLNestingScanResult scan = scanXMLNesting(input.c_str(), UINT64_MAX, UINT64_MAX);
			TiXmlDocument doc;
			doc.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
			if(doc.Error()) // the malformed fixtures: TinyXML stops early
			{
				EXPECT_GE(scan.depth_bound, elementDepth(doc)) << path;
				EXPECT_GE(scan.attribute_bound, mostAttributes(doc)) << path;
			}
			else
			{
				EXPECT_TRUE(scan.followed) << path;
				EXPECT_EQ(elementDepth(doc), scan.depth_bound) << path;
				EXPECT_EQ(mostAttributes(doc), scan.attribute_bound) << path;
			}
			++files;
		}
	EXPECT_GT(files, 40u);
}
