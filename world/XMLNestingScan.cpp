#include "world/XMLNestingScan.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

namespace Nebulith
{

namespace
{

const TiXmlEncoding utf8 = TIXML_ENCODING_UTF8;

// TinyXML's lexical functions (protected statics of TiXmlBase), so that white space (byte order marks included),
// names, multi-byte characters and entities are read exactly as its parser reads them. Never instantiated.
struct TinyXMLLexer : public TiXmlBase
{
	using TiXmlBase::GetChar;
	using TiXmlBase::IsAlpha;
	using TiXmlBase::IsWhiteSpace;
	using TiXmlBase::ReadName;
	using TiXmlBase::SkipWhiteSpace;
	using TiXmlBase::StringEqual;
	using TiXmlBase::utf8ByteTable;
};

// White space as TinyXML skips it; at the end of the text it stays there.
const char* skipWhiteSpace(const char* p)
{
	return *p ? TinyXMLLexer::SkipWhiteSpace(p, utf8) : p;
}

// One character of text or of a quoted value, an entity taken whole (a character reference runs to the next ';'
// anywhere ahead). Null where TinyXML's reading fails; also where a multi-byte character would run past the end,
// which the parse entry's UTF-8 repair rules out.
const char* skipChar(const char* p)
{
	const int length = TinyXMLLexer::utf8ByteTable[(unsigned char)*p];
	for(int k = 1; k < length; ++k)
		if(!p[k])
			return nullptr;
	char value[4];
	int value_length = 0;
	return TinyXMLLexer::GetChar(p, value, &value_length, utf8);
}

// TiXmlBase::ReadText without condensing: characters up to the end mark, then past it. Null when the text ends
// first or right after the mark, as there.
const char* skipTextTo(const char* p, char end)
{
	while(p && *p && *p != end)
		p = skipChar(p);
	if(!p || !*p)
		return nullptr;
	++p;
	return *p ? p : nullptr;
}

// TiXmlAttribute::Parse: name, '=', a quoted or bare value. Null where it fails.
const char* skipAttribute(const char* p)
{
	p = skipWhiteSpace(p);
	if(!*p)
		return nullptr;
	std::string name;
	p = TinyXMLLexer::ReadName(p, &name, utf8);
	if(!p || !*p)
		return nullptr;
	p = skipWhiteSpace(p);
	if(*p != '=')
		return nullptr;
	p = skipWhiteSpace(p + 1);
	if(!*p)
		return nullptr;
	if(*p == '\'' || *p == '"')
		return skipTextTo(p + 1, *p);
	for(; *p && !TinyXMLLexer::IsWhiteSpace(*p) && *p != '/' && *p != '>'; ++p)
		if(*p == '\'' || *p == '"')
			return nullptr;
	return p;
}

// TiXmlDeclaration::Parse, at "<?xml": the version, encoding and standalone attributes are read as attributes,
// anything else up to white space or '>' is stepped over; the first '>' outside them ends it.
const char* skipDeclaration(const char* p)
{
	p += 5;
	while(p && *p)
	{
		if(*p == '>')
			return p + 1;
		p = skipWhiteSpace(p);
		if(*p && (TinyXMLLexer::StringEqual(p, "version", true, utf8) || TinyXMLLexer::StringEqual(p, "encoding", true, utf8) ||
					 TinyXMLLexer::StringEqual(p, "standalone", true, utf8)))
			p = skipAttribute(p);
		else
			while(*p && *p != '>' && !TinyXMLLexer::IsWhiteSpace(*p))
				++p;
	}
	return nullptr;
}

// TiXmlComment::Parse: the end mark is looked for only after the opening "<!--". At the end of the text when
// there is none.
const char* skipComment(const char* p)
{
	const char* end = strstr(p + 4, "-->");
	return end ? end + 3 : p + strlen(p);
}

// TiXmlText::Parse of CDATA: to the first "]]>" after the opening; null when there is none or nothing follows it.
const char* skipCDATA(const char* p)
{
	const char* end = strstr(p + 9, "]]>");
	if(!end || !end[3])
		return nullptr;
	return end + 3;
}

// TiXmlUnknown::Parse: to the first '>' (at the end of the text when there is none).
const char* skipUnknown(const char* p)
{
	const char* end = strchr(p + 1, '>');
	return end ? end + 1 : p + strlen(p);
}

enum class NodeKind
{
	Declaration,
	Comment,
	CDATA,
	Unknown,
	Element
};

// TiXmlNode::Identify, at '<'.
NodeKind identify(const char* p)
{
	if(TinyXMLLexer::StringEqual(p, "<?xml", true, utf8))
		return NodeKind::Declaration;
	if(TinyXMLLexer::StringEqual(p, "<!--", false, utf8))
		return NodeKind::Comment;
	if(TinyXMLLexer::StringEqual(p, "<![CDATA[", false, utf8))
		return NodeKind::CDATA;
	if(TinyXMLLexer::StringEqual(p, "<!", false, utf8))
		return NodeKind::Unknown;
	if(TinyXMLLexer::IsAlpha((unsigned char)p[1], utf8) || p[1] == '_')
		return NodeKind::Element;
	return NodeKind::Unknown;
}

class Scan
{
public:
	Scan(const char* text, uint64_t depth_limit, uint64_t attribute_limit)
		: text(text), depth_limit(depth_limit), attribute_limit(attribute_limit)
	{
	}

