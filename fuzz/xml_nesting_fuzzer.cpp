// The nesting scan in front of TinyXML against TinyXML itself: the depth of the tree the parser builds from the
// input, and the largest number of attributes of one of its elements, must never exceed the bounds the scan gives
// for the same bytes. Inputs stay small (scripts/fuzz gives this
// target at most 4 KB), so the parser's recursion is safe here.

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
	const Nebulith::XMLNestingScanResult scan = Nebulith::scanXMLNesting(input.c_str(), UINT64_MAX, UINT64_MAX);
	TiXmlDocument doc;
	doc.Parse(input.c_str(), nullptr, TIXML_ENCODING_UTF8);
	const uint64_t depth = xmlElementDepth(doc);
	if(depth > scan.depth_bound)
	{
		fprintf(stderr, "TinyXML built a tree %llu deep; the scan's bound was %llu (%s)\n", (unsigned long long)depth,
			(unsigned long long)scan.depth_bound, scan.followed ? "followed" : "not followed");
		abort();
	}
	const uint64_t attributes = xmlMostAttributes(doc);
	if(attributes > scan.attribute_bound)
	{
		fprintf(stderr, "TinyXML built an element with %llu attributes; the scan's bound was %llu (%s)\n",
			(unsigned long long)attributes, (unsigned long long)scan.attribute_bound,
			scan.followed ? "followed" : "not followed");
		abort();
	}
	return 0;
}
