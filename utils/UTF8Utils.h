#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Unicode text. The program keeps all text as UTF-8 byte strings; these convert at the boundaries.

// UTF-8 <-> UTF-16 and the platform's wide strings. Malformed input never fails: each maximal ill-formed
// subsequence of UTF-8, each unpaired UTF-16 surrogate and each value that is not a Unicode scalar becomes one
// U+FFFD replacement character.

std::u16string utf8ToUTF16(const std::string& s);
std::string utf16ToUTF8(const std::u16string& s);
/// UTF-8 to the platform's wide string; wchar_t is 32 bits on Linux, so this holds one code point per element.
std::wstring toWideString(const std::string& s);
std::string fromWideString(const std::wstring& s);

/// Code-point access to UTF-8 strings. A packed character is one UTF-8 character in a uint32, first byte lowest.
/// Character lengths are taken from first bytes alone: below 0x80 one byte, 110xxxxx two, 1110xxxx three, any
/// other four; continuation bytes are not checked.
namespace UTF8Utils
{

/// 1 to 4 bytes; surrogates and values above 0x10FFFF are encoded by the same rules.
std::string encodeCodePoint(uint32_t code_point);
uint32_t codePointForPackedChar(uint32_t packed_char);
/// Throws Lumerin::Exception "Invalid Unicode character" for an empty string or a cut-short first character.
uint32_t firstCodePoint(const std::string& s);
std::string packedCharToString(uint32_t packed_char);
/// Byte length of the character that starts with this byte.
size_t numBytesForChar(uint8_t first_byte);
/// Byte index at which character char_index starts; throws Lumerin::Exception "out of bounds" when there is none.
size_t byteIndexForCharIndex(const uint8_t* bytes, size_t num_bytes, size_t char_index);
/// Packed character at char_index; throws "out of bounds" when there is none or it is cut short by the end.
uint32_t charAtIndex(const uint8_t* bytes, size_t num_bytes, size_t char_index);

} // namespace UTF8Utils
