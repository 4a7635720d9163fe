/*
 * Pins down the exact texts, values and error messages of the string helpers, mostly through
 * tables of inputs and expected results. The number tables live in two shared functions that run
 * in the C locale and again under a comma locale, since the texts must not follow the user's
 * settings. Random bit patterns then check that printed numbers read back to the same value, which
 * ties the printing and parsing functions together. The remaining tests cover integers,
 * hexadecimal, character classes, trimming, file extensions, splitting and indenting.
 */
#include "utils/StringUtils.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kInfF = std::numeric_limits<float>::infinity();
const float kNaNF = std::numeric_limits<float>::quiet_NaN();

// Returns the message rather than just noting the throw, so that callers compare the exact
// wording. T is deduced from the converter, which lets one helper serve the double, int and
// hexadecimal functions.
template <class T>
std::string conversionFailure(T (*convert)(const std::string&), const std::string& text)
{
	try
	{
		convert(text);
	}
	catch (const StringUtilsExcep& e)
	{
		return e.what();
	}
	return "(no exception)";
}

// The number-to-text tables; run once in the C locale and once under a comma locale.
void checkNumberTexts()
{
	// Expects the shortest digits that identify the value. Plain notation runs from 1e-6 up to
	// below 1e21, and an exponent is used outside that range: 1e20 is written out in full, 1e21 is
	// not. Negative zero loses its sign, and so does NaN.
	const struct { double x; const char* text; } doubles[] = {
		{ 0.0, "0" }, { -0.0, "0" }, { 1.0, "1" }, { -1.5, "-1.5" }, { 123.5, "123.5" }, { 0.1, "0.1" },
		{ 1e-6, "0.000001" }, { 1e-7, "1e-7" }, { 1.5e-7, "1.5e-7" }, { -2.5e-10, "-2.5e-10" },
		{ 1e20, "100000000000000000000" }, { 1e21, "1e21" }, { 1.2345e22, "1.2345e22" },
		{ 123456789012.0, "123456789012" }, { 1.0 / 3.0, "0.3333333333333333" },
		{ DBL_MAX, "1.7976931348623157e308" }, { 5e-324, "5e-324" },
		{ kNaN, "NaN" }, { -kNaN, "NaN" }, { kInf, "Inf" }, { -kInf, "-Inf" },
	};
	for (const auto& c : doubles)
		EXPECT_EQ(doubleToString(c.x), c.text) << "value " << c.text;

	// The digits must be the shortest for a float, not for the value widened to double: 1/3 gives
	// 0.33333334, where the double route would give 0.3333333432674408.
	const struct { float x; const char* text; } floats[] = {
		{ 0.0f, "0" }, { -0.0f, "0" }, { 0.1f, "0.1" }, { 1.0f / 3.0f, "0.33333334" }, { 16777216.0f, "16777216" },
		{ 1e-6f, "0.000001" }, { 1e-7f, "1e-7" }, { 1e21f, "1e21" }, { FLT_MAX, "3.4028235e38" },
		{ -2.75f, "-2.75" }, { kNaNF, "NaN" }, { kInfF, "Inf" }, { -kInfF, "-Inf" },
	};
	for (const auto& c : floats)
		EXPECT_EQ(floatToString(c.x), c.text) << "value " << c.text;

	// A whole number needs a point before the suffix, since 1f is not a valid C literal while 1.f
	// is. A text with an exponent, such as 1e21f, needs no point. NaN and the infinities get no
	// suffix.
	const struct { float x; const char* text; } float_literals[] = {
		{ 1.5f, "1.5f" }, { 1.0f, "1.f" }, { 2.0f, "2.f" }, { -3.0f, "-3.f" }, { 0.0f, "0.f" }, { -0.0f, "0.f" },
		{ 1e21f, "1e21f" }, { 1e-7f, "1e-7f" }, { 0.1f, "0.1f" },
		{ kNaNF, "NaN" }, { kInfF, "Inf" }, { -kInfF, "-Inf" },
	};
	for (const auto& c : float_literals)
		EXPECT_EQ(floatLiteralString(c.x), c.text) << "value " << c.text;

	// The point keeps a whole number from being read as an integer literal: 2 becomes "2." and the
	// 21 digits of 1e20 also end in a point.
	const struct { double x; const char* text; } double_literals[] = {
		{ 2.0, "2." }, { -7.0, "-7." }, { 0.0, "0." }, { 2.5, "2.5" }, { 1e21, "1e21" },
		{ 1e20, "100000000000000000000." }, { 1e-7, "1e-7" }, { kNaN, "NaN" }, { kInf, "Inf" }, { -kInf, "-Inf" },
	};
	for (const auto& c : double_literals)
		EXPECT_EQ(doubleLiteralString(c.x), c.text) << "value " << c.text;

	// Exact ties go to the even digit: 0.5 gives 0, while 1.5 and 2.5 both give 2. Unlike the
	// shortest form, this one keeps the sign of negative zero and writes infinity in lower case. A
	// negative count acts as zero decimals.
	const struct { double x; int n; const char* text; } fixed[] = {
		{ 1.5, 3, "1.500" }, { 3.14159, 2, "3.14" }, { 1.5, 0, "2" }, { 0.5, 0, "0" }, { 2.5, 0, "2" },
		{ -1.25, 1, "-1.2" }, { 1.0, 12, "1.000000000000" }, { -0.0, 2, "-0.00" }, { 7.0, -3, "7" },
		{ kInf, 2, "inf" }, { -kInf, 2, "-inf" },
	};
	for (const auto& c : fixed)
		EXPECT_EQ(toStringNDecimalPlaces(c.x, c.n), c.text) << c.x << " with " << c.n;

	// This variant stops at nine decimals, so asking for 12 gives the same text as asking for 9.
	EXPECT_EQ(doubleToStringNDecimalPlaces(1.0 / 3.0, 12), "0.333333333");
	EXPECT_EQ(doubleToStringNDecimalPlaces(1.0 / 3.0, 9), "0.333333333");
	EXPECT_EQ(doubleToStringNDecimalPlaces(2.0, 3), "2.000");

	// The unit follows from the byte count before rounding, so one byte below 2^30 is still shown
	// in MB. GB is the largest unit: 5 * 2^40 bytes are 5120 GB.
	const struct { uint64_t n; const char* text; } byte_sizes[] = {
		{ 0, "0 B" }, { 1023, "1023 B" }, { 1024, "1.000 KB" }, { 1536, "1.500 KB" }, { 1048575, "1023.999 KB" },
		{ 1048576, "1.000 MB" }, { 1073741823, "1024.000 MB" }, // rounds up to 2^30 in single precision
		{ 1ull << 30, "1.000 GB" }, { 5ull << 40, "5120.000 GB" },
	};
	for (const auto& c : byte_sizes)
		EXPECT_EQ(getNiceByteSize(c.n), c.text) << c.n;
}

