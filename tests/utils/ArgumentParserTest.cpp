/*
 * Builds parsers from word lists and syntax tables, then compares the stored values or the exact
 * text of the ArgumentParserExcep thrown. argv() puts a program path before the words,
 * startupSyntax() is the table most cases share, and messageOf() turns a throw into a string to
 * compare. Bad command lines fail in the constructor, while bad lookups fail in the getters of a
 * parser that was built successfully.
 */
#include "utils/ArgumentParser.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The application's start-up table.
ArgumentParser::SyntaxTable startupSyntax()
{
	ArgumentParser::SyntaxTable syntax;
	syntax["-test"] = {};
	syntax["-gen_thumbs"] = {};
	syntax["-list_variations"] = {};
	syntax["-silent"] = {};
	syntax["-batch"] = {};
	syntax["-haltsl"] = {ArgumentParser::ArgType_double};
	syntax["-o"] = {ArgumentParser::ArgType_string};
	return syntax;
}

// Word 0 is the program path, as in main(), so even an empty case passes one word and the case's
// own words start at index 1.
std::vector<std::string> argv(std::vector<std::string> words)
{
	words.insert(words.begin(), "/usr/bin/nebulith");
	return words;
}

// A call that does not throw yields a marker text, so a missing exception fails the string
// comparison. Other exception types pass through.
template <class F>
std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch(ArgumentParserExcep& e)
	{
		return e.what();
	}
	return "(no exception)";
}

} // namespace

TEST(ArgumentParserTest, StartupCommandLine)
{
	const ArgumentParser p(argv({"-silent", "-o", "out.png", "-haltsl", "7.5", "w.nebx"}), startupSyntax());
	EXPECT_TRUE(p.isArgPresent("-silent"));
	EXPECT_TRUE(p.isArgPresent("-o"));
	EXPECT_TRUE(p.isArgPresent("-haltsl"));
	EXPECT_FALSE(p.isArgPresent("-batch"));
	EXPECT_FALSE(p.isArgPresent("w.nebx"));
	EXPECT_EQ("out.png", p.getArgStringValue("-o"));
	EXPECT_EQ(7.5, p.getArgDoubleValue("-haltsl"));
	EXPECT_EQ("w.nebx", p.getFreeStandingArg());
}

TEST(ArgumentParserTest, AcceptedForms)
{
	{
		const ArgumentParser p(argv({}), startupSyntax());
		EXPECT_EQ("", p.getFreeStandingArg());
		EXPECT_FALSE(p.isArgPresent("-silent"));
	}
	{
		// An unknown word given first, even with a leading '-', is the free-standing argument.
		const ArgumentParser p(argv({"-silnet"}), startupSyntax());
		EXPECT_EQ("-silnet", p.getFreeStandingArg());
	}
	{
		// A value word that equals an option word is a value; a repeated option keeps its last values.
		const ArgumentParser p(argv({"-o", "-batch", "-haltsl", "1", "-haltsl", "-2e1"}), startupSyntax());
		EXPECT_EQ("-batch", p.getArgStringValue("-o"));
		EXPECT_FALSE(p.isArgPresent("-batch"));
		// The value may have a sign and an exponent: -2e1 is -20, and it replaces the earlier 1.
		EXPECT_EQ(-20.0, p.getArgDoubleValue("-haltsl"));
	}
	{
		ArgumentParser::SyntaxTable syntax;
		syntax["-size"] = {ArgumentParser::ArgType_int, ArgumentParser::ArgType_string};
		// The parser is built outside messageOf, so refusing "12px" as an int would end the test
		// here.
		const ArgumentParser p(argv({"-size", "12px", "wide"}), syntax);
		EXPECT_EQ("incorrect type", messageOf([&] { p.getArgStringValue("-size"); })); // The first value is an int.
	}
}

TEST(ArgumentParserTest, ParseErrors)
{
	struct Case { std::vector<std::string> words; const char* message; };
	// The second free-standing word is blamed unless only the first starts with '-'. In the fourth
	// case -o takes "-x" as its value, which leaves "-frobnicate" and "w.nebx", so the first is
	// named; with "-a" and "-b" both look like options and the second is named.
	const Case cases[] = {
		{{"a.nebx", "b.nebx"}, "Unknown option 'b.nebx'"},
		{{"w.nebx", "-silnet"}, "Unknown option '-silnet'"},
		// Of two free-standing words the one that looks like an option is the one the user mistyped.
		{{"-silent", "-o", "out.png", "-frobnicate", "w.nebx"}, "Unknown option '-frobnicate'"},
		{{"-frobnicate", "-o", "-x", "w.nebx"}, "Unknown option '-frobnicate'"},
		{{"-a", "-b"}, "Unknown option '-b'"},
		{{"-haltsl"}, "Failed to find expected token following '-haltsl'"},
		{{"-silent", "-o"}, "Failed to find expected token following '-o'"},
		{{"-haltsl", "fast"}, "Failed to convert 'fast' to a double."},
		{{"-haltsl", "7.5 "}, "Failed to convert '7.5 ' to a double."},
		{{"-haltsl", ""}, "Failed to convert '' to a double."},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.message, messageOf([&] { ArgumentParser p(argv(c.words), startupSyntax()); })) << c.message;

	ArgumentParser::SyntaxTable syntax;
	syntax["-n"] = {ArgumentParser::ArgType_int};
	EXPECT_EQ("Failed to convert 'many' to an int.", messageOf([&] { ArgumentParser p(argv({"-n", "many"}), syntax); }));
}

TEST(ArgumentParserTest, LookupErrors)
{
	const ArgumentParser p(argv({"-silent", "-o", "out.png", "-haltsl", "3"}), startupSyntax());
	struct Case { std::function<void()> lookup; const char* message; };
	// The lambdas hold p by reference and run in the loop below. "-batch" is in the table but was
	// not given, "-x" is not in the table, and both count as not present. "-silent" is present but
	// has no values, so its lookup fails on the index instead.
	const Case cases[] = {
		{[&] { p.getArgStringValue("-batch"); }, "arg with name '-batch' not present."},
		{[&] { p.getArgDoubleValue("-x"); }, "arg with name '-x' not present."},
		{[&] { p.getArgStringValue("-silent"); }, "value_index out of bounds"},
		{[&] { p.getArgDoubleValue("-o"); }, "incorrect type"},
		{[&] { p.getArgStringValue("-haltsl"); }, "incorrect type"},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.message, messageOf(c.lookup));
}
