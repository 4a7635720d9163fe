#include "lang/frontend/LangParser.h"

#include "lang/ast/BooleanExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/BufferRoot.h"
#include "lang/ast/ComparisonExpression.h"
#include "lang/ast/IfExpression.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/Lexer.h"
#include "lang/vm/Constructor.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/GetFieldBuiltInFunc.h"
#include <gtest/gtest.h>

using namespace Virel;

namespace
{

/// One load: the structure map, list and order counter carry over from buffer to buffer.
struct Load
{
	explicit Load(bool doubles_by_default = false, bool real_is_double = false) : parser(doubles_by_default, real_is_double), order_num(0) {}

	Reference<BufferRoot> parse(const std::string& text)
	{
		buffers.push_back(new SourceBuffer("buf", text));
		std::vector<TokenRef> tokens;
		Lexer::process(buffers.back(), tokens);
		return parser.parseBuffer(tokens, buffers.back(), structure_types, structures, order_num);
	}

	LangParser parser;
	StructureTypeMap structure_types;
	std::vector<Reference<StructureType>> structures;
	uint32_t order_num;
	std::vector<SourceBufferRef> buffers; // Trees point into these.
};

FunctionDefinition& def(const Reference<BufferRoot>& root, size_t i)
{
	EXPECT_EQ(root->top_level_defs[i]->node_type, FunctionDefinitionType);
	return static_cast<FunctionDefinition&>(*root->top_level_defs[i]);
}

/// The body of def f() : <expression>.
ASTNodeRef parseBody(Load& load, const std::string& expression)
{
	const Reference<BufferRoot> root = load.parse("def f() : " + expression);
	EXPECT_EQ(root->top_level_defs.size(), 1u);
	return def(root, 0).body;
}

ASTNodeRef parseBody(const std::string& expression)
{
	Load load;
	return parseBody(load, expression);
}

} // namespace

TEST(LangParserTest, PrecedenceThroughSourceText)
{
	const std::pair<const char*, const char*> cases[] = {
		{ "a & b == c", "(a & (b == c))" },
		{ "a && b || c", "((a && b) || c)" },
		{ "a || b && c", "((a || b) && c)" },
		{ "a | b ^ c & d", "(((a | b) ^ c) & d)" },
		{ "a << 1 + 2", "(a << (1 + 2))" },
		{ "a >> b << c", "((a >> b) << c)" },
		{ "a - b - c", "((a - b) - c)" },
		{ "a + b * c / d", "(a + ((b * c) / d))" },
		{ "a == b + c && d < e", "((a == (b + c)) && (d < e))" },
		{ "a ? b : c ? d : e", "if a then b else if c then d else e" },
		{ "a || b ? c : d", "if (a || b) then c else d" },
		{ "x - 1", "(x - 1)" },
		{ "- -x", "--x" },
		{ "!a && b", "(!a && b)" },
		{ "-(a + b)", "-(a + b)" },
		{ "f(x - 1)", "f((x - 1))" },
		{ "f(1)(2)", "(f(1))(2)" },
		{ "f()", "f()" },
		{ "a[i]", "elem(a, i)" },
		{ "a[i + 1][j]", "elem(elem(a, (i + 1)), j)" },
		{ "a.b.c", "c(b(a))" },
		{ "p.x * 2.0", "(x(p) * 2.f)" },
		{ "(a)", "a" },
		{ "(a, b)", "[a, b]t" },
		{ "if c then a else b", "if c then a else b" },
		{ "if c a else b", "if c then a else b" },
		{ "if (c) a else b", "if c then a else b" },
		{ "if(c, a, b)", "if c then a else b" },
		{ "if (c) > 0 then a else b", "if (c > 0) then a else b" },
		{ "1 + if c then a else b + 2", "(1 + if c then a else (b + 2))" },
		{ "let x = 1 y = x + 1 in y", "let\n\tx = 1\n\ty = (x + 1)\nin\n\ty" },
		{ "let int a, b = t in a", "let\n\ta, b = t\nin\n\ta" },
		{ "let in 3", "let\nin\n\t3" },
		{ "a ? (let x = 1 in x) : c", "if a then let\n\tx = 1\nin\n\tx else c" },
		{ "[1, 2, 3]a", "[1, 2, 3]a" },
		{ "[0.0]a16", "[0.f]a16" },
		{ "[1, 2, ]va", "[1, 2]va" },
		{ "[x]v4", "[x]v4" },
		{ "[a, \"s\"]t", "[a, \"s\"]t" },
		{ "'c'", "'c'" },
		{ "true", "true" },
		{ "0xFFu64", "255u64" },
		{ "-5i16", "-5i16" },
		{ "1.5d", "1.5" },
		{ "then + else", "(then + else)" },
		{ "\\(int x) int : x + 1", "\\(int x) int : (x + 1)" },
		{ "\\(float x) -> x", "\\(float x) : x" },
		{ "map(\\(int x) : x * 2, a)", "map(\\(int x) : (x * 2), a)" },
	};
	for(const auto& c : cases)
	{
		try
		{
			EXPECT_EQ(parseBody(c.first)->sourceString(), c.second) << "source: " << c.first;
		}
		catch(BaseException& e)
		{
			ADD_FAILURE() << "source: " << c.first << ": " << e.messageWithPosition();
		}
	}
}