// The text-to-number tables; run once in the C locale and once under a comma locale.
void checkTextToNumber()
{
	const struct { const char* text; double x; } accepted[] = {
		{ "1.5", 1.5 }, { "-2", -2.0 }, { "+3", 3.0 }, { "1e3", 1000.0 }, { "2.5E-3", 0.0025 }, { ".5", 0.5 },
		{ "5.", 5.0 }, { "0.1", 0.1 }, { "1e21", 1e21 }, { "-0", -0.0 },
	};
	for (const auto& c : accepted)
	{
		const double x = stringToDouble(c.text);
		EXPECT_EQ(x, c.x) << c.text;
		// Zero and negative zero compare equal, so the sign of "-0" needs its own check.
		EXPECT_EQ(std::signbit(x), std::signbit(c.x)) << c.text;
	}

	// The whole text has to be a decimal number: blanks, suffixes, hexadecimal and a comma are
	// refused, as are the Inf and NaN texts that doubleToString writes. "1,5" must fail under the
	// comma locale too.
	for (const char* text : { "", " 1", "1 ", "1\n", "Inf", "-Inf", "NaN", "abc", "1.5x", "1.5f", "0x10", "1,5",
			 "--1", "+", "-", "e5", "1e", "- 1" })
		EXPECT_EQ(conversionFailure(stringToDouble, text), "Failed to convert '" + std::string(text) +
			"' to a double.");

	// Integer parsing is more lenient: it skips leading blanks, stops at the first character that
	// is not a digit, and clamps to the int range. So "12.9" gives 12 and "2147483648" gives
	// 2147483647.
	const struct { const char* text; int x; } ints[] = {
		{ "0", 0 }, { "12abc", 12 }, { "  -42", -42 }, { "+7", 7 }, { "\t\n\r\v\f 5", 5 }, { "007", 7 },
		{ "12.9", 12 }, { "2147483647", INT32_MAX }, { "2147483648", INT32_MAX }, { "99999999999999999999", INT32_MAX },
		{ "-2147483648", INT32_MIN }, { "-2147483649", INT32_MIN }, { "-99999999999999999999", INT32_MIN },
	};
	for (const auto& c : ints)
		EXPECT_EQ(stringToInt(c.text), c.x) << c.text;

	// At least one digit must follow the sign directly, so "+ 1" fails although blanks before the
	// sign are accepted.
	for (const char* text : { "", " ", "abc", "-", "+", "+ 1", "- 5", "x12" })
		EXPECT_EQ(conversionFailure(stringToInt, text), "Failed to convert '" + std::string(text) + "' to an int.");
}

} // namespace

