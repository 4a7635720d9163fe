#pragma once

#include <cstddef>
#include <cstdint>

namespace Nebulith
{

struct XMLNestingScanResult
{
	/// No element of the tree TinyXML builds from the text lies deeper (top-level elements are at depth 1).
	uint64_t depth_bound = 0;
	/// No start tag of that tree carries more attributes. TinyXML looks each attribute up among those before it in
	/// the same tag, so its parse takes time quadratic in this.
	uint64_t attribute_bound = 0;
	/// Offset of the start tag that took a bound past its limit or, when not followed, of the markup where the
	/// scan stopped following the parser.
	size_t offset = 0;
	/// False when the scan met markup at which TinyXML's parse ends (or might go on in a way not followed here):
	/// from there on every '<' counts as one more level and every '=' as one more attribute of a single tag (each
	/// attribute TinyXML reads needs its own '=').
	bool followed = true;
};

/// Steps through the text as TinyXML 2.6 parses it (UTF-8, white-space condensing off), without recursion, and
/// bounds the depth of the element tree that the parse would build. White space, names, characters and entities
/// are read by TinyXML's own lexical functions; only the order of the parse functions is repeated here. The text
/// ends at its first NUL byte, as for TinyXML. Also bounds the number of attributes of any one start tag
/// (declarations keep no attribute list, and their parse is linear). Linear in the text's length; returns as soon as
/// the depth bound passes depth_limit or the attribute bound passes attribute_limit.
XMLNestingScanResult scanXMLNesting(const char* text, uint64_t depth_limit, uint64_t attribute_limit);

} // namespace Nebulith
