#include "lang/ast/ASTNode.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BufferRoot.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/frontend/LangParser.h"
#include "lang/frontend/Lexer.h"
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace Virel;

TEST(ASTNodeTest, PositionsOfNodes)
{
	const SourceBufferRef buffer = new SourceBuffer("b.vr", "def f() : 1 + x");
	const ASTNodeRef node = new IntLiteral(1, 32, true, SourceLocation(11, 1, buffer.getPointer()));
	const BufferPosition pos = errorContext(*node);
	EXPECT_EQ(pos.buffer.getPointer(), buffer.getPointer());
	EXPECT_EQ(pos.char_index, 11u);
	EXPECT_EQ(buffer->getRefCount(), 2); // The position counts its buffer.
	EXPECT_EQ(errorContextString(*node), "\nb.vr, line 1:\ndef f() : 1 + x\n           ^");

	EXPECT_EQ(locationString(invalidBufferPosition()), "Invalid Location");
	const ASTNodeRef unplaced = new IntLiteral(1, 32, true, invalidBufferPosition());
	EXPECT_TRUE(errorContext(*unplaced).buffer.isNull());
	EXPECT_EQ(errorContextString(*unplaced), "\nPosition unknown");
}

TEST(ASTNodeTest, OpenCLSafeNames)
{
	const std::unordered_set<std::string> reserved = { "float", "kernel" };
	EXPECT_EQ(makeOpenCLCSafeName(reserved, "float"), "float_MODIFIED_");
	EXPECT_EQ(makeOpenCLCSafeName(reserved, "x"), "x");
}

TEST(ASTNodeTest, OperationsOfLaterStagesRefuseClearly)
{
	const ASTNodeRef root = new BufferRoot(invalidBufferPosition());
	try
	{
		root->type();
		FAIL();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "root has no type.");
	}
	CloneMap map;
	try
	{
		root->clone(map);
		FAIL();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "BufferRoot::clone()");
	}

	const ASTNodeRef lit = new IntLiteral(1, 32, true, invalidBufferPosition());
	const ASTNodeRef sum = new AdditionExpression(lit, lit, invalidBufferPosition());
	// Both operands' bounds plus one step of its own.
	GetTimeBoundParams params;
	EXPECT_EQ(sum->getTimeBound(params), 3u);
}

TEST(ASTNodeTest, PrintAndCloneOfAParsedTree)
{
	const SourceBufferRef buffer = new SourceBuffer("b",
		"struct S { float a }\n"
		"k = [1, 2]a\n"
		"def f(int x, S s) float : let y = if x < 2 then -x else x * 3 in (s.a, !true && y != 0, [1.5]v2, \\(int z) : z - y, x & 4)");
	std::vector<TokenRef> tokens;
	Lexer::process(buffer, tokens);
	StructureTypeMap types;
	std::vector<Reference<StructureType>> structures;
	uint32_t order = 0;
	const Reference<BufferRoot> root = LangParser(false, false).parseBuffer(tokens, buffer, types, structures, order);

	std::ostringstream s;
	root->print(0, s);
	// Addresses differ from run to run.
	const std::string text = std::regex_replace(s.str(), std::regex("\\([0-9A-F]+\\)"), "(@)");
	EXPECT_EQ(text,
		"  FunctionDef (@): S(float) S (Declared ret type: S)\n"
		"    Built in Implementation.\n"
		"\n"
		"  FunctionDef (@): a(S) float (Declared ret type: float)\n"
		"    Built in Implementation.\n"
		"\n"
		"  Named constant.  name='k'\n"
		"      Array literal\n"
		"      Int literal: 1, signed: 1\n"
		"      Int literal: 2, signed: 1\n"
		"\n"
		"  FunctionDef (@): f(int, S) float (Declared ret type: float)\n"
		"    Let Block.  (@) lets:\n"
		"      Let node (@), var_name = 'y'\n"
		"        if\n"
		"          Comparison, token = 'LEFT_ANGLE_BRACKET'\n"
		"            Var 'x' (@), free: false, unbound\n"
		"            Int literal: 2, signed: 1\n"
		"        then\n"
		"          Unary Minus Expression\n"
		"            Var 'x' (@), free: false, unbound\n"
		"        else\n"
		"          Mul Expression\n"
		"            Var 'x' (@), free: false, unbound\n"
		"            Int literal: 3, signed: 1\n"
		"    in:\n"
		"      Tuple literal\n"
		"        FunctionExpr, static_function_name: a          Var 's' (@), free: false, unbound\n"
		"        Binary boolean Expression AND\n"
		"          Logical negation Expression\n"
		"            Bool literal: true\n"
		"          Comparison, token = 'NOT_EQUALS'\n"
		"            Var 'y' (@), free: false, unbound\n"
		"            Int literal: 0, signed: 1\n"
		"        Vector literal\n"
		"          Float literal: 1.5f\n"
		"        FunctionDef (@): anon_func_56(int) [Unknown ret type]\n"
		"          Subtraction Expression\n"
		"            Var 'z' (@), free: false, unbound\n"
		"            Var 'y' (@), free: false, unbound\n"
		"        Binary Bitwise Expression\n"
		"          Var 'x' (@), free: false, unbound\n"
		"          Int literal: 4, signed: 1\n"
		"\n");

	// A deep copy of every definition with a body gives back the same source text.
	for(const ASTNodeRef& def : root->top_level_defs)
	{
		CloneMap map;
		const ASTNodeRef copy = def->clone(map);
		EXPECT_EQ(copy->sourceString(), def->sourceString());
		EXPECT_EQ(map.at(def.getPointer()), copy.getPointer());
	}
	EXPECT_EQ(root->sourceString(),
		"k = [1, 2]a\n"
		"def f(int x, S s) float : let\n\ty = if (x < 2) then -x else (x * 3)\nin\n\t[a(s), (!true && (y != 0)), [1.5f]v2, \\(int z) : (z - y), (x & 4)]t\n"
		"\n");
}
