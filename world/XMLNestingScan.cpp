#include "world/XMLNestingScan.h"

#include <tinyxml.h>

#include <algorithm>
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

// TiXmlAttribute::Parse: name, '=', a quoted or bare value. Null where it fails. Adds the name's length.
const char* skipAttribute(const char* p, uint64_t& name_bytes)
{
	p = skipWhiteSpace(p);
	if(!*p)
		return nullptr;
	std::string name;
	p = TinyXMLLexer::ReadName(p, &name, utf8);
	if(!p || !*p)
		return nullptr;
	name_bytes += name.size();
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
		{
			uint64_t name_bytes = 0;
			p = skipAttribute(p, name_bytes);
		}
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

// Bytes of a node of the kind, and of an attribute, with the allocator's share of the block.
uint64_t nodeBytes(NodeKind kind)
{
	const uint64_t heap = 16;
	switch(kind)
	{
	case NodeKind::Declaration: return sizeof(TiXmlDeclaration) + heap;
	case NodeKind::Comment: return sizeof(TiXmlComment) + heap;
	case NodeKind::CDATA: return sizeof(TiXmlText) + heap;
	case NodeKind::Unknown: return sizeof(TiXmlUnknown) + heap;
	case NodeKind::Element: return sizeof(TiXmlElement) + heap;
	}
	return 0;
}
const uint64_t text_node_bytes = sizeof(TiXmlText) + 16;
const uint64_t attribute_bytes = sizeof(TiXmlAttribute) + 16;
const uint64_t largest_node_bytes = std::max({ sizeof(TiXmlDeclaration), sizeof(TiXmlComment), sizeof(TiXmlText),
										sizeof(TiXmlUnknown), sizeof(TiXmlElement) }) + 16;

// A DOCTYPE whose internal subset begins inside the markup TinyXML read from the node to the end.
bool opensInternalSubset(const char* node, const char* end)
{
	return TinyXMLLexer::StringEqual(node, "<!DOCTYPE", true, utf8) && std::find(node, end, '[') != end;
}

class Scan
{
public:
	Scan(const char* text, const XMLScanLimits& limits) : text(text), limits(limits) {}

	// TiXmlDocument::Parse, with each TiXmlElement::Parse and ReadValue unrolled onto the stack of open elements.
	XMLNestingScanResult run()
	{
		const char* p = skipWhiteSpace(text);
		bool element_seen = false;                // a top-level element has been read
		const char* last_top_unknown = nullptr; // the last top-level node, when it was markup read to its first '>'
		const char* last_top_unknown_end = nullptr;
		const char* doctype_subset = nullptr;   // a top-level DOCTYPE that opened an internal subset
		while(*p)
		{
			const char* const node = p;
			if(*p != '<')
			{
				// Text: at the top level it ends the document.
				if(open.empty())
				{
					// Right after such markup, text up to the next '<' that holds a '>' is the rest of it.
					const char* const next = strchr(node, '<');
					const size_t run = next ? size_t(next - node) : strlen(node);
					if(!element_seen && last_top_unknown && last_top_unknown_end == node && memchr(node, '>', run))
					{
						const char* const markup = doctype_subset ? doctype_subset : last_top_unknown;
						result.stop_markup = doctype_subset ? XMLStopMarkup::DoctypeWithInternalSubset
							: markup[1] == '?'              ? XMLStopMarkup::ProcessingInstruction
															: XMLStopMarkup::OtherMarkup;
						result.stop_markup_offset = size_t(markup - text);
					}
					return notFollowed(node);
				}
				if(!countNode(text_node_bytes, node))
					return result;
				p = skipTextTo(p, '<');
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
				const NodeKind kind = identify(p);
				if(!countNode(nodeBytes(kind), node))
					return result;
				switch(kind)
				{
				case NodeKind::Declaration: p = skipDeclaration(p); break;
				case NodeKind::Comment: p = skipComment(p); break;
				case NodeKind::CDATA: p = skipCDATA(p); break;
				case NodeKind::Unknown: p = skipUnknown(p); break;
				case NodeKind::Element:
					if(!raiseBound(result.depth_bound, open.size() + 1, limits.depth, XMLScanBound::Depth, node))
						return result;
					element_seen = element_seen || open.empty();
					p = skipStartTag(p);
					if(result.passed != XMLScanBound::None)
						return result;
					break;
				}
				if(!p)
					return notFollowed(node);
				if(open.empty() && kind == NodeKind::Unknown)
				{
					last_top_unknown = node;
					last_top_unknown_end = p;
					if(!doctype_subset && opensInternalSubset(node, p))
						doctype_subset = node;
				}
				else if(open.empty())
					last_top_unknown = nullptr;
			}
			const char* const before_space = p;
			p = skipWhiteSpace(p);
			if(last_top_unknown_end == before_space)
				last_top_unknown_end = p;
		}
		// The strings' bytes up to the end of the text.
		addBytes(0, p);
		return result;
	}

private:
	const char* const text;
	const XMLScanLimits limits;
	std::vector<std::string> open; // Names of the elements whose content is being read, outermost first.
	XMLNestingScanResult result;
	uint64_t block_bytes = 0;   // the nodes' and attributes' own blocks so far
	uint64_t finished_work = 0; // the attribute work of the start tags read so far

	// Raises the bound to the count; false once it passes the limit, with the bound and the offset of where it did.
	bool raiseBound(uint64_t& bound, uint64_t count, uint64_t limit, XMLScanBound which, const char* at)
	{
		if(count <= bound)
			return true;
		bound = count;
		if(count <= limit)
			return true;
		result.passed = which;
		result.offset = size_t(at - text);
		return false;
	}

	// Blocks of this many bytes more, and the strings' blocks up to the position (four times the text before it).
	bool addBytes(uint64_t bytes, const char* at)
	{
		block_bytes += bytes;
		return raiseBound(result.tree_bytes_bound, block_bytes + 4 * uint64_t(at - text), limits.tree_bytes,
			XMLScanBound::TreeBytes, at);
	}

	// One more node at the current depth.
	bool countNode(uint64_t bytes, const char* at)
	{
		return raiseBound(result.node_bound, result.node_bound + 1, limits.nodes, XMLScanBound::Nodes, at) &&
			   raiseBound(result.depth_sum_bound, result.depth_sum_bound + open.size() + 1, limits.depth_sum,
				   XMLScanBound::DepthSum, at) &&
			   addBytes(bytes, at);
	}

	// TinyXML's parse ends at the node here (or goes on in a way not followed): any '<' from here on may open one
	// more level, with a text before it, and any '=' may belong to one more attribute of the same start tag (this
	// one included), whose names take at most the bytes that are left.
	XMLNestingScanResult notFollowed(const char* node)
	{
		result.followed = false;
		result.offset = size_t(node - text);
		const uint64_t open_levels = open.size();
		uint64_t levels = 0;
		for(const char* q = strchr(node, '<'); q; q = strchr(q + 1, '<'))
			if(!raiseBound(result.depth_bound, open_levels + ++levels, limits.depth, XMLScanBound::Depth, node))
				return result;
		uint64_t equals = 0;
		for(const char* q = strchr(node, '='); q; q = strchr(q + 1, '='))
			if(!raiseBound(result.attribute_bound, ++equals, limits.attributes, XMLScanBound::Attributes, node))
				return result;
		const uint64_t rest = strlen(node);
		const uint64_t nodes = 2 * levels + 1;
		const uint64_t deepest = open_levels + levels + 1;
		const uint64_t node_bound = result.node_bound + nodes, depth_sum = result.depth_sum_bound + nodes * deepest;
		const uint64_t work = finished_work + equals * rest;
		block_bytes += nodes * largest_node_bytes + equals * attribute_bytes;
		const uint64_t tree_bytes = block_bytes + 4 * uint64_t(node + rest - text);
		raiseBound(result.node_bound, node_bound, limits.nodes, XMLScanBound::Nodes, node) &&
			raiseBound(result.depth_sum_bound, depth_sum, limits.depth_sum, XMLScanBound::DepthSum, node) &&
			raiseBound(result.attribute_work_bound, work, limits.attribute_work, XMLScanBound::AttributeWork, node) &&
			raiseBound(result.tree_bytes_bound, tree_bytes, limits.tree_bytes, XMLScanBound::TreeBytes, node);
		return result;
	}

	// TiXmlElement::Parse up to its content: name, attributes, then "/>" (done) or '>' (content follows, the
	// element is opened). Null where it fails, or where a bound passes its limit (result.passed set). Repeated
	// attribute names end TinyXML's parse; going on past them can only count more.
	const char* skipStartTag(const char* p)
	{
		const char* const tag = p;
		uint64_t attributes = 0, name_bytes = 0;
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
			if(*p == '/' || *p == '>')
			{
				finished_work += attributes * name_bytes;
				if(*p == '>')
				{
					open.push_back(std::move(name));
					return p + 1;
				}
				return p[1] == '>' ? p + 2 : nullptr;
			}
			const char* const attribute = p;
			p = skipAttribute(p, name_bytes);
			if(!p || !*p)
				return nullptr;
			++attributes;
			if(!raiseBound(result.attribute_bound, attributes, limits.attributes, XMLScanBound::Attributes, tag) ||
				!raiseBound(result.attribute_work_bound, finished_work + attributes * name_bytes, limits.attribute_work,
					XMLScanBound::AttributeWork, tag) ||
				!addBytes(attribute_bytes, attribute))
				return nullptr;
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

XMLNestingScanResult scanXMLNesting(const char* text, const XMLScanLimits& limits)
{
	return Scan(text, limits).run();
}

} // namespace Nebulith
