/*
 * Replaces table marks in kernel source with literals printed from the CPU arrays.
 * insertKernelNoiseTables scans from left to right, copies the text between marks and asks
 * tableText for each body; tableText picks the array and its number format, and tableBody joins
 * the values. No outer braces are written, so the kernel text has to supply them.
 */
#include "render/opencl/KernelNoiseTables.h"

#include "render/CrackleNoiseTables.h"
#include "utils/Exception.h"
#include "utils/StringUtils.h"

#include <cstddef>

namespace
{

const char* const MARK = "NEBULITH_TABLE(";

// Comma-separated values, 16 to a line.
template <class T, class Format>
std::string tableBody(const T* values, size_t count, Format format)
{
	std::string s;
	for(size_t i = 0; i < count; ++i)
	{
		s += format(values[i]);
		// The last value gets no comma; lines break after indices 15, 31 and so on.
		if(i + 1 < count)
			s += (i % 16 == 15) ? ",\n\t" : ", ";
	}
	return s;
}

std::string bytes(const uint8_t (&table)[256])
{
	// Widened so that the value prints as a number and not as a character.
	return tableBody(table, 256, [](uint8_t v) { return toString(uint32_t(v)); });
}

std::string tableText(const std::string& name)
{
	using namespace Nebulith::CrackleNoiseTables;
	if(name == "hash_x")
		return bytes(hash_x);
	if(name == "hash_y")
		return bytes(hash_y);
	if(name == "hash_z")
		return bytes(hash_z);
	if(name == "jitter")
		return tableBody(jitter, 256, [](float v) { return floatLiteralString(v); });
	if(name == "simplex_perm") // The device wraps its indices at 1024: the first copy only.
		return tableBody(simplex_perm, 1024, [](uint32_t v) { return toString(v); });
	if(name == "simplex_gradients")
		return tableBody(simplex_gradients, 1024, [](const double (&g)[3]) {
			return "{ " + doubleLiteralString(g[0]) + ", " + doubleLiteralString(g[1]) + ", " + doubleLiteralString(g[2]) + " }";
		});
	throw Lumerin::Exception("Unknown noise table '" + name + "' in a kernel text.");
}

} // namespace

std::string insertKernelNoiseTables(const std::string& text)
{
	std::string out;
	size_t p = 0;
	for(;;)
	{
		const size_t open = text.find(MARK, p);
		if(open == std::string::npos)
			return out.append(text, p, std::string::npos);
		const size_t name_start = open + std::char_traits<char>::length(MARK);
		const size_t close = text.find(')', name_start);
		if(close == std::string::npos)
			throw Lumerin::Exception("Unclosed noise table mark in a kernel text.");
		out.append(text, p, open - p);
		// The name must match exactly: a space inside the parentheses makes tableText throw.
		out += tableText(text.substr(name_start, close - name_start));
		// Continues after the parenthesis, so inserted text is not scanned again.
		p = close + 1;
	}
}
