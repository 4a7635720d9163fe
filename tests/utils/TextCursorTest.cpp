/*
 * Checks the parsing calls of TextCursor against tables of short texts. A case text is copied into
 * a Scan, one call runs on its cursor, and the return value, the output and the new position are
 * compared with the row. Failed parses are held to one contract throughout: the output keeps its
 * old value and the position does not move. The integer tables share checkIntCases, and the table
 * for doubles sits in checkParseDouble so that it can run again under another locale.
 */
#include "utils/TextCursor.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{

// A cursor over a copy of the text that has no terminating zero after it, so reads past the end are caught by
// the address sanitizer builds.
struct Scan
{
	explicit Scan(const std::string& s) : bytes(s.begin(), s.end()), cursor(bytes.data(), bytes.size()) {}
	// Must stay declared before cursor: members are initialised in declaration order, and cursor
	// takes its pointer and length from bytes.
	std::vector<char> bytes;
	TextCursor cursor;
};

struct IntCase
{
	const char* text;
	std::optional<int64_t> value; // empty: the parse fails
	uint64_t end_position;        // position after success
};

// T is deduced from the member function pointer, so one table type serves the 32-bit and the
// 64-bit parser; expected values are held as int64_t for both.
template <class T>
void checkIntCases(const IntCase* cases, size_t n, bool (TextCursor::*parse)(T&))
{
	for (size_t i = 0; i < n; i++)
	{
		const IntCase& c = cases[i];
		Scan scan(c.text);
		T result = 99;
		const bool ok = (scan.cursor.*parse)(result);
		EXPECT_EQ(ok, c.value.has_value()) << "'" << c.text << "'";
		// Both conditions are needed: a parse that succeeds against expectation would otherwise
		// dereference an empty optional. It lands in the else branch and is reported there as
		// well.
		if (ok && c.value)
		{
			EXPECT_EQ((int64_t)result, *c.value) << c.text;
			EXPECT_EQ(scan.cursor.position, c.end_position) << c.text;
		}
		else
		{
			EXPECT_EQ(result, 99) << "output written on failure: " << c.text;
			EXPECT_EQ(scan.cursor.position, 0u) << "moved on failure: " << c.text;
		}
	}
}

void checkParseDouble()
{
	// The end positions pin down where a number stops. One suffix f is consumed, so "1.5ff" ends
	// at 4; an exponent without digits is left alone, so "1e" ends at 1; "0x10" is just the 0.
	// Overflow differs from the integer parsers: "1e400" succeeds with infinity.
	const struct { const char* text; std::optional<double> value; uint64_t end; } cases[] = {
		{ "1.5f", 1.5, 4 }, { "1.5F", 1.5, 4 }, { "2e3,", 2000.0, 3 }, { "-0.25 rest", -0.25, 5 }, { "+4", 4.0, 2 },
		{ "7", 7.0, 1 }, { ".5", 0.5, 2 }, { "1e", 1.0, 1 }, { "3.f", 3.0, 3 }, { "1.5ff", 1.5, 4 },
		{ "0x10", 0.0, 1 }, { "1,5", 1.0, 1 }, { "1e400", std::numeric_limits<double>::infinity(), 5 },
		{ " 1.5", std::nullopt, 0 }, { "", std::nullopt, 0 }, { "f", std::nullopt, 0 }, { "-", std::nullopt, 0 },
		{ "Inf", std::nullopt, 0 }, { "NaN", std::nullopt, 0 }, { "infinity", std::nullopt, 0 },
		{ "abc", std::nullopt, 0 }, { ",5", std::nullopt, 0 },
	};
	for (const auto& c : cases)
	{
		Scan scan(c.text);
		double x = -99.0;
		const bool ok = scan.cursor.parseDouble(x);
		EXPECT_EQ(ok, c.value.has_value()) << "'" << c.text << "'";
		if (ok && c.value)
		{
			// Exact comparison works because the finite values in the table, such as 1.5 and
			// -0.25, are exact in binary.
			EXPECT_EQ(x, *c.value) << c.text;
		}
		else
		{
			EXPECT_EQ(x, -99.0) << c.text;
		}
		// Checked for both outcomes, since failing rows have an end of 0, where the cursor
		// started.
		EXPECT_EQ(scan.cursor.position, c.end) << c.text;
	}
}

} // namespace