TEST(LangParserTest, Errors)
{
	struct Case
	{
		const char* text;
		const char* message;
		uint64_t index;
		uint64_t length;
	};
	const Case cases[] = {
		// Program structure.
		{ "3", "Expected 'def'.", 0, 1 },
		{ "def f() : a < b < c", "Expected 'def'.", 16, 1 },
		{ "def f(int x int y) : x", "Error occurred while parsing function 'f': Expected ',' or ')' while parsing parameter list of function. ", 12, 3 },
		{ "def f(int x", "Error occurred while parsing function 'f': End of buffer before end of parameter list.", 10, 1 },
		{ "def f<>(int x) : x", "Error occurred while parsing function 'f': Expected type parameter identifier.", 6, 1 },
		{ "def f() !inline int : 1", "Error occurred while parsing function 'f': unknown attribute 'inline'", 16, 3 },
		{ "def f() -> 1", "Error occurred while parsing function 'f': Expected type identifier.", 8, 2 },
		{ "def f() int 1", "Error occurred while parsing function 'f': Expected COLON, found int literal '1'.", 12, 1 },
		{ "def f() : ", "Error occurred while parsing function 'f': End of buffer while parsing basic expression.", 9, 1 },
		{ "def", "End of buffer before function name identifier.", 2, 1 },
		{ "def 3", "Expected function name identifier.", 4, 1 },
		{ "struct P { real x, real y } struct P { int a }", "struct with name 'P' already defined: ", 28, 6 },
		{ "struct P { real x, }", "Expected type identifier.", 19, 1 },
		{ "struct P real x", "Expected OPEN_BRACE, found identifier 'real'.", 9, 4 },
		{ "int x 3", "Expected EQUALS, found int literal '3'.", 6, 1 },
		{ "int = 3", nullptr, 0, 0 }, // A named constant called int.
		{ "", nullptr, 0, 0 },
		// Types.
		{ "def f(map<string, array<int, 2>> m) : 1",
			"Error occurred while parsing function 'f': Expected RIGHT_ANGLE_BRACKET, found RIGHT_SHIFT_TOKEN.", 30, 2 },
		{ "def f(vector<float, 0> v) : 1", "Error occurred while parsing function 'f': num must be > 0, < 128", 21, 1 },
		{ "def f(vector<float, 128> v) : 1", "Error occurred while parsing function 'f': num must be > 0, < 128", 23, 1 },
		{ "def f(vector<float, n> v) : 1", "Error occurred while parsing function 'f': token is not an integer literal.", 20, 1 },
		{ "def f(blob x) : 1", "Error occurred while parsing function 'f': Unknown type 'blob'.", 6, 4 },
		{ "def f(int | float x) : 1", "Error occurred while parsing function 'f': Expected parameter name identifier.", 10, 1 },
		{ "def f(array<float 4> x) : 1", "Error occurred while parsing function 'f': Expected COMMA, found int literal '4'.", 18, 1 },
		{ "def f(array<float, 4", "Error occurred while parsing function 'f': End of buffer before RIGHT_ANGLE_BRACKET token.", 19, 1 },
		// Expressions.
		{ "def f() : f(x -1)", "Error occurred while parsing function 'f': Expected COMMA, found int literal '-1'.", 14, 2 },
		{ "def f() : f(x,)", "Error occurred while parsing function 'f': Expected literal or identifier in expression.", 14, 1 },
		{ "def f() : f(", "Error occurred while parsing function 'f': Expected ')'", 11, 1 },
		{ "def f() : if c then a", "Error occurred while parsing function 'f': End of buffer before else identifier.", 20, 1 },
		{ "def f() : if", "Error occurred while parsing function 'f': End of buffer while parsing if expression.", 11, 1 },
		{ "def f() : if (c", "Error occurred while parsing function 'f': End of buffer while parsing if expression.", 14, 1 },
		{ "def f() : if(c, a) ", "Error occurred while parsing function 'f': Expected COMMA, found CLOSE_PARENTHESIS.", 17, 1 },
		{ "def f() : let x = 1 x = 2 in x", "Error occurred while parsing function 'f': Let with this name already defined in let block.", 20, 1 },
		{ "def f() : let a, b = t b = 1 in a", "Error occurred while parsing function 'f': Let with this name already defined in let block.", 23, 1 },
		{ "def f() : let = 1 in 1", "Error occurred while parsing function 'f': Expected variable name identifier.", 14, 1 },
		{ "def f() : let x = 1", "Error occurred while parsing function 'f': End of buffer before in identifier.", 18, 1 },
		{ "def f() : let x 1 in x", "Error occurred while parsing function 'f': Unknown type 'x'.", 14, 1 },
		{ "def f() : let int y z = 1 in y", "Error occurred while parsing function 'f': Expected ',' or '=' while parsing let.", 20, 1 },
		{ "def f() : ()", "Error occurred while parsing function 'f': Empty tuples not allowed.", 11, 1 },
		{ "def f() : (a, b, )", "Error occurred while parsing function 'f': Expected literal or identifier in expression.", 17, 1 },
		{ "def f() : (a, b c)", "Error occurred while parsing function 'f': Unexpected token while parsing tuple.", 16, 1 },
		{ "def f() : (a b)", "Error occurred while parsing function 'f': Expected CLOSE_PARENTHESIS, found identifier 'b'.", 13, 1 },
		{ "def f() : a[1 2]", "Error occurred while parsing function 'f': Expected ']' or ','.", 14, 1 },
		{ "def f() : a[1", "Error occurred while parsing function 'f': End of buffer while parsing array subscript expression.", 12, 1 },
		{ "def f() : a.1", "Error occurred while parsing function 'f': Expected field name identifier.", 12, 1 },
		{ "def f() : [1, 2]", "Error occurred while parsing function 'f': Unknown square bracket literal suffix ''.", 15, 1 },
		{ "def f() : [1, 2]x", "Error occurred while parsing function 'f': Unknown square bracket literal suffix ''.", 16, 1 },
		{ "def f() : [1]a99999999999", "Error occurred while parsing function 'f': Invalid array literal suffix 'a99999999999'.", 24, 1 },
		{ "def f() : [1]a99999999999 + 1", "Error occurred while parsing function 'f': Invalid array literal suffix 'a99999999999'.", 26, 1 },
		{ "def f() : [1]va99999999999", "Error occurred while parsing function 'f': Invalid varray literal suffix 'va99999999999'.", 25, 1 },
		{ "def f() : [1]v99999999999", "Error occurred while parsing function 'f': Invalid vector literal suffix 'v99999999999'.", 24, 1 },
		{ "def f() : [1, 2 3]a", "Error occurred while parsing function 'f': Expected COMMA, found int literal '3'.", 16, 1 },
		{ "def f() : def + 1", "Error occurred while parsing function 'f': Cannot call a variable 'def' - is a keyword.  ", 10, 3 },
		{ "def f() : 1 + let", "Error occurred while parsing function 'f': Cannot call a variable 'let' - is a keyword.  ", 14, 3 },
		{ "def f() : g(in)", "Error occurred while parsing function 'f': Cannot call a variable 'in' - is a keyword.  ", 12, 2 },
		{ "def f() : fn", "Error occurred while parsing function 'f': Cannot call a variable 'fn' - is a keyword.  ", 10, 2 },
		{ "def f() : ,", "Error occurred while parsing function 'f': Expected literal or identifier in expression.", 10, 1 },
		{ "def f() : a ? b", "Error occurred while parsing function 'f': End of buffer before COLON token.", 14, 1 },
		{ "def f() : 2.5 3", "Expected 'def'.", 14, 1 },
		{ "def f() : 2.5 x", "Unknown type 'x'.", 14, 1 }, // A named constant x without '='.
		// Anonymous functions: the prefixes stack, one per enclosing definition.
		{ "def f() : \\(int x) int x", "Error occurred while parsing function 'f': Error occurred while parsing function 'anon_func_6': "
			"Error occurred while parsing anon function: expected ':' or '->'", 23, 1 },
		{ "def f() : \\(int x) !fast : x", "Error occurred while parsing function 'f': Error occurred while parsing function 'anon_func_6': unknown attribute 'fast'", 25, 1 },
		{ "def g() : \\() : \\() : ]", "Error occurred while parsing function 'g': Error occurred while parsing function 'anon_func_6': "
			"Error occurred while parsing function 'anon_func_10': Expected literal or identifier in expression.", 22, 1 },
	};
	for(const Case& c : cases)
	{
		Load load;
		try
		{
			load.parse(c.text);
			EXPECT_EQ(c.message, nullptr) << "no error for: " << c.text;
		}
		catch(LangParserExcep& e)
		{
			ASSERT_NE(c.message, nullptr) << c.text << ": " << e.what();
			EXPECT_EQ(e.what(), c.message) << "source: " << c.text;
			EXPECT_EQ(e.position().char_index, c.index) << "source: " << c.text;
			EXPECT_EQ(e.position().len, c.length) << "source: " << c.text;
		}
	}
}

