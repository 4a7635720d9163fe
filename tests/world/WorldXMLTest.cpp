#include "world/WorldXML.h"
#include "world/XMLNestingScan.h"

#include "utils/TextCursor.h"

#include "WorldTestUtils.h"
#include "tests/world/CostlyXMLShapes.h"
#include "tests/world/HiddenEndTagUnits.h"
#include "tests/world/TinyXMLTreeMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Nebulith;
using WorldTest::parseRoot;
using WorldTest::thrownMessage;

namespace
{

std::string nameOf(const TiXmlElement* e) { return e ? *e->Attribute(std::string("name")) + "@" + e->Value() : "null"; }

} // namespace

TEST(WorldXMLTest, FindChildElementMatchesTagAndNameExactly)
{
	TiXmlDocument doc;
	const TiXmlElement& root = parseRoot(doc,
		"<real>"
		"<curve name=\"other\"/><table name=\"val_curve\"/><!--curve--><curve/><curve name=\"val_curve\"/>"
		"<curve name=\"val_curve\">second</curve>"
		"</real>");
	const TiXmlElement* found = findChildElement(&root, "curve", "val_curve");
	ASSERT_NE(nullptr, found);
	EXPECT_EQ("val_curve@curve", nameOf(found));
	EXPECT_EQ(nullptr, found->FirstChild()); // The first of the two, not the one with text.

	EXPECT_EQ(nullptr, findChildElement(&root, "curve", "Val_curve"));
	EXPECT_EQ(nullptr, findChildElement(&root, "curve", "val_curve "));
	EXPECT_EQ(nullptr, findChildElement(&root, "vec2", "val_curve"));
	EXPECT_EQ(nullptr, findChildElement(nullptr, "curve", "val_curve"));
}

TEST(WorldXMLTest, FindChildElementIsNotHiddenByACommentWithTheTagsText)
{
	TiXmlDocument doc;
	const TiXmlElement& root = parseRoot(doc, "<real><!--curve--><curve name=\"val_curve\"/></real>");
	EXPECT_NE(nullptr, findChildElement(&root, "curve", "val_curve"));
}

TEST(WorldXMLTest, ElementLocationIsOneBased)
{
	TiXmlDocument doc;
	const TiXmlElement& root = parseRoot(doc, "<affine2>\n\t<real name=\"a\">1</real>\n<vec2 name=\"offset\">1</vec2>\n</affine2>");
	const TiXmlElement* vec2 = root.FirstChildElement("vec2");
	ASSERT_NE(nullptr, vec2);
	EXPECT_EQ(" (in element 'vec2', around line 3, column 1)", elementLocationText(*vec2));
	EXPECT_EQ(" (in element 'real', around line 2, column 5)", elementLocationText(*root.FirstChildElement("real")));
}

TEST(WorldXMLTest, EscapesTheFourSpecialCharactersOnly)
{
	EXPECT_EQ("a&amp;b&lt;c&gt;d&quot;e'f\n\xC3\xA9", escapeXMLText("a&b<c>d\"e'f\n\xC3\xA9"));
	EXPECT_EQ("", escapeXMLText(""));
}

TEST(WorldXMLTest, TextKeepsWhiteSpaceAndSkipsLeadingComments)
{
	TiXmlDocument doc;
	const TiXmlElement& root = parseRoot(doc, "<n><a>  x  y \n z </a><b/><c><!--c-->text</c><d><e/>text</d><f>\r\nl1\r\nl2\rl3</f></n>");
	std::string text;
	ASSERT_TRUE(getElementText(*root.FirstChildElement("a"), text));
	EXPECT_EQ("  x  y \n z ", text);
	EXPECT_FALSE(getElementText(*root.FirstChildElement("b"), text));
	ASSERT_TRUE(getElementText(*root.FirstChildElement("c"), text));
	EXPECT_EQ("text", text);
	text = "unchanged";
	EXPECT_FALSE(getElementText(*root.FirstChildElement("d"), text));
	EXPECT_EQ("unchanged", text);
	ASSERT_TRUE(getElementText(*root.FirstChildElement("f"), text));
	EXPECT_EQ("\nl1\nl2\nl3", text); // Carriage-return line ends read as line feeds.
}

