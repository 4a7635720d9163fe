/*
 * Runs source strings through the lexer and compares the results with expected text held in
 * tables. Successful input goes through lex and then describe, which flattens a token vector into
 * one string, so kinds, payloads, byte offsets and lengths are checked by a single comparison per
 * row. Failing input is checked through the caught LexerExcep, first for its bare message and
 * position, then for the message with the source line and marker. The last tests cover what stays
 * in the output vector after an error and how a buffer is read from disk.
 */
#include "lang/frontend/Lexer.h"

#include "lang/frontend/BaseException.h"
#include <gtest/gtest.h>
#include <sstream>

using namespace Virel;

namespace
{

// An exception from process passes straight through and takes the local vector with it, so a
// caller that wants the tokens found before an error has to call process itself.
std::vector<TokenRef> lex(const std::string& text)
{
	std::vector<TokenRef> tokens;
	Lexer::process(new SourceBuffer("buf", text), tokens);
	return tokens;
}

/// One word per token: kind:payload@index+length.
std::string describe(const std::vector<TokenRef>& tokens)
{
	std::ostringstream s;
	for(size_t i = 0; i < tokens.size(); ++i)
	{
		const Token* t = tokens[i].getPointer();
		if(i > 0)
			s << " ";
		// The type tag decides which subclass the static_cast may assume, so a new token kind with
		// a payload needs its own case; in the default branch it would show only its name.
		switch(t->type)
		{
		case FLOAT_LITERAL_TOKEN:
		{
			const FloatLiteralToken* f = static_cast<const FloatLiteralToken*>(t);
			s << "float:" << f->value;
			// A zero suffix means none was recorded. Writing it anyway would put a NUL character
			// into the text and break the comparison for a row such as 1.5.
			if(f->suffix != 0)
				s << f->suffix;
			break;
		}
		case INT_LITERAL_TOKEN:
		{
			const IntLiteralToken* n = static_cast<const IntLiteralToken*>(t);
			// Sign and width are printed even when the source has no suffix, which makes the
			// default type visible: 42 becomes 42i32.
			s << "int:" << n->value << (n->is_signed ? "i" : "u") << n->num_bits;
			break;
		}
		case BOOL_LITERAL_TOKEN: s << "bool:" << (static_cast<const BoolLiteralToken*>(t)->value ? "true" : "false"); break;
		case STRING_LITERAL_TOKEN: s << "str:" << static_cast<const TextToken*>(t)->text; break;
		case CHAR_LITERAL_TOKEN: s << "char:" << static_cast<const TextToken*>(t)->text; break;
		case IDENTIFIER_TOKEN: s << "id:" << static_cast<const TextToken*>(t)->text; break;
		// The bracket carries its suffix as text, empty for a plain one, and is written as the
		// character itself instead of its token name.
		case CLOSE_SQUARE_BRACKET_TOKEN: s << "]" << static_cast<const TextToken*>(t)->text; break;
		default: s << tokenName((int)t->type);
		}
		s << "@" << t->char_index << "+" << t->length;
	}
	return s.str();
}

} // namespace

