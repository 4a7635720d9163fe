// The nesting scan in front of TinyXML against TinyXML itself: the depth of the tree the parser builds from the
// input, the largest number of attributes of one of its elements, its nodes, the sum of their depths, its
// attribute work and its bytes must never exceed the bounds the scan gives for the same bytes. Inputs stay small
// (scripts/fuzz gives this target at most 4 KB), so the parser's recursion is safe here.

#include "FuzzSupport.h"

#include "tests/world/TinyXMLTreeMeasures.h"
#include "world/WorldXML.h"
#include "world/XMLNestingScan.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if(size > 16384)
		return 0;
	TiXmlBase::SetCondenseWhiteSpace(false); // as the parse entry has it
	const std::string input = Nebulith::xmlParserInput(FuzzSupport::text(data, size));
	const Nebulith::XMLNestingScanResult scan = Nebulith::scanXMLNesting(input.c_str());
	TiXmlDocument doc;
	doc.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
	const XMLTreeCost cost = xmlTreeCost(doc);
	const struct
	{
		const char* what;
		uint64_t measured, bound;
	} checks[] = {
		{ "depth", xmlElementDepth(doc), scan.depth_bound },
		{ "attributes of one element", xmlMostAttributes(doc), scan.attribute_bound },
		{ "nodes", cost.nodes, scan.node_bound },
		{ "sum of node depths", cost.depth_sum, scan.depth_sum_bound },
		{ "attribute work", cost.attribute_work, scan.attribute_work_bound },
		{ "tree bytes", cost.bytes, scan.tree_bytes_bound },
	};
	for(const auto& c : checks)
		if(c.measured > c.bound)
		{
			fprintf(stderr, "TinyXML's tree has %s %llu; the scan's bound was %llu (%s)\n", c.what,
				(unsigned long long)c.measured, (unsigned long long)c.bound, scan.followed ? "followed" : "not followed");
			abort();
		}
	return 0;
}