TEST(StringUtils, NumberTexts)
{
	checkNumberTexts();
}

TEST(StringUtils, NumberTextsUnderCommaLocale)
{
	// Must come before the checks, because conversions that follow the C locale would write and
	// expect "1,5" from here on.
	ENTER_COMMA_LOCALE_OR_SKIP();
	checkNumberTexts();
}

TEST(StringUtils, TextToNumber)
{
	checkTextToNumber();
}

TEST(StringUtils, TextToNumberUnderCommaLocale)
{
	ENTER_COMMA_LOCALE_OR_SKIP();
	checkTextToNumber();
}

TEST(StringUtils, ShortestFormsReadBack)
{
	// A fixed seed repeats the same values on each run, so a failure can be reproduced. Raw bit
	// patterns spread the values over the whole exponent range, tiny and huge numbers included.
	std::mt19937_64 rng(12345);
	int checked = 0;
	while (checked < 20000)
	{
		const uint64_t bits = rng();
		double x;
		std::memcpy(&x, &bits, sizeof(x));
		// NaN is unequal to itself and stringToDouble refuses the infinity texts. Skipped patterns
		// do not count towards the 20000.
		if (!std::isfinite(x) || x == 0)
			continue;
		ASSERT_EQ(stringToDouble(doubleToString(x)), x) << doubleToString(x);

		// The upper half of the same random word serves as an independent float pattern.
		const uint32_t fbits = (uint32_t)(bits >> 32);
		float f;
		std::memcpy(&f, &fbits, sizeof(f));
		if (std::isfinite(f) && f != 0)
		{
			ASSERT_EQ((float)stringToDouble(floatToString(f)), f) << floatToString(f);
			// The literal form must still read back once its suffix is dropped.
			std::string literal = floatLiteralString(f);
			// Removes the f. A whole number is left with a bare point, as in "2.", which
			// stringToDouble accepts.
			literal.pop_back();
			ASSERT_EQ((float)stringToDouble(literal), f) << literal;
		}
		checked++;
	}
}

