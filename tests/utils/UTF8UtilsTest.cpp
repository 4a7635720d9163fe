/*
 * Checks the conversions between UTF-8, UTF-16 and wide strings, and the UTF8Utils functions that
 * work on single characters. Tables cover malformed input and boundaries, while two loops run
 * through the code point range up to U+10FFFF. The string conversions put U+FFFD in place of bad
 * input, whereas firstCodePoint, charAtIndex and byteIndexForCharIndex throw, which
 * exceptionMessage turns into text to compare. Packed characters are uint32_t values with the
 * first UTF-8 byte lowest, and pack builds the expected ones independently.
 */
#include "utils/UTF8Utils.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// A call that does not throw yields "(no exception)", so the comparison fails with a readable
// message. Exceptions of other types pass through to the test framework.
std::string exceptionMessage(const std::function<void()>& f)
{
	try
	{
		f();
	}
	catch (const Lumerin::Exception& e)
	{
		return e.what();
	}
	return "(no exception)";
}

// Bytes C3 A9 become 0xA9C3. The cast to uint8_t comes first because char may be signed, and 0xC3
// would then extend its sign into the higher bytes. Takes at most 4 bytes; a fifth would shift by
// 32, which is undefined.
uint32_t pack(const std::string& s)
{
	uint32_t p = 0;
	for (size_t i = 0; i < s.size(); i++)
		p |= (uint32_t)(uint8_t)s[i] << (8 * i);
	return p;
}

// The pointer belongs to s, which must outlive its use.
const uint8_t* bytesOf(const std::string& s)
{
	return (const uint8_t*)s.data();
}

const char16_t R = 0xFFFD;

} // namespace