TEST(LangParserTest, ErrorMessageWithPosition)
{
	Load load;
	try
	{
		load.parse("def f(real x) real :\n\tx +* 2");
		FAIL();
	}
	catch(LangParserExcep& e)
	{
		EXPECT_EQ(e.messageWithPosition(),
			"Error occurred while parsing function 'f': Expected literal or identifier in expression.\nbuf, line 2:\n\tx +* 2\n\t   ^");
	}
}

TEST(LangParserTest, LiteralConstructorErrorsKeepTheirClass)
{
	const std::pair<const char*, const char*> cases[] = {
		{ "[1, 2]v4", "Vector literal with int suffix must have only one explicit elem." },
		{ "[1]a0", "Array literal int suffix must be > 0." },
		{ "[1, 2]va3", "VArray literal with int suffix must have only one explicit elem." },
		{ "[]a", "Array literal can't be empty." },
		{ "[]va", "VArray literal can't be empty." },
		{ "[]v", "Vector literal can't be empty." },
		{ "[]t", "Tuple literal can't be empty." },
	};
	for(const auto& c : cases)
	{
		Load load;
		try
		{
			load.parse(std::string("def f() : ") + c.first);
			ADD_FAILURE() << "no error for: " << c.first;
		}
		catch(LangParserExcep& e)
		{
			ADD_FAILURE() << "parser error class for " << c.first << ": " << e.what();
		}
		catch(ExceptionWithPosition& e)
		{
			EXPECT_EQ(e.what(), c.second);
			EXPECT_EQ(e.position().char_index, 10u); // The '['.
			EXPECT_EQ(e.position().len, 1u);
		}
	}
}

