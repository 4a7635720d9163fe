#pragma once

#include "lang/ast/ASTNode.h"
#include "lang/frontend/SourceBuffer.h"
#include "lang/frontend/Token.h"
#include "lang/frontend/Type.h"
#include "lang/vm/FunctionDefinition.h"
#include <map>
#include <string>
#include <vector>

namespace Virel
{

class BufferRoot;
class LetNode;

typedef std::map<std::string, Reference<StructureType>> StructureTypeMap;

/// The state of one LangParser::parseBuffer call, passed to every rule.
struct ParseInfo
{
	ParseInfo(const std::vector<TokenRef>& tokens_, const SourceBuffer* buffer_, StructureTypeMap& structure_types_, uint32_t order_num_)
		: tokens(tokens_), buffer(buffer_), i(0), structure_types(structure_types_), order_num(order_num_), nesting_depth(0) {}

	const std::vector<TokenRef>& tokens;
	const SourceBuffer* buffer; // The caller's reference keeps it alive.
	size_t i; // Current token; every rule leaves it on the first token it did not consume.
	StructureTypeMap& structure_types; // Shared by all buffers of one load.
	uint32_t order_num; // Given to the next top-level definition.
	std::vector<std::string> generic_type_params; // Names that type expressions resolve to TypeParameter.
	int nesting_depth; // Of expressions and types being parsed, to refuse input that would exhaust the stack.
};

/// Recursive-descent parser of Virel: one token of look-ahead and a few explicit back-tracks.
/// Typical use, per source buffer:
///   std::vector<TokenRef> tokens;
///   Lexer::process(buffer, tokens);
///   Reference<BufferRoot> root = parser.parseBuffer(tokens, buffer, structure_types, structures, order_num);
class LangParser
{
public:
	/// With floating_point_literals_default_to_double, a real literal without suffix is a double literal;
	/// with real_is_double, the type word real means double (else float).
	LangParser(bool floating_point_literals_default_to_double, bool real_is_double);

	/// Parses the tokens of one buffer into a BufferRoot of its definitions and named constants. Structures it
	/// defines are entered in structure_types and appended to structures; order_num is advanced on success.
	/// Throws LangParserExcep on a syntax error; the ExceptionWithPosition of a node constructor passes through.
	Reference<BufferRoot> parseBuffer(const std::vector<TokenRef>& tokens, const SourceBufferRef& buffer, StructureTypeMap& structure_types,
		std::vector<Reference<StructureType>>& structures, uint32_t& order_num);

	// Token operations and error positions.
	static bool isTokenCurrent(const ParseInfo& p, uint32_t type);
	static void parseToken(ParseInfo& p, uint32_t type);
	static std::string parseIdentifier(ParseInfo& p, const std::string& what);
	static void parseSpecificIdentifier(ParseInfo& p, const std::string& word);
	static BufferPosition errorPosition(const SourceBuffer* buffer, uint64_t index, uint64_t length);
	static BufferPosition errorPositionCurrentToken(const ParseInfo& p);
	static BufferPosition errorPositionPrevToken(const ParseInfo& p);
	static std::string tokenDescription(const Token& token);
	/// "let", "def", "in" and "fn".
	static bool isKeyword(const std::string& name);

	// Definitions and types.
	Reference<FunctionDefinition> parseFunctionDefinition(ParseInfo& p);
	Reference<FunctionDefinition> parseFunctionDefinitionGivenName(ParseInfo& p, const std::string& name, bool is_anon);
	Reference<FunctionDefinition> parseAnonFunction(ParseInfo& p);
	std::vector<FunctionDefinition::FunctionArg> parseParameterList(ParseInfo& p);
	Reference<StructureType> parseStructDefinition(ParseInfo& p);
	ASTNodeRef parseNamedConstant(ParseInfo& p);
	TypeRef parseType(ParseInfo& p);
	TypeRef parseSingleType(ParseInfo& p);
	TypeRef parseMapType(ParseInfo& p);
	TypeRef parseArrayType(ParseInfo& p, const std::string& address_space);
	TypeRef parseVArrayType(ParseInfo& p);
	TypeRef parseFunctionType(ParseInfo& p);
	TypeRef parseVectorType(ParseInfo& p);
	TypeRef parseTupleType(ParseInfo& p);
	ASTNodeRef parseIntLiteral(ParseInfo& p);

	// Expressions, loosest binding first.
	ASTNodeRef parseExpression(ParseInfo& p);
	ASTNodeRef parseLet(ParseInfo& p);
	Reference<LetNode> parseLetClause(ParseInfo& p);
	ASTNodeRef parseTernaryConditionalExpression(ParseInfo& p);
	ASTNodeRef parseBinaryLogicalExpression(ParseInfo& p);
	ASTNodeRef parseBinaryBitwiseExpression(ParseInfo& p);
	ASTNodeRef parseComparisonExpression(ParseInfo& p);
	ASTNodeRef parseShiftExpression(ParseInfo& p);
	ASTNodeRef parseAddSubExpression(ParseInfo& p);
	ASTNodeRef parseMulDivExpression(ParseInfo& p);
	ASTNodeRef parseUnaryExpression(ParseInfo& p);
	ASTNodeRef parseHighPrecedenceExpression(ParseInfo& p);
	ASTNodeRef parseBasicExpression(ParseInfo& p);
	ASTNodeRef parseIfExpression(ParseInfo& p);
	ASTNodeRef parseVariableExpression(ParseInfo& p);
	ASTNodeRef parseLiteral(ParseInfo& p);
	ASTNodeRef parseArrayOrVectorLiteral(ParseInfo& p);

	/// Deepest nesting of expressions (and of types) that the parser accepts, well within the stack.
	static const int MAX_NESTING_DEPTH = 500;

	// Shared by the rules.
	static bool isIdentifierCurrent(const ParseInfo& p, const char* word);
	[[noreturn]] static void errorAtCurrent(const ParseInfo& p, const std::string& message);
	/// The token's location, or the invalid location past the end.
	static SourceLocation tokenLocation(const ParseInfo& p, size_t i);
	static SourceLocation currentLocation(const ParseInfo& p) { return tokenLocation(p, p.i); }

	/// Counts one level of nesting while it lives; throws beyond MAX_NESTING_DEPTH.
	class NestingGuard
	{
	public:
		explicit NestingGuard(ParseInfo& p_);
		~NestingGuard() { p.nesting_depth--; }

	private:
		ParseInfo& p;
	};

	/// Counts one level of nesting per operator of a left-associative chain (each operator nests the tree built so
	/// far one level deeper) while it lives; throws beyond MAX_NESTING_DEPTH.
	class ChainNesting
	{
	public:
		explicit ChainNesting(ParseInfo& p_) : p(p_), levels(0) {}
		~ChainNesting() { p.nesting_depth -= levels; }
		void addLevel();

	private:
		ParseInfo& p;
		int levels;
	};

private:
	std::vector<uint32_t> comparisonTokenTypes; // In the order the comparison rule tests them.
	bool floating_point_literals_default_to_double;
	bool real_is_double;
};

} // namespace Virel