TEST(WorldXMLTest, MalformedDocumentsReportTheParserPosition)
{
	struct Case
	{
		const char* text;
		const char* message;
	};
	const Case cases[] = {
		{"<real>\n<b></real>", "XML parse error while parsing 'x.nebx': Error reading end tag., line 2, col 4"},
		{"<a>\n\t<b x=\"1></b></a>", "XML parse error while parsing 'x.nebx': Error parsing Element., line 2, col 8"},
		{"<a", "XML parse error while parsing 'x.nebx': Failed to read Element name, line 1, col 2"},
		// TinyXML gives no position where the text ends inside markup, nor for a document without a node it reads.
		{"", "XML parse error while parsing 'x.nebx': Error document empty., line 1, col 1"},
		{"\n  \n", "XML parse error while parsing 'x.nebx': Error document empty., line 3, col 1"},
		{"\n  hello <a/>", "XML parse error while parsing 'x.nebx': Error document empty., line 2, col 3"},
		{"<flame name=\"t\">x", "XML parse error while parsing 'x.nebx': Error reading Element value., line 1, col 18"},
		{"<flame>\n <a>x", "XML parse error while parsing 'x.nebx': Error reading Element value., line 2, col 6"},
		{"<flame><!-- x", "XML parse error while parsing 'x.nebx': Error reading Element value., line 1, col 14"},
	};
	for(const Case& c : cases)
	{
		TiXmlDocument doc;
		EXPECT_EQ(c.message, thrownMessage([&]() { parseXMLText(doc, c.text, "x.nebx"); })) << c.text;
	}
	// The text ends at a NUL byte for TinyXML: the position is the NUL's.
	TiXmlDocument doc;
	EXPECT_EQ("XML parse error while parsing 'x.nebx': Error reading end tag., line 2, col 5",
		thrownMessage([&]() { parseXMLText(doc, std::string("<flame>\n\t\0</flame>", 17), "x.nebx"); }));
}

namespace
{

std::string repeated(const std::string& s, uint32_t n)
{
	std::string out;
	for(uint32_t k = 0; k < n; ++k)
		out += s;
	return out;
}

} // namespace

// Each opening holds markup that a scan of tags alone would misread: end tags and "/>" inside quoted values,
// comments, CDATA or declarations, a byte order mark where TinyXML skips white space. The parser's own tree must
// reach the limit exactly, and one more level must be refused before the parser runs.
TEST(WorldXMLTest, NestingBeyondTheLimitIsRefusedWithItsPosition)
{
	struct Case
	{
		const char* open;
		const char* close;
	};
	const Case cases[] = {
		{"<a>", "</a>"},
		{"<a x=\"</a>\">", "</a>"},
		{"<a x='/>' y = \"'\">", "</a>"},
		{"<a>\n<!-- </a> -->", "</a>"},
		{"<a><![CDATA[</a></a>]]>", "</a>"},
		{"<a><?xml version=\"</a>\" encoding='/>'?>", "</a>"},
		{"<a x=\xEF\xBB\xBF\"</a>\">", "</a>"},
		{"<a><!DOCTYPE d>text &amp; <?pi x?>", "</a>"},
		{"<\xC3\xA9>", "</\xC3\xA9>"},
	};
	for(const Case& c : cases)
	{
		const std::string prefix = "<?xml version=\"1.0\"?>\n<root>\t";
		const uint32_t levels = MAX_XML_ELEMENT_DEPTH - 1;
		TiXmlDocument at_limit;
		std::string error;
		ASSERT_TRUE(parseXMLTextOrDescribe(at_limit, prefix + repeated(c.open, levels) + repeated(c.close, levels) + "</root>", error))
			<< c.open << ": " << error;
		EXPECT_EQ(MAX_XML_ELEMENT_DEPTH, xmlElementDepth(at_limit)) << c.open;

		// The refused opening starts on a line of its own, after a tab that TinyXML counts to column 5.
		const std::string deep = prefix + repeated(c.open, levels) + "\n\t" + repeated(c.open, 2) + repeated(c.close, levels + 2) + "</root>";
		const std::string line = std::to_string(3 + levels * std::count(c.open, c.open + strlen(c.open), '\n'));
		TiXmlDocument too_deep;
		EXPECT_FALSE(parseXMLTextOrDescribe(too_deep, deep, error)) << c.open;
		EXPECT_EQ("Elements nested more than " + std::to_string(MAX_XML_ELEMENT_DEPTH) + " deep, line " + line + ", col 5", error)
			<< c.open;
		EXPECT_EQ(nullptr, too_deep.FirstChildElement());
	}
}