TEST(LangParserTest, Definitions)
{
	Load load;
	load.order_num = 7;
	const Reference<BufferRoot> root = load.parse("def f(int x) int : x\n"
												  "def g<T, U>(T x, U y, ) !noinline : x\n"
												  "int n = 3\n"
												  "m = 4.0\n");
	ASSERT_EQ(root->top_level_defs.size(), 4u);
	EXPECT_EQ(load.order_num, 11u);

	const FunctionDefinition& f = def(root, 0);
	EXPECT_EQ(f.sig.toString(), "f(int)");
	EXPECT_EQ(f.args[0].name, "x");
	EXPECT_EQ(f.declared_return_type->toString(), "int");
	EXPECT_EQ(f.order_num, 7);
	EXPECT_FALSE(f.noinline);
	EXPECT_FALSE(f.is_anon_func);
	EXPECT_EQ(f.location.char_index, 4u); // The name.
	EXPECT_EQ(f.body->node_type, VariableType);
	EXPECT_EQ(f.sourceString(), "def f(int x) int : x");

	const FunctionDefinition& g = def(root, 1);
	EXPECT_EQ(g.generic_type_param_names, (std::vector<std::string>{ "T", "U" }));
	ASSERT_EQ(g.args.size(), 2u);
	EXPECT_EQ(g.args[1].type->kind, (uint32_t)Type::TypeParameterKind);
	EXPECT_EQ(static_cast<const TypeParameter&>(*g.args[1].type).index, 1u);
	EXPECT_TRUE(g.noinline);
	EXPECT_TRUE(g.declared_return_type.isNull());
	EXPECT_EQ(g.order_num, 8);
	EXPECT_EQ(g.sourceString(), "def g<T, U>(T x, U y) : x");

	ASSERT_EQ(root->top_level_defs[2]->node_type, NamedConstantType);
	const NamedConstant& n = static_cast<const NamedConstant&>(*root->top_level_defs[2]);
	EXPECT_EQ(n.name, "n");
	EXPECT_EQ(n.declared_type->toString(), "int");
	EXPECT_EQ(n.order_num, 9);
	EXPECT_EQ(n.location.char_index, 59u);

	const NamedConstant& m = static_cast<const NamedConstant&>(*root->top_level_defs[3]);
	EXPECT_TRUE(m.declared_type.isNull());
	EXPECT_EQ(m.value_expr->node_type, FloatLiteralType);
	EXPECT_EQ(m.order_num, 10);

	EXPECT_EQ(root->sourceString(), "def f(int x) int : x\ndef g<T, U>(T x, U y) : x\nn = 3\nm = 4.f\n\n");
}