TEST(TextCursor, ParseInt)
{
	// The limits are asymmetric: -2147483648 fits and +2147483648 does not, so the sign matters to
	// the range check. The value decides, not the digit count: 21 characters with leading zeros
	// still give INT32_MAX. 4294967296 is 2^32, which would wrap to 0 in 32 bits.
	const IntCase cases[] = {
		{ "0", 0, 1 }, { "+7", 7, 2 }, { "-12,", -12, 3 }, { "42abc", 42, 2 }, { "000000000002147483647", INT32_MAX, 21 },
		{ "2147483647", INT32_MAX, 10 }, { "-2147483647", -INT32_MAX, 11 }, { "-2147483648", INT32_MIN, 11 },
		{ "2147483648", std::nullopt, 0 }, { "+2147483648", std::nullopt, 0 }, { "2147483649", std::nullopt, 0 },
		{ "-2147483649", std::nullopt, 0 }, { "99999999999", std::nullopt, 0 }, { "4294967296", std::nullopt, 0 },
		{ "", std::nullopt, 0 }, { "-", std::nullopt, 0 }, { "+", std::nullopt, 0 }, { "-x", std::nullopt, 0 },
		{ " 1", std::nullopt, 0 }, { "a1", std::nullopt, 0 }, { "+-1", std::nullopt, 0 },
	};
	checkIntCases(cases, std::size(cases), &TextCursor::parseInt);
}

TEST(TextCursor, ParseInt64)
{
	// The last two numbers overflow even uint64_t. 18446744073709551616 would wrap to 0 and
	// 99999999999999999999 to 7766279631452241919, which looks like a valid int64_t, so overflow
	// must be noticed while digits are added.
	const IntCase cases[] = {
		{ "0", 0, 1 }, { "-5;", -5, 2 }, { "4294967296", 4294967296ll, 10 },
		{ "9223372036854775807", INT64_MAX, 19 }, { "-9223372036854775808", INT64_MIN, 20 },
		{ "9223372036854775808", std::nullopt, 0 }, { "-9223372036854775809", std::nullopt, 0 },
		{ "18446744073709551616", std::nullopt, 0 }, { "99999999999999999999", std::nullopt, 0 },
		{ "-", std::nullopt, 0 }, { "", std::nullopt, 0 },
	};
	checkIntCases(cases, std::size(cases), &TextCursor::parseInt64);
}

TEST(TextCursor, ParseIntFromTheMiddle)
{
	Scan scan("x=-15;");
	scan.cursor.position = 2;
	int32_t v = 0;
	ASSERT_TRUE(scan.cursor.parseInt(v));
	// Parsing starts at the '-' at index 2 and takes three characters, which leaves the cursor on
	// the ';' at 5. The second parse fails there and must stay at 5, not go back to 0.
	EXPECT_EQ(v, -15);
	EXPECT_EQ(scan.cursor.position, 5u);
	EXPECT_FALSE(scan.cursor.parseInt(v));
	EXPECT_EQ(scan.cursor.position, 5u);
}

TEST(TextCursor, FloatLiteralAhead)
{
	// True takes an optional sign, at least one digit, then directly a '.', 'e' or 'E'. Hence ".5"
	// is false here although parseDouble reads it, and "1x." is false because the x ends the
	// digits. It only looks ahead, so the position stays 0.
	const struct { const char* text; bool ahead; } cases[] = {
		{ "12.0", true }, { "3e5", true }, { "3E5", true }, { "-1.5", true }, { "+2.", true }, { "12", false },
		{ "12 ", false }, { "12;", false }, { ".5", false }, { "-.5", false }, { "", false }, { "-", false },
		{ "e5", false }, { "1x.", false },
	};
	for (const auto& c : cases)
	{
		Scan scan(c.text);
		EXPECT_EQ(scan.cursor.floatLiteralAhead(), c.ahead) << "'" << c.text << "'";
		EXPECT_EQ(scan.cursor.position, 0u);
	}
}

TEST(TextCursor, ParseDouble)
{
	checkParseDouble();
}

TEST(TextCursor, ParseDoubleUnderCommaLocale)
{
	ENTER_COMMA_LOCALE_OR_SKIP();
	// "1.5f" must still give 1.5 and "1,5" must still stop after the 1, so a parser that followed
	// the locale's decimal separator would fail.
	checkParseDouble();
}

