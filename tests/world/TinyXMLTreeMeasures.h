#pragma once

// Measures of the tree TinyXML built, taken without recursion so that they hold for trees of any depth. Shared by
// the tests and the fuzz target that compare the nesting scan's bounds with what TinyXML really builds.

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <cstdint>
#include <utility>
#include <vector>

/// Depth of the deepest element below the node; elements directly under it are at depth 1.
inline uint64_t xmlElementDepth(const TiXmlNode& top)
{
	uint64_t deepest = 0;
	std::vector<std::pair<const TiXmlNode*, uint64_t>> pending = { { &top, 0 } };
	while(!pending.empty())
	{
		const auto [node, depth] = pending.back();
		pending.pop_back();
		deepest = std::max(deepest, depth);
		for(const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
			pending.push_back({ e, depth + 1 });
	}
	return deepest;
}

/// The largest number of attributes of one element below the node (declarations keep their three values apart
/// from any attribute list).
inline uint64_t xmlMostAttributes(const TiXmlNode& top)
{
	uint64_t most = 0;
	std::vector<const TiXmlNode*> pending = { &top };
	while(!pending.empty())
	{
		const TiXmlNode* node = pending.back();
		pending.pop_back();
		if(const TiXmlElement* e = node->ToElement())
		{
			uint64_t count = 0;
			for(const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
				++count;
			most = std::max(most, count);
		}
		for(const TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement())
			pending.push_back(e);
	}
	return most;
}

/// What the tree below the node holds, as the nesting scan bounds it: nodes of every kind, the sum of their depths
/// (nodes directly under it at depth 1), the sum over elements of their attribute count times the bytes of their
/// attribute names, and the bytes its nodes, attributes and strings take (with 16 bytes of the allocator's per
/// block; a string keeps up to 15 bytes inline).
struct XMLTreeCost
{
	uint64_t nodes = 0;
	uint64_t depth_sum = 0;
	uint64_t attribute_work = 0;
	uint64_t bytes = 0;
};

inline uint64_t xmlStringBlockBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 + 16 : 0; }

// Strings whose capacity TinyXML does not show: their length stands for it.
inline uint64_t xmlStringBlockBytes(const char* s)
{
	const size_t n = strlen(s);
	return n > 15 ? n + 1 + 16 : 0;
}

inline uint64_t xmlNodeBytes(const TiXmlNode& node)
{
	uint64_t bytes = 16 + xmlStringBlockBytes(node.ValueTStr());
	if(const TiXmlElement* e = node.ToElement())
	{
		bytes += sizeof(TiXmlElement);
		for(const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
			bytes += sizeof(TiXmlAttribute) + 16 + xmlStringBlockBytes(a->NameTStr()) + xmlStringBlockBytes(a->ValueStr());
	}
	else if(const TiXmlDeclaration* d = node.ToDeclaration())
		bytes += sizeof(TiXmlDeclaration) + xmlStringBlockBytes(d->Version()) + xmlStringBlockBytes(d->Encoding()) +
			xmlStringBlockBytes(d->Standalone());
	else if(node.ToText())
		bytes += sizeof(TiXmlText);
	else if(node.ToComment())
		bytes += sizeof(TiXmlComment);
	else
		bytes += sizeof(TiXmlUnknown);
	return bytes;
}

inline XMLTreeCost xmlTreeCost(const TiXmlNode& top)
{
	XMLTreeCost cost;
	std::vector<std::pair<const TiXmlNode*, uint64_t>> pending;
	for(const TiXmlNode* c = top.FirstChild(); c; c = c->NextSibling())
		pending.push_back({ c, 1 });
	while(!pending.empty())
	{
		const auto [node, depth] = pending.back();
		pending.pop_back();
		++cost.nodes;
		cost.depth_sum += depth;
		cost.bytes += xmlNodeBytes(*node);
		if(const TiXmlElement* e = node->ToElement())
		{
			uint64_t count = 0, name_bytes = 0;
			for(const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
			{
				++count;
				name_bytes += a->NameTStr().size();
			}
			cost.attribute_work += count * name_bytes;
		}
		for(const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling())
			pending.push_back({ c, depth + 1 });
	}
	return cost;
}