TEST(LexerTest, TokenKindsLengthsAndSuffixes)
{
	// Some rows pin less obvious rules. 0x18000i16 keeps the low 16 bits, 0x8000, which read as
	// signed give -32768; decimal literals are not wrapped, so 9223372036854775807 stays whole
	// although typed i32. A minus sign rules out the hexadecimal prefix: -0x1 is -0 followed by
	// the identifier x1. A bracket's length stays 1 whatever its suffix, yet scanning resumes
	// after the suffix, so in ]v4) the parenthesis is at 3.
	const std::pair<const char*, const char*> cases[] = {
		{ "", "" },
		{ "  \t\r\n ", "" },
		// Minus signs: directly before a digit they belong to the literal.
		{ "x-1", "id:x@0+1 int:-1i32@1+2" },
		{ "x - 1", "id:x@0+1 MINUS@2+1 int:1i32@4+1" },
		{ "x -1", "id:x@0+1 int:-1i32@2+2" },
		{ "x->y", "id:x@0+1 RIGHT_ARROW@1+2 id:y@3+1" },
		{ "a-", "id:a@0+1 MINUS@1+1" },
		{ "- -x", "MINUS@0+1 MINUS@2+1 id:x@3+1" },
		// Reals.
		{ "1.5f", "float:1.5f@0+4" },
		{ "1.5d", "float:1.5d@0+4" },
		{ "1.5F", "float:1.5@0+4" },
		{ "1.5", "float:1.5@0+3" },
		{ "2e3", "float:2000@0+3" },
		{ "5.", "float:5@0+2" },
		{ "-0.25f", "float:-0.25f@0+6" },
		{ "1.5fd", "float:1.5f@0+4 id:d@4+1" },
		// Integers.
		{ "42", "int:42i32@0+2" },
		{ "42u", "int:42u32@0+3" },
		{ "42u64", "int:42u64@0+5" },
		{ "42i16", "int:42i16@0+5" },
		{ "0xFF", "int:255i32@0+4" },
		{ "0xffu16", "int:255u16@0+7" },
		{ "0xFFFFFFFFFFFFFFFF", "int:-1i32@0+18" },
		// Hexadecimal literals are bit patterns wrapped to their type's width.
		{ "0xFFFF0000", "int:-65536i32@0+10" },
		{ "0x80000000", "int:-2147483648i32@0+10" },
		{ "0xFFFFFFFFu", "int:4294967295u32@0+11" },
		{ "0x1FFFFu16", "int:65535u16@0+10" },
		{ "0x18000i16", "int:-32768i16@0+10" },
		{ "0xFFFFFFFF00000000i64", "int:-4294967296i64@0+21" },
		{ "-0x1", "int:0i32@0+2 id:x1@2+2" },
		{ "9223372036854775807", "int:9223372036854775807i32@0+19" },
		{ "-9223372036854775808", "int:-9223372036854775808i32@0+20" },
		{ "3x", "int:3i32@0+1 id:x@1+1" },
		// Bracket suffixes.
		{ "]va16", "]va16@0+1" },
		{ "]va3", "]va3@0+1" },
		{ "]x", "]@0+1 id:x@1+1" },
		{ "]7", "]@0+1 int:7i32@1+1" },
		{ "]t", "]t@0+1" },
		{ "]a", "]a@0+1" },
		{ "]v4)", "]v4@0+1 CLOSE_PARENTHESIS@3+1" },
		// Identifiers and bools.
		{ "truex", "id:truex@0+5" },
		{ "true false", "bool:true@0+4 bool:false@5+5" },
		{ "_a1 b_2", "id:_a1@0+3 id:b_2@4+3" },
		{ "def let in fn", "id:def@0+3 id:let@4+3 id:in@8+2 id:fn@11+2" },
		// Comments.
		{ "a#b\nc", "id:a@0+1 id:c@4+1" },
		{ "a # comment", "id:a@0+1" },
		{ "a#x\r\nb", "id:a@0+1 id:b@5+1" },
		{ "a#x\rb", "id:a@0+1" }, // A lone carriage return does not end a comment.
		{ "a#x\rb\nc", "id:a@0+1 id:c@6+1" },
		// Punctuation.
		{ ",(){}[]:=+/\\*.^?", "COMMA@0+1 OPEN_PARENTHESIS@1+1 CLOSE_PARENTHESIS@2+1 OPEN_BRACE@3+1 CLOSE_BRACE@4+1 "
			"OPEN_SQUARE_BRACKET@5+1 ]@6+1 COLON@7+1 EQUALS@8+1 PLUS@9+1 FORWARDS_SLASH@10+1 BACK_SLASH@11+1 "
			"ASTERISK@12+1 DOT@13+1 BITWISE_XOR_TOKEN@14+1 QUESTION_MARK_TOKEN@15+1" },
		{ "== != || && <= << >= >>", "DOUBLE_EQUALS@0+2 NOT_EQUALS@3+2 OR@6+2 AND@9+2 LESS_EQUAL@12+2 LEFT_SHIFT_TOKEN@15+2 "
			"GREATER_EQUAL@18+2 RIGHT_SHIFT_TOKEN@21+2" },
		{ "= ! | & < >", "EQUALS@0+1 EXCLAMATION_MARK@2+1 BITWISE_OR_TOKEN@4+1 BITWISE_AND_TOKEN@6+1 LEFT_ANGLE_BRACKET@8+1 RIGHT_ANGLE_BRACKET@10+1" },
		{ "a<b>>c", "id:a@0+1 LEFT_ANGLE_BRACKET@1+1 id:b@2+1 RIGHT_SHIFT_TOKEN@3+2 id:c@5+1" },
		// String and char literals: lengths count the source bytes, payloads are unescaped.
		{ "\"ab\"", "str:ab@0+4" },
		{ "\"\"", "str:@0+2" },
		{ "\"a\\\"b\\n\"", "str:a\"b\n@0+8" },
		{ "\"it's\"", "str:it's@0+6" },
		{ "\"\\u{E9}\"", "str:\xC3\xA9@0+8" },
		{ "\"\\u{1F600}\"", "str:\xF0\x9F\x98\x80@0+11" },
		{ "\"a\nb\"", "str:a\nb@0+5" },
		{ "'a'", "char:a@0+3" },
		{ "'''", "char:'@0+3" },
		{ "'\\''", "char:'@0+4" },
		{ "'\"'", "char:\"@0+3" },
		{ "'\\t'", "char:\t@0+4" },
		{ "'\\u{41}'", "char:A@0+8" },
	};
	// A mismatch does not end the loop, so one run reports every failing row, each identified by
	// its source text.
	for(const auto& c : cases)
		EXPECT_EQ(describe(lex(c.first)), c.second) << "source: " << c.first;
}

