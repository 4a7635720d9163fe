// The nesting scan against TinyXML's own tree, on every XML file of the checkout.

#include "world/XMLNestingScan.h"
#include "world/WorldXML.h"

#include "utils/FileUtils.h"

#include <tinyxml.h>

#include "tests/world/TinyXMLTreeMeasures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace Nebulith;

// Real files (worlds, flam3 genomes, the transform library, examples) are followed to their end, and the bound is
// the depth of the tree TinyXML builds (and the attribute bound its largest attribute count, the node, depth-sum
// and attribute-work bounds what its tree holds), so none of them comes nearer to the limits than it really is. The fixtures that are malformed on purpose are bounded too.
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
			const XMLNestingScanResult scan = scanXMLNesting(input.c_str());
			TiXmlDocument doc;
			doc.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
			const XMLTreeCost cost = xmlTreeCost(doc);
			EXPECT_GE(scan.tree_bytes_bound, cost.bytes) << path;
			if(doc.Error()) // the malformed fixtures: TinyXML stops early
			{
				EXPECT_GE(scan.depth_bound, xmlElementDepth(doc)) << path;
				EXPECT_GE(scan.attribute_bound, xmlMostAttributes(doc)) << path;
				EXPECT_GE(scan.node_bound, cost.nodes) << path;
				EXPECT_GE(scan.depth_sum_bound, cost.depth_sum) << path;
				EXPECT_GE(scan.attribute_work_bound, cost.attribute_work) << path;
			}
			else
			{
				EXPECT_TRUE(scan.followed) << path;
				EXPECT_EQ(xmlElementDepth(doc), scan.depth_bound) << path;
				EXPECT_EQ(xmlMostAttributes(doc), scan.attribute_bound) << path;
				EXPECT_EQ(cost.nodes, scan.node_bound) << path;
				EXPECT_EQ(cost.depth_sum, scan.depth_sum_bound) << path;
				EXPECT_EQ(cost.attribute_work, scan.attribute_work_bound) << path;
			}
			++files;
		}
	EXPECT_GT(files, 40u);
}