// Markup in which TinyXML finds no end tag where a reading of the tags alone would: character references that run
// to a ';' far ahead (in text, attribute values and declaration values), comments whose end mark overlaps their
// opening, and marks that TinyXML skips as white space but not inside a declaration. Each unit opens one level
// for TinyXML. With the limit's worth of levels TinyXML's own tree (parsed here directly, it is still shallow)
// reaches the limit; one level more is refused at the start tag where TinyXML places the deepest element, and so
// is a hundred thousand, at once.
TEST(WorldXMLTest, MarkupThatHidesEndTagsFromTinyXMLCannotPassTheLimit)
{
	for(const char* unit : hidden_end_tag_units)
	{
		const std::string prefix = "<r>\n";
		const uint32_t levels = MAX_XML_ELEMENT_DEPTH - 1;

		TiXmlDocument at_limit;
		std::string error;
		EXPECT_TRUE(parseXMLTextOrDescribe(at_limit, prefix + repeated(unit, levels) + repeated("</a>", levels) + "</r>", error))
			<< unit << ": " << error;
		EXPECT_EQ(MAX_XML_ELEMENT_DEPTH, xmlElementDepth(at_limit)) << unit;

		TiXmlDocument direct;
		direct.Parse((prefix + repeated(unit, levels + 1)).c_str(), nullptr, TIXML_ENCODING_UTF8);
		const TiXmlElement* deepest = direct.FirstChildElement();
		while(deepest && deepest->LastChild("a") && deepest->LastChild("a")->ToElement())
			deepest = deepest->LastChild("a")->ToElement();
		ASSERT_EQ(MAX_XML_ELEMENT_DEPTH + 1, xmlElementDepth(direct)) << unit;
		const std::string expected = "Elements nested more than " + std::to_string(MAX_XML_ELEMENT_DEPTH) + " deep, line " +
			std::to_string(deepest->Row()) + ", col " + std::to_string(deepest->Column());
		for(const uint32_t n : {levels + 1, 100000u})
		{
			TiXmlDocument too_deep;
			EXPECT_FALSE(parseXMLTextOrDescribe(too_deep, prefix + repeated(unit, n), error)) << unit;
			EXPECT_EQ(expected, error) << unit << " x " << n;
			EXPECT_EQ(nullptr, too_deep.FirstChild()) << unit;
		}
	}
}

// TinyXML checks each attribute of a start tag against those before it, so a hundred thousand took minutes. The
// limit's worth parses (TinyXML's own element carries them all); one more, or a hundred thousand, is refused at the
// start tag, where TinyXML places the element. Where the scan cannot follow the markup, each '=' after it counts.
TEST(WorldXMLTest, StartTagsWithMoreAttributesThanTheLimitAreRefusedWithTheirPosition)
{
	const auto attributes = [](uint32_t n) {
		std::string out;
		for(uint32_t k = 0; k < n; ++k)
			out += " a" + std::to_string(k) + "=\"1\"";
		return out;
	};
	const std::string prefix = "<?xml version=\"1.0\"?>\n<r>\n\t<flame";
	const std::string suffix = "/>\n</r>\n";
	TiXmlDocument at_limit;
	std::string error;
	ASSERT_TRUE(parseXMLTextOrDescribe(at_limit, prefix + attributes(MAX_XML_ELEMENT_ATTRIBUTES) + suffix, error)) << error;
	const TiXmlElement* flame = at_limit.FirstChildElement("r")->FirstChildElement("flame");
	ASSERT_NE(nullptr, flame);
	uint32_t count = 0;
	for(const TiXmlAttribute* a = flame->FirstAttribute(); a; a = a->Next())
		++count;
	EXPECT_EQ(MAX_XML_ELEMENT_ATTRIBUTES, count);
	const std::string limit = std::to_string(MAX_XML_ELEMENT_ATTRIBUTES);
	const std::string at_flame = "line " + std::to_string(flame->Row()) + ", col " + std::to_string(flame->Column());
	struct Case
	{
		std::string text;
		std::string error;
	};
	const Case cases[] = {
		{prefix + attributes(MAX_XML_ELEMENT_ATTRIBUTES + 1) + suffix, "An element with more than " + limit + " attributes, " + at_flame},
		{prefix + attributes(100000) + suffix, "An element with more than " + limit + " attributes, " + at_flame},
		{"<r>\n<a>\n\t</b><flame" + attributes(MAX_XML_ELEMENT_ATTRIBUTES + 1) + "/></r>",
			"An element may have more than " + limit + " attributes after this point, line 3, col 5"},
	};
	for(const Case& c : cases)
	{
		TiXmlDocument doc;
		EXPECT_FALSE(parseXMLTextOrDescribe(doc, c.text, error)) << c.text.size();
		EXPECT_EQ(c.error, error) << c.text.size();
		EXPECT_EQ(nullptr, doc.FirstChild()) << c.text.size();
	}
}

