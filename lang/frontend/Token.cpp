/*
 * Maps punctuation ids to their names and source lengths, and builds tokens from them. One table
 * serves both lookups, and both pass the same range check before they index it, so the ids, the
 * table rows and the check must change together.
 */
#include "lang/frontend/Token.h"

namespace Virel
{

namespace
{

struct PunctuationInfo
{
	const char* name;
	uint64_t length;
};

// Indexed by token id - 10.
const PunctuationInfo punctuation_info[] = {
	{ "COMMA", 1 },
	{ "OPEN_PARENTHESIS", 1 },
	{ "CLOSE_PARENTHESIS", 1 },
	{ "OPEN_BRACE", 1 },
	{ "CLOSE_BRACE", 1 },
	{ "OPEN_SQUARE_BRACKET", 1 },
	{ "CLOSE_SQUARE_BRACKET", 1 },
	{ "COLON", 1 },
	{ "RIGHT_ARROW", 2 },
	{ "EQUALS", 1 },
	{ "PLUS", 1 },
	{ "MINUS", 1 },
	{ "FORWARDS_SLASH", 1 },
	{ "BACK_SLASH", 1 },
	{ "ASTERISK", 1 },
	{ "LEFT_ANGLE_BRACKET", 1 },
	{ "RIGHT_ANGLE_BRACKET", 1 },
	{ "LESS_EQUAL", 2 },
	{ "GREATER_EQUAL", 2 },
	{ "DOUBLE_EQUALS", 2 },
	{ "NOT_EQUALS", 2 },
	{ "AND", 2 },
	{ "OR", 2 },
	{ "EXCLAMATION_MARK", 1 },
	{ "DOT", 1 },
	{ "QUESTION_MARK_TOKEN", 1 },
	{ "BITWISE_AND_TOKEN", 1 },
	{ "BITWISE_OR_TOKEN", 1 },
	{ "BITWISE_XOR_TOKEN", 1 },
	{ "LEFT_SHIFT_TOKEN", 2 },
	{ "RIGHT_SHIFT_TOKEN", 2 },
};

// Ids 10 to 40 have no gaps, so these two bounds are enough to keep the table index valid. Id 18
// reads row 8, the two-byte arrow.
bool isPunctuation(int type) { return type >= (int)COMMA_TOKEN && type <= (int)RIGHT_SHIFT_TOKEN; }

} // namespace

std::string tokenName(int type)
{
	if(!isPunctuation(type))
		return "[Unknown]";
	return punctuation_info[type - COMMA_TOKEN].name;
}

TokenRef makeToken(int type, uint64_t char_index)
{
	if(!isPunctuation(type))
		return TokenRef();
	// A plain Token with this id would lack the text field of the bracket class.
	if(type == CLOSE_SQUARE_BRACKET_TOKEN)
		return new CloseSquareBracketToken("", char_index);
	return new Token((uint32_t)type, char_index, punctuation_info[type - COMMA_TOKEN].length);
}

} // namespace Virel