TEST(TextCursor, ParseIdentifierAndNonWhitespace)
{
	const struct { const char* text; const char* identifier; const char* word; } cases[] = {
		// An empty expected text means the parse fails.
		{ "_a1 b", "_a1", "_a1" }, { "Zeta9_(x)", "Zeta9_", "Zeta9_(x)" }, { "1a", "", "1a" },
		{ "x", "x", "x" }, { "(x)\ty", "", "(x)" }, { " a", "", "" }, { "", "", "" }, { "\xC3\xA9t\xC3\xA9", "", "\xC3\xA9t\xC3\xA9" },
	};
	for (const auto& c : cases)
	{
		Scan ident_scan(c.text);
		std::string_view ident = "unset";
		const bool ident_ok = ident_scan.cursor.parseIdentifier(ident);
		EXPECT_EQ(ident_ok, *c.identifier != 0) << c.text;
		EXPECT_EQ(ident, ident_ok ? std::string_view(c.identifier) : std::string_view("unset")) << c.text;
		// The expected text starts at index 0, so its length is also the end position; for a
		// failing case the length is 0, which means not moved.
		EXPECT_EQ(ident_scan.cursor.position, std::strlen(c.identifier));
		if (ident_ok)
		{
			// No copy is made, so a parsed view is valid only as long as the text under the
			// cursor.
			EXPECT_EQ(ident.data(), ident_scan.bytes.data()) << "the view points into the text";
		}

		Scan word_scan(c.text);
		std::string_view word = "unset";
		const bool word_ok = word_scan.cursor.parseNonWhitespace(word);
		EXPECT_EQ(word_ok, *c.word != 0) << c.text;
		EXPECT_EQ(word, word_ok ? std::string_view(c.word) : std::string_view("unset")) << c.text;
		EXPECT_EQ(word_scan.cursor.position, std::strlen(c.word));
	}
}

TEST(TextCursor, SkipWhitespace)
{
	Scan scan(" \t\r\n\vx \n");
	scan.cursor.skipWhitespace();
	EXPECT_EQ(scan.cursor.position, 4u); // vertical tab is not whitespace here
	scan.cursor.skipWhitespace();
	EXPECT_EQ(scan.cursor.position, 4u);
	// Jumps over the vertical tab at 4 and the x at 5 to the trailing space and newline, which end
	// the 8-byte text.
	scan.cursor.position = 6;
	scan.cursor.skipWhitespace();
	EXPECT_EQ(scan.cursor.position, 8u);
	EXPECT_TRUE(scan.cursor.atEnd());
	scan.cursor.skipWhitespace();
	EXPECT_EQ(scan.cursor.position, 8u);
}

TEST(TextCursor, EveryOperationFailsAtTheEnd)
{
	// The cursor sees only the first two bytes; the bytes after them must never be read.
	const char text[] = "12345 abc";
	TextCursor c(text, 2);
	// The byte at index 2 is '3', so a parser that ignored the length would succeed here instead
	// of failing.
	c.position = 2;
	int32_t i = 0;
	int64_t i64 = 0;
	double d = 0;
	std::string_view v;
	EXPECT_TRUE(c.atEnd());
	EXPECT_FALSE(c.parseInt(i));
	EXPECT_FALSE(c.parseInt64(i64));
	EXPECT_FALSE(c.floatLiteralAhead());
	EXPECT_FALSE(c.parseDouble(d));
	EXPECT_FALSE(c.parseIdentifier(v));
	EXPECT_FALSE(c.parseNonWhitespace(v));
	c.skipWhitespace();
	EXPECT_EQ(c.position, 2u);

	// Items cut by the length stop at it.
	TextCursor digits(text, 3);
	ASSERT_TRUE(digits.parseInt(i));
	EXPECT_EQ(i, 123);
	TextCursor number(text, 2);
	ASSERT_TRUE(number.parseDouble(d));
	EXPECT_EQ(d, 12.0);
	EXPECT_EQ(number.position, 2u);
	TextCursor ahead("12.5", 2);
	// The '.' is at index 2, outside the length, so only the digits "12" are seen.
	EXPECT_FALSE(ahead.floatLiteralAhead());
	TextCursor ident("abc", 1);
	ASSERT_TRUE(ident.parseIdentifier(v));
	EXPECT_EQ(v, "a");
}
