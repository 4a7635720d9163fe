/*
 * Recursive-descent parsing of a token list into a BufferRoot of function definitions, named
 * constants and the functions generated for structs. parseBuffer chooses the kind of item by its
 * first word, and the parsing methods share one ParseInfo, whose index i is the next unread token.
 * A parsing method either consumes its construct and leaves i just past it, or throws
 * LangParserExcep. Type names are looked up as they are read, so a struct has to precede its uses.
 * The nesting depth is kept in ParseInfo too, which bounds how deeply types can recurse.
 */
#include "lang/frontend/LangParser.h"

#include "lang/ast/BufferRoot.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/vm/Constructor.h"
#include "lang/vm/GetFieldBuiltInFunc.h"
#include "utils/StringUtils.h"

namespace Virel
{

namespace
{

/// Restores the type-parameter names in effect around a function definition, so that a definition nested in
/// a generic function does not take the enclosing function's type parameters away from it.
class TypeParamsRestorer
{
public:
	// Takes a full copy, because the parse that follows clears and refills the list itself.
	explicit TypeParamsRestorer(ParseInfo& p_) : p(p_), saved(p_.generic_type_params) {}
	// Runs when an error unwinds the stack as well, so the list is restored on both ways out.
	~TypeParamsRestorer() { p.generic_type_params = saved; }

private:
	ParseInfo& p;
	std::vector<std::string> saved;
};

} // namespace

LangParser::LangParser(bool floating_point_literals_default_to_double_, bool real_is_double_)
	: floating_point_literals_default_to_double(floating_point_literals_default_to_double_), real_is_double(real_is_double_)
{
	// The two angle brackets listed here also delimit type parameters and type arguments, so which
	// meaning applies depends on the rule being parsed.
	comparisonTokenTypes = { DOUBLE_EQUALS_TOKEN, NOT_EQUALS_TOKEN, LEFT_ANGLE_BRACKET_TOKEN, RIGHT_ANGLE_BRACKET_TOKEN, LESS_EQUAL_TOKEN, GREATER_EQUAL_TOKEN };
}

// Token operations and positions

bool LangParser::isTokenCurrent(const ParseInfo& p, uint32_t type) { return p.i < p.tokens.size() && p.tokens[p.i]->type == type; }

void LangParser::parseToken(ParseInfo& p, uint32_t type)
{
	// Checked before indexing: errorAtCurrent throws, so the lines after it can rely on p.i being
	// in range.
	if(p.i >= p.tokens.size())
		errorAtCurrent(p, "End of buffer before " + tokenName((int)type) + " token.");
	if(p.tokens[p.i]->type != type)
		errorAtCurrent(p, "Expected " + tokenName((int)type) + ", found " + tokenDescription(*p.tokens[p.i]) + ".");
	p.i++;
}

std::string LangParser::parseIdentifier(ParseInfo& p, const std::string& what)
{
	if(p.i >= p.tokens.size())
		errorAtCurrent(p, "End of buffer before " + what + " identifier.");
	if(p.tokens[p.i]->type != IDENTIFIER_TOKEN)
		errorAtCurrent(p, "Expected " + what + " identifier.");
	// The cast relies on the type check above. The index moves only on success, so an error points
	// at the offending token.
	return static_cast<const TextToken&>(*p.tokens[p.i++]).text;
}

void LangParser::parseSpecificIdentifier(ParseInfo& p, const std::string& word)
{
	if(p.i >= p.tokens.size())
		errorAtCurrent(p, "End of buffer before " + word + " identifier.");
	if(!isIdentifierCurrent(p, word.c_str()))
		errorAtCurrent(p, "Expected identifier '" + word + "'.");
	p.i++;
}

BufferPosition LangParser::errorPosition(const SourceBuffer* buffer, uint64_t index, uint64_t length)
{
	// The cast is there because SourceBufferRef is built from a non-const pointer; the reference
	// keeps the buffer alive for as long as the error that carries it.
	return BufferPosition(SourceBufferRef(const_cast<SourceBuffer*>(buffer)), index, length);
}

BufferPosition LangParser::errorPositionCurrentToken(const ParseInfo& p)
{
	if(p.i < p.tokens.size())
		return errorPosition(p.buffer, p.tokens[p.i]->char_index, p.tokens[p.i]->length);
	// Past the end: the last byte of the text.
	const size_t text_len = p.buffer->source().size();
	// A text of 10 bytes gives index 9. An empty one needs its own case, since 0 - 1 would wrap to
	// a huge size_t.
	return text_len > 0 ? errorPosition(p.buffer, text_len - 1, 1) : errorPosition(p.buffer, 0, 0);
}

BufferPosition LangParser::errorPositionPrevToken(const ParseInfo& p)
{
	// An index equal to the token count is accepted, as the last token then lies just behind it.
	if(p.i == 0 || p.i > p.tokens.size())
		return errorPosition(p.buffer, 0, 0);
	return errorPosition(p.buffer, p.tokens[p.i - 1]->char_index, p.tokens[p.i - 1]->length);
}

std::string LangParser::tokenDescription(const Token& token)
{
	// token.type selects the cast, so each type listed must belong to tokens of that class;
	// string, char and identifier tokens share TextToken.
	switch(token.type)
	{
	case FLOAT_LITERAL_TOKEN: return "float literal '" + doubleToString(static_cast<const FloatLiteralToken&>(token).value) + "'";
	case INT_LITERAL_TOKEN: return "int literal '" + int64ToString(static_cast<const IntLiteralToken&>(token).value) + "'";
	case BOOL_LITERAL_TOKEN: return std::string("bool literal '") + (static_cast<const BoolLiteralToken&>(token).value ? "true" : "false") + "'";
	case STRING_LITERAL_TOKEN: return "string literal '" + static_cast<const TextToken&>(token).text + "'";
	case CHAR_LITERAL_TOKEN: return "char literal '" + static_cast<const TextToken&>(token).text + "'";
	case IDENTIFIER_TOKEN: return "identifier '" + static_cast<const TextToken&>(token).text + "'";
	default: return tokenName((int)token.type);
	}
}

bool LangParser::isKeyword(const std::string& name) { return name == "let" || name == "def" || name == "in" || name == "fn"; }

bool LangParser::isIdentifierCurrent(const ParseInfo& p, const char* word)
{
	return p.i < p.tokens.size() && p.tokens[p.i]->type == IDENTIFIER_TOKEN && static_cast<const TextToken&>(*p.tokens[p.i]).text == word;
}

void LangParser::errorAtCurrent(const ParseInfo& p, const std::string& message) { throw LangParserExcep(message, errorPositionCurrentToken(p)); }

SourceLocation LangParser::tokenLocation(const ParseInfo& p, size_t i)
{
	// A caller may pass p.i - 1; if p.i were 0, that would wrap to a huge index and also end here.
	if(i >= p.tokens.size())
		return invalidBufferPosition();
	return SourceLocation(p.tokens[i]->char_index, p.tokens[i]->length, p.buffer);
}

LangParser::NestingGuard::NestingGuard(ParseInfo& p_) : p(p_)
{
	// Throws before the increment: a constructor that throws gets no destructor call, so a level
	// counted earlier could not be given back by this guard.
	if(p.nesting_depth >= MAX_NESTING_DEPTH)
		errorAtCurrent(p, "Expression nested too deeply.");
	p.nesting_depth++;
}

void LangParser::ChainNesting::addLevel()
{
	if(p.nesting_depth >= MAX_NESTING_DEPTH)
		errorAtCurrent(p, "Expression nested too deeply.");
	p.nesting_depth++;
	// Records how many of the shared levels this object added, since unlike a NestingGuard it can
	// add more than one.
	levels++;
}

// Top level

Reference<BufferRoot> LangParser::parseBuffer(const std::vector<TokenRef>& tokens, const SourceBufferRef& buffer, StructureTypeMap& structure_types,
	std::vector<Reference<StructureType>>& structures, uint32_t& order_num)
{
	Reference<BufferRoot> root = new BufferRoot(SourceLocation(0, 0, buffer.getPointer()));
	ParseInfo p(tokens, buffer.getPointer(), structure_types, order_num);

	// Each branch consumes at least one token or throws, so the loop ends.
	while(p.i < tokens.size())
	{
		const Token& t = *tokens[p.i];
		if(t.type != IDENTIFIER_TOKEN)
			errorAtCurrent(p, "Expected 'def'.");

		const std::string& word = static_cast<const TextToken&>(t).text;
		if(word == "def")
		{
			root->top_level_defs.push_back(parseFunctionDefinition(p));
			p.generic_type_params.clear();
			p.order_num++;
		}
		else if(word == "struct")
		{
			const Reference<StructureType> s = parseStructDefinition(p);
			// The map belongs to the caller, so a name it held before this buffer clashes as well.
			// The error points at the word struct, which t still refers to.
			if(structure_types.count(s->name))
				throw LangParserExcep("struct with name '" + s->name + "' already defined: ", errorPosition(p.buffer, t.char_index, t.length));
			// Entered only after the fields were parsed, so a struct cannot name itself as a field
			// type.
			structure_types[s->name] = s;
			structures.push_back(s);

			// The constructor, then one field accessor per field; none of them has a source position.
			std::vector<FunctionDefinition::FunctionArg> ctor_args;
			for(size_t f = 0; f < s->component_types.size(); ++f)
				ctor_args.push_back(FunctionDefinition::FunctionArg(s->component_types[f], s->component_names[f]));
			// struct P { float x, float y } yields P(float x, float y), x(P s) and y(P s). They
			// have no body; the built-in function object passed last stands in for it. All three
			// share one order number.
			root->top_level_defs.push_back(new FunctionDefinition(invalidBufferPosition(), (int32_t)p.order_num, s->name, ctor_args, ASTNodeRef(), s,
				new Constructor(s)));

			for(size_t f = 0; f < s->component_types.size(); ++f)
			{
				const std::vector<FunctionDefinition::FunctionArg> accessor_args = { FunctionDefinition::FunctionArg(s, "s") };
				root->top_level_defs.push_back(new FunctionDefinition(invalidBufferPosition(), (int32_t)p.order_num, s->component_names[f], accessor_args,
					ASTNodeRef(), s->component_types[f], new GetFieldBuiltInFunc(s, (uint32_t)f)));
			}
			p.order_num++;
		}
		else
		{
			// Any other leading identifier starts a constant, whether it is the constant's name or
			// the beginning of its type.
			root->top_level_defs.push_back(parseNamedConstant(p));
			p.order_num++;
		}
	}

	// Handed back so that items of a further buffer can be numbered after these.
	order_num = p.order_num;
	return root;
}

Reference<StructureType> LangParser::parseStructDefinition(ParseInfo& p)
{
	parseSpecificIdentifier(p, "struct");
	const std::string name = parseIdentifier(p, "structure name");
	parseToken(p, OPEN_BRACE_TOKEN);

	std::vector<TypeRef> field_types;
	std::vector<std::string> field_names;
	// Empty braces give a struct without fields. After a comma another field is required, so a
	// trailing comma is an error.
	if(!isTokenCurrent(p, CLOSE_BRACE_TOKEN))
	{
		while(true)
		{
			field_types.push_back(parseType(p));
			field_names.push_back(parseIdentifier(p, "field name"));
			if(!isTokenCurrent(p, COMMA_TOKEN))
				break;
			p.i++;
		}
	}
	parseToken(p, CLOSE_BRACE_TOKEN);
	return new StructureType(name, field_types, field_names);
}

ASTNodeRef LangParser::parseNamedConstant(ParseInfo& p)
{
	const SourceLocation loc = currentLocation(p);
	const size_t start = p.i;
	std::string name = parseIdentifier(p, "name");
	TypeRef declared_type;
	// A name and a type both start with an identifier, so the token after the first one decides: x
	// = 1 has no declared type, while for float x = 1 the parse goes back to start and reads float
	// as a type.
	if(!isTokenCurrent(p, EQUALS_TOKEN))
	{
		p.i = start;
		declared_type = parseType(p);
		name = parseIdentifier(p, "variable name");
	}
	parseToken(p, EQUALS_TOKEN);
	const ASTNodeRef value = parseExpression(p);
	return new NamedConstant(declared_type, name, value, loc, (int32_t)p.order_num);
}

// Function definitions

Reference<FunctionDefinition> LangParser::parseFunctionDefinition(ParseInfo& p)
{
	parseSpecificIdentifier(p, "def");
	const std::string name = parseIdentifier(p, "function name");
	return parseFunctionDefinitionGivenName(p, name, /*is_anon=*/false);
}

Reference<FunctionDefinition> LangParser::parseFunctionDefinitionGivenName(ParseInfo& p, const std::string& name, bool is_anon)
{
	const SourceLocation loc = tokenLocation(p, p.i - 1); // The name, or the backslash of an anonymous function.
	TypeParamsRestorer restore_type_params(p);

	// Declared outside the try block so that the throw after the handler can still use them.
	std::string unknown_attribute;
	BufferPosition unknown_attribute_pos;
	Reference<FunctionDefinition> def;
	try
	{
		// Only the function's own type parameters are visible in its signature and body, and their
		// indices start at 0.
		p.generic_type_params.clear();
		std::vector<std::string> own_type_params;
		if(isTokenCurrent(p, LEFT_ANGLE_BRACKET_TOKEN))
		{
			p.i++;
			while(true)
			{
				const std::string param = parseIdentifier(p, "type parameter");
				own_type_params.push_back(param);
				// parseSingleType looks names up in p while the arguments, return type and body
				// are parsed; own_type_params is the copy the definition keeps.
				p.generic_type_params.push_back(param);
				if(!isTokenCurrent(p, COMMA_TOKEN))
					break;
				p.i++;
			}
			parseToken(p, RIGHT_ANGLE_BRACKET_TOKEN);
		}

		const std::vector<FunctionDefinition::FunctionArg> args = parseParameterList(p);

		bool noinline = false;
		if(isTokenCurrent(p, EXCLAMATION_MARK_TOKEN))
		{
			p.i++;
			const std::string attribute = parseIdentifier(p, "attribute");
			if(attribute == "noinline")
				noinline = true;
			else
			{
				unknown_attribute = attribute;
				unknown_attribute_pos = errorPositionCurrentToken(p);
			}
		}

		// After an unknown attribute neither the return type nor the body is parsed, so the
		// attribute is what gets reported, not some later error.
		if(unknown_attribute.empty())
		{
			TypeRef declared_return_type;
			// The return type is optional in both forms: \(int x) -> x and def f(int x) : x leave
			// it unset. Only anonymous functions may use the arrow.
			if(is_anon)
			{
				if(!isTokenCurrent(p, COLON_TOKEN) && !isTokenCurrent(p, RIGHT_ARROW_TOKEN))
					declared_return_type = parseType(p);
				if(!isTokenCurrent(p, COLON_TOKEN) && !isTokenCurrent(p, RIGHT_ARROW_TOKEN))
					errorAtCurrent(p, "Error occurred while parsing anon function: expected ':' or '->'");
				p.i++;
			}
			else
			{
				if(!isTokenCurrent(p, COLON_TOKEN))
					declared_return_type = parseType(p);
				parseToken(p, COLON_TOKEN);
			}

			const ASTNodeRef body = parseExpression(p);

			def = new FunctionDefinition(loc, (int32_t)p.order_num, name, args, body, declared_return_type, BuiltInFuncRef());
			def->generic_type_param_names = own_type_params;
			def->noinline = noinline;
		}
	}
	catch(LangParserExcep& e)
	{
		// Each enclosing function adds its prefix, so the outermost comes first in the text, while
		// the position stays that of the original error. what() is used because
		// messageWithPosition() would put position text in the middle of the message.
		throw LangParserExcep("Error occurred while parsing function '" + name + "': " + e.what(), e.position());
	}

	// Raised outside the handler above: this error carries no function prefix of its own.
	if(!unknown_attribute.empty())
		throw LangParserExcep("Error occurred while parsing function '" + name + "': unknown attribute '" + unknown_attribute + "'", unknown_attribute_pos);
	return def;
}

Reference<FunctionDefinition> LangParser::parseAnonFunction(ParseInfo& p)
{
	parseToken(p, BACK_SLASH_TOKEN);
	// p.i is just past the backslash, so a backslash at index 6 gives anon_func_7. Token indices
	// differ within a buffer, and so do these generated names.
	const std::string name = "anon_func_" + toString((uint32_t)p.i);
	Reference<FunctionDefinition> def = parseFunctionDefinitionGivenName(p, name, /*is_anon=*/true);
	def->is_anon_func = true;
	return def;
}

std::vector<FunctionDefinition::FunctionArg> LangParser::parseParameterList(ParseInfo& p)
{
	parseToken(p, OPEN_PARENTHESIS_TOKEN);
	std::vector<FunctionDefinition::FunctionArg> args;
	while(true)
	{
		if(p.i >= p.tokens.size())
			errorAtCurrent(p, "End of buffer before end of parameter list.");
		// Handles an empty list, and also a closing parenthesis right after a comma.
		if(isTokenCurrent(p, CLOSE_PARENTHESIS_TOKEN))
		{
			p.i++;
			break;
		}
		const TypeRef type = parseType(p);
		const std::string name = parseIdentifier(p, "parameter name");
		args.push_back(FunctionDefinition::FunctionArg(type, name));

		if(p.i >= p.tokens.size())
			errorAtCurrent(p, "End of buffer before end of parameter list.");
		if(isTokenCurrent(p, CLOSE_PARENTHESIS_TOKEN))
		{
			p.i++;
			break;
		}
		if(!isTokenCurrent(p, COMMA_TOKEN))
			errorAtCurrent(p, "Expected ',' or ')' while parsing parameter list of function. ");
		p.i++;
	}
	return args;
}

// Types

TypeRef LangParser::parseType(ParseInfo& p)
{
	const TypeRef t = parseSingleType(p);
	// A lone type is returned as it is; only a second alternative makes a SumType. The
	// alternatives go into one flat list in source order.
	if(!isTokenCurrent(p, OR_TOKEN))
		return t;
	std::vector<TypeRef> alternatives = { t };
	while(isTokenCurrent(p, OR_TOKEN))
	{
		p.i++;
		alternatives.push_back(parseSingleType(p));
	}
	return new SumType(alternatives);
}

TypeRef LangParser::parseSingleType(ParseInfo& p)
{
	// Held until return, so each type inside another takes one more level: array<array<float, 2>,
	// 3> uses three, on top of those already taken by the surrounding code.
	const NestingGuard nesting(p);

	std::string word = parseIdentifier(p, "type");
	std::string address_space;
	// The qualifier is stored on opaque, array and structure types; the branches for other types
	// do not use it.
	if(word == "constant" || word == "global" || word == "__constant" || word == "__global")
	{
		address_space = word;
		word = parseIdentifier(p, "type");
	}

	if(word == "float") return new Float();
	if(word == "double") return new Double();
	if(word == "real") return real_is_double ? TypeRef(new Double()) : TypeRef(new Float());
	if(word == "int" || word == "int32") return new Int(32, true);
	if(word == "int16") return new Int(16, true);
	if(word == "int64") return new Int(64, true);
	if(word == "uint" || word == "uint32") return new Int(32, false);
	if(word == "uint16") return new Int(16, false);
	if(word == "uint64") return new Int(64, false);
	if(word == "string") return new String();
	if(word == "char") return new CharType();
	if(word == "bool") return new Bool();
	if(word == "opaque" || word == "voidptr")
	{
		TypeRef t = new OpaqueType();
		t->address_space = address_space;
		return t;
	}
	if(word == "map") return parseMapType(p);
	if(word == "array") return parseArrayType(p, address_space);
	if(word == "varray") return parseVArrayType(p);
	if(word == "function") return parseFunctionType(p);
	if(word == "vector") return parseVectorType(p);
	if(word == "tuple") return parseTupleType(p);

	// Built-in names were matched first, so they win over a struct name, and a struct wins over a
	// type parameter of the same name.
	const StructureTypeMap::const_iterator s = p.structure_types.find(word);
	if(s != p.structure_types.end())
	{
		if(address_space.empty())
			return s->second;
		// A qualified mention gets its own copy: the shared structure type must keep its text everywhere else.
		TypeRef qualified = new StructureType(*s->second);
		qualified->address_space = address_space;
		return qualified;
	}

	// The index is the position in the function's own list: with <A, B>, a mention of B becomes
	// TypeParameter B with index 1.
	for(size_t i = 0; i < p.generic_type_params.size(); ++i)
		if(p.generic_type_params[i] == word)
			return new TypeParameter(word, (uint32_t)i);

	// parseIdentifier has already moved past the word, so the previous token is the one to show.
	throw LangParserExcep("Unknown type '" + word + "'.", errorPositionPrevToken(p));
}

TypeRef LangParser::parseMapType(ParseInfo& p)
{
	parseToken(p, LEFT_ANGLE_BRACKET_TOKEN);
	const TypeRef key = parseType(p);
	parseToken(p, COMMA_TOKEN);
	const TypeRef value = parseType(p);
	parseToken(p, RIGHT_ANGLE_BRACKET_TOKEN);
	return new Map(key, value);
}

TypeRef LangParser::parseArrayType(ParseInfo& p, const std::string& address_space)
{
	parseToken(p, LEFT_ANGLE_BRACKET_TOKEN);
	const TypeRef elem = parseType(p);
	parseToken(p, COMMA_TOKEN);
	const ASTNodeRef count = parseIntLiteral(p);
	parseToken(p, RIGHT_ANGLE_BRACKET_TOKEN);
	// The cast holds because parseIntLiteral returns an IntLiteral or throws. Only the value is
	// used, not the literal's bit width or sign.
	TypeRef t = new Array(elem, (uint64_t)static_cast<const IntLiteral&>(*count).value);
	t->address_space = address_space;
	return t;
}

TypeRef LangParser::parseVArrayType(ParseInfo& p)
{
	parseToken(p, LEFT_ANGLE_BRACKET_TOKEN);
	const TypeRef elem = parseType(p);
	parseToken(p, RIGHT_ANGLE_BRACKET_TOKEN);
	return new VArray(elem);
}

TypeRef LangParser::parseFunctionType(ParseInfo& p)
{
	parseToken(p, LEFT_ANGLE_BRACKET_TOKEN);
	std::vector<TypeRef> types = { parseType(p) };
	while(isTokenCurrent(p, COMMA_TOKEN))
	{
		p.i++;
		types.push_back(parseType(p));
	}
	parseToken(p, RIGHT_ANGLE_BRACKET_TOKEN);
	// The last type is the result, the others are the arguments.
	const TypeRef return_type = types.back();
	// With function<float, int, bool> this leaves float and int; with function<bool> it leaves no
	// arguments.
	types.pop_back();
	return new Function(types, return_type, /*takes_captured_variables=*/false);
}

TypeRef LangParser::parseVectorType(ParseInfo& p)
{
	parseToken(p, LEFT_ANGLE_BRACKET_TOKEN);
	const TypeRef elem = parseType(p);
	parseToken(p, COMMA_TOKEN);
	const ASTNodeRef count_node = parseIntLiteral(p);
	const int64_t count = static_cast<const IntLiteral&>(*count_node).value;
	// Accepts 1 to 127. The test is made on the 64-bit value, before the narrowing below, where
	// 4294967297 would become 1.
	if(count <= 0 || count >= 128)
		errorAtCurrent(p, "num must be > 0, < 128");
	parseToken(p, RIGHT_ANGLE_BRACKET_TOKEN);
	return new VectorType(elem, (uint32_t)count);
}

TypeRef LangParser::parseTupleType(ParseInfo& p)
{
	parseToken(p, LEFT_ANGLE_BRACKET_TOKEN);
	// Reading the first type before the loop means a tuple has at least one element.
	std::vector<TypeRef> types = { parseType(p) };
	while(isTokenCurrent(p, COMMA_TOKEN))
	{
		p.i++;
		types.push_back(parseType(p));
	}
	parseToken(p, RIGHT_ANGLE_BRACKET_TOKEN);
	return new TupleType(types);
}

ASTNodeRef LangParser::parseIntLiteral(ParseInfo& p)
{
	if(p.i >= p.tokens.size())
		errorAtCurrent(p, "End of buffer while parsing int literal.");
	if(p.tokens[p.i]->type != INT_LITERAL_TOKEN)
		errorAtCurrent(p, "token is not an integer literal.");
	const IntLiteralToken& t = static_cast<const IntLiteralToken&>(*p.tokens[p.i]);
	// Taken before the index moves, so the location is that of the literal itself.
	const SourceLocation loc = currentLocation(p);
	p.i++;
	return new IntLiteral(t.value, t.num_bits, t.is_signed, loc);
}

} // namespace Virel
