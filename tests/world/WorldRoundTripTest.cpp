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

// Creates an empty node of the type that belongs to the tag, or a null reference for an unknown
// tag. The constructor arguments are only start values for the read that follows.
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
	// The marker text makes an unknown tag show up as a readable difference in the caller's
	// comparison instead of a null access.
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
		// Read in binary form, so line ends are compared as they are in the file.
		const std::string text = WorldTest::readDataFile(name);
		EXPECT_EQ(text, readAndWrite(text)) << name;
	}
}

TEST(WorldRoundTripTest, CarriageReturnLineEndsReadLikeLineFeeds)
{
	const std::string text = WorldTest::readDataFile("string_with_escapes.xml");
	// The same text with each line feed turned into a carriage return and line feed. XML treats
	// both as one line end, so the output must equal the original text, without carriage returns.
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
		// The comparison is with the file's text, so the clone must carry over the curves as well
		// as the plain values.
		EXPECT_EQ(text, WorldTest::writeNode(*node->clone())) << name;
	}
}

TEST(WorldRoundTripTest, MutatedFixturesFailCleanlyOrReadBackStably)
{
	// Deterministic mutations of every fixture: each either fails with a Lumerin::Exception or reads into a node
	// whose written text reads back to the same text.
	const char* fixtures[] = {"affine2_with_curve.xml", "vec2_with_curve.xml", "table.xml", "string_with_escapes.xml",
		"affine2_special_values.xml", "vec4_special_values.xml"};
	// Markup characters, digits and letters from number spellings such as NaN, Inf and exponents,
	// so that many edits yield text that is nearly valid.
	const std::string alphabet = "<>/\"=& \n\t0123456789.-+efFNaInrlvbux_!";
	// A fixed start value, so that failures can be repeated.
	uint64_t state = 0x853c49e6748fea9bULL;
	auto next = [&state](uint64_t bound) {
		state = state * 6364136223846793005ULL + 1442695040888963407ULL;
		// In a generator modulo a power of two the low bits repeat after short periods, so only
		// the upper 31 bits are used. The bound must not be 0.
		return (state >> 33) % bound;
	};
	int num_read = 0, num_failed = 0;
	for(const char* name : fixtures)
	{
		const std::string original = WorldTest::readDataFile(name);
		TiXmlDocument original_doc;
		// Taken from the unchanged text, because an edit may damage the root tag. The node always
		// has the fixture's type.
		const std::string tag = WorldTest::parseRoot(original_doc, original).ValueStr();
		for(int i = 0; i < 1500; ++i)
		{
			std::string text = original;
			const int num_edits = 1 + (int)next(3);
			// An erasure can empty the text, and next(0) would then divide by zero.
			for(int e = 0; e < num_edits && !text.empty(); ++e)
			{
				const size_t pos = next(text.size());
				switch(next(3))
				{
				case 0: text[pos] = alphabet[next(alphabet.size())]; break;
				case 1: text.erase(pos, 1 + next(8)); break;
				// Copies up to 12 characters from elsewhere in the text, which can duplicate tags
				// or attributes; substr stops at the end of the text by itself.
				default: text.insert(pos, text.substr(next(text.size()), 1 + next(12)));
				}
			}

			WorldNodeRef node = nodeForTag(tag);
			try
			{
				TiXmlDocument doc;
				parseXMLText(doc, text, name);
				const TiXmlElement* root = doc.RootElement();
				// A text without a root element counts neither as read nor as failed.
				if(!root)
					continue;
				XMLReadContext context;
				node->readXML(*root, context);
			}
			catch(const Lumerin::Exception&)
			{
				++num_failed;
				continue;
			}
			++num_read;
			const std::string written = WorldTest::writeNode(*node);
			std::string rewritten;
			// Whatever was accepted once must be written in a form that reads without an exception
			// and gives the same text again. Comparing with the mutated text itself wouldn't work,
			// since spacing and number spellings may change.
			const std::string message = WorldTest::thrownMessage([&]() { rewritten = readAndWrite(written); });
			EXPECT_EQ("<no exception>", message) << text;
			EXPECT_EQ(written, rewritten) << text;
		}
	}
	// Of the 9000 mutations a fair number must take each path; otherwise the checks above could
	// pass without testing anything.
	EXPECT_GT(num_read, 100);
	EXPECT_GT(num_failed, 100);
}
