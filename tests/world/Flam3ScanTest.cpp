/*
 * Checks how the flam3 text readers turn number strings and hexadecimal palettes into values, and
 * what they leave untouched. Output arrays start with marker values, so a test can compare the
 * returned count as well as the entries that were not reached. The list readers for doubles,
 * floats and ints stop at the first text that is no number, while the word reader goes on past it.
 * The palette tests compare floats exactly, which fixes the arithmetic as well as the parsing.
 */
#include "world/Flam3Scan.h"

#include "../utils/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

struct DoubleCase
{
	const char* text;
	size_t expected_count;
	double expected[3];
};

TEST(Flam3ScanTest, DoublesReadTheLongestNumberPrefixAndLeaveUnreachedValues)
{
	const double U = -99.0; // Marks a value the pattern must leave alone.
	const DoubleCase cases[] = {
		{"1 2 3", 3, {1, 2, 3}},
		{"  -0.5\t+2.25\n1e3", 3, {-0.5, 2.25, 1000}},
		{"1.5x 2", 1, {1.5, U, U}},   // Text after a number ends the pattern.
		{"1.5f", 1, {1.5, U, U}},
		{".5 5. 0x1.8p1", 3, {0.5, 5, 3}},
		{"1e 2", 1, {1, U, U}},       // "1e" reads as 1; the 'e' then stops the pattern.
		{"1,5 2", 1, {1, U, U}},      // Never the decimal comma of a locale.
		{"", 0, {U, U, U}},
		{"   ", 0, {U, U, U}},
		{"abc", 0, {U, U, U}},
		{"+-1", 0, {U, U, U}},
		{"-", 0, {U, U, U}},
		{"1e999 -1e999 1e-999", 3, {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0}},
	};
	for(const DoubleCase& c : cases)
	{
		// Refilled for each case, so that a value left by an earlier case cannot satisfy the check
		// on unreached entries.
		double v[3] = {U, U, U};
		EXPECT_EQ(scanFlam3Doubles(c.text, v, 3), c.expected_count) << c.text;
		for(int i = 0; i < 3; ++i)
			EXPECT_EQ(v[i], c.expected[i]) << c.text << " value " << i;
	}
}

TEST(Flam3ScanTest, DoublesReadInfinityAndNaNAsTheCLibraryDoes)
{
	double v[3] = {0, 0, 0};
	EXPECT_EQ(scanFlam3Doubles("inf -Infinity nan", v, 3), 3u);
	EXPECT_EQ(v[0], std::numeric_limits<double>::infinity());
	EXPECT_EQ(v[1], -std::numeric_limits<double>::infinity());
	EXPECT_TRUE(std::isnan(v[2]));
}

TEST(Flam3ScanTest, NumbersDoNotDependOnTheProcessLocale)
{
	ENTER_COMMA_LOCALE_OR_SKIP();
	double d[2] = {0, 0};
	float f[2] = {0, 0};
	// Under a decimal comma strtod would read "1.25" as 1 and "2,5" as 2.5. Here the comma has to
	// end the second number at 2.
	EXPECT_EQ(scanFlam3Doubles("1.25 2,5", d, 2), 2u);
	EXPECT_EQ(d[0], 1.25);
	EXPECT_EQ(d[1], 2.0);
	EXPECT_EQ(scanFlam3Floats("0.75", f, 2), 1u);
	EXPECT_EQ(f[0], 0.75f);
}

TEST(Flam3ScanTest, FloatsAreRoundedToSinglePrecision)
{
	float v[3] = {-1, -1, -1};
	EXPECT_EQ(scanFlam3Floats("0.1 0.2 x", v, 3), 2u);
	EXPECT_EQ(v[0], 0.1f);
	EXPECT_EQ(v[1], 0.2f);
	EXPECT_EQ(v[2], -1.f);
}

TEST(Flam3ScanTest, IntsStopAtTheFirstNonDigitAndSaturate)
{
	struct Case
	{
		const char* text;
		size_t expected_count;
		int32_t expected[3];
	};
	// A value outside the 32-bit range becomes the nearest limit and still counts as read, so
	// after 99999999999 the scan goes on to the next number.
	const Case cases[] = {
		{"1024 640", 2, {1024, 640, -7}},
		{" +12 -3 7", 3, {12, -3, 7}},
		{"12.5 3", 1, {12, -7, -7}}, // ".5" is not an int, so the pattern stops.
		{"99999999999 -99999999999", 2, {2147483647, -2147483647 - 1, -7}},
		{"x 1", 0, {-7, -7, -7}},
		{"", 0, {-7, -7, -7}},
	};
	for(const Case& c : cases)
	{
		int32_t v[3] = {-7, -7, -7};
		EXPECT_EQ(scanFlam3Ints(c.text, v, 3), c.expected_count) << c.text;
		for(int i = 0; i < 3; ++i)
			EXPECT_EQ(v[i], c.expected[i]) << c.text << " value " << i;
	}
}

