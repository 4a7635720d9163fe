#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// Failure of command-line parsing or of a lookup.
class ArgumentParserExcep
{
public:
	explicit ArgumentParserExcep(const std::string& message) : msg(message) {}
	const std::string& what() const { return msg; }

private:
	std::string msg;
};

/// Reads an argument list against a table of options. Each option word is followed by a fixed list of typed
/// values (none for a flag); one word that is not an option is kept as the free-standing argument.
class ArgumentParser
{
public:
	enum ArgType
	{
		ArgType_string = 0,
		ArgType_int = 1,
		ArgType_double = 2
	};

	/// Option word -> the types of the values that follow it.
	typedef std::map<std::string, std::vector<ArgType>> SyntaxTable;

	/// One parsed value; only the field of its own type is set.
	struct ParsedArg
	{
		std::string string_val;
		double double_val = -666.0;
		int32_t int_val = -666;
		ArgType type = ArgType_string;
	};

	/// Parses at once; args[0] (the program's path) is skipped. Throws ArgumentParserExcep. A second free-standing
	/// word is reported as an unknown option: the one of the two that begins with '-' when only one does, else the second.
	ArgumentParser(const std::vector<std::string>& args, const SyntaxTable& syntax);

	/// True when the option appeared (flags included).
	bool isArgPresent(const std::string& name) const;

	/// The option's first value. Throw ArgumentParserExcep when the option is absent, has no value or the value
	/// has another type.
	std::string getArgStringValue(const std::string& name) const;
	double getArgDoubleValue(const std::string& name) const;

	std::string getFreeStandingArg() const { return free_standing_arg; }

private:
	const ParsedArg& firstValue(const std::string& name, ArgType type) const;

	SyntaxTable syntax;
	std::map<std::string, std::vector<ParsedArg>> parsed_args;
	std::string free_standing_arg;
};
