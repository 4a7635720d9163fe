#pragma once

#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include <cstdint>
#include <string>

namespace Virel
{

/// A named, immutable piece of Virel source text (UTF-8).
class SourceBuffer : public RefCounted
{
public:
	SourceBuffer(const std::string& name, const std::string& source) : name_(name), source_(source) {}

	/// Reads a whole file (CR LF pairs become LF). The buffer's name is the path as given.
	/// Throws BaseException when the file cannot be read.
	static Reference<SourceBuffer> loadFromDisk(const std::string& path);

	const std::string& name() const { return name_; }
	const std::string& source() const { return source_; }

private:
	std::string name_;
	std::string source_;
};

typedef Reference<SourceBuffer> SourceBufferRef;

/// A marked range of bytes in a buffer. Index and length are byte counts; the buffer may be null.
/// Holds a counted reference, so the buffer outlives every position and exception naming it.
struct BufferPosition
{
	BufferPosition() : char_index(0), len(0) {}
	BufferPosition(const SourceBufferRef& buffer_, uint64_t char_index_, uint64_t len_)
		: buffer(buffer_), char_index(char_index_), len(len_) {}

	SourceBufferRef buffer;
	uint64_t char_index;
	uint64_t len;
};

/// "\n" + buffer name + ", line " + N + ":\n" + source line + "\n" + marker line ("^" then "~" per further
/// marked byte; tabs of the source line are copied so that the marker lines up). "\nPosition unknown" when
/// the position has no buffer.
std::string errorContextString(const BufferPosition& pos);

} // namespace Virel