// Texts that TinyXML cannot be given: longer than any real file (its column count would overflow on a line of
// tabs), and UTF-16 or UTF-32, which it reads as an empty document. Each names a position.
TEST(WorldXMLTest, OverlongAndNonUTF8TextsAreRefusedWithAPosition)
{
	std::string error;
	{
		std::string huge = "<flame";
		huge.resize(MAX_XML_TEXT_BYTES + 1, '\t');
		TiXmlDocument doc;
		EXPECT_FALSE(parseXMLTextOrDescribe(doc, huge, error));
		// The byte beyond the limit: the first tab moves from column 7 to 9, each further one by 4.
		EXPECT_EQ("Text longer than " + std::to_string(MAX_XML_TEXT_BYTES) + " bytes, line 1, col " +
				std::to_string(9 + (MAX_XML_TEXT_BYTES - 7) * 4),
			error);
	}
	const std::string not_utf8 = "The text is UTF-16 or UTF-32, not UTF-8, line 1, col 1";
	const std::string utf16le("<\0a\0/\0>\0", 8), utf16be("\0<\0a\0/\0>", 8);
	const std::string utf32le("<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 16), utf32be("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16);
	const std::string texts[] = {"\xFF\xFE" + utf16le, "\xFE\xFF" + utf16be, utf16le, utf16be,
		std::string("\xFF\xFE\0\0", 4) + utf32le, std::string("\0\0\xFE\xFF", 4) + utf32be, utf32le, utf32be};
	for(const std::string& text : texts)
	{
		TiXmlDocument doc;
		EXPECT_FALSE(parseXMLTextOrDescribe(doc, text, error)) << text.size();
		EXPECT_EQ(not_utf8, error) << text.size();
	}
	// UTF-8 with its byte order mark is read as before.
	TiXmlDocument doc;
	EXPECT_TRUE(parseXMLTextOrDescribe(doc, "\xEF\xBB\xBF<a/>", error)) << error;
}

