/*
 * Reads numbers and hexadecimal palettes out of flam3 text without consulting the process locale.
 * The scanners for single numbers take a cursor and an end pointer, and move the cursor only on
 * success. scanPattern repeats one of them to fill an array, while scanFlam3DoubleWords bounds
 * each read to a single word. The palette reader works on its own, by character position.
 */
#include "world/Flam3Scan.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Nebulith
{

namespace
{

// White space as the C library's isspace sees it in the C locale.
bool isCSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isHexDigit(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void skipCSpace(const char*& p, const char* end)
{
	while(p < end && isCSpace(*p))
		++p;
}

// One floating-point number at p; on success p moves past it. from_chars refuses a leading '+' and the "0x"
// prefix, so both are taken here.
template <class Real>
bool scanReal(const char*& p, const char* end, Real& value_out)
{
	const char* s = p;
	skipCSpace(s, end);
	bool negative = false;
	if(s < end && (*s == '+' || *s == '-'))
	{
		negative = *s == '-';
		++s;
	}
	// A second sign is refused here because from_chars accepts a '-' itself: "+-5" would otherwise
	// read as -5.
	if(s >= end || *s == '+' || *s == '-')
		return false;

	std::chars_format format = std::chars_format::general;
	// The prefix counts only when a hexadecimal digit or a point follows. "0xg" stays in general
	// format and reads as 0, stopping at the 'x'.
	if(end - s >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && (isHexDigit(s[2]) || s[2] == '.'))
	{
		format = std::chars_format::hex;
		s += 2;
	}
	Real value = 0;
	const std::from_chars_result res = std::from_chars(s, end, value, format);
	if(res.ptr == s)
		return false;
	// from_chars leaves value untouched when out of range, so the result is set here: "1e999"
	// gives infinity, "1e-999" gives 0. The sign is applied afterwards.
	if(res.ec == std::errc::result_out_of_range)
	{
		// Overflow gives infinity, underflow zero, as strtod does: tell them apart by the exponent's sign.
		bool negative_exponent = false;
		for(const char* q = s; q < res.ptr; ++q)
			if((*q == 'e' || *q == 'E' || *q == 'p' || *q == 'P') && q + 1 < res.ptr && q[1] == '-')
				negative_exponent = true;
		value = negative_exponent ? Real(0) : std::numeric_limits<Real>::infinity();
	}
	value_out = negative ? -value : value;
	p = res.ptr;
	return true;
}

bool scanInt(const char*& p, const char* end, int32_t& value_out)
{
	const char* s = p;
	skipCSpace(s, end);
	bool negative = false;
	if(s < end && (*s == '+' || *s == '-'))
	{
		negative = *s == '-';
		++s;
	}
	if(s >= end || *s < '0' || *s > '9')
		return false;
	int64_t magnitude = 0;
	// Every digit is consumed, but the magnitude stops growing once above 2^32, so it cannot
	// overflow 64 bits. "99999999999" stops at 9999999999 and is then clamped to 2147483647.
	for(; s < end && *s >= '0' && *s <= '9'; ++s)
		if(magnitude <= (int64_t)1 << 32)
			magnitude = magnitude * 10 + (*s - '0');
	const int64_t v = negative ? -magnitude : magnitude;
	if(v > std::numeric_limits<int32_t>::max())
		value_out = std::numeric_limits<int32_t>::max();
	else if(v < std::numeric_limits<int32_t>::min())
		value_out = std::numeric_limits<int32_t>::min();
	else
		value_out = (int32_t)v;
	p = s;
	return true;
}

template <class T, class Scan>
size_t scanPattern(const std::string& text, T* values_out, size_t max_count, Scan scan)
{
	const char* p = text.data();
	const char* end = p + text.size();
	size_t n = 0;
	while(n < max_count && scan(p, end, values_out[n]))
		++n;
	return n;
}

// "%x" of a two-character text.
int scanHexPair(const char* pair)
{
	int value = 0;
	for(int i = 0; i < 2 && isHexDigit(pair[i]); ++i)
	{
		const char c = pair[i];
		// Setting bit 0x20 turns 'A' to 'F' into lower case, so one subtraction serves both cases:
		// "7F" gives 7 * 16 + 15 = 127.
		value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
	}
	return value;
}

} // namespace

size_t scanFlam3Doubles(const std::string& text, double* values_out, size_t max_count)
{
	return scanPattern(text, values_out, max_count, scanReal<double>);
}

size_t scanFlam3Floats(const std::string& text, float* values_out, size_t max_count)
{
	return scanPattern(text, values_out, max_count, scanReal<float>);
}

size_t scanFlam3Ints(const std::string& text, int32_t* values_out, size_t max_count)
{
	return scanPattern(text, values_out, max_count, scanInt);
}

void scanFlam3DoubleWords(const std::string& text, std::vector<double>& values)
{
	const char* p = text.data();
	const char* end = p + text.size();
	size_t index = 0;
	while(index < values.size())
	{
		skipCSpace(p, end);
		if(p >= end)
			break;
		const char* word_end = p;
		while(word_end < end && !isCSpace(*word_end))
			++word_end;
		const char* q = p;
		// The read uses its own cursor, so a bad word still uses up its entry: "1 x 3" over {5, 5,
		// 5} gives {1, 5, 3}.
		scanReal<double>(q, word_end, values[index]);
		++index;
		p = word_end;
	}
}

size_t readFlam3HexPalette(const std::string& text, bool colors_form, std::vector<float>& values)
{
	const float inv_255 = 1.f / 255.f;
	const size_t len = text.size();
	size_t pos = 0;
	size_t num_colours = values.size() / 3;
	if(num_colours > 256)
		num_colours = 256;
	for(size_t i = 0; i < num_colours; ++i)
	{
		while(pos < len && !(text[pos] >= 0x30 && text[pos] <= 0x46))
			++pos;
		if(colors_form)
			pos += 2;
		// The skip above can move pos past the end, so that is tested first; len - pos is unsigned
		// and would wrap.
		if(pos >= len || len - pos < 6)
			return i;
		// In the colors form "00FF8040" gives 255, 128 and 64, stored as about 1.0, 0.502 and
		// 0.251.
		for(size_t c = 0; c < 3; ++c)
			values[i * 3 + c] = (float)scanHexPair(text.data() + pos + 2 * c) * inv_255;
		pos += 6;
	}
	return num_colours;
}

} // namespace Nebulith