TEST(StringUtils, FixedDecimalsBeyondTheStackBuffer)
{
	// 1e300 has 301 integer digits: the whole text comes back, not the first 127 characters.
	const std::string s = toStringNDecimalPlaces(1e300, 2);
	// 301 integer digits, the point and two decimals make 304 characters.
	EXPECT_EQ(s.size(), 304u);
	EXPECT_EQ(s.substr(s.size() - 3), ".00");
	EXPECT_EQ(stringToDouble(s), 1e300);

	const std::string many = toStringNDecimalPlaces(0.5, 200);
	// A zero, the point and 200 decimals make 202 characters.
	EXPECT_EQ(many.size(), 202u);
	EXPECT_EQ(many.substr(0, 4), "0.50");
}

TEST(StringUtils, IntegerTexts)
{
	EXPECT_EQ(uint32ToString(0), "0");
	EXPECT_EQ(uint32ToString(10), "10");
	EXPECT_EQ(uint32ToString(4294967295u), "4294967295");
	EXPECT_EQ(uint64ToString(0), "0");
	EXPECT_EQ(uint64ToString(18446744073709551615ull), "18446744073709551615");
	EXPECT_EQ(int32ToString(0), "0");
	EXPECT_EQ(int32ToString(-1), "-1");
	EXPECT_EQ(int32ToString(INT32_MAX), "2147483647");
	// The smallest value has no positive counterpart in the same type, so simply negating it
	// before printing would overflow. The 64-bit minimum below is the same case.
	EXPECT_EQ(int32ToString(INT32_MIN), "-2147483648");
	EXPECT_EQ(int64ToString(-10), "-10");
	EXPECT_EQ(int64ToString(INT64_MAX), "9223372036854775807");
	EXPECT_EQ(int64ToString(INT64_MIN), "-9223372036854775808");

	// The casts choose the overload. For 0.1f the float overload matters: widened to double, it
	// would print as 0.10000000149011612.
	EXPECT_EQ(toString((int32_t)-5), "-5");
	EXPECT_EQ(toString((uint32_t)4000000000u), "4000000000");
	EXPECT_EQ(toString((uint64_t)10000000000ull), "10000000000");
	EXPECT_EQ(toString(1.5), "1.5");
	EXPECT_EQ(toString(0.1f), "0.1");

	EXPECT_EQ(boolToString(true), "true");
	EXPECT_EQ(boolToString(false), "false");
}

TEST(StringUtils, HexTexts)
{
	// Upper-case digits without a 0x prefix or leading zeros; zero itself still yields one digit.
	const struct { uint64_t x; const char* text; } hex[] = {
		{ 0, "0" }, { 0x10, "10" }, { 255, "FF" }, { 0xDEADBEEF, "DEADBEEF" }, { UINT64_MAX, "FFFFFFFFFFFFFFFF" },
	};
	for (const auto& c : hex)
		EXPECT_EQ(toHexString(c.x), c.text);

	for (int i = 0; i < 16; i++)
		EXPECT_EQ(hexDigitChar(i), "0123456789ABCDEF"[i]);
	for (int bad : { -1, 16, 1000 })
	{
		try
		{
			// Reaching the next statement means that nothing was thrown, which has to be reported
			// explicitly.
			hexDigitChar(bad);
			ADD_FAILURE() << bad << " was accepted";
		}
		catch (const StringUtilsExcep& e)
		{
			EXPECT_EQ(e.what(), "value out of range.");
		}
	}
}

