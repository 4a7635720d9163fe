#include "world/WorldXML.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"

#include <tinyxml.h>

#include <cctype>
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

// Steps through the text as TinyXML tokenises it (elements, end tags, comments, CDATA, declarations, other
// markup, text) and counts the elements open at each start tag, so that a document nested too deeply is refused
// before TinyXML's parser, which recurses once per level, runs out of stack. Wherever TinyXML would stop with an
// error this scan goes on; that can only make it count more.
class NestingScan
{
public:
	explicit NestingScan(const std::string& text) : text(text) {}

	// False, with the position of the first start tag beyond the limit in error_out, when the nesting exceeds it.
	bool withinLimit(uint32_t max_depth, std::string& error_out)
	{
		uint32_t depth = 0;
		while(i < text.size())
		{
			if(text[i] != '<')
			{
				advance();
				continue;
			}
			const uint64_t line = row, column = col;
			if(startsWith("</"))
			{
				if(depth > 0)
					--depth;
				skipPast(">");
			}
			else if(startsWithIgnoringCase("<?xml"))
				skipDeclaration();
			else if(startsWith("<!--"))
				skipPast("-->");
			else if(startsWith("<![CDATA["))
				skipPast("]]>");
			else if(i + 1 < text.size() && isNameStart(text[i + 1]))
			{
				if(skipStartTag() && ++depth > max_depth)
				{
					error_out = "Elements nested more than " + toString(max_depth) + " deep, line " +
						toString(line) + ", col " + toString(column);
					return false;
				}
			}
			else
				skipPast(">"); // <!DOCTYPE ...> and anything else TinyXML keeps as unknown markup
		}
		return true;
	}

private:
	const std::string& text;
	size_t i = 0;
	uint64_t row = 1, col = 1; // One-based, counted as TinyXML counts them: a tab moves to the next multiple of 4.

	static bool isNameStart(char c)
	{
		const unsigned char u = (unsigned char)c;
		return u >= 127 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
	}

	static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }

	bool startsWith(const char* s) const { return text.compare(i, std::char_traits<char>::length(s), s) == 0; }

	bool startsWithIgnoringCase(const char* s) const
	{
		const size_t n = std::char_traits<char>::length(s);
		if(text.size() - i < n)
			return false;
		for(size_t k = 0; k < n; ++k)
			if(std::tolower((unsigned char)text[i + k]) != std::tolower((unsigned char)s[k]))
				return false;
		return true;
	}

	void advance()
	{
		const unsigned char c = (unsigned char)text[i++];
		if(c == '\n')
		{
			++row;
			col = 1;
		}
		else if(c == '\t')
			col = ((col - 1) / 4 + 1) * 4 + 1;
		else if((c & 0xC0) != 0x80)
			++col;
	}

	void advance(size_t n)
	{
		for(size_t k = 0; k < n && i < text.size(); ++k)
			advance();
	}

	void skipPast(const char* end)
	{
		while(i < text.size() && !startsWith(end))
			advance();
		advance(std::char_traits<char>::length(end));
	}

	// TinyXML's white space includes the byte order marks of UTF-8.
	bool atWhiteSpace() const
	{
		const char c = text[i];
		return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
			startsWith("\xEF\xBB\xBF") || startsWith("\xEF\xBF\xBE") || startsWith("\xEF\xBF\xBF");
	}

	void skipWhiteSpace()
	{
		while(i < text.size() && atWhiteSpace())
			advance(text[i] == '\xEF' ? 3 : 1);
	}

	// At '=': the attribute value, quoted (to the matching quote) or not (to white space, '/' or '>').
	void skipAttributeValue()
	{
		advance();
		skipWhiteSpace();
		if(i >= text.size())
			return;
		if(text[i] == '"' || text[i] == '\'')
		{
			const char quote[2] = {text[i], 0};
			advance();
			skipPast(quote);
			return;
		}
		while(i < text.size() && !atWhiteSpace() && text[i] != '/' && text[i] != '>')
			advance();
	}

	// At '<' of a start tag: past its end. True when it opens an element, false for "/>" or the end of the text.
	bool skipStartTag()
	{
		advance();
		while(i < text.size())
		{
			const char c = text[i];
			if(c == '>')
			{
				advance();
				return true;
			}
			if(c == '/' && startsWith("/>"))
			{
				advance(2);
				return false;
			}
			if(c == '=')
				skipAttributeValue();
			else
				advance();
		}
		return false;
	}

	// At "<?xml": TinyXML reads the version, encoding and standalone attributes as attributes (quoted values
	// may hold '>') and steps over any other word; the first '>' outside those values ends the declaration.
	void skipDeclaration()
	{
		advance(5);
		while(i < text.size())
		{
			if(text[i] == '>')
			{
				advance();
				return;
			}
			skipWhiteSpace();
			if(startsWithIgnoringCase("version") || startsWithIgnoringCase("encoding") || startsWithIgnoringCase("standalone"))
			{
				while(i < text.size() && isNameChar(text[i]))
					advance();
				skipWhiteSpace();
				if(i < text.size() && text[i] == '=')
					skipAttributeValue();
			}
			else
				while(i < text.size() && text[i] != '>' && !atWhiteSpace())
					advance();
		}
	}
};

} // namespace

bool parseXMLTextOrDescribe(TiXmlDocument& doc, const std::string& text, std::string& error_out)
{
	applyXMLSettings();
	const std::string normalised = wellFormedUTF8(normaliseLineEnds(text));
	if(!NestingScan(normalised).withinLimit(MAX_XML_ELEMENT_DEPTH, error_out))
		return false;
	doc.Parse(normalised.c_str(), nullptr, TIXML_ENCODING_UTF8);
	if(!doc.Error())
		return true;
	error_out = std::string(doc.ErrorDesc()) + ", line " + toString((int32_t)doc.ErrorRow()) + ", col " + toString((int32_t)doc.ErrorCol());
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
