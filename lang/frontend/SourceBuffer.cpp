/*
 * Turns a byte position into the text shown under an error message, by rescanning the source from
 * its start on each call.
 */
#include "lang/frontend/SourceBuffer.h"

#include "lang/frontend/BaseException.h"

namespace Virel
{

std::string errorContextString(const BufferPosition& pos)
{
	if(pos.buffer.isNull())
		return "\nPosition unknown";

	const std::string& text = pos.buffer->source();
	const uint64_t index = pos.char_index;

	// A position at or past the end of the text reports line 1 with an empty source line.
	uint64_t line = 0;
	uint64_t column = 0;
	if(index < text.size())
	{
		for(uint64_t i = 0; i < index; ++i)
		{
			if(text[i] == '\n')
			{
				line++;
				column = 0;
			}
			else
				column++;
		}
	}

	std::string source_line;
	const uint64_t line_start = index - column;
	if(line_start < text.size())
	{
		const size_t line_end = text.find('\n', line_start);
		source_line = text.substr(line_start, (line_end == std::string::npos ? text.size() : line_end) - line_start);
	}

	std::string marker;
	for(uint64_t i = 0; i < column && i < source_line.size(); ++i)
		marker.push_back(source_line[i] == '\t' ? '\t' : ' ');
	marker.push_back('^');
	// The caret covers the first byte, so a length of 0 or 1 adds nothing.
	if(pos.len > 1)
		marker.append(pos.len - 1, '~');

	return "\n" + pos.buffer->name() + ", line " + std::to_string(line + 1) + ":\n" + source_line + "\n" + marker;
}

} // namespace Virel
