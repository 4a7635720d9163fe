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

/// Longer texts are refused before parsing: no world or flam3 file comes near it, and TinyXML's column count
/// (an int, four per tab) must not overflow.
const size_t MAX_XML_TEXT_BYTES = size_t(256) << 20;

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
/// '=' than the limit allows).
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
