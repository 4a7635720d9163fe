// Fixture elements read and written back must give the same bytes.

#include "world/WorldNodeAffine2.h"
#include "world/WorldNodeBool.h"
#include "world/WorldNodeInt.h"
#include "world/WorldNodeString.h"
#include "world/WorldNodeTable.h"
#include "world/WorldNodeVec4.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

WorldNodeRef nodeForTag(const std::string& tag)
{
	if(tag == "affine2")
		return new WorldNodeAffine2();
	if(tag == "vec2")
		return new WorldNodeVec2();
	if(tag == "vec4")
		return new WorldNodeVec4("", 0, 0, 0, 0);
	if(tag == "real")
		return new WorldNodeReal();
	if(tag == "int")
		return new WorldNodeInt("", 0);
	if(tag == "bool")
		return new WorldNodeBool("", false);
	if(tag == "string")
		return new WorldNodeString("", "");
	if(tag == "table")
		return new WorldNodeTable();
	if(tag == "curve")
		return new WorldNodeCurve();
	if(tag == "vec2_curve")
		return new WorldNodeVec2Curve();
	return WorldNodeRef();
}

std::string readAndWrite(const std::string& text)
{
	TiXmlDocument doc;
	const TiXmlElement& root = WorldTest::parseRoot(doc, text);
	WorldNodeRef node = nodeForTag(root.ValueStr());
	if(node.isNull())
		return "<no node for " + root.ValueStr() + ">";
	XMLReadContext context;
	node->readXML(root, context);
	return WorldTest::writeNode(*node);
}

} // namespace

TEST(WorldRoundTripTest, FixturesWriteBackByteIdentical)
{
	const char* fixtures[] = {"affine2_with_curve.xml", "vec2_with_curve.xml", "table.xml", "string_with_escapes.xml",
		"affine2_special_values.xml", "table_special_values.xml", "vec4_special_values.xml"};
	for(const char* name : fixtures)
	{
		const std::string text = WorldTest::readDataFile(name);
		EXPECT_EQ(text, readAndWrite(text)) << name;
	}
}

TEST(WorldRoundTripTest, CarriageReturnLineEndsReadLikeLineFeeds)
{
	const std::string text = WorldTest::readDataFile("string_with_escapes.xml");
	std::string crlf;
	for(const char c : text)
		crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
	EXPECT_EQ(text, readAndWrite(crlf));
}

TEST(WorldRoundTripTest, ClonesWriteTheSameText)
{
	for(const char* name : {"affine2_with_curve.xml", "vec2_with_curve.xml"})
	{
		const std::string text = WorldTest::readDataFile(name);
		TiXmlDocument doc;
		const TiXmlElement& root = WorldTest::parseRoot(doc, text);
		WorldNodeRef node = nodeForTag(root.ValueStr());
		XMLReadContext context;
		node->readXML(root, context);
		EXPECT_EQ(text, WorldTest::writeNode(*node->clone())) << name;
	}
}