TEST(LexerTest, Errors)
{
	struct Case
	{
		const char* text;
		const char* message;
		uint64_t index;
	};
	// The index depends on the stage that failed. An unterminated string points at its last byte
	// ("abc gives 3), but one past the end if the text stops after a backslash. Bad code points
	// are reported just after the closing brace, bad hexadecimal digits at the literal's start,
	// and a bad integer width at the suffix letter. Sixteen hexadecimal digits are accepted in the
	// other table; the seventeen here are too long. A char literal takes one raw byte, so the
	// second byte of a two-byte character stands where the quote is expected.
	const Case cases[] = {
		{ "a % b", "Invalid character '%'.", 2 },
		{ "x = \xC3\xA9", "Invalid character '\xC3'.", 4 },
		{ "\"", "End of input while parsing string literal.", 0 },
		{ "\"abc", "End of input while parsing string literal.", 3 },
		{ "\"ab\\", "End of input while parsing string literal.", 4 },
		{ "\"a\\qb\"", "Invalid escape character.", 3 },
		{ "'", "End of input while parsing char literal.", 1 },
		{ "'\\", "End of input while parsing char literal.", 2 },
		{ "'\\q'", "Invalid escape character.", 2 },
		{ "'ab'", "Error while parsing character literal, was expecting a single quote.", 2 },
		{ "''x", "Error while parsing character literal, was expecting a single quote.", 2 },
		{ "'a", "Error while parsing character literal, was expecting a single quote.", 2 },
		{ "'\xC3\xA9'", "Error while parsing character literal, was expecting a single quote.", 2 },
		{ "\"\\u41\"", "Error while parsing character literal, was expecting a '{'.", 3 },
		{ "\"\\u{4g}\"", "Error while parsing escape sequence in character literal: invalid character 'g'.", 5 },
		{ "\"\\u{41", "End of input while parsing char literal.", 6 },
		{ "\"\\u{}\"", "Error while parsing escape sequence: Failed to convert '', string was empty. ", 5 },
		{ "'\\u{123456789}'", "Error while parsing escape sequence: Failed to convert '123456789', string was too long. ", 14 },
		{ "\"\\u{110000}\"", "Invalid code point '110000'.", 11 },
		// Surrogates would make invalid UTF-8.
		{ "\"\\u{D800}\"", "Invalid code point 'D800'.", 9 },
		{ "'\\u{dfff}'", "Invalid code point 'dfff'.", 9 },
		{ "0x", "Failed to parse hexadecimal integer literal.", 0 },
		{ "a 0xg", "Failed to parse hexadecimal integer literal.", 2 },
		{ "0x11112222333344445", "Failed to convert '11112222333344445', string was too long.", 0 },
		{ "9223372036854775808 x", "Failed to parse int.  (Next chars '9223372036854775808')", 0 },
		{ "42i8", "Integer must have 16, 32 or 64 bits.", 2 },
		{ "42u8", "Integer must have 16, 32 or 64 bits.", 2 },
		{ "42i", "Failed to parse integer suffix after 'i':.  (Next chars '')", 3 },
		{ "42ix y", "Failed to parse integer suffix after 'i':.  (Next chars 'x')", 3 },
		{ "1u99999999999", "Failed to parse integer suffix after 'u':.  (Next chars '99999999999')", 2 },
	};
	for(const Case& c : cases)
	{
		try
		{
			lex(c.text);
			// Reached only if lex returns normally. ADD_FAILURE records this and lets the
			// remaining rows run, whereas FAIL would leave the test.
			ADD_FAILURE() << "no error for: " << c.text;
		}
		catch(LexerExcep& e)
		{
			EXPECT_EQ(e.what(), c.message) << "source: " << c.text;
			EXPECT_EQ(e.position().char_index, c.index) << "source: " << c.text;
			EXPECT_EQ(e.position().len, 1u) << "source: " << c.text;
		}
	}
}

