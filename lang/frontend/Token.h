#pragma once

#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include <cstdint>
#include <string>

namespace Virel
{

// Token type ids. The numbers are part of the interface: the comparison node dispatches on 25 to 30.
enum TokenType : uint32_t
{
	FLOAT_LITERAL_TOKEN = 0,
	INT_LITERAL_TOKEN = 1,
	BOOL_LITERAL_TOKEN = 2,
	STRING_LITERAL_TOKEN = 3,
	CHAR_LITERAL_TOKEN = 4,
	IDENTIFIER_TOKEN = 5,
	COMMA_TOKEN = 10,
	OPEN_PARENTHESIS_TOKEN = 11,
	CLOSE_PARENTHESIS_TOKEN = 12,
	OPEN_BRACE_TOKEN = 13,
	CLOSE_BRACE_TOKEN = 14,
	OPEN_SQUARE_BRACKET_TOKEN = 15,
	CLOSE_SQUARE_BRACKET_TOKEN = 16,
	COLON_TOKEN = 17,
	RIGHT_ARROW_TOKEN = 18,
	EQUALS_TOKEN = 19,
	PLUS_TOKEN = 20,
	MINUS_TOKEN = 21,
	FORWARDS_SLASH_TOKEN = 22,
	BACK_SLASH_TOKEN = 23,
	ASTERISK_TOKEN = 24,
	LEFT_ANGLE_BRACKET_TOKEN = 25,
	RIGHT_ANGLE_BRACKET_TOKEN = 26,
	LESS_EQUAL_TOKEN = 27,
	GREATER_EQUAL_TOKEN = 28,
	DOUBLE_EQUALS_TOKEN = 29,
	NOT_EQUALS_TOKEN = 30,
	AND_TOKEN = 31,
	OR_TOKEN = 32,
	EXCLAMATION_MARK_TOKEN = 33,
	DOT_TOKEN = 34,
	QUESTION_MARK_TOKEN = 35,
	BITWISE_AND_TOKEN = 36,
	BITWISE_OR_TOKEN = 37,
	BITWISE_XOR_TOKEN = 38,
	LEFT_SHIFT_TOKEN = 39,
	RIGHT_SHIFT_TOKEN = 40
};

/// One lexical unit of Virel source: its type id and the byte range it covers in the buffer. Tokens hold no
/// reference to their buffer; whoever makes a position from a token supplies the buffer.
class Token : public RefCounted
{
public:
	Token(uint32_t type_, uint64_t char_index_, uint64_t length_) : char_index(char_index_), length(length_), type(type_) {}
	virtual ~Token() {}

	uint64_t char_index; // Offset of the first byte.
	uint64_t length; // Bytes of source text covered.
	uint32_t type; // TokenType
};

typedef Reference<Token> TokenRef;

class FloatLiteralToken : public Token
{
public:
	FloatLiteralToken(double value_, char suffix_, uint64_t char_index_, uint64_t length_)
		: Token(FLOAT_LITERAL_TOKEN, char_index_, length_), suffix(suffix_), value(value_) {}

	char suffix; // 'f', 'd' or 0 for none.
	double value;
};

class IntLiteralToken : public Token
{
public:
	IntLiteralToken(int64_t value_, uint32_t num_bits_, bool is_signed_, uint64_t char_index_, uint64_t length_)
		: Token(INT_LITERAL_TOKEN, char_index_, length_), value(value_), num_bits(num_bits_), is_signed(is_signed_) {}

	int64_t value; // A hexadecimal literal keeps its 64 bits unchanged.
	uint32_t num_bits; // 16, 32 or 64.
	bool is_signed;
};

class BoolLiteralToken : public Token
{
public:
	BoolLiteralToken(bool value_, uint64_t char_index_, uint64_t length_) : Token(BOOL_LITERAL_TOKEN, char_index_, length_), value(value_) {}

	bool value;
};

/// Token with a text payload: string and char literals (escapes resolved, UTF-8), identifiers, and the
/// bracket-literal suffix of ']' ("", or "a", "v", "va" or "t" then decimal digits).
class TextToken : public Token
{
public:
	TextToken(uint32_t type_, const std::string& text_, uint64_t char_index_, uint64_t length_) : Token(type_, char_index_, length_), text(text_) {}

	std::string text;
};

class StringLiteralToken : public TextToken
{
public:
	StringLiteralToken(const std::string& text_, uint64_t char_index_, uint64_t length_) : TextToken(STRING_LITERAL_TOKEN, text_, char_index_, length_) {}
};

class CharLiteralToken : public TextToken
{
public:
	CharLiteralToken(const std::string& text_, uint64_t char_index_, uint64_t length_) : TextToken(CHAR_LITERAL_TOKEN, text_, char_index_, length_) {}
};

class IdentifierToken : public TextToken
{
public:
	IdentifierToken(const std::string& text_, uint64_t char_index_, uint64_t length_) : TextToken(IDENTIFIER_TOKEN, text_, char_index_, length_) {}
};

/// ']' with the suffix text it swallowed; its length is always 1.
class CloseSquareBracketToken : public TextToken
{
public:
	CloseSquareBracketToken(const std::string& suffix_, uint64_t char_index_) : TextToken(CLOSE_SQUARE_BRACKET_TOKEN, suffix_, char_index_, 1) {}
};

/// The name of a punctuation token id (10 to 40), e.g. "QUESTION_MARK_TOKEN"; "[Unknown]" for any other id.
std::string tokenName(int type);

/// A new punctuation token of that id at that index with its fixed length; id 16 gives a ']' with an empty
/// suffix. Null for ids outside 10 to 40.
TokenRef makeToken(int type, uint64_t char_index);

} // namespace Virel
