#pragma once

// Measures of the tree TinyXML built, taken without recursion so that they hold for trees of any depth. Shared by
// the tests and the fuzz target that compare the nesting scan's bounds with what TinyXML really builds.

#include <tinyxml.h>

#include <algorithm>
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
