#pragma once

#include <cstddef>
#include <cstdint>

namespace Nebulith
{

struct XMLNestingScanResult
{
	/// No element of the tree TinyXML builds from the text lies deeper (top-level elements are at depth 1).
	uint64_t depth_bound = 0;
	/// Offset of the start tag that took the bound past the limit or, when not followed, of the markup where the
	/// scan stopped following the parser.
	size_t offset = 0;
	/// False when the scan met markup at which TinyXML's parse ends (or might go on in a way not followed here):
	/// from there on every '<' counts as one more level.
	bool followed = true;
};

/// Steps through the text as TinyXML 2.6 parses it (UTF-8, white-space condensing off), without recursion, and
/// bounds the depth of the element tree that the parse would build. White space, names, characters and entities
/// are read by TinyXML's own lexical functions; only the order of the parse functions is repeated here. The text
/// ends at its first NUL byte, as for TinyXML. Linear in the text's length; returns as soon as the bound passes
/// limit.
XMLNestingScanResult scanXMLNesting(const char* text, uint64_t limit);

} // namespace Nebulith