TEST(LangParserTest, EmptyBufferAndFailedParseLeaveTheCounter)
{
	Load load;
	load.order_num = 5;
	EXPECT_TRUE(load.parse("  # nothing\n").getPointer()->top_level_defs.empty());
	EXPECT_EQ(load.order_num, 5u);
	EXPECT_THROW(load.parse("def f() : 1 def g() : ("), LangParserExcep);
	EXPECT_EQ(load.order_num, 5u);
}

TEST(LangParserTest, StructureDefinitions)
{
	Load load;
	const Reference<BufferRoot> root = load.parse("struct P { real x, real y }\nstruct Empty {}\ndef f(P p) real : p.x");
	ASSERT_EQ(load.structures.size(), 2u);
	EXPECT_EQ(load.structure_types.count("P"), 1u);
	ASSERT_EQ(root->top_level_defs.size(), 5u);

	const FunctionDefinition& ctor = def(root, 0);
	EXPECT_EQ(ctor.sig.toString(), "P(float, float)");
	EXPECT_EQ(ctor.args[1].name, "y");
	EXPECT_TRUE(ctor.body.isNull());
	EXPECT_EQ(ctor.declared_return_type.getPointer(), load.structures[0].getPointer());
	ASSERT_TRUE(ctor.built_in_func_impl.nonNull());
	EXPECT_EQ(ctor.built_in_func_impl->builtin_kind, BuiltInFunc::ConstructorKind);
	EXPECT_EQ(ctor.location.char_index, INVALID_CHAR_INDEX);
	EXPECT_EQ(ctor.location.source_buffer, nullptr);
	EXPECT_EQ(ctor.order_num, 0);

	const FunctionDefinition& y = def(root, 2);
	EXPECT_EQ(y.sig.toString(), "y(P)");
	EXPECT_EQ(y.args[0].name, "s");
	EXPECT_EQ(y.declared_return_type->toString(), "float");
	ASSERT_EQ(y.built_in_func_impl->builtin_kind, BuiltInFunc::GetFieldKind);
	EXPECT_EQ(y.built_in_func_impl.downcast<GetFieldBuiltInFunc>()->index, 1u);
	EXPECT_EQ(y.order_num, 0);

	EXPECT_EQ(def(root, 3).sig.toString(), "Empty()");
	EXPECT_EQ(def(root, 3).order_num, 1);
	EXPECT_EQ(def(root, 4).order_num, 2);
	EXPECT_EQ(def(root, 4).args[0].type.getPointer(), load.structures[0].getPointer());

	// Built-in definitions write no source text.
	EXPECT_EQ(root->sourceString(), "def f(P p) float : x(p)\n\n");

	// A later buffer of the same load sees the structure and may not define it again.
	EXPECT_NO_THROW(load.parse("def g(P p) P : p"));
	try
	{
		load.parse("def h() : 1\nstruct P { int a }");
		FAIL();
	}
	catch(LangParserExcep& e)
	{
		EXPECT_EQ(e.what(), "struct with name 'P' already defined: ");
		EXPECT_EQ(e.position().char_index, 12u);
	}
}

