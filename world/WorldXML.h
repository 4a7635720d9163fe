#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class TiXmlDocument;
class TiXmlElement;
class TextCursor;

namespace Nebulith
{

/// Created by whoever starts reading a document and passed unchanged to every node reader.
struct XMLReadContext
{
	int32_t format_version = -1; // -1 until the world root has seen the document's version.
};

/// Created by whoever starts writing; passed to every node writer, read by none.
struct XMLWriteContext
{
};

/// Elements nested deeper than this are refused before parsing: TinyXML's parser recurses once per level (and
/// takes time quadratic in the depth), and real worlds and flam3 files nest about ten deep.
const uint32_t MAX_XML_ELEMENT_DEPTH = 256;

/// Start tags with more attributes than this are refused before parsing: TinyXML checks each attribute against
/// those before it (time quadratic in their number), and real elements carry a few dozen (flam3 transforms with
/// many variations a few hundred).
const uint32_t MAX_XML_ELEMENT_ATTRIBUTES = 4096;

/// Longer texts are refused before parsing: TinyXML takes up to about 50 ns for each byte of a comment, text or
/// value (and the tree up to four bytes for each byte of text read as Latin-1), so this keeps any text within a few
/// seconds and a few hundred megabytes, and the largest real files (flam3 genome libraries of thousands of
/// genomes, about 15 KB each) come to about half of it.
const size_t MAX_XML_TEXT_BYTES = size_t(64) << 20;

/// Texts whose tree TinyXML would build with more nodes (elements, texts, comments and other markup) than this are
/// refused before parsing: each takes about 0.25 KB and its share of the parse, and a library of 2,000 genomes
/// with 256-colour palettes has about 530,000.
const uint64_t MAX_XML_NODES = uint64_t(1) << 21;

/// Texts whose nodes' depths (a top-level node at depth 1) add up to more than this are refused before parsing:
/// TinyXML walks from each new node up to the document. Genome libraries come to three times their node count.
const uint64_t MAX_XML_NODE_DEPTH_SUM = uint64_t(1) << 26;

/// Texts whose start tags' attribute counts times attribute name bytes add up to more than this are refused before
/// parsing: TinyXML looks each attribute's name up among those before it in its tag.
const uint64_t MAX_XML_ATTRIBUTE_WORK = uint64_t(1) << 30;

/// Texts whose tree would take more bytes than this (nodes, attributes and their strings, bounded before parsing)
/// are refused.
const uint64_t MAX_XML_TREE_BYTES = uint64_t(1) << 30;

/// Parses a whole document. World text is parsed with white-space condensing off (set once for the process),
/// so multi-line texts read back unchanged; carriage-return line ends become line feeds first. A document that
/// is not well formed throws Lumerin::Exception "XML parse error while parsing '<source_name>': <description>,
/// line <row>, col <column>" (one-based), before any node reader sees it. Refused the same way before TinyXML
/// runs: a text longer than MAX_XML_TEXT_BYTES; UTF-16 or UTF-32 text; and a text whose elements would nest
/// deeper than MAX_XML_ELEMENT_DEPTH ("Elements nested more than <limit> deep" with the position of the first
/// start tag beyond the limit) or might ("Elements may be nested more than <limit> deep after this point": markup
/// at which TinyXML's parse ends, followed by more '<' than the limit allows); and a start tag with more than
/// MAX_XML_ELEMENT_ATTRIBUTES attributes ("An element with more than <limit> attributes" at its start tag) or
/// possibly so ("An element may have more than <limit> attributes after this point": such markup followed by more
/// '=' than the limit allows); a text over the node, depth-sum, attribute-work or tree-byte budget above, with the
/// position where the budget was passed; and a text with markup before its first element at which TinyXML stops
/// reading (a DOCTYPE with an internal subset, a processing instruction holding '>'), naming it. Errors that
/// TinyXML reports without a position (the text ends in the middle of the markup) give the position where the
/// text ends.
void parseXMLText(TiXmlDocument& doc, const std::string& text, const std::string& source_name);

/// Parses as parseXMLText does, without throwing: false on a parse error, with the parser's description, line and
/// column in error_out ("Error reading end tag., line 5, col 1").
bool parseXMLTextOrDescribe(TiXmlDocument& doc, const std::string& text, std::string& error_out);

/// The bytes that the parse functions above hand to TinyXML: carriage-return line ends as line feeds, and each
/// byte that is not part of well-formed UTF-8 read as Latin-1.
std::string xmlParserInput(const std::string& text);

/// The first child element with this tag and this name attribute (exact byte comparisons), or null.
const TiXmlElement* findChildElement(const TiXmlElement* elem, const std::string& tag, const std::string& name);

/// " (in element '<tag>', around line <row>, column <column>)" with the one-based position of the opening tag.
std::string elementLocationText(const TiXmlElement& elem);

/// The element's text: its first child node other than comments, when that is a text node. Returns false (and
/// leaves text_out alone) when there is none.
bool getElementText(const TiXmlElement& elem, std::string& text_out);

/// Sets name from the element's name attribute when it has one (an empty attribute gives an empty name).
void readNameAttribute(const TiXmlElement& elem, std::string& name);

/// "&", "<", ">" and the double quote as entities; every other byte unchanged.
std::string escapeXMLText(const std::string& text);

/// depth tab characters.
void writeIndent(std::ostream& stream, uint32_t depth);

/// A single number of a world file: the whole text (surrounding white space aside) as a decimal number, or
/// exactly "NaN", "Inf" or "-Inf", the texts the writers produce. Throws Lumerin::Exception
/// "Failed to convert '<text>' to a double." otherwise.
double parseWorldDouble(const std::string& text);

/// One number of a list in a world file at the cursor, as TextCursor::parseDouble reads it, or "NaN", "Inf" or
/// "-Inf" followed by white space or the end. Advances only on success.
bool parseWorldNumber(TextCursor& cursor, double& value_out);

} // namespace Nebulith