TEST(LexerTest, ErrorMarkerLines)
{
	const std::pair<const char*, const char*> cases[] = {
		{ "def f() :\n\tx % 2", "Invalid character '%'.\nbuf, line 2:\n\tx % 2\n\t  ^" },
		{ "a\r\n  42i8", "Integer must have 16, 32 or 64 bits.\nbuf, line 2:\n  42i8\n    ^" },
		// At the end of the text: line 1 and an empty source line.
		{ "x\n\"ab\\", "End of input while parsing string literal.\nbuf, line 1:\n\n^" },
		{ "\"ab", "End of input while parsing string literal.\nbuf, line 1:\n\"ab\n  ^" },
	};
	for(const auto& c : cases)
	{
		try
		{
			lex(c.first);
			ADD_FAILURE() << "no error for: " << c.first;
		}
		catch(LexerExcep& e)
		{
			EXPECT_EQ(e.messageWithPosition(), c.second);
		}
	}
}

TEST(LexerTest, TokensBeforeAnErrorStay)
{
	// The vector is owned here and filled in place, so the two identifiers pushed before the
	// dollar sign are still in it once the exception has been caught.
	std::vector<TokenRef> tokens;
	EXPECT_THROW(Lexer::process(new SourceBuffer("b", "a b $"), tokens), LexerExcep);
	EXPECT_EQ(describe(tokens), "id:a@0+1 id:b@2+1");
}

TEST(LexerTest, LoadFromDisk)
{
	// The macro must expand to a string literal, since it is joined to the path by literal
	// concatenation. The source is compared byte for byte, so a carriage return kept from the file
	// would fail the test.
	const SourceBufferRef b = SourceBuffer::loadFromDisk(NEBULITH_TEST_DATA_DIR "/lang/crlf_source.txt");
	EXPECT_EQ(b->name(), NEBULITH_TEST_DATA_DIR "/lang/crlf_source.txt");
	EXPECT_EQ(b->source(), "def f() : 1\n# comment\n");

	try
	{
		SourceBuffer::loadFromDisk(NEBULITH_TEST_DATA_DIR "/lang/no_such_file.txt");
		FAIL();
	}
	catch(BaseException& e)
	{
		// Searching backwards from position 0 can match only at the start, so this is a prefix
		// test. The reason after the colon is left open and printed on failure.
		EXPECT_EQ(e.what().rfind("Could not open '" NEBULITH_TEST_DATA_DIR "/lang/no_such_file.txt' for reading: ", 0), 0u) << e.what();
	}
}