TEST(LangParserTest, TypeExpressions)
{
	struct Case
	{
		const char* type;
		const char* text;
		bool real_is_double;
	};
	const Case cases[] = {
		{ "float", "float", false },
		{ "real", "float", false },
		{ "real", "double", true },
		{ "int32", "int", false },
		{ "int16", "int16", false },
		{ "int64", "int64", false },
		{ "uint32", "uint", false },
		{ "uint16", "uint16", false },
		{ "uint64", "uint64", false },
		{ "char", "char", false },
		{ "voidptr", "opaque", false },
		{ "global opaque", "global opaque", false },
		{ "map<string, array<int, 2> >", "map<string, array<int, 2>>", false },
		{ "global array<float, 4>", "global array<float, 4>", false },
		{ "__constant array<real, 8>", "__constant array<double, 8>", true },
		{ "global float", "float", false },
		{ "varray<vector<float, 4> >", "varray<vector<float, 4>>", false },
		{ "function<int>", "function<int>", false },
		{ "function<float, int, double>", "function<float, int, double>", false },
		{ "vector<float, 1>", "vector<float, 1>", false },
		{ "vector<float, 127>", "vector<float, 127>", false },
		{ "tuple<float, bool>", "tuple<float, bool>", false },
		{ "int || float", "int | float", false },
		{ "tuple<int || float, string>", "tuple<int | float, string>", false },
	};
	for(const Case& c : cases)
	{
		Load load(false, c.real_is_double);
		try
		{
			const Reference<BufferRoot> root = load.parse(std::string("def f(") + c.type + " x) : x");
			EXPECT_EQ(def(root, 0).args[0].type->toString(), c.text) << c.type;
		}
		catch(BaseException& e)
		{
			ADD_FAILURE() << c.type << ": " << e.what();
		}
	}

	Load load;
	const Reference<BufferRoot> root = load.parse("def f(int || float x) : x");
	EXPECT_EQ(def(root, 0).args[0].type->kind, (uint32_t)Type::SumTypeKind);
}

TEST(LangParserTest, TypeWordsAndNames)
{
	// A structure called real is shadowed by the type word; a structure wins over a type parameter of its name.
	Load load;
	const Reference<BufferRoot> root = load.parse("struct real { int a }\nstruct T { int b }\ndef f<T>(real x, T y) : x");
	const FunctionDefinition& f = def(root, 4);
	EXPECT_EQ(f.args[0].type->kind, (uint32_t)Type::FloatKind);
	EXPECT_EQ(f.args[1].type->kind, (uint32_t)Type::StructureTypeKind);
}

TEST(LangParserTest, QualifiedStructureMentionDoesNotRenameTheStructure)
{
	Load load;
	const Reference<BufferRoot> root = load.parse("struct S { float a }\ndef f(S s) float : 1.0\ndef g(__constant S s) float : 2.0\ndef h(S s) S : s");
	const Reference<StructureType> s = load.structures[0];
	EXPECT_EQ(s->toString(), "S");
	EXPECT_EQ(def(root, 2).sig.toString(), "f(S)");
	EXPECT_EQ(def(root, 2).sig.symbolName(), "f_S_");
	EXPECT_EQ(def(root, 3).sig.toString(), "g(__constant S)");
	EXPECT_EQ(def(root, 4).sig.toString(), "h(S)");
	EXPECT_EQ(def(root, 4).declared_return_type->toString(), "S");
	// The qualified mention is its own copy of an equal type.
	EXPECT_NE(def(root, 3).args[0].type.getPointer(), s.getPointer());
	EXPECT_TRUE(typesEqual(*def(root, 3).args[0].type, *s));
	EXPECT_EQ(def(root, 4).args[0].type.getPointer(), s.getPointer());
}

