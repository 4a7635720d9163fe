#include "world/WorldXML.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"
#include "world/XMLNestingScan.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <limits>
#include <mutex>

namespace Nebulith
{

namespace
{

// TinyXML condenses runs of white space in text by default, which would join the lines of multi-line texts
// (Virel source with '#' comments, strings with line breaks). The setting is process-wide; it is switched off
// once, before any document is parsed.
void applyXMLSettings()
{
	static std::once_flag once;
	std::call_once(once, []() { TiXmlBase::SetCondenseWhiteSpace(false); });
}

struct XMLSettingsInit
{
	XMLSettingsInit() { applyXMLSettings(); }
};
const XMLSettingsInit xml_settings_init;

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t utf8SequenceLength(const std::string& text, size_t i)
{
	const unsigned char c = (unsigned char)text[i];
	const size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
	if(n == 0 || i + n > text.size())
		return 0;
	for(size_t k = 1; k < n; ++k)
		if(((unsigned char)text[i + k] & 0xC0) != 0x80)
			return 0;
	return n;
}

// The text with each byte that is not part of a well-formed UTF-8 sequence read as Latin-1 (older flam3 files
// write names so). TinyXML steps over a multi-byte character by its first byte alone, which on broken sequences
// runs past the end of the text.
std::string wellFormedUTF8(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for(size_t i = 0; i < text.size();)
	{
		const size_t n = utf8SequenceLength(text, i);
		if(n == 0)
		{
			const unsigned char c = (unsigned char)text[i++];
			out += (char)(0xC0 | (c >> 6));
			out += (char)(0x80 | (c & 0x3F));
		}
		else
		{
			out.append(text, i, n);
			i += n;
		}
	}
	return out;
}

std::string normaliseLineEnds(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for(size_t i = 0; i < text.size(); ++i)
	{
		if(text[i] == '\r')
		{
			out += '\n';
			if(i + 1 < text.size() && text[i + 1] == '\n')
				++i;
		}
		else
			out += text[i];
	}
	return out;
}

bool isWhitespaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Matches one of the special-value words at the cursor, followed by white space or the end.
bool parseSpecialWord(TextCursor& cursor, const char* word, double value, double& value_out)
{
	const uint64_t word_len = std::char_traits<char>::length(word);
	if(cursor.length - cursor.position < word_len)
		return false;
	if(std::char_traits<char>::compare(cursor.text + cursor.position, word, word_len) != 0)
		return false;
	const uint64_t end = cursor.position + word_len;
	if(end < cursor.length && !isWhitespaceByte(cursor.text[end]))
		return false;
	cursor.position = end;
	value_out = value;
	return true;
}

// One-based line and column of the byte at offset, counted as TinyXML counts them: a tab moves to the next
// multiple of 4, a multi-byte character is one column and a byte order mark none.
std::string positionText(const std::string& text, size_t offset)
{
	offset = std::min(offset, text.size());
	const uint64_t row = 1 + (uint64_t)std::count(text.begin(), text.begin() + (std::ptrdiff_t)offset, '\n');
	const void* line_feed = memrchr(text.data(), '\n', offset);
	size_t i = line_feed ? size_t(static_cast<const char*>(line_feed) - text.data()) + 1 : 0;
	uint64_t col = 1;
	while(i < offset)
	{
		const unsigned char c = (unsigned char)text[i];
		if(c == '\t')
		{
			// A run of tabs at once (a file of hundreds of megabytes may be one long line of them).
			const size_t run = std::min(strspn(text.c_str() + i, "\t"), offset - i);
			col = ((col - 1) / 4 + run) * 4 + 1;
			i += run;
			continue;
		}
		if(c == 0xEF && (text.compare(i, 3, "\xEF\xBB\xBF") == 0 || text.compare(i, 3, "\xEF\xBF\xBE") == 0 ||
							text.compare(i, 3, "\xEF\xBF\xBF") == 0))
			i += 3;
		else
		{
			if((c & 0xC0) != 0x80)
				++col;
			++i;
		}
	}
	return "line " + toString(row) + ", col " + toString(col);
}

// UTF-16 and UTF-32 text, with a byte order mark or (XML starting with a character below 128) without one.
bool isUTF16OrUTF32(const std::string& text)
{
	if(text.size() < 2)
		return false;
	return text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0 || text[0] == 0 || text[1] == 0;
}

} // namespace

std::string xmlParserInput(const std::string& text)
{
	return wellFormedUTF8(normaliseLineEnds(text));
}

bool parseXMLTextOrDescribe(TiXmlDocument& doc, const std::string& text, std::string& error_out)
{
	applyXMLSettings();
	if(text.size() > MAX_XML_TEXT_BYTES)
	{
		error_out = "Text longer than " + toString((uint64_t)MAX_XML_TEXT_BYTES) + " bytes, " +
			positionText(text, MAX_XML_TEXT_BYTES);
		return false;
	}
	if(isUTF16OrUTF32(text))
	{
		error_out = "The text is UTF-16 or UTF-32, not UTF-8, line 1, col 1";
		return false;
	}
	const std::string normalised = xmlParserInput(text);
	XMLScanLimits limits;
	limits.depth = MAX_XML_ELEMENT_DEPTH;
	limits.attributes = MAX_XML_ELEMENT_ATTRIBUTES;
	limits.nodes = MAX_XML_NODES;
	limits.depth_sum = MAX_XML_NODE_DEPTH_SUM;
	limits.attribute_work = MAX_XML_ATTRIBUTE_WORK;
	limits.tree_bytes = MAX_XML_TREE_BYTES;
	const XMLNestingScanResult scan = scanXMLNesting(normalised.c_str(), limits);
	if(scan.stop_markup != XMLStopMarkup::None)
	{
		// TinyXML reads such markup to its first '>' and stops at the text after it, silently dropping the rest.
		const char* what = scan.stop_markup == XMLStopMarkup::DoctypeWithInternalSubset ? "A DOCTYPE with an internal subset"
			: scan.stop_markup == XMLStopMarkup::ProcessingInstruction                   ? "A processing instruction holding '>'"
																						 : "Markup holding '>'";
		error_out = std::string(what) + " before the first element cannot be read, " + positionText(normalised, scan.stop_markup_offset);
		return false;
	}
	if(scan.passed != XMLScanBound::None)
	{
		// Not followed: TinyXML's parse ends at that markup, or goes on in a way the scan does not know, and what
		// follows it could pass the limit.
		const bool f = scan.followed;
		const std::string after = f ? ", " : " after this point, ";
		switch(scan.passed)
		{
		case XMLScanBound::Depth:
			error_out = (f ? "Elements nested more than " : "Elements may be nested more than ") +
				toString(MAX_XML_ELEMENT_DEPTH) + " deep" + after;
			break;
		case XMLScanBound::Attributes:
			error_out = (f ? "An element with more than " : "An element may have more than ") +
				toString(MAX_XML_ELEMENT_ATTRIBUTES) + " attributes" + after;
			break;
		case XMLScanBound::Nodes:
			error_out = (f ? "More than " : "There may be more than ") + toString(MAX_XML_NODES) + " nodes" + after;
			break;
		case XMLScanBound::DepthSum:
			error_out = std::string(f ? "Node depths add up to more than " : "Node depths may add up to more than ") +
				toString(MAX_XML_NODE_DEPTH_SUM) + after;
			break;
		case XMLScanBound::AttributeWork:
			error_out = std::string(f ? "Attribute counts times attribute name bytes add up to more than "
									  : "Attribute counts times attribute name bytes may add up to more than ") +
				toString(MAX_XML_ATTRIBUTE_WORK) + after;
			break;
		case XMLScanBound::TreeBytes:
			error_out = std::string(f ? "The parsed tree would take more than " : "The parsed tree may take more than ") +
				toString(MAX_XML_TREE_BYTES) + " bytes" + after;
			break;
		case XMLScanBound::None: break;
		}
		error_out += positionText(normalised, scan.offset);
		return false;
	}
	doc.Parse(normalised.c_str(), nullptr, TIXML_ENCODING_UTF8);
	if(!doc.Error())
		return true;
	// TinyXML gives no position where the text ended inside the markup it was reading (its end, or a NUL byte);
	// nor where a document holds no node it reads: the text there, or the end.
	const size_t end = strlen(normalised.c_str());
	const size_t at = doc.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY && !scan.followed ? scan.offset : end;
	error_out = std::string(doc.ErrorDesc()) + ", " +
		(doc.ErrorRow() > 0 ? "line " + toString((int32_t)doc.ErrorRow()) + ", col " + toString((int32_t)doc.ErrorCol())
							: positionText(normalised, at));
	return false;
}

void parseXMLText(TiXmlDocument& doc, const std::string& text, const std::string& source_name)
{
	std::string error;
	if(!parseXMLTextOrDescribe(doc, text, error))
		throw Lumerin::Exception("XML parse error while parsing '" + source_name + "': " + error);
}

const TiXmlElement* findChildElement(const TiXmlElement* elem, const std::string& tag, const std::string& name)
{
	if(!elem)
		return nullptr;
	// FirstChildElement rather than FirstChild: a comment whose text equals the tag must not hide the element.
	for(const TiXmlElement* e = elem->FirstChildElement(tag); e; e = e->NextSiblingElement(tag))
	{
		const std::string* e_name = e->Attribute(std::string("name"));
		if(e_name && *e_name == name)
			return e;
	}
	return nullptr;
}

std::string elementLocationText(const TiXmlElement& elem)
{
	// TinyXML's Row() and Column() are already one-based.
	return " (in element '" + std::string(elem.Value()) + "', around line " + toString((int32_t)elem.Row()) +
		   ", column " + toString((int32_t)elem.Column()) + ")";
}

bool getElementText(const TiXmlElement& elem, std::string& text_out)
{
	const TiXmlNode* child = elem.FirstChild();
	while(child && child->ToComment())
		child = child->NextSibling();
	if(!child)
		return false;
	const TiXmlText* text = child->ToText();
	if(!text)
		return false;
	text_out = text->Value();
	return true;
}

void readNameAttribute(const TiXmlElement& elem, std::string& name)
{
	if(const std::string* name_attr = elem.Attribute(std::string("name")))
		name = *name_attr;
}

std::string escapeXMLText(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for(const char c : text)
	{
		switch(c)
		{
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '"': out += "&quot;"; break;
		default: out += c;
		}
	}
	return out;
}

void writeIndent(std::ostream& stream, uint32_t depth)
{
	for(uint32_t i = 0; i < depth; ++i)
		stream << '\t';
}

double parseWorldDouble(const std::string& text)
{
	const std::string s = stripWhitespace(text);
	if(s == "NaN")
		return std::numeric_limits<double>::quiet_NaN();
	if(s == "Inf")
		return std::numeric_limits<double>::infinity();
	if(s == "-Inf")
		return -std::numeric_limits<double>::infinity();
	try
	{
		return stringToDouble(s);
	}
	catch(const StringUtilsExcep& e)
	{
		throw Lumerin::Exception(e.what());
	}
}

bool parseWorldNumber(TextCursor& cursor, double& value_out)
{
	if(cursor.parseDouble(value_out))
		return true;
	return parseSpecialWord(cursor, "NaN", std::numeric_limits<double>::quiet_NaN(), value_out) ||
		   parseSpecialWord(cursor, "Inf", std::numeric_limits<double>::infinity(), value_out) ||
		   parseSpecialWord(cursor, "-Inf", -std::numeric_limits<double>::infinity(), value_out);
}

} // namespace Nebulith