TEST(StringUtils, HexStringToUInt)
{
	// Digits of either case are accepted, and leading zeros count towards the limit of 8 digits
	// for 32 bits and 16 for 64 bits.
	const struct { const char* text; uint64_t x; } accepted32[] = {
		{ "0", 0 }, { "7fFF", 32767 }, { "deadBEEF", 0xDEADBEEF }, { "FFFFFFFF", 0xFFFFFFFF }, { "00000001", 1 },
	};
	for (const auto& c : accepted32)
		EXPECT_EQ(hexStringToUInt32(c.text), c.x) << c.text;
	EXPECT_EQ(hexStringToUInt64("123456789"), 0x123456789ull);
	EXPECT_EQ(hexStringToUInt64("ffffffffffffffff"), UINT64_MAX);

	// Signs, blanks and the x of a 0x prefix are reported as invalid characters, and the message
	// names the offending one.
	const struct { const char* text; const char* message; } failures32[] = {
		{ "", "Failed to convert '', string was empty." },
		{ "123456789", "Failed to convert '123456789', string was too long." },
		{ "ZZZZZZZZZ", "Failed to convert 'ZZZZZZZZZ', string was too long." }, // length is checked first
		{ "12G4", "Invalid character 'G'." },
		{ "0x12", "Invalid character 'x'." },
		{ " 1", "Invalid character ' '." },
		{ "-1", "Invalid character '-'." },
	};
	for (const auto& c : failures32)
		EXPECT_EQ(conversionFailure(hexStringToUInt32, c.text), c.message);

	EXPECT_EQ(conversionFailure(hexStringToUInt64, ""), "Failed to convert '', string was empty.");
	EXPECT_EQ(conversionFailure(hexStringToUInt64, "12345678901234567"),
		"Failed to convert '12345678901234567', string was too long.");
	EXPECT_EQ(conversionFailure(hexStringToUInt64, "12345678g"), "Invalid character 'g'.");
}