// Shapes well inside the depth and attribute limits whose parse cost grows faster than their size: many nodes,
// deep siblings, tags of many attributes or long attribute names, attributes enough to take gigabytes. Each is
// refused before TinyXML runs, naming its budget, at the node or start tag where the budget was passed (found here
// from the shape itself). A genome library of 2,000 genomes stays far inside every budget and is followed to its end.
TEST(WorldXMLTest, TextsOverTheCostBudgetAreRefusedWhereTheBudgetIsPassed)
{
	using namespace CostlyXMLShapes;
	const std::string opening = flameOpening();
	const auto col = [](size_t offset) { return "line 1, col " + std::to_string(offset + 1); };
	// The flame, its xform, its two colours and the tags before the one that passes.
	const uint64_t nodes_before = 4;
	// Siblings at depth 256 after the flame (depth 1), its xform and colours (2) and the d's (2 to 255).
	const uint64_t deep_sum_before = 1 + 2 * 3 + (255 * 256) / 2 - 1;
	const uint64_t deep_passing = (MAX_XML_NODE_DEPTH_SUM - deep_sum_before) / 256 + 1;
	// Tags of 4,096 attributes a0 ... a4095 (19,370 name bytes): 79,339,520 each.
	const uint64_t tag_work = 4096ull * 19370;
	const std::string tag = tagWithAttributes(4096);
	std::string many_attributes = "<flames>";
	for(uint32_t t = 0; t < 600000; ++t)
		many_attributes += "<x a0=1 a1=1 a2=1 a3=1 a4=1 a5=1 a6=1 a7=1 a8=1 a9=1 b0=1 b1=1 b2=1 b3=1 b4=1 b5=1/>";
	struct Case
	{
		std::string label, text, error;
	};
	const Case cases[] = {
		{ "nodes", flameWithNestedSiblings(0, MAX_XML_NODES),
			"More than 2097152 nodes, " + col(opening.size() + 4 * (MAX_XML_NODES - nodes_before)) },
		{ "depth sum", flameWithNestedSiblings(254, 300000),
			"Node depths add up to more than 67108864, " + col(opening.size() + 254 * 3 + 4 * (deep_passing - 1)) },
		{ "attribute work", flameWithAttributeTags(100, 4096),
			"Attribute counts times attribute name bytes add up to more than 1073741824, " +
				col(opening.size() + tag.size() * (MAX_XML_ATTRIBUTE_WORK / tag_work)) },
		{ "long names", flameWithLongAttributeNames(4096, 100),
			"Attribute counts times attribute name bytes add up to more than 1073741824, " + col(opening.size()) },
		{ "tree bytes", many_attributes + "</flames>", "The parsed tree would take more than 1073741824 bytes, line 1, col " },
	};
	for(const Case& c : cases)
	{
		TiXmlDocument doc;
		std::string error;
		EXPECT_FALSE(parseXMLTextOrDescribe(doc, c.text, error)) << c.label;
		EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.label << ": " << error;
		EXPECT_EQ(nullptr, doc.FirstChild()) << c.label;
	}

	const std::string library = xmlParserInput(flam3GenomeLibrary(2000));
	const XMLNestingScanResult scan = scanXMLNesting(library.c_str());
	EXPECT_TRUE(scan.followed);
	EXPECT_LT(scan.node_bound * 3, MAX_XML_NODES);
	EXPECT_LT(scan.depth_sum_bound * 10, MAX_XML_NODE_DEPTH_SUM);
	EXPECT_LT(scan.attribute_work_bound * 10, MAX_XML_ATTRIBUTE_WORK);
	EXPECT_LT(scan.tree_bytes_bound * 2, MAX_XML_TREE_BYTES);
}

// TinyXML reads '<?' and '<!' markup to its first '>' and ends the document at the text after it, without an
// error: a genome after a processing instruction holding '>' or a DOCTYPE with an internal subset came out as a
// document without an element (and, with a palette, as nesting that might pass the limit). Such markup before the
// first element is named; the same markup without the '>', or after the root, reads as before.
TEST(WorldXMLTest, MarkupBeforeTheRootAtWhichTinyXMLStopsIsNamed)
{
	CostlyXMLShapes::GenomeNumbers numbers;
	const std::string genome = CostlyXMLShapes::flam3Genome(numbers, 3, false);
	struct Case
	{
		std::string text, error;
	};
	const Case refused[] = {
		{ "<?flam3 note=\"a > b\"?>\n" + genome, "A processing instruction holding '>' before the first element cannot be read, line 1, col 1" },
		{ "<?xml version=\"1.0\"?>\n<!-- c -->\n  <?pi >?>" + genome,
			"A processing instruction holding '>' before the first element cannot be read, line 3, col 3" },
		{ "<!DOCTYPE flame [\n<!ENTITY a \"b\">\n]>\n" + genome,
			"A DOCTYPE with an internal subset before the first element cannot be read, line 1, col 1" },
		{ "<!-- c -->\n<!DOCTYPE flame [<!ENTITY a \"b\"><!ENTITY c \"d\">]>\n" + genome,
			"A DOCTYPE with an internal subset before the first element cannot be read, line 2, col 1" },
		{ "<!ELEMENT x (a>b)>\n" + genome, "Markup holding '>' before the first element cannot be read, line 1, col 1" },
	};
	for(const Case& c : refused)
	{
		TiXmlDocument doc;
		std::string error;
		EXPECT_FALSE(parseXMLTextOrDescribe(doc, c.text, error)) << c.text.substr(0, 40);
		EXPECT_EQ(c.error, error);
	}
	for(const std::string& text : { "<?flam3 note=\"a b\"?>\n" + genome, "<!DOCTYPE flame>\n" + genome,
			 genome + "<?flam3 note=\"a > b\"?>\n", "<!DOCTYPE flame [ ]>" + genome })
	{
		TiXmlDocument doc;
		std::string error;
		EXPECT_TRUE(parseXMLTextOrDescribe(doc, text, error)) << error;
		ASSERT_NE(nullptr, doc.FirstChildElement("flame"));
		EXPECT_NE(nullptr, doc.FirstChildElement("flame")->LastChild("color"));
	}
}

