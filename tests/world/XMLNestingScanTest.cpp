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
				EXPECT_GE(scan.depth_bound, xmlElementDepth(doc)) << path;
				EXPECT_GE(scan.attribute_bound, xmlMostAttributes(doc)) << path;
			}
			else
			{
				EXPECT_TRUE(scan.followed) << path;
				EXPECT_EQ(xmlElementDepth(doc), scan.depth_bound) << path;
				EXPECT_EQ(xmlMostAttributes(doc), scan.attribute_bound) << path;
			}
			++files;
		}
	EXPECT_GT(files, 40u);
}
