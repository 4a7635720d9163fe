#pragma once

#include "lang/frontend/SourceBuffer.h"
#include "lang/frontend/Token.h"
#include <vector>

namespace Virel
{

/// Turns Virel source text into tokens in one pass with one byte of look-ahead.
class Lexer
{
public:
	/// Appends the buffer's tokens in source order. Throws LexerExcep (position length 1) at the first error;
	/// the tokens appended before it stay in the vector.
	static void process(const SourceBufferRef& buffer, std::vector<TokenRef>& tokens_out);
};

} // namespace Virel