TEST(StringUtils, CharacterClasses)
{
	for (int b = 0; b < 256; b++)
	{
		// Where char is signed, bytes from 128 up become negative here. They must still fall into
		// none of the classes.
		const char c = (char)b;
		EXPECT_EQ(isWhitespace(c), b == ' ' || b == '\t' || b == '\n' || b == '\r') << b;
		EXPECT_EQ(isDigit(c), b >= '0' && b <= '9') << b;
		EXPECT_EQ(isLetter(c), (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) << b;
	}
}

TEST(StringUtils, Whitespace)
{
	// Blanks inside the text stay: " \ta b\r\n" becomes "a b" when both ends are stripped.
	const struct { const char* text; const char* leading; const char* trailing; const char* both; } cases[] = {
		{ "", "", "", "" },
		{ " \t\r\n", "", "", "" },
		{ "a", "a", "a", "a" },
		{ " \ta b\r\n", "a b\r\n", " \ta b", "a b" },
		{ "\va\f", "\va\f", "\va\f", "\va\f" }, // only the four blanks count
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(stripLeadingWhitespace(c.text), c.leading);
		EXPECT_EQ(stripTrailingWhitespace(c.text), c.trailing);
		EXPECT_EQ(stripWhitespace(c.text), c.both);
	}
}

TEST(StringUtils, PrefixSuffixAndCase)
{
	// The text comes back unchanged when the prefix or suffix does not match, including when it is
	// longer than the text.
	EXPECT_EQ(removePrefix("prefix_name", "prefix_"), "name");
	EXPECT_EQ(removePrefix("name", "prefix_"), "name");
	EXPECT_EQ(removePrefix("name", ""), "name");
	EXPECT_EQ(removePrefix("pre", "prefix"), "pre");
	EXPECT_EQ(removeSuffix("image.png", ".png"), "image");
	EXPECT_EQ(removeSuffix("image.png", ".jpg"), "image.png");
	EXPECT_EQ(removeSuffix("png", "x.png"), "png");
	EXPECT_EQ(removeSuffix("abc", ""), "abc");

	EXPECT_TRUE(hasPrefix("abc", "ab"));
	EXPECT_TRUE(hasPrefix("abc", ""));
	EXPECT_FALSE(hasPrefix("ab", "abc"));
	EXPECT_TRUE(hasSuffix("abc", "bc"));
	EXPECT_FALSE(hasSuffix("bc", "abc"));
	EXPECT_FALSE(hasSuffix("abc", "ab"));

	// Only ASCII letters change. The two-byte UTF-8 letters pass through untouched, as altering
	// single bytes could break their encoding.
	EXPECT_EQ(toLowerCase("AbC-Z09\xC3\x84"), "abc-z09\xC3\x84");
	EXPECT_EQ(toUpperCase("aBc-z09\xC3\xA4"), "ABC-Z09\xC3\xA4");
}

TEST(StringUtils, Extensions)
{
	// The dot is required and case is ignored on both sides. "a." has the empty extension, whereas
	// the empty path has no dot and so no extension at all.
	const struct { const char* path; const char* ext; bool has; } has[] = {
		{ "a.nebx", "nebx", true }, { "A.NEBX", "nebx", true }, { "a.nebx", "NeBx", true }, { ".nebx", "nebx", true },
		{ "nebx", "nebx", false }, { "anebx", "nebx", false }, { "a.xnebx", "nebx", false }, { "a.flame", "nebx", false },
		{ "a.", "", true }, { "", "", false },
	};
	for (const auto& c : has)
		EXPECT_EQ(hasExtension(c.path, c.ext), c.has) << c.path << " / " << c.ext;

	// The dot stays when the extension is removed, so a caller can append a new extension
	// directly: "a." plus "png". Only the part after the last dot counts, and a path without a dot
	// comes back whole.
	const struct { const char* path; const char* ext; const char* removed; } ext[] = {
		{ "a.txt", "txt", "a." }, { "a", "", "a" }, { "a.", "", "a." }, { "a.b.c", "c", "a.b." },
		{ ".bashrc", "bashrc", "." }, { "", "", "" },
	};
	for (const auto& c : ext)
	{
		EXPECT_EQ(getExtension(c.path), c.ext) << c.path;
		EXPECT_EQ(removeExtension(c.path), c.removed) << c.path;
	}
}

TEST(StringUtils, Split)
{
	// There is always one piece more than there are separators, so empty pieces are kept and an
	// empty text gives one empty piece.
	const struct { const char* text; std::vector<std::string> pieces; } cases[] = {
		{ "", { "" } },
		{ "abc", { "abc" } },
		{ "a,b", { "a", "b" } },
		{ "a,,b", { "a", "", "b" } },
		{ ",a,", { "", "a", "" } },
		{ ",", { "", "" } },
	};
	for (const auto& c : cases)
		EXPECT_EQ(split(c.text, ','), c.pieces) << c.text;
}

TEST(StringUtils, GetLineFromPos)
{
	const std::string text = "first\nsecond\n\nlast";
	// The result runs from the position to the next line feed, not from the start of the line:
	// position 2 gives "rst". Position 13 is the line feed of the empty line, and 18 is the end of
	// the text. Positions beyond the end give an empty line instead of failing.
	const struct { size_t pos; const char* line; } cases[] = {
		{ 0, "first" }, { 2, "rst" }, { 5, "" }, { 6, "second" }, { 13, "" }, { 14, "last" }, { 18, "" }, { 100, "" },
	};
	for (const auto& c : cases)
		EXPECT_EQ(getLineFromPos(text, c.pos), c.line) << c.pos;
}

TEST(StringUtils, AppendTabbed)
{
	// Tabs go in front of each line, empty ones in the middle included: "a\n\nb" with two tabs has
	// a second line of just two tabs.
	const struct { const char* text; int tabs; const char* appended; } cases[] = {
		{ "", 2, "" },
		{ "x", 0, "x" },
		{ "x", 1, "\tx" },
		{ "a\nb\n", 1, "\ta\n\tb\n" }, // no tabs after the final line feed
		{ "a\n\nb", 2, "\t\ta\n\t\t\n\t\tb" },
		{ "\n", 1, "\t\n" },
	};
	for (const auto& c : cases)
	{
		// The existing content shows that the function appends and leaves earlier text alone.
		std::string out = "pre\n";
		appendTabbed(out, c.text, c.tabs);
		EXPECT_EQ(out, std::string("pre\n") + c.appended) << c.text;
	}
}