TEST(Flam3ScanTest, DoubleWordsFillFromTheStartAndIgnoreSurplusWords)
{
	std::vector<double> v(3, 1.0);
	scanFlam3DoubleWords("0 2.5 ", v);
	EXPECT_EQ(v, (std::vector<double>{0, 2.5, 1}));

	// Two entries take 4 and 5. The words 6 and 7 find no place, and the vector keeps its size.
	std::vector<double> w(2, 1.0);
	scanFlam3DoubleWords("  4\t5 6 7", w);
	EXPECT_EQ(w, (std::vector<double>{4, 5}));

	std::vector<double> x(3, 1.0);
	scanFlam3DoubleWords("a 3 -", x); // Words that are not numbers keep their entries but take their places.
	EXPECT_EQ(x, (std::vector<double>{1, 3, 1}));
}

TEST(Flam3ScanTest, HexPaletteReadsPairsAndSkipsSeparators)
{
	// 256 colours of three channels. Written channels lie between 0 and 1, so -1 marks an entry
	// that was not written.
	std::vector<float> values(768, -1.f);
	std::string text = "\n  FF0080\n";
	for(int i = 1; i < 256; ++i)
		text += "01020A";
	EXPECT_EQ(readFlam3HexPalette(text, false, values), 256u);
	// Written as a product with 1/255 because the comparison is exact and a division by 255 may
	// round differently.
	EXPECT_EQ(values[0], 255.f * (1.f / 255.f));
	EXPECT_EQ(values[1], 0.f);
	EXPECT_EQ(values[2], 128.f * (1.f / 255.f));
	EXPECT_EQ(values[765], 1.f * (1.f / 255.f));
	EXPECT_EQ(values[767], 10.f * (1.f / 255.f));
}

TEST(Flam3ScanTest, HexPaletteColorsFormSkipsTheLeadingPair)
{
	std::vector<float> values(768, -1.f);
	// Each colour takes eight digits in this form: 00 is skipped and FF0000 gives 1, 0, 0, then
	// 000000FF gives 0, 0, 1 in entries 3 to 5.
	EXPECT_EQ(readFlam3HexPalette("00FF0000 000000FF", true, values), 2u);
	EXPECT_EQ(values[0], 1.f);
	EXPECT_EQ(values[1], 0.f);
	EXPECT_EQ(values[5], 1.f);
	EXPECT_EQ(values[6], -1.f); // Not reached.
}

TEST(Flam3ScanTest, HexPaletteStopsAtTheEndOfTheText)
{
	// Lower-case letters are skipped like blanks; a short last group is not read past the end.
	struct Case
	{
		const char* text;
		bool colors_form;
		size_t expected_colours;
	};
	const Case cases[] = {
		{"", false, 0},
		{"zzzz", false, 0},
		{"ABCDEF12", false, 1},
		{"ABCDE", false, 0},
		{"00ABCD", true, 0},
		{"ff00ff", false, 0},
		{"0", true, 0},
	};
	for(const Case& c : cases)
	{
		std::vector<float> values(768, -1.f);
		EXPECT_EQ(readFlam3HexPalette(c.text, c.colors_form, values), c.expected_colours) << c.text;
		// The first float behind the expected colours, for example entry 3 after the one colour of
		// "ABCDEF12", whose last two digits form no colour.
		EXPECT_EQ(values[3 * c.expected_colours], -1.f) << c.text;
	}
}

TEST(Flam3ScanTest, HexPalettePairThatIsNotHexadecimalGivesZero)
{
	// ':' to '@' lie between '9' and 'A' and start a colour, but read as no hexadecimal digit.
	std::vector<float> values(768, -1.f);
	// The pairs are ":;", "1?" and "FF". The second reads its leading 1 and stops at the '?', so
	// it gives 1 and not 0.
	EXPECT_EQ(readFlam3HexPalette(":;1?FF", false, values), 1u);
	EXPECT_EQ(values[0], 0.f);
	EXPECT_EQ(values[1], 1.f * (1.f / 255.f));
	EXPECT_EQ(values[2], 1.f);
}

} // namespace
