/*
 * Splits an argument list into option values and one free-standing word, in a single pass inside
 * the constructor. An option's types decide how many following words it consumes, and the values
 * go into a map keyed by option word. Later lookups only read that map, and parse and lookup
 * failures alike surface as ArgumentParserExcep.
 */
#include "utils/ArgumentParser.h"

#include "utils/StringUtils.h"

ArgumentParser::ArgumentParser(const std::vector<std::string>& args, const SyntaxTable& syntax_)
:	syntax(syntax_)
{
	// Kept apart from the word itself, because an empty word also counts as free-standing.
	bool have_free_standing = false;
	for(size_t i = 1; i < args.size(); ++i)
	{
		const std::string& word = args[i];
		const auto entry = syntax.find(word);
		if(entry == syntax.end())
		{
			if(have_free_standing)
			{
				// Only one word may stand free: of the two, the one that looks like an option is the mistyped one.
				const bool first_is_option_like = !free_standing_arg.empty() && free_standing_arg[0] == '-';
				const bool second_is_option_like = !word.empty() && word[0] == '-';
				// For 'a' then '-b' this names '-b'; for '-a' then 'b' it names '-a'.
				const std::string& unknown = first_is_option_like && !second_is_option_like ? free_standing_arg : word;
				throw ArgumentParserExcep("Unknown option '" + unknown + "'");
			}
			free_standing_arg = word;
			have_free_standing = true;
			continue;
		}

		// A repeated option keeps only its last occurrence's values.
		std::vector<ParsedArg>& values = parsed_args[word];
		values.clear();
		for(ArgType type : entry->second)
		{
			// Values are taken by position without a table lookup, so an option word standing here
			// is consumed as a value.
			++i;
			if(i >= args.size())
				throw ArgumentParserExcep("Failed to find expected token following '" + word + "'");
			ParsedArg value;
			try
			{
				switch(type)
				{
				case ArgType_string: value.string_val = args[i]; break;
				case ArgType_int: value.int_val = stringToInt(args[i]); break;
				case ArgType_double: value.double_val = stringToDouble(args[i]); break;
				}
			}
			catch(StringUtilsExcep& e)
			{
				throw ArgumentParserExcep(e.what());
			}
			value.type = type;
			values.push_back(value);
		}
	}
}

bool ArgumentParser::isArgPresent(const std::string& name) const
{
	// A flag's value list is empty, but its map entry exists.
	return parsed_args.count(name) != 0;
}

const ArgumentParser::ParsedArg& ArgumentParser::firstValue(const std::string& name, ArgType type) const
{
	const auto it = parsed_args.find(name);
	if(it == parsed_args.end())
		throw ArgumentParserExcep("arg with name '" + name + "' not present.");
	if(it->second.empty())
		throw ArgumentParserExcep("value_index out of bounds");
	if(it->second[0].type != type)
		throw ArgumentParserExcep("incorrect type");
	return it->second[0];
}

std::string ArgumentParser::getArgStringValue(const std::string& name) const
{
	return firstValue(name, ArgType_string).string_val;
}

double ArgumentParser::getArgDoubleValue(const std::string& name) const
{
	return firstValue(name, ArgType_double).double_val;
}
