#pragma once

#include <cstddef>
#include <cstdint>

namespace Nebulith
{

/// Limits at which the scan stops; each bound of XMLNestingScanResult has one.
struct XMLScanLimits
{
	uint64_t depth = UINT64_MAX;
	uint64_t attributes = UINT64_MAX;
	uint64_t nodes = UINT64_MAX;
	uint64_t depth_sum = UINT64_MAX;
	uint64_t attribute_work = UINT64_MAX;
	uint64_t tree_bytes = UINT64_MAX;
};

/// The bound that passed its limit.
enum class XMLScanBound
{
	None,
	Depth,
	Attributes,
	Nodes,
	DepthSum,
	AttributeWork,
	TreeBytes
};

/// Markup before the first element at which TinyXML's parse ends without an error, dropping the rest of the text:
/// it reads '<!' and '<?' markup other than comments, CDATA and "<?xml" to the first '>', and text at the top level
/// ends the document.
enum class XMLStopMarkup
{
	None,
	DoctypeWithInternalSubset, // "<!DOCTYPE name [ <!ENTITY ...> ]>"
	ProcessingInstruction,     // "<?target a > b?>"
	OtherMarkup                // any other "<!...>" or "<?...>" with a '>' inside
};

struct XMLNestingScanResult
{
	/// No element of the tree TinyXML builds from the text lies deeper (top-level elements are at depth 1).
	uint64_t depth_bound = 0;
	/// No start tag of that tree carries more attributes. TinyXML looks each attribute up among those before it in
	/// the same tag, so its parse takes time quadratic in this.
	uint64_t attribute_bound = 0;
	/// The tree has no more nodes (elements, texts, comments, declarations and other markup; attributes aside).
	uint64_t node_bound = 0;
	/// Nor a larger sum of the depths of its nodes (a top-level node is at depth 1, its children at 2). TinyXML's
	/// parse walks from each new node up to the document, so its time grows with this.
	uint64_t depth_sum_bound = 0;
	/// Nor a larger sum, over its start tags, of the tag's attribute count times the bytes of its attribute names:
	/// this bounds the work of TinyXML's look-ups of repeated attribute names.
	uint64_t attribute_work_bound = 0;
	/// Nor does the tree take more bytes: its nodes and attributes with the allocator's share of each block (16
	/// bytes), and the blocks of the strings they hold beyond the 15 bytes kept inline (a string grows to at most
	/// twice its length, and none holds more than the text it was read from, so four times the text bounds them).
	uint64_t tree_bytes_bound = 0;
	/// The bound that passed its limit; the scan returned there.
	XMLScanBound passed = XMLScanBound::None;
	/// Offset of the node or start tag where that bound passed its limit (the end of the text for the tree's bytes
	/// at the end) or, when not followed, of the markup where the scan stopped following the parser.
	size_t offset = 0;
	/// False when the scan met markup at which TinyXML's parse ends (or might go on in a way not followed here):
	/// from there on every '<' counts as one more level (and two more nodes: the markup and a text before it), and
	/// every '=' as one more attribute of a single tag (each attribute TinyXML reads needs its own '='), whose names
	/// may take all the remaining bytes.
	bool followed = true;
	/// Markup before the first element at which TinyXML stops reading (the text after what it read of the markup holds
	/// a '>'), and its offset.
	XMLStopMarkup stop_markup = XMLStopMarkup::None;
	size_t stop_markup_offset = 0;
};

/// Steps through the text as TinyXML 2.6 parses it (UTF-8, white-space condensing off), without recursion, and
/// bounds the tree that the parse would build and the work it does: depth, attributes per start tag, nodes, the
/// sum of node depths, the attribute look-up work and the tree's bytes. White space, names, characters and
/// entities are read by TinyXML's own lexical functions; only the order of the parse functions is repeated here.
/// The text ends at its first NUL byte, as for TinyXML. Declarations keep no attribute list (their parse is
/// linear). Linear in the text's length; returns as soon as a bound passes its limit.
XMLNestingScanResult scanXMLNesting(const char* text, const XMLScanLimits& limits = XMLScanLimits());

} // namespace Nebulith