TEST(LangParserTest, TypeParametersSurviveNestedAnonymousFunctions)
{
	Load load;
	const Reference<BufferRoot> root = load.parse("def f<T>(T x) T : let g = \\(int y) : y in let T z = x in z");
	const FunctionDefinition& f = def(root, 0);
	EXPECT_EQ(f.generic_type_param_names, (std::vector<std::string>{ "T" }));
	const LetBlock& outer = static_cast<const LetBlock&>(*f.body);
	const LetBlock& inner = static_cast<const LetBlock&>(*outer.expr);
	const TypeRef z_type = inner.lets[0]->vars[0].declared_type;
	ASSERT_EQ(z_type->kind, (uint32_t)Type::TypeParameterKind);
	EXPECT_EQ(z_type->toString(), "T");

	const FunctionDefinition& anon = static_cast<const FunctionDefinition&>(*outer.lets[0]->value);
	EXPECT_TRUE(anon.is_anon_func);
	EXPECT_EQ(anon.sig.name, "anon_func_15");
	EXPECT_EQ(anon.location.char_index, 26u); // The backslash.
	EXPECT_TRUE(anon.generic_type_param_names.empty());

	// Type parameters end with their top-level definition.
	EXPECT_THROW(load.parse("def g<T>(T x) : x\ndef h(T y) : y"), LangParserExcep);
}

TEST(LangParserTest, Literals)
{
	struct Case
	{
		const char* text;
		bool doubles_by_default;
		ASTNodeType type;
	};
	const Case cases[] = {
		{ "1.5", false, FloatLiteralType },
		{ "1.5", true, DoubleLiteralType },
		{ "1.5f", true, FloatLiteralType },
		{ "1.5d", false, DoubleLiteralType },
		{ "1.5F", true, DoubleLiteralType },
		{ "7", true, IntLiteralType },
		{ "false", false, BoolLiteralType },
		{ "\"a\\tb\"", false, StringLiteralType },
		{ "'x'", false, CharLiteralType },
	};
	for(const Case& c : cases)
	{
		Load load(c.doubles_by_default);
		const ASTNodeRef e = parseBody(load, c.text);
		EXPECT_EQ(e->node_type, c.type) << c.text;
		EXPECT_EQ(e->can_constant_fold, c.type != StringLiteralType && c.type != CharLiteralType ? true : e->can_constant_fold);
	}

	const ASTNodeRef f = parseBody("0.1");
	EXPECT_EQ(static_cast<const FloatLiteral&>(*f).value, 0.1f);
	Load doubles(true);
	const ASTNodeRef d = parseBody(doubles, "0.1");
	EXPECT_EQ(static_cast<const DoubleLiteral&>(*d).value, 0.1);

	const ASTNodeRef i_node = parseBody("-42u16");
	const IntLiteral& i = static_cast<const IntLiteral&>(*i_node);
	EXPECT_EQ(i.value, -42);
	EXPECT_EQ(i.num_bits, 16u);
	EXPECT_FALSE(i.is_signed);
	EXPECT_EQ(i.location.char_index, 10u);
	EXPECT_EQ(i.location.len, 6u);
}

