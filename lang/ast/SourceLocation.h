#pragma once

#include "lang/frontend/SourceBuffer.h"
#include <cstdint>

namespace Virel
{

/// Where a syntax-tree node stands in its source: byte offset, byte length and the buffer. The buffer pointer
/// owns nothing; whoever holds the tree keeps its buffers alive.
struct SourceLocation
{
	SourceLocation(uint64_t char_index_, uint64_t len_, const SourceBuffer* source_buffer_)
		: char_index(char_index_), len(len_), source_buffer(source_buffer_) {}

	uint64_t char_index;
	uint64_t len;
	const SourceBuffer* source_buffer;
};

/// Marks the absence of a position (definitions no source text defines, tokens past the end).
static const uint64_t INVALID_CHAR_INDEX = 4000000000ull;

/// Index 4000000000, length 0, no buffer.
inline SourceLocation invalidBufferPosition() { return SourceLocation(INVALID_CHAR_INDEX, 0, nullptr); }

} // namespace Virel