TEST(UTF8Utils, UTF8ToUTF16)
{
	// Texts with an embedded zero need an explicit length, and "\xC3" "a" is split because a hex
	// escape would swallow the a as another digit. E2 82 is a valid start and gets one
	// replacement; in E0 80 80 the second byte can't follow E0, so each byte gets its own.
	const struct { std::string utf8; std::u16string utf16; } cases[] = {
		{ "", u"" },
		{ "abc", u"abc" },
		{ std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
		{ "\xC3\xA9", { 0xE9 } },
		{ "\xE2\x82\xAC", { 0x20AC } },
		{ "\xEF\xBF\xBF", { 0xFFFF } },
		{ "\xF0\x9F\x98\x80", { 0xD83D, 0xDE00 } },
		{ "\xF4\x8F\xBF\xBF", { 0xDBFF, 0xDFFF } },
		// Malformed input: one replacement per maximal ill-formed subsequence.
		{ "\xFF", { R } },
		{ "\x80", { R } },
		{ "\xC3", { R } },
		{ "\xC3" "a", { R, 'a' } },
		{ "\xE2\x82", { R } },
		{ "\xE2\x82x", { R, 'x' } },
		{ "\xF0\x9F\x98", { R } },
		{ "\xF0\x9F\x98" "\xC3\xA9", { R, 0xE9 } },
		{ "\xC0\xAF", { R, R } },                 // overlong
		{ "\xE0\x80\x80", { R, R, R } },          // overlong
		{ "\xED\xA0\x80", { R, R, R } },          // encoded surrogate
		{ "\xF4\x90\x80\x80", { R, R, R, R } },   // above U+10FFFF
		{ "\xF8\x88\x80\x80\x80", { R, R, R, R, R } },
		{ "a\x80\x80" "b", { 'a', R, R, 'b' } },
	};
	for (const auto& c : cases)
		EXPECT_EQ(utf8ToUTF16(c.utf8), c.utf16) << "case with " << c.utf8.size() << " bytes";
}

TEST(UTF8Utils, UTF16ToUTF8)
{
	// An unpaired surrogate is replaced alone and the unit after it is kept: D800 'a' gives U+FFFD
	// and 'a'. A pair in the wrong order counts as two unpaired ones.
	const struct { std::u16string utf16; std::string utf8; } cases[] = {
		{ u"", "" },
		{ u"abc", "abc" },
		{ { 0xE9, 0x20AC }, "\xC3\xA9\xE2\x82\xAC" },
		{ { 0xD83D, 0xDE00 }, "\xF0\x9F\x98\x80" },
		{ { 0xD800 }, "\xEF\xBF\xBD" },
		{ { 0xD800, 'a' }, "\xEF\xBF\xBD" "a" },
		{ { 0xDC00, 'a' }, "\xEF\xBF\xBD" "a" },
		{ { 0xDE00, 0xD83D }, "\xEF\xBF\xBD\xEF\xBF\xBD" },
	};
	for (const auto& c : cases)
		EXPECT_EQ(utf16ToUTF8(c.utf16), c.utf8);
}

TEST(UTF8Utils, EveryScalarValueRoundTrips)
{
	std::string utf8;
	std::wstring expected_wide;
	for (uint32_t c = 0; c <= 0x10FFFF; c++)
	{
		// Surrogates are no scalar values; the conversions would replace them, so they could not
		// come back unchanged.
		if (c >= 0xD800 && c <= 0xDFFF)
			continue;
		utf8 += UTF8Utils::encodeCodePoint(c);
		expected_wide.push_back((wchar_t)c);
	}
	const std::u16string utf16 = utf8ToUTF16(utf8);
	EXPECT_EQ(utf16.size(), expected_wide.size() + 0x100000); // one extra unit per supplementary character
	// Compared inside EXPECT_TRUE so that a failure does not print strings of over four million
	// bytes.
	EXPECT_TRUE(utf16ToUTF8(utf16) == utf8);

	const std::wstring wide = toWideString(utf8);
	EXPECT_TRUE(wide == expected_wide);
	EXPECT_TRUE(fromWideString(wide) == utf8);
}

TEST(UTF8Utils, WideStrings)
{
	EXPECT_EQ(toWideString(""), L"");
	// One wchar_t per code point: U+1F600 stays whole, which needs a 32-bit wchar_t.
	EXPECT_EQ(toWideString("a\xC3\xA9\xF0\x9F\x98\x80"), std::wstring({ L'a', (wchar_t)0xE9, (wchar_t)0x1F600 }));
	EXPECT_EQ(toWideString("\xFF" "b"), std::wstring({ (wchar_t)0xFFFD, L'b' }));
	EXPECT_EQ(fromWideString(L""), "");
	EXPECT_EQ(fromWideString(std::wstring({ (wchar_t)0xD800, (wchar_t)0x110000, L'z' })),
		"\xEF\xBF\xBD\xEF\xBF\xBD" "z");
}

TEST(UTF8Utils, EncodeCodePoint)
{
	// The rows sit on both sides of each change in length: 7F/80, 7FF/800 and FFFF/10000.
	const struct { uint32_t c; std::string bytes; } cases[] = {
		{ 0, std::string(1, '\0') }, { 0x41, "A" }, { 0x7F, "\x7F" }, { 0x80, "\xC2\x80" }, { 0x7FF, "\xDF\xBF" },
		{ 0x800, "\xE0\xA0\x80" }, { 0xFFFF, "\xEF\xBF\xBF" }, { 0x10000, "\xF0\x90\x80\x80" },
		{ 0x10FFFF, "\xF4\x8F\xBF\xBF" },
		{ 0xD800, "\xED\xA0\x80" }, { 0x110000, "\xF4\x90\x80\x80" }, // encoded without complaint
	};
	for (const auto& c : cases)
		EXPECT_EQ(UTF8Utils::encodeCodePoint(c.c), c.bytes) << std::hex << c.c;
}

TEST(UTF8Utils, PackedCharsAndFirstCodePoint)
{
	// Surrogates are included here, unlike in the round trip, because these functions only move
	// bits and do not reject them.
	for (uint32_t c = 0; c <= 0x10FFFF; c++)
	{
		const std::string bytes = UTF8Utils::encodeCodePoint(c);
		const uint32_t packed = pack(bytes);
		ASSERT_EQ(UTF8Utils::codePointForPackedChar(packed), c) << std::hex << c;
		// The added z shows that bytes after the first character are ignored.
		ASSERT_EQ(UTF8Utils::firstCodePoint(bytes + "z"), c) << std::hex << c;
		// For code point 0 the result must be one zero byte, not an empty string.
		ASSERT_EQ(UTF8Utils::packedCharToString(packed), bytes) << std::hex << c;
		ASSERT_EQ(UTF8Utils::numBytesForChar((uint8_t)bytes[0]), bytes.size());
	}
	EXPECT_EQ(UTF8Utils::firstCodePoint("\xC3\xA9"), 0xE9u);

	// The empty string, then sequences that each lack their last byte.
	for (const std::string s : { "", "\xC3", "\xE2\x82", "\xF0\x9F\x98" })
		EXPECT_EQ(exceptionMessage([&] { UTF8Utils::firstCodePoint(s); }), "Invalid Unicode character") << s.size();
}

TEST(UTF8Utils, CharacterIndices)
{
	const std::string text = "a\xC3\xA9\xE2\x82\xAC"; // 'a', U+00E9, U+20AC: 1 + 2 + 3 bytes
	const struct { size_t index; size_t byte_index; uint32_t packed; } cases[] = {
		{ 0, 0, 'a' }, { 1, 1, 0xA9C3 }, { 2, 3, 0xAC82E2 },
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(UTF8Utils::byteIndexForCharIndex(bytesOf(text), text.size(), c.index), c.byte_index);
		EXPECT_EQ(UTF8Utils::charAtIndex(bytesOf(text), text.size(), c.index), c.packed);
	}

	const std::string cut = "a\xE2\x82"; // the second character is cut short
	const std::string empty;
	// In cut, character 1 starts at byte 1, so its byte index can be found, but reading it needs
	// three bytes and two are there. An index equal to the character count fails in both
	// functions; it is not accepted as an end position.
	const struct { const std::string* text; size_t index; bool byte_index_fails; } failures[] = {
		{ &text, 3, true }, { &text, 100, true }, { &empty, 0, true }, { &cut, 1, false }, { &cut, 2, true },
	};
	for (const auto& f : failures)
	{
		const std::string& s = *f.text;
		EXPECT_EQ(exceptionMessage([&] { UTF8Utils::charAtIndex(bytesOf(s), s.size(), f.index); }), "out of bounds");
		if (f.byte_index_fails)
		{
			EXPECT_EQ(exceptionMessage([&] { UTF8Utils::byteIndexForCharIndex(bytesOf(s), s.size(), f.index); }),
				"out of bounds");
		}
		else
		{
			EXPECT_EQ(UTF8Utils::byteIndexForCharIndex(bytesOf(s), s.size(), f.index), 1u);
		}
	}
	EXPECT_EQ(UTF8Utils::charAtIndex(bytesOf(cut), cut.size(), 0), (uint32_t)'a');
}