	// TiXmlDocument::Parse, with each TiXmlElement::Parse and ReadValue unrolled onto the stack of open elements.
	XMLNestingScanResult run()
	{
		const char* p = skipWhiteSpace(text);
		while(*p)
		{
			const char* const node = p;
			if(*p != '<')
			{
				// Text: at the top level it ends the document.
				p = open.empty() ? nullptr : skipTextTo(p, '<');
				if(!p)
					return notFollowed(node);
				--p; // TiXmlText::Parse leaves the '<' to the element.
			}
			else if(!open.empty() && p[1] == '/')
			{
				p = skipEndTag(p);
				if(!p)
					return notFollowed(node);
				open.pop_back();
			}
			else
			{
				switch(identify(p))
				{
				case NodeKind::Declaration: p = skipDeclaration(p); break;
				case NodeKind::Comment: p = skipComment(p); break;
				case NodeKind::CDATA: p = skipCDATA(p); break;
				case NodeKind::Unknown: p = skipUnknown(p); break;
				case NodeKind::Element:
					if(!countLevel(open.size() + 1, node))
						return result;
					p = skipStartTag(p);
					if(past_limit)
						return result;
					break;
				}
				if(!p)
					return notFollowed(node);
			}
			p = skipWhiteSpace(p);
		}
		return result;
	}

private:
	const char* const text;
	const uint64_t depth_limit;
	const uint64_t attribute_limit;
	std::vector<std::string> open; // Names of the elements whose content is being read, outermost first.
	XMLNestingScanResult result;
	bool past_limit = false; // set by skipStartTag when a tag's attributes pass the limit

	// Raises the bound to the count; false once it passes the limit, with the offset of where it did.
	bool raiseBound(uint64_t& bound, uint64_t count, uint64_t limit, const char* at)
	{
		if(count <= bound)
			return true;
		bound = count;
		if(count <= limit)
			return true;
		result.offset = size_t(at - text);
		return false;
	}
	bool countLevel(uint64_t depth, const char* at) { return raiseBound(result.depth_bound, depth, depth_limit, at); }
	bool countAttributes(uint64_t count, const char* at)
	{
		return raiseBound(result.attribute_bound, count, attribute_limit, at);
	}

	// TinyXML's parse ends at the node here (or goes on in a way not followed): any '<' from here on may open one
	// more level, and any '=' may belong to one more attribute of the same start tag (this one included).
	XMLNestingScanResult notFollowed(const char* node)
	{
		result.followed = false;
		uint64_t depth = open.size();
		for(const char* q = strchr(node, '<'); q; q = strchr(q + 1, '<'))
			if(!countLevel(++depth, node))
				return result;
		uint64_t equals = 0;
		for(const char* q = strchr(node, '='); q; q = strchr(q + 1, '='))
			if(!countAttributes(++equals, node))
				break;
		return result;
	}

	// TiXmlElement::Parse up to its content: name, attributes, then "/>" (done) or '>' (content follows, the
	// element is opened). Null where it fails, or where its attributes pass the limit (past_limit set). Repeated
	// attribute names end TinyXML's parse; going on past them can only count more.
	const char* skipStartTag(const char* p)
	{
		const char* const tag = p;
		uint64_t attributes = 0;
		p = skipWhiteSpace(p + 1);
		if(!*p)
			return nullptr;
		std::string name;
		p = TinyXMLLexer::ReadName(p, &name, utf8);
		if(!p || !*p)
			return nullptr;
		for(;;)
		{
			p = skipWhiteSpace(p);
			if(!*p)
				return nullptr;
			if(*p == '/')
				return p[1] == '>' ? p + 2 : nullptr;
			if(*p == '>')
			{
				open.push_back(std::move(name));
				return p + 1;
			}
			p = skipAttribute(p);
			if(!p || !*p)
				return nullptr;
			if(!countAttributes(++attributes, tag))
			{
				past_limit = true;
				return nullptr;
			}
		}
	}

	// The end of TiXmlElement::Parse: "</", the open element's name, white space, '>'. Null otherwise.
	const char* skipEndTag(const char* p)
	{
		const std::string& name = open.back();
		if(strncmp(p + 2, name.c_str(), name.size()) != 0)
			return nullptr;
		p = skipWhiteSpace(p + 2 + name.size());
		return *p == '>' ? p + 1 : nullptr;
	}
};

} // namespace

XMLNestingScanResult scanXMLNesting(const char* text, uint64_t depth_limit, uint64_t attribute_limit)
{
	return Scan(text, depth_limit, attribute_limit).run();
}

} // namespace Nebulith