TEST(WorldXMLTest, ParseWorldDoubleAcceptsNumbersAndTheWrittenSpecialValues)
{
	EXPECT_EQ(1.0, parseWorldDouble("1"));
	EXPECT_EQ(-2.5, parseWorldDouble(" -2.5\n"));
	EXPECT_EQ(1e-7, parseWorldDouble("1e-7"));
	EXPECT_TRUE(std::isnan(parseWorldDouble("NaN")));
	EXPECT_EQ(std::numeric_limits<double>::infinity(), parseWorldDouble("Inf"));
	EXPECT_EQ(-std::numeric_limits<double>::infinity(), parseWorldDouble("-Inf"));

	const char* bad[] = {"", "inf", "+Inf", "nan", "-NaN", "Infinity", "1 2", "1x", "abc"};
	for(const char* text : bad)
		EXPECT_EQ(std::string("Failed to convert '") + text + "' to a double.", thrownMessage([&]() { parseWorldDouble(text); }))
			<< text;
}

TEST(WorldXMLTest, ParseWorldNumberReadsListItems)
{
	struct Case
	{
		const char* text;
		bool ok;
		double value;
		uint64_t end_position;
	};
	const double inf = std::numeric_limits<double>::infinity();
	const Case cases[] = {
		{"1.5f 2", true, 1.5, 4}, {"Inf 2", true, inf, 3}, {"-Inf", true, -inf, 4}, {"NaN\t", true, 0, 3},
		{"Info", false, 0, 0}, {"Inf,", false, 0, 0}, {"x", false, 0, 0}, {"", false, 0, 0},
	};
	for(const Case& c : cases)
	{
		const std::string text = c.text;
		TextCursor cursor(text);
		double value = 123.0;
		EXPECT_EQ(c.ok, parseWorldNumber(cursor, value)) << c.text;
		EXPECT_EQ(c.end_position, cursor.position) << c.text;
		if(!c.ok)
			EXPECT_EQ(123.0, value) << c.text;
		else if(text.rfind("NaN", 0) == 0)
			EXPECT_TRUE(std::isnan(value));
		else
			EXPECT_EQ(c.value, value) << c.text;
	}
}

// Bytes outside well-formed UTF-8 (Latin-1 names of older flam3 files, truncated sequences) are read as Latin-1
// characters; the parser never steps past the end of the text over a broken sequence.
TEST(WorldXMLTest, BytesOutsideUTF8AreReadAsLatin1)
{
	TiXmlDocument doc;
	parseXMLText(doc, "<flame name=\"caf\xE9\" a=\"\xC3\xA9\"/>", "x.flame");
	EXPECT_STREQ(doc.RootElement()->Attribute("name"), "caf\xC3\xA9");
	EXPECT_STREQ(doc.RootElement()->Attribute("a"), "\xC3\xA9");

	for(const char* text : { "<a>x\xF0", "<a b=\"\xE2\x82\">", "<a>\xEF", "<\xF0\x9F" })
	{
		TiXmlDocument broken;
		EXPECT_NE(thrownMessage([&]() { parseXMLText(broken, text, "x.flame"); }), "") << text;
	}
	TiXmlDocument text_doc;
	parseXMLText(text_doc, "<a>x\xF0</a>", "x.flame");
	EXPECT_STREQ(text_doc.RootElement()->GetText(), "x\xC3\xB0");
}
