/*
 * Turns the text of a source buffer into the flat token list that the parser indexes, in one pass
 * from left to right. The main loop looks at the byte under the cursor and hands over to the
 * reader for that kind of token. Loop and readers share the cursor position, and a reader has to
 * move it past what it read, or the loop would not end. Whitespace and comments yield no token,
 * and malformed input ends the run with a LexerExcep. Loading a buffer's text from disk is here as
 * well.
 */
#include "lang/frontend/Lexer.h"

#include "lang/frontend/BaseException.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"
#include "utils/UTF8Utils.h"

namespace Virel
{

namespace
{

/// State of one Lexer::process call.
class LexerRun
{
public:
	LexerRun(const SourceBufferRef& buffer_, std::vector<TokenRef>& tokens_)
		: buffer(buffer_), text(buffer_->source()), cursor(text), tokens(tokens_) {}

	void run();

private:
	// The index is a byte offset and may equal text.size() for input that ends too early. Because
	// this does not return, callers may go on as if their parse had succeeded.
	[[noreturn]] void error(const std::string& message, uint64_t index) const { throw LexerExcep(message, BufferPosition(buffer, index, 1)); }

	bool atEnd() const { return cursor.position >= text.size(); }
	bool hasByteAt(uint64_t i) const { return i < text.size(); }
	char cur() const { return text[cursor.position]; }

	/// The text from index up to the next whitespace byte or the end, for "Next chars" in messages.
	std::string nextChars(uint64_t index) const;

	// Takes the token's start from the cursor, so it has to be called while the cursor is still on
	// the first byte.
	void addPunctuation(uint32_t type, uint64_t length)
	{
		tokens.push_back(new Token(type, cursor.position, length));
		cursor.position += length;
	}

	void parseStringLiteral();
	void parseCharLiteral();
	/// Reads a \u{...} escape with the cursor on the 'u'; appends the code point's UTF-8 bytes.
	void parseCodePointEscape(std::string& out);
	void parseNumericLiteral();
	void parseIdentifier();
	void parseCloseSquareBracket();
	void skipComment();