TEST(LangParserTest, NodeShapes)
{
	// A minus sign directly before a digit is a negative literal; with a blank it is a unary minus.
	EXPECT_EQ(parseBody("-1")->node_type, IntLiteralType);
	EXPECT_EQ(parseBody("- 1")->node_type, UnaryMinusExpressionType);
	const ASTNodeRef double_minus = parseBody("- -x");
	ASSERT_EQ(double_minus->node_type, UnaryMinusExpressionType);
	EXPECT_EQ(static_cast<const UnaryMinusExpression&>(*double_minus).expr->node_type, UnaryMinusExpressionType);

	// The ?: form is located at its condition, the keyword form at the if.
	const ASTNodeRef ternary = parseBody("a ? b : c");
	ASSERT_EQ(ternary->node_type, IfExpressionType);
	EXPECT_EQ(ternary->location.char_index, 10u);
	EXPECT_EQ(parseBody("  if a then b else c")->location.char_index, 12u);

	// A comparison keeps a token of its own for the operator.
	const ASTNodeRef cmp_node = parseBody("a <= b");
	const ComparisonExpression& cmp = static_cast<const ComparisonExpression&>(*cmp_node);
	EXPECT_EQ(cmp.token->type, (uint32_t)LESS_EQUAL_TOKEN);
	EXPECT_EQ(cmp.token->char_index, 12u);
	EXPECT_EQ(cmp.token->length, 2u);
	EXPECT_EQ(cmp.location.char_index, 12u);

	// Calls: the callee is an expression; subscripts and field accesses are named calls.
	const ASTNodeRef call_node = parseBody("f(1)(2)");
	const FunctionExpression& call = static_cast<const FunctionExpression&>(*call_node);
	EXPECT_TRUE(call.static_function_name.empty());
	ASSERT_EQ(call.get_func_expr->node_type, FunctionExpressionType);
	EXPECT_EQ(call.location.char_index, 13u); // The token before the second '('.
	const FunctionExpression& inner = static_cast<const FunctionExpression&>(*call.get_func_expr);
	EXPECT_EQ(static_cast<const Variable&>(*inner.get_func_expr).name, "f");
	EXPECT_EQ(inner.location.char_index, 10u);

	const ASTNodeRef elem_node = parseBody("a[i]");
	const FunctionExpression& elem = static_cast<const FunctionExpression&>(*elem_node);
	EXPECT_EQ(elem.static_function_name, "elem");
	EXPECT_TRUE(elem.get_func_expr.isNull());
	EXPECT_EQ(elem.argument_expressions.size(), 2u);
	EXPECT_EQ(elem.location.char_index, 11u);
	EXPECT_EQ(parseBody("a.b")->location.char_index, 11u);

	// Bracket literals.
	const ASTNodeRef a16_node = parseBody("[0]a16");
	const ArrayLiteral& a16 = static_cast<const ArrayLiteral&>(*a16_node);
	EXPECT_TRUE(a16.has_int_suffix);
	EXPECT_EQ(a16.int_suffix, 16);
	const ASTNodeRef a_node = parseBody("[1, 2, 3]a");
	const ArrayLiteral& a = static_cast<const ArrayLiteral&>(*a_node);
	EXPECT_FALSE(a.has_int_suffix);
	EXPECT_EQ(a.elements.size(), 3u);
	EXPECT_EQ(parseBody("[1, 2]va")->node_type, VArrayLiteralType);
	EXPECT_EQ(parseBody("[1, 2]v")->node_type, VectorLiteralType);
	EXPECT_EQ(parseBody("[1, 2]t7")->node_type, TupleLiteralType); // Digits after t are ignored.
	EXPECT_EQ(parseBody("(1, 2)")->node_type, TupleLiteralType);

	// Destructuring let with a declared type on the first variable only.
	const ASTNodeRef let_node = parseBody("let int a, b = t in a");
	const LetBlock& let = static_cast<const LetBlock&>(*let_node);
	ASSERT_EQ(let.lets.size(), 1u);
	ASSERT_EQ(let.lets[0]->vars.size(), 2u);
	EXPECT_EQ(let.lets[0]->vars[0].declared_type->toString(), "int");
	EXPECT_TRUE(let.lets[0]->vars[1].declared_type.isNull());
	EXPECT_EQ(let.location.char_index, 10u);
	EXPECT_EQ(let.lets[0]->location.char_index, 14u);
}

TEST(LangParserTest, DeepNestingIsRefused)
{
	const int ok_depth = LangParser::MAX_NESTING_DEPTH - 10;
	EXPECT_NO_THROW(parseBody(std::string(ok_depth, '(') + "1" + std::string(ok_depth, ')')));

	const int bad_depth = 100000;
	std::vector<std::string> sources = {
		std::string(bad_depth, '(') + "1" + std::string(bad_depth, ')'),
		std::string(bad_depth, '!') + "x",
		"x" + std::string(bad_depth, '['),
	};
	std::vector<std::string> chains = { "x", "x", "x", "x", "x", "x", "" };
	for(int i = 0; i < bad_depth; ++i)
	{
		chains[0] += "+x";
		chains[1] += "*x";
		chains[2] += " && x";
		chains[3] += " | x";
		chains[4] += ".a";
		chains[5] += "(1)";
		chains[6] += "x ? 1 : ";
	}
	chains[6] += "0";
	sources.insert(sources.end(), chains.begin(), chains.end());
	for(const std::string& source : sources)
	{
		try
		{
			parseBody(source);
			ADD_FAILURE() << "no error";
		}
		catch(LangParserExcep& e)
		{
			EXPECT_EQ(e.what(), "Error occurred while parsing function 'f': Expression nested too deeply.");
		}
	}

	Load load;
	std::string type;
	for(int i = 0; i < bad_depth; ++i)
		type += "varray<";
	EXPECT_THROW(load.parse("def f(" + type + "int x) : x"), LangParserExcep);
}
