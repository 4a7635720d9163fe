// The expression rules of LangParser, from let blocks down to literals, names, calls and bracket literals.

#include "lang/frontend/LangParser.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BitwiseExpression.h"
#include "lang/ast/BooleanExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/ComparisonExpression.h"
#include "lang/ast/DivExpression.h"
#include "lang/ast/IfExpression.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/vm/FunctionExpression.h"
#include "utils/TextCursor.h"

namespace Virel
{

namespace
{

/// The repeat count after the suffix letters, when digits follow them.
void parseSuffixCount(const ParseInfo& p, const std::string& suffix, size_t num_letters, const std::string& what, bool& has_count, int32_t& count)
{
	// The caller has already matched the letters and passes how many there are: "va12" with
	// num_letters 2 leaves "12", so has_count is true and count is 12. A bare "va" gives has_count
	// false and count 0, so a caller can tell a missing count from a written zero.
	has_count = suffix.size() > num_letters;
	count = 0;
	if(!has_count)
		return;
	const std::string digits = suffix.substr(num_letters);
	TextCursor cursor(digits);
	// The rest has to be one integer to its last character; without the atEnd() test, trailing
	// characters would be dropped silently.
	if(!cursor.parseInt(count) || !cursor.atEnd())
		LangParser::errorAtCurrent(p, "Invalid " + what + " literal suffix '" + suffix + "'.");
}

} // namespace

// The entry for a complete expression: arguments, subscripts, tuple elements, let values and
// bodies come back through here. The guard therefore counts each bracket level, so "((1))" is
// three levels deep at the 1.
ASTNodeRef LangParser::parseExpression(ParseInfo& p)
{
	const NestingGuard nesting(p);
	return parseLet(p);
}

// Let blocks

ASTNodeRef LangParser::parseLet(ParseInfo& p)
{
	// Keywords reach the parser as plain identifier tokens, so "let" is recognised by its text.
	if(!isIdentifierCurrent(p, "let"))
		return parseTernaryConditionalExpression(p);

	const SourceLocation loc = currentLocation(p);
	p.i++;

	std::vector<LetNodeRef> lets;
	// Clauses have no separator: in "let a = 1 b = 2 in a + b" the value 1 ends at b, because no
	// operator rule continues with an identifier. The loop also stops at the end of the tokens,
	// which leaves the missing "in" to be reported below.
	while(p.i < p.tokens.size() && !isIdentifierCurrent(p, "in"))
	{
		const size_t start = p.i;
		const LetNodeRef clause = parseLetClause(p);
		// The clause is compared before it is added, as it would otherwise clash with itself. The
		// error points at the first token of the later clause, which may be its type rather than
		// the repeated name.
		for(const LetNodeRef& earlier : lets)
			for(const LetNodeVar& earlier_var : earlier->vars)
				for(const LetNodeVar& var : clause->vars)
					if(var.name == earlier_var.name)
						throw LangParserExcep("Let with this name already defined in let block.",
							errorPosition(p.buffer, p.tokens[start]->char_index, p.tokens[start]->length));
		lets.push_back(clause);
	}

	parseSpecificIdentifier(p, "in");
	// The body takes in as much as an expression can, so "let a = 1 in a + 2" has the body a + 2.
	const ASTNodeRef body = parseExpression(p);
	return new LetBlock(body, lets, loc);
}

Reference<LetNode> LangParser::parseLetClause(ParseInfo& p)
{
	// A clause is one or more names separated by commas, each with an optional type before it,
	// then '=' and a single value that belongs to all of them.
	const SourceLocation loc = currentLocation(p);
	std::vector<LetNodeVar> vars;
	while(true)
	{
		const size_t start = p.i;
		std::string name = parseIdentifier(p, "variable name");
		TypeRef declared_type;
		// The first identifier is the name only if ',' or '=' follows. In "float y = 2.0" the next
		// token is y, so "float" began a type: the position is reset, parseType reads it again and
		// y becomes the name. A declared type thus has to start with an identifier.
		if(!isTokenCurrent(p, EQUALS_TOKEN) && !isTokenCurrent(p, COMMA_TOKEN))
		{
			p.i = start;
			declared_type = parseType(p);
			name = parseIdentifier(p, "variable name");
		}
		vars.push_back(LetNodeVar(name, declared_type));

		if(isTokenCurrent(p, COMMA_TOKEN))
		{
			p.i++;
			continue;
		}
		if(isTokenCurrent(p, EQUALS_TOKEN))
			break;
		errorAtCurrent(p, "Expected ',' or '=' while parsing let.");
	}
	parseToken(p, EQUALS_TOKEN);
	const ASTNodeRef value = parseExpression(p);
	return new LetNode(vars, value, loc);
}

// Operators

ASTNodeRef LangParser::parseTernaryConditionalExpression(ParseInfo& p)
{
	// Groups to the right: "a ? b : c ? d : e" is a ? b : (c ? d : e). Both branches use this rule
	// and not parseExpression, so a let block in a branch needs parentheses.
	const ASTNodeRef condition = parseBinaryLogicalExpression(p);
	if(!isTokenCurrent(p, QUESTION_MARK_TOKEN))
		return condition;
	// The branches recurse without passing parseExpression, so their depth has to be counted here.
	const NestingGuard nesting(p);
	p.i++;
	const ASTNodeRef then_expr = parseTernaryConditionalExpression(p);
	parseToken(p, COLON_TOKEN);
	const ASTNodeRef else_expr = parseTernaryConditionalExpression(p);
	return new IfExpression(condition, then_expr, else_expr, condition->location);
}

// && and || share one level and group to the left: "a || b && c" is (a || b) && c, unlike in C.
ASTNodeRef LangParser::parseBinaryLogicalExpression(ParseInfo& p)
{
	ASTNodeRef left = parseBinaryBitwiseExpression(p);
	ChainNesting chain(p);
	while(isTokenCurrent(p, AND_TOKEN) || isTokenCurrent(p, OR_TOKEN))
	{
		const uint32_t op = isTokenCurrent(p, AND_TOKEN) ? BOOLEAN_AND : BOOLEAN_OR;
		chain.addLevel();
		const SourceLocation loc = currentLocation(p);
		p.i++;
		const ASTNodeRef right = parseBinaryBitwiseExpression(p);
		left = new BinaryBooleanExpr(op, left, right, loc);
	}
	return left;
}

// &, | and ^ also share one level, so "a | b & c" is (a | b) & c. They bind looser than
// comparisons: "a & b == c" is a & (b == c).
ASTNodeRef LangParser::parseBinaryBitwiseExpression(ParseInfo& p)
{
	ASTNodeRef left = parseComparisonExpression(p);
	ChainNesting chain(p);
	while(true)
	{
		uint32_t op;
		if(isTokenCurrent(p, BITWISE_AND_TOKEN))
			op = BITWISE_AND;
		else if(isTokenCurrent(p, BITWISE_OR_TOKEN))
			op = BITWISE_OR;
		else if(isTokenCurrent(p, BITWISE_XOR_TOKEN))
			op = BITWISE_XOR;
		else
			return left;
		chain.addLevel();
		const SourceLocation loc = currentLocation(p);
		p.i++;
		const ASTNodeRef right = parseComparisonExpression(p);
		left = new BinaryBitwiseExpression(op, left, right, loc);
	}
}

// Accepts at most one comparison, since it returns after the first match. In "a < b < c" the
// second '<' is left unconsumed and no looser rule takes it, so chained comparisons need
// parentheses.
ASTNodeRef LangParser::parseComparisonExpression(ParseInfo& p)
{
	const ASTNodeRef left = parseShiftExpression(p);
	for(uint32_t type : comparisonTokenTypes)
	{
		if(isTokenCurrent(p, type))
		{
			const SourceLocation loc = currentLocation(p);
			// The node takes its operator as a token, so one is made with the matched type at the
			// operator's place in the source.
			const TokenRef op_token = makeToken((int)type, p.tokens[p.i]->char_index);
			p.i++;
			const ASTNodeRef right = parseShiftExpression(p);
			return new ComparisonExpression(op_token, left, right, loc);
		}
	}
	return left;
}

// Shifts build the same node class as the bitwise operators but bind tighter than comparisons and
// looser than sums: "1 << 2 + 3" is 1 << 5, that is 32.
ASTNodeRef LangParser::parseShiftExpression(ParseInfo& p)
{
	ASTNodeRef left = parseAddSubExpression(p);
	ChainNesting chain(p);
	while(isTokenCurrent(p, LEFT_SHIFT_TOKEN) || isTokenCurrent(p, RIGHT_SHIFT_TOKEN))
	{
		const uint32_t op = isTokenCurrent(p, LEFT_SHIFT_TOKEN) ? BITWISE_LEFT_SHIFT : BITWISE_RIGHT_SHIFT;
		chain.addLevel();
		const SourceLocation loc = currentLocation(p);
		p.i++;
		const ASTNodeRef right = parseAddSubExpression(p);
		left = new BinaryBitwiseExpression(op, left, right, loc);
	}
	return left;
}

// Wrapping the tree built so far as the left operand makes the chain group to the left: "10 - 4 -
// 3" is (10 - 4) - 3 = 3, where grouping to the right would give 9.
ASTNodeRef LangParser::parseAddSubExpression(ParseInfo& p)
{
	ASTNodeRef left = parseMulDivExpression(p);
	ChainNesting chain(p);
	while(isTokenCurrent(p, PLUS_TOKEN) || isTokenCurrent(p, MINUS_TOKEN))
	{
		const bool is_add = isTokenCurrent(p, PLUS_TOKEN);
		chain.addLevel();
		const SourceLocation loc = currentLocation(p);
		p.i++;
		const ASTNodeRef right = parseMulDivExpression(p);
		if(is_add)
			left = new AdditionExpression(left, right, loc);
		else
			left = new SubtractionExpression(left, right, loc);
	}
	return left;
}

// Groups to the left as well: "12 / 2 * 3" is (12 / 2) * 3 = 18.
ASTNodeRef LangParser::parseMulDivExpression(ParseInfo& p)
{
	ASTNodeRef left = parseUnaryExpression(p);
	ChainNesting chain(p);
	while(isTokenCurrent(p, ASTERISK_TOKEN) || isTokenCurrent(p, FORWARDS_SLASH_TOKEN))
	{
		const bool is_mul = isTokenCurrent(p, ASTERISK_TOKEN);
		chain.addLevel();
		const SourceLocation loc = currentLocation(p);
		p.i++;
		const ASTNodeRef right = parseUnaryExpression(p);
		if(is_mul)
			left = new MulExpression(left, right, loc);
		else
			left = new DivExpression(left, right, loc);
	}
	return left;
}

ASTNodeRef LangParser::parseUnaryExpression(ParseInfo& p)
{
	// The operand includes the postfix forms, so "-a.b" negates a.b. A minus directly before a
	// digit does not arrive here, because the lexer has made it part of the literal.
	if(isTokenCurrent(p, MINUS_TOKEN) || isTokenCurrent(p, EXCLAMATION_MARK_TOKEN))
	{
		// Prefix operators recurse directly into this rule, so a long run such as "!!!!x" is
		// counted here.
		const NestingGuard nesting(p);
		const bool is_minus = isTokenCurrent(p, MINUS_TOKEN);
		const SourceLocation loc = currentLocation(p);
		p.i++;
		const ASTNodeRef operand = parseUnaryExpression(p);
		if(is_minus)
			return new UnaryMinusExpression(operand, loc);
		return new LogicalNegationExpr(operand, loc);
	}
	return parseHighPrecedenceExpression(p);
}

ASTNodeRef LangParser::parseHighPrecedenceExpression(ParseInfo& p)
{
	// Each postfix form wraps e and the loop goes on with the result, so "f(1)[0].x" is read from
	// left to right. At least one token has been consumed by then, which keeps p.i - 1 valid as
	// the location of a call.
	ASTNodeRef e = parseBasicExpression(p);
	ChainNesting chain(p);
	while(true)
	{
		if(isTokenCurrent(p, OPEN_PARENTHESIS_TOKEN))
		{
			chain.addLevel();
			// A call of e; a plain name is a Variable callee like any other expression.
			const SourceLocation loc = tokenLocation(p, p.i - 1);
			p.i++;
			if(p.i >= p.tokens.size())
				errorAtCurrent(p, "Expected ')'");
			Reference<FunctionExpression> call = new FunctionExpression(loc);
			call->get_func_expr = e;
			if(!isTokenCurrent(p, CLOSE_PARENTHESIS_TOKEN))
			{
				call->argument_expressions.push_back(parseExpression(p));
				// Each further argument needs a comma before it. A trailing comma is refused,
				// because parseExpression then meets the ')'.
				while(p.i < p.tokens.size() && !isTokenCurrent(p, CLOSE_PARENTHESIS_TOKEN))
				{
					parseToken(p, COMMA_TOKEN);
					call->argument_expressions.push_back(parseExpression(p));
				}
			}
			parseToken(p, CLOSE_PARENTHESIS_TOKEN);
			e = call;
		}
		else if(isTokenCurrent(p, OPEN_SQUARE_BRACKET_TOKEN))
		{
			chain.addLevel();
			// Kept for stepping back: whether this '[' opens a subscript or a separate literal
			// shows only after the first expression inside it.
			const size_t bracket_index = p.i;
			const SourceLocation loc = currentLocation(p);
			p.i++;
			const ASTNodeRef index = parseExpression(p);
			if(p.i >= p.tokens.size())
				errorAtCurrent(p, "End of buffer while parsing array subscript expression.");
			// A subscript closes with a bare ']', a literal has a suffix on its ']' or a comma
			// after its first element. In "if b [1, 2]v else c" the comma shows that the bracket
			// starts the then branch and does not index b. "a[i]" becomes the call elem(a, i).
			if(isTokenCurrent(p, CLOSE_SQUARE_BRACKET_TOKEN) && static_cast<const TextToken&>(*p.tokens[p.i]).text.empty())
			{
				p.i++;
				e = new FunctionExpression(loc, "elem", e, index);
			}
			else if(isTokenCurrent(p, CLOSE_SQUARE_BRACKET_TOKEN) || isTokenCurrent(p, COMMA_TOKEN))
			{
				// A bracket literal, not a subscript: leave it to the enclosing rule.
				p.i = bracket_index;
				return e;
			}
			else
				errorAtCurrent(p, "Expected ']' or ','.");
		}
		else if(isTokenCurrent(p, DOT_TOKEN))
		{
			chain.addLevel();
			const SourceLocation loc = currentLocation(p);
			p.i++;
			// Field access is a call with the object as its argument: "v.x" becomes x(v). A
			// following '(' calls that result, so "v.f(2)" is (f(v))(2) and not f(v, 2).
			const std::string field = parseIdentifier(p, "field name");
			e = new FunctionExpression(loc, field, e);
		}
		else
			return e;
	}
}

// Basic expressions

ASTNodeRef LangParser::parseBasicExpression(ParseInfo& p)
{
	if(p.i >= p.tokens.size())
		errorAtCurrent(p, "End of buffer while parsing basic expression.");

	const uint32_t type = p.tokens[p.i]->type;
	if(type == OPEN_PARENTHESIS_TOKEN)
	{
		const SourceLocation loc = currentLocation(p);
		p.i++;
		if(isTokenCurrent(p, CLOSE_PARENTHESIS_TOKEN))
			errorAtCurrent(p, "Empty tuples not allowed.");
		const ASTNodeRef e = parseExpression(p);
		// A single expression in parentheses is returned as it is, without a node of its own; only
		// a comma makes a tuple, so "(1)" is an integer and "(1, 2)" a TupleLiteral.
		if(!isTokenCurrent(p, COMMA_TOKEN))
		{
			parseToken(p, CLOSE_PARENTHESIS_TOKEN);
			return e;
		}
		p.i++;
		std::vector<ASTNodeRef> elems = { e };
		while(true)
		{
			elems.push_back(parseExpression(p));
			if(isTokenCurrent(p, CLOSE_PARENTHESIS_TOKEN))
			{
				p.i++;
				return new TupleLiteral(elems, loc);
			}
			if(!isTokenCurrent(p, COMMA_TOKEN))
				errorAtCurrent(p, "Unexpected token while parsing tuple.");
			p.i++;
		}
	}
	// Relies on the literal types having the lowest values in the token enumeration,
	// CHAR_LITERAL_TOKEN being the last. The default case of parseLiteral depends on the same
	// order.
	if(type <= CHAR_LITERAL_TOKEN)
		return parseLiteral(p);
	if(type == IDENTIFIER_TOKEN)
		return isIdentifierCurrent(p, "if") ? parseIfExpression(p) : parseVariableExpression(p);
	if(type == OPEN_SQUARE_BRACKET_TOKEN)
		return parseArrayOrVectorLiteral(p);
	if(type == BACK_SLASH_TOKEN)
		return parseAnonFunction(p);
	errorAtCurrent(p, "Expected literal or identifier in expression.");
}

ASTNodeRef LangParser::parseVariableExpression(ParseInfo& p)
{
	const SourceLocation loc = currentLocation(p);
	const std::string name = parseIdentifier(p, "variable name");
	// The name is already consumed, so the error refers to the previous token.
	if(isKeyword(name))
		throw LangParserExcep("Cannot call a variable '" + name + "' - is a keyword.  ", errorPositionPrevToken(p));
	return new Variable(name, loc);
}

ASTNodeRef LangParser::parseLiteral(ParseInfo& p)
{
	const SourceLocation loc = currentLocation(p);
	const Token& t = *p.tokens[p.i];
	p.i++;
	// The casts rely on the lexer pairing each token type with its class.
	switch(t.type)
	{
	case INT_LITERAL_TOKEN:
	{
		const IntLiteralToken& i = static_cast<const IntLiteralToken&>(t);
		return new IntLiteral(i.value, i.num_bits, i.is_signed, loc);
	}
	case FLOAT_LITERAL_TOKEN:
	{
		const FloatLiteralToken& f = static_cast<const FloatLiteralToken&>(t);
		// A suffix decides first: 1.5f is a float and 1.5d a double whatever the settings; a plain
		// 1.5 follows floating_point_literals_default_to_double.
		if(f.suffix == 'f' || (f.suffix != 'd' && !floating_point_literals_default_to_double))
			return new FloatLiteral((float)f.value, loc);
		return new DoubleLiteral(f.value, loc);
	}
	case BOOL_LITERAL_TOKEN:
		return new BoolLiteral(static_cast<const BoolLiteralToken&>(t).value, loc);
	case STRING_LITERAL_TOKEN:
		return new StringLiteral(static_cast<const TextToken&>(t).text, loc);
	default: // CHAR_LITERAL_TOKEN
		return new CharLiteral(static_cast<const TextToken&>(t).text, loc);
	}
}

ASTNodeRef LangParser::parseIfExpression(ParseInfo& p)
{
	const SourceLocation loc = currentLocation(p);
	parseSpecificIdentifier(p, "if");
	if(p.i >= p.tokens.size())
		errorAtCurrent(p, "End of buffer while parsing if expression.");

	if(isTokenCurrent(p, OPEN_PARENTHESIS_TOKEN))
	{
		// Either the call form if(c, a, b), or a parenthesised start of the condition.
		const size_t paren_index = p.i;
		p.i++;
		// Only what follows the first expression tells the two forms apart. A comma means "if(c,
		// a, b)"; otherwise the result is dropped and parsing restarts at the '(', so that in "if
		// (a + b) * c > 0 then" the whole comparison becomes the condition.
		const ASTNodeRef first = parseExpression(p);
		if(p.i >= p.tokens.size())
			errorAtCurrent(p, "End of buffer while parsing if expression.");
		if(isTokenCurrent(p, COMMA_TOKEN))
		{
			p.i++;
			const ASTNodeRef then_expr = parseExpression(p);
			parseToken(p, COMMA_TOKEN);
			const ASTNodeRef else_expr = parseExpression(p);
			parseToken(p, CLOSE_PARENTHESIS_TOKEN);
			return new IfExpression(first, then_expr, else_expr, loc);
		}
		p.i = paren_index;
	}

	const ASTNodeRef condition = parseExpression(p);
	// "then" may be left out where the condition ends by itself. It is needed before a branch that
	// starts with '(', since "if c (a) else b" reads c(a) as the condition.
	if(isIdentifierCurrent(p, "then"))
		p.i++;
	const ASTNodeRef then_expr = parseExpression(p);
	parseSpecificIdentifier(p, "else");
	const ASTNodeRef else_expr = parseExpression(p);
	return new IfExpression(condition, then_expr, else_expr, loc);
}

ASTNodeRef LangParser::parseArrayOrVectorLiteral(ParseInfo& p)
{
	const SourceLocation loc = currentLocation(p);
	parseToken(p, OPEN_SQUARE_BRACKET_TOKEN);

	std::vector<ASTNodeRef> elems;
	if(!isTokenCurrent(p, CLOSE_SQUARE_BRACKET_TOKEN))
	{
		while(true)
		{
			elems.push_back(parseExpression(p));
			if(isTokenCurrent(p, CLOSE_SQUARE_BRACKET_TOKEN))
				break;
			parseToken(p, COMMA_TOKEN);
			if(isTokenCurrent(p, CLOSE_SQUARE_BRACKET_TOKEN))
				break; // A trailing comma is accepted.
		}
	}

	// The token here is a ']' on each way out of the block above, which makes the cast valid; the
	// suffix is part of that token.
	const std::string suffix = static_cast<const TextToken&>(*p.tokens[p.i]).text;
	p.i++;

	bool has_count;
	int32_t count;
	if(!suffix.empty() && suffix[0] == 'a')
	{
		parseSuffixCount(p, suffix, 1, "array", has_count, count);
		return new ArrayLiteral(elems, loc, has_count, count);
	}
	// Has to come before the test for 'v' alone, which "va8" would also pass, leaving "a8" to be
	// refused as a count.
	if(suffix.size() >= 2 && suffix[0] == 'v' && suffix[1] == 'a')
	{
		parseSuffixCount(p, suffix, 2, "varray", has_count, count);
		return new VArrayLiteral(elems, loc, has_count, count);
	}
	if(!suffix.empty() && suffix[0] == 'v')
	{
		parseSuffixCount(p, suffix, 1, "vector", has_count, count);
		return new VectorLiteral(elems, loc, has_count, count);
	}
	// Unlike parentheses, this form can write a tuple of one element: "[1]t".
	if(!suffix.empty() && suffix[0] == 't')
		return new TupleLiteral(elems, loc);
	// An empty suffix ends here too: a bare "[1, 2]" is not a literal.
	errorAtCurrent(p, "Unknown square bracket literal suffix '" + suffix + "'.");
}

} // namespace Virel