	// Holding this reference keeps the string behind text alive during the run. Members are
	// initialised in the order declared, so text has to stay above cursor, which is built from it.
	SourceBufferRef buffer;
	const std::string& text;
	TextCursor cursor;
	std::vector<TokenRef>& tokens;
};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentifierStart(char c) { return isLetter(c) || c == '_'; }
// Has to accept whatever isIdentifierStart accepts: parseIdentifier consumes its first byte
// through this test and would otherwise add empty tokens without end.
bool isIdentifierChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

std::string LexerRun::nextChars(uint64_t index) const
{
	uint64_t end = index;
	while(end < text.size() && !isWhitespace(text[end]))
		end++;
	// The index may lie at the end of the text, as after a final "5i"; the result is then empty.
	return index < text.size() ? text.substr(index, end - index) : std::string();
}

void LexerRun::run()
{
	while(!atEnd())
	{
		const char c = cur();
		const uint64_t i = cursor.position;
		if(c == '"')
			parseStringLiteral();
		else if(c == '\'')
			parseCharLiteral();
		else if(c == '-' || isDigit(c))
		{
			// The arrow is tested first, then a sign before a digit, and what remains is the
			// operator: "->" is one token, "-5" one literal, "- 5" a minus and a literal.
			if(c == '-' && hasByteAt(i + 1) && text[i + 1] == '>')
				addPunctuation(RIGHT_ARROW_TOKEN, 2);
			else if(isDigit(c) || (hasByteAt(i + 1) && isDigit(text[i + 1])))
				parseNumericLiteral(); // A minus sign directly before a digit is the literal's sign.
			else
				addPunctuation(MINUS_TOKEN, 1);
		}
		else if(isWhitespace(c))
			cursor.skipWhitespace();
		else if(isIdentifierStart(c))
			parseIdentifier();
		else
		{
			// At the end of the text this is 0, which matches no second operator character, so a
			// final '=' or '<' becomes its one-byte token.
			const char next = hasByteAt(i + 1) ? text[i + 1] : 0;
			switch(c)
			{
			case ',': addPunctuation(COMMA_TOKEN, 1); break;
			case '(': addPunctuation(OPEN_PARENTHESIS_TOKEN, 1); break;
			case ')': addPunctuation(CLOSE_PARENTHESIS_TOKEN, 1); break;
			case '[': addPunctuation(OPEN_SQUARE_BRACKET_TOKEN, 1); break;
			case '{': addPunctuation(OPEN_BRACE_TOKEN, 1); break;
			case '}': addPunctuation(CLOSE_BRACE_TOKEN, 1); break;
			case ':': addPunctuation(COLON_TOKEN, 1); break;
			case '+': addPunctuation(PLUS_TOKEN, 1); break;
			case '/': addPunctuation(FORWARDS_SLASH_TOKEN, 1); break;
			case '*': addPunctuation(ASTERISK_TOKEN, 1); break;
			case '\\': addPunctuation(BACK_SLASH_TOKEN, 1); break;
			case '.': addPunctuation(DOT_TOKEN, 1); break;
			case '^': addPunctuation(BITWISE_XOR_TOKEN, 1); break;
			case '?': addPunctuation(QUESTION_MARK_TOKEN, 1); break;
			case ']': parseCloseSquareBracket(); break;
			case '#': skipComment(); break;
			case '=':
				if(next == '=') addPunctuation(DOUBLE_EQUALS_TOKEN, 2);
				else addPunctuation(EQUALS_TOKEN, 1);
				break;
			case '!':
				if(next == '=') addPunctuation(NOT_EQUALS_TOKEN, 2);
				else addPunctuation(EXCLAMATION_MARK_TOKEN, 1);
				break;
			case '|':
				if(next == '|') addPunctuation(OR_TOKEN, 2);
				else addPunctuation(BITWISE_OR_TOKEN, 1);
				break;
			case '&':
				if(next == '&') addPunctuation(AND_TOKEN, 2);
				else addPunctuation(BITWISE_AND_TOKEN, 1);
				break;
			case '<':
				if(next == '=') addPunctuation(LESS_EQUAL_TOKEN, 2);
				else if(next == '<') addPunctuation(LEFT_SHIFT_TOKEN, 2);
				else addPunctuation(LEFT_ANGLE_BRACKET_TOKEN, 1);
				break;
			// The longer operators are tried first. Two adjacent '>' become one RIGHT_SHIFT_TOKEN
			// in any context, since the lexer knows nothing of types.
			case '>':
				if(next == '=') addPunctuation(GREATER_EQUAL_TOKEN, 2);
				else if(next == '>') addPunctuation(RIGHT_SHIFT_TOKEN, 2);
				else addPunctuation(RIGHT_ANGLE_BRACKET_TOKEN, 1);
				break;
			default:
				error(std::string("Invalid character '") + c + "'.", i);
			}
		}
	}
}

void LexerRun::parseStringLiteral()
{
	const uint64_t start = cursor.position;
	cursor.position++;
	if(atEnd())
		error("End of input while parsing string literal.", start);

	std::string s;
	while(true)
	{
		if(atEnd())
			error("End of input while parsing string literal.", text.size() - 1);
		const char c = cur();
		if(c == '"')
		{
			cursor.position++;
			break;
		}
		if(c != '\\')
		{
			// Bytes are copied unchanged, line breaks included. UTF-8 characters of several bytes
			// pass intact, as none of their bytes can equal a quote or a backslash.
			s.push_back(c);
			cursor.position++;
			continue;
		}
		cursor.position++;
		if(atEnd())
			error("End of input while parsing string literal.", text.size());
		switch(cur())
		{
		case '"': s.push_back('"'); break;
		case 'n': s.push_back('\n'); break;
		case 'r': s.push_back('\r'); break;
		case 't': s.push_back('\t'); break;
		case '\\': s.push_back('\\'); break;
		case 'u': parseCodePointEscape(s); continue; // Leaves the cursor after the '}'.
		default: error("Invalid escape character.", cursor.position);
		}
		cursor.position++;
	}
	// The token holds the decoded text but the length in the source: "a\n" in quotes has 2 bytes
	// of text and a length of 5, with the quotes and the backslash counted.
	tokens.push_back(new StringLiteralToken(s, start, cursor.position - start));
}

void LexerRun::parseCharLiteral()
{
	const uint64_t start = cursor.position;
	cursor.position++;
	if(atEnd())
		error("End of input while parsing char literal.", text.size());

	std::string s;
	if(cur() == '\\')
	{
		cursor.position++;
		if(atEnd())
			error("End of input while parsing char literal.", text.size());
		// Each simple escape steps over its own letter here, because parseCodePointEscape already
		// leaves the cursor behind its '}' and a shared step would skip the closing quote.
		switch(cur())
		{
		case '\'': s.push_back('\''); cursor.position++; break;
		case 'n': s.push_back('\n'); cursor.position++; break;
		case 'r': s.push_back('\r'); cursor.position++; break;
		case 't': s.push_back('\t'); cursor.position++; break;
		case '\\': s.push_back('\\'); cursor.position++; break;
		case 'u': parseCodePointEscape(s); break;
		default: error("Invalid escape character.", cursor.position);
		}
	}
	else
	{
		// One byte only: a character of several UTF-8 bytes is reported as a missing closing quote.
		s.push_back(cur());
		cursor.position++;
	}

	if(atEnd() || cur() != '\'')
		error("Error while parsing character literal, was expecting a single quote.", cursor.position);
	cursor.position++;
	tokens.push_back(new CharLiteralToken(s, start, cursor.position - start));
}

void LexerRun::parseCodePointEscape(std::string& out)
{
	cursor.position++; // Past the 'u'.
	if(atEnd() || cur() != '{')
		error("Error while parsing character literal, was expecting a '{'.", cursor.position);
	cursor.position++;

	std::string digits;
	while(true)
	{
		if(atEnd())
			error("End of input while parsing char literal.", text.size());
		const char c = cur();
		if(c == '}')
			break;
		if(!isHexDigit(c))
			error(std::string("Error while parsing escape sequence in character literal: invalid character '") + c + "'.", cursor.position);
		digits.push_back(c);
		cursor.position++;
	}
	cursor.position++; // Past the '}'.

	uint32_t code_point = 0;
	try
	{
		// The number of digits is not limited above, so a value that the conversion refuses comes
		// back as an exception and is reported as a LexerExcep with a position.
		code_point = hexStringToUInt32(digits);
	}
	catch(StringUtilsExcep& e)
	{
		error("Error while parsing escape sequence: " + e.what() + " ", cursor.position);
	}

	// Surrogates (0xD800 to 0xDFFF) are not characters: their UTF-8 form would be invalid text.
	if(code_point >= 0x110000 || (code_point >= 0xD800 && code_point <= 0xDFFF))
		error("Invalid code point '" + digits + "'.", cursor.position);

	out += UTF8Utils::encodeCodePoint(code_point);
}

void LexerRun::parseNumericLiteral()
{
	const uint64_t start = cursor.position;

	// Has to be asked before the integer forms, which would read "1.5" as 1 and leave ".5" behind.
	if(cursor.floatLiteralAhead())
	{
		double value;
		if(!cursor.parseDouble(value))
			error("Failed to parse real.", start);
		const char last = text[cursor.position - 1];
		// A 'd' is taken only if no 'f' or 'F' came before it, so a literal has at most one
		// suffix: "1.5fd" is 1.5f followed by the identifier d.
		if(last != 'f' && last != 'F' && !atEnd() && cur() == 'd')
			cursor.position++;
		const char final_char = text[cursor.position - 1];
		const char suffix = final_char == 'f' ? 'f' : (final_char == 'd' ? 'd' : 0); // 'F' is consumed but sets no suffix.
		tokens.push_back(new FloatLiteralToken(value, suffix, start, cursor.position - start));
		return;
	}

	int64_t value;
	const bool hexadecimal = text[start] == '0' && hasByteAt(start + 1) && text[start + 1] == 'x';
	if(hexadecimal)
	{
		cursor.position += 2;
		const uint64_t digits_start = cursor.position;
		// Neither 'i' nor 'u' is a hexadecimal digit, so this stops before a width suffix:
		// "0xFFu16" has the digits "FF".
		while(!atEnd() && isHexDigit(cur()))
			cursor.position++;
		if(cursor.position == digits_start)
			error("Failed to parse hexadecimal integer literal.", start);
		try
		{
			// The cast keeps all 64 bits, so a value with the top bit set is negative in the
			// token; is_signed tells how to read it.
			value = (int64_t)hexStringToUInt64(text.substr(digits_start, cursor.position - digits_start));
		}
		catch(StringUtilsExcep& e)
		{
			error(e.what(), start); // More than 16 digits.
		}
	}
	else if(!cursor.parseInt64(value))
		error("Failed to parse int.  (Next chars '" + nextChars(start) + "')", start);

	// Without a suffix a literal is a signed 32-bit integer. "u" alone changes only the sign and
	// keeps 32 bits, while "i" has to be followed by a width.
	uint32_t num_bits = 32;
	bool is_signed = true;
	bool bits_given = false;
	const uint64_t suffix_pos = cursor.position;
	if(!atEnd() && cur() == 'i')
	{
		cursor.position++;
		int32_t bits;
		if(!cursor.parseInt(bits))
			error("Failed to parse integer suffix after 'i':.  (Next chars '" + nextChars(suffix_pos + 1) + "')", suffix_pos + 1);
		num_bits = (uint32_t)bits;
		bits_given = true;
	}
	else if(!atEnd() && cur() == 'u')
	{
		cursor.position++;
		is_signed = false;
		if(!atEnd() && isDigit(cur()))
		{
			int32_t bits;
			if(!cursor.parseInt(bits))
				error("Failed to parse integer suffix after 'u':.  (Next chars '" + nextChars(suffix_pos + 1) + "')", suffix_pos + 1);
			num_bits = (uint32_t)bits;
			bits_given = true;
		}
	}
	// A negative width has become a huge unsigned number by the cast and is refused here too.
	if(bits_given && num_bits != 16 && num_bits != 32 && num_bits != 64)
		error("Integer must have 16, 32 or 64 bits.", suffix_pos);

	// A hexadecimal literal is a bit pattern: it is wrapped to its type's width (0xFFFF0000 is a valid int).
	if(hexadecimal && num_bits < 64)
	{
		const uint64_t low = uint64_t(value) & ((uint64_t(1) << num_bits) - 1);
		const uint64_t sign_bit = uint64_t(1) << (num_bits - 1);
		// With the sign bit set, a signed value has all higher bits filled with ones: 0xFFFF0000
		// becomes -65536 and 0xFFFFi16 becomes -1, while 0xFFFFu16 stays 65535.
		value = is_signed && (low & sign_bit) ? int64_t(low | ~((uint64_t(1) << num_bits) - 1)) : int64_t(low);
	}

	tokens.push_back(new IntLiteralToken(value, num_bits, is_signed, start, cursor.position - start));
}

void LexerRun::parseIdentifier()
{
	const uint64_t start = cursor.position;
	while(!atEnd() && isIdentifierChar(cur()))
		cursor.position++;
	const std::string word = text.substr(start, cursor.position - start);
	// Only the two boolean words get their own token type; the other words, "let" and "if" among
	// them, stay identifiers for the parser to tell apart. The whole word is compared, so
	// "trueish" is an identifier.
	if(word == "true")
		tokens.push_back(new BoolLiteralToken(true, start, 4));
	else if(word == "false")
		tokens.push_back(new BoolLiteralToken(false, start, 5));
	else
		tokens.push_back(new IdentifierToken(word, start, word.size()));
}

void LexerRun::parseCloseSquareBracket()
{
	const uint64_t start = cursor.position;
	cursor.position++;
	std::string suffix;
	// The suffix has to touch the bracket: "]v4" is one token with the suffix "v4", while "] v4"
	// is a bare bracket and an identifier. The parser uses this to tell literals from subscripts.
	if(!atEnd() && (cur() == 'a' || cur() == 'v' || cur() == 't'))
	{
		suffix.push_back(cur());
		cursor.position++;
		if(suffix[0] == 'v' && !atEnd() && cur() == 'a')
		{
			suffix.push_back('a');
			cursor.position++;
		}
		while(!atEnd() && isDigit(cur()))
		{
			suffix.push_back(cur());
			cursor.position++;
		}
	}
	tokens.push_back(new CloseSquareBracketToken(suffix, start));
}

void LexerRun::skipComment()
{
	// The end of the text also ends a comment, so a last line without a line feed is accepted.
	while(!atEnd())
	{
		const char c = cur();
		cursor.position++;
		// A line feed ends the comment, also when a carriage return comes before it; a lone carriage return does not.
		if(c == '\n')
			return;
	}
}

} // namespace

// Tokens are appended without clearing tokens_out, and those read before an error stay in it when
// the exception leaves.
void Lexer::process(const SourceBufferRef& buffer, std::vector<TokenRef>& tokens_out)
{
	LexerRun(buffer, tokens_out).run();
}

SourceBufferRef SourceBuffer::loadFromDisk(const std::string& path)
{
	try
	{
		return new SourceBuffer(path, FileUtils::readEntireFileTextMode(path));
	}
	catch(FileUtils::FileUtilsExcep& e)
	{
		// Callers thus see a file error as a BaseException and need not know the exception type of
		// FileUtils.
		throw BaseException(e.what());
	}
}

} // namespace Virel
