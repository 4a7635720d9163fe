/*
 * Converts text between UTF-8, UTF-16 and 32-bit wide strings, and reads single characters out of
 * UTF-8 bytes. Both conversions from UTF-8 run through one validating decoder that hands code
 * points to a callback; both conversions back go through one appending helper, which replaces
 * non-scalar values before encoding. The code-point functions instead trust the first byte for a
 * character's length, so they can give other results than the decoder on malformed input. No state
 * is kept between calls.
 */
#include "utils/UTF8Utils.h"

#include "utils/Exception.h"

namespace
{

const uint32_t kReplacementChar = 0xFFFD;

bool isSurrogate(uint32_t c)
{
	return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes UTF-8, calling emit(code point) for each character. A lead byte with the longest run of continuation
// bytes that can still start a valid sequence (the maximal subpart) is replaced by one U+FFFD, as is every
// byte that cannot start a sequence. Overlong forms, surrogates and values above 0x10FFFF are ill-formed.
template <class Emit>
void decodeUTF8(const std::string& s, Emit emit)
{
	const size_t n = s.size();
	size_t i = 0;
	while (i < n)
	{
		const uint8_t b0 = (uint8_t)s[i];
		if (b0 < 0x80)
		{
			emit(b0);
			i++;
			continue;
		}

		int needed;
		uint32_t c;
		uint8_t lo = 0x80, hi = 0xBF; // Allowed range of the next byte.
		// 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
		// 0x80.
		if (b0 >= 0xC2 && b0 <= 0xDF)
		{
			needed = 1;
			c = b0 & 0x1F;
		}
		else if (b0 >= 0xE0 && b0 <= 0xEF)
		{
			needed = 2;
			c = b0 & 0x0F;
			if (b0 == 0xE0)
				lo = 0xA0; // No overlong forms.
			else if (b0 == 0xED)
				hi = 0x9F; // No surrogates.
		}
		else if (b0 >= 0xF0 && b0 <= 0xF4)
		{
			needed = 3;
			c = b0 & 0x07;
			if (b0 == 0xF0)
				lo = 0x90; // No overlong forms.
			else if (b0 == 0xF4)
				hi = 0x8F; // Nothing above 0x10FFFF.
		}
		else
		{
			emit(kReplacementChar);
			i++;
			continue;
		}

		size_t j = i + 1;
		int got = 0;
		while (got < needed && j < n)
		{
			const uint8_t b = (uint8_t)s[j];
			// The rejected byte is not consumed: E2 82 41 gives one U+FFFD, then 0x41 is read
			// afresh as 'A'.
			if (b < lo || b > hi)
				break;
			c = (c << 6) | (b & 0x3F);
			// Only the second byte has a narrowed range; later ones may be any continuation byte.
			lo = 0x80;
			hi = 0xBF;
			j++;
			got++;
		}
		emit(got == needed ? c : kReplacementChar);
		// j is at least i + 1, so the loop advances even when no continuation byte matched.
		i = j;
	}
}

void appendUTF8(std::string& out, uint32_t c)
{
	// Checked here because encodeCodePoint would encode a surrogate like any other value.
	if (c > 0x10FFFF || isSurrogate(c))
		c = kReplacementChar;
	out += UTF8Utils::encodeCodePoint(c);
}

} // namespace

std::u16string utf8ToUTF16(const std::string& s)
{
	std::u16string out;
	out.reserve(s.size());
	decodeUTF8(s, [&out](uint32_t c) {
		if (c < 0x10000)
			out.push_back((char16_t)c);
		else
		{
			// U+1F600 leaves 0xF600: the top ten bits give 0xD83D, the low ten 0xDE00.
			c -= 0x10000;
			out.push_back((char16_t)(0xD800 + (c >> 10)));
			out.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
		}
	});
	return out;
}

std::string utf16ToUTF8(const std::u16string& s)
{
	std::string out;
	// Only a starting size: one UTF-16 unit can need three bytes.
	out.reserve(s.size());
	for (size_t i = 0; i < s.size(); i++)
	{
		const uint32_t u = s[i];
		if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
		{
			appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
			// The low surrogate was used up with the high one.
			i++;
		}
		else
			appendUTF8(out, u); // An unpaired surrogate becomes U+FFFD.
	}
	return out;
}

std::wstring toWideString(const std::string& s)
{
	static_assert(sizeof(wchar_t) == 4, "wide strings are taken to hold UTF-32");
	std::wstring out;
	out.reserve(s.size());
	decodeUTF8(s, [&out](uint32_t c) { out.push_back((wchar_t)c); });
	return out;
}

std::string fromWideString(const std::wstring& s)
{
	std::string out;
	out.reserve(s.size());
	for (wchar_t w : s)
		appendUTF8(out, (uint32_t)w);
	return out;
}

namespace UTF8Utils
{

std::string encodeCodePoint(uint32_t c)
{
	std::string s;
	if (c < 0x80)
		s.push_back((char)c);
	else if (c < 0x800)
	{
		s.push_back((char)(0xC0 | ((c >> 6) & 0x1F)));
		s.push_back((char)(0x80 | (c & 0x3F)));
	}
	else if (c <= 0xFFFF)
	{
		s.push_back((char)(0xE0 | ((c >> 12) & 0x0F)));
		s.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
		s.push_back((char)(0x80 | (c & 0x3F)));
	}
	else
	{
		s.push_back((char)(0xF0 | ((c >> 18) & 0x07)));
		s.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
		s.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
		s.push_back((char)(0x80 | (c & 0x3F)));
	}
	return s;
}

uint32_t codePointForPackedChar(uint32_t p)
{
	// The first byte is lowest, so C3 A9 arrives as 0xA9C3 and yields 0xE9.
	const uint32_t b0 = p & 0xFF, b1 = (p >> 8) & 0xFF, b2 = (p >> 16) & 0xFF, b3 = (p >> 24) & 0xFF;
	if (b0 < 0x80)
		return b0;
	if ((b0 & 0xE0) == 0xC0)
		return ((b0 & 0x1F) << 6) | (b1 & 0x3F);
	if ((b0 & 0xF0) == 0xE0)
		return ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
	return ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
}

uint32_t firstCodePoint(const std::string& s)
{
	if (s.empty())
		throw Lumerin::Exception("Invalid Unicode character");
	const uint32_t b0 = (uint8_t)s[0];
	if (b0 < 0x80)
		return b0;
	const size_t needed = b0 < 0xE0 ? 2 : (b0 >= 0xF0 ? 4 : 3);
	if (s.size() < needed)
		throw Lumerin::Exception("Invalid Unicode character");
	const uint32_t b1 = (uint8_t)s[1];
	// The constant removes the marker bits of all bytes at once: 0xC0 * 64 + 0x80 = 0x3080. For C3
	// A9, 0x3169 - 0x3080 = 0xE9. The longer forms below work alike.
	if (needed == 2)
		return (b0 * 64 + b1) - 0x3080;
	const uint32_t b2 = (uint8_t)s[2];
	if (needed == 3)
		return ((b0 * 64 + b1) * 64 + b2) - 0xE2080;
	const uint32_t b3 = (uint8_t)s[3];
	return (((b0 * 64 + b1) * 64 + b2) * 64 + b3) - 0x3C82080;
}

std::string packedCharToString(uint32_t p)
{
	// The lowest byte decides the length; any higher bytes beyond it are ignored.
	const size_t n = numBytesForChar((uint8_t)(p & 0xFF));
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++)
		s[i] = (char)((p >> (8 * i)) & 0xFF);
	return s;
}

size_t numBytesForChar(uint8_t b)
{
	if (b < 0x80)
		return 1;
	if ((b & 0xE0) == 0xC0)
		return 2;
	if ((b & 0xF0) == 0xE0)
		return 3;
	return 4;
}

size_t byteIndexForCharIndex(const uint8_t* bytes, size_t num_bytes, size_t char_index)
{
	size_t pos = 0;
	// Walks from the start, so the cost grows with char_index.
	for (size_t k = 0; k < char_index; k++)
	{
		if (pos >= num_bytes)
			throw Lumerin::Exception("out of bounds");
		pos += numBytesForChar(bytes[pos]);
	}
	// Catches an index equal to the character count, and a last character whose claimed length
	// runs past the end.
	if (pos >= num_bytes)
		throw Lumerin::Exception("out of bounds");
	return pos;
}

uint32_t charAtIndex(const uint8_t* bytes, size_t num_bytes, size_t char_index)
{
	const size_t start = byteIndexForCharIndex(bytes, num_bytes, char_index);
	const size_t n = numBytesForChar(bytes[start]);
	// The start is known to be inside the buffer, but the character's remaining bytes are not.
	if (start + n > num_bytes)
		throw Lumerin::Exception("out of bounds");
	uint32_t p = 0;
	for (size_t i = 0; i < n; i++)
		p |= (uint32_t)bytes[start + i] << (8 * i);
	return p;
}

} // namespace UTF8Utils
