/*
 * Checks call expressions in their two forms: calling a function by name, or calling whatever an
 * expression yields through get_func_expr. Targets are set by hand, which shows that a named call
 * has no type until it has a target, while the expression form takes its result type from the
 * function type of that expression. The last test covers cloning and swapping an argument.
 */
#include "lang/vm/FunctionExpression.h"

#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/vm/FunctionDefinition.h"
#include <gtest/gtest.h>
#include <sstream>

using namespace Virel;

namespace
{

const SourceLocation loc(6, 1, nullptr);

ASTNodeRef intLit(int64_t v) { return new IntLiteral(v, 32, true, loc); }

} // namespace

TEST(FunctionExpressionTest, SourceTexts)
{
	EXPECT_EQ(ASTNodeRef(new FunctionExpression(loc, "elem", new Variable("a", loc), intLit(1)))->sourceString(), "elem(a, 1)");
	EXPECT_EQ(ASTNodeRef(new FunctionExpression(loc, "x", new Variable("p", loc)))->sourceString(), "x(p)");

	// A callee that is a plain variable prints bare; any more complex callee, such as the call
	// nested below, is wrapped in parentheses.
	Reference<FunctionExpression> by_variable = new FunctionExpression(loc);
	by_variable->get_func_expr = new Variable("f", loc);
	EXPECT_EQ(by_variable->sourceString(), "f()");

	Reference<FunctionExpression> by_expression = new FunctionExpression(loc);
	by_expression->get_func_expr = by_variable;
	by_expression->argument_expressions.push_back(intLit(2));
	EXPECT_EQ(by_expression->sourceString(), "(f())(2)");
}

TEST(FunctionExpressionTest, TypesOfCalls)
{
	// The declared int64 differs from the 32-bit literal in the body, so the expected text shows
	// that the declaration decides the call's type.
	const FunctionDefinitionRef f = new FunctionDefinition(loc, 0, "f", {}, intLit(3), new Int(64, true), BuiltInFuncRef());
	Reference<FunctionExpression> call = new FunctionExpression(loc, "f", intLit(1));
	EXPECT_TRUE(call->type().isNull()); // Unbound.
	EXPECT_FALSE(call->isConstant());
	// Setting the target is enough for a type. The argument count is not compared here: f takes
	// none, yet the call passes one.
	call->static_target_function = f.getPointer();
	EXPECT_EQ(call->type()->toString(), "int64");
	EXPECT_TRUE(call->isConstant());
	EXPECT_EQ(call->getCodeComplexity(), 2u);

	// Through an expression of function type: its result type; of another type: a positioned error.
	Reference<FunctionExpression> through = new FunctionExpression(loc);
	through->get_func_expr = f;
	EXPECT_EQ(through->type()->toString(), "int64");
	// The same function reached through an expression does not count as constant.
	EXPECT_FALSE(through->isConstant());
	through->get_func_expr = intLit(1);
	try
	{
		through->type();
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(e.what(), "expression does not have function type.");
		// The index 6 is the first value of loc, so the error points at the call's own location.
		EXPECT_EQ(e.position().char_index, 6u);
	}

	std::ostringstream s;
	call->print(0, s);
	EXPECT_EQ(s.str(), "FunctionExpr, static_function_name: f; target: f()\n  Int literal: 1, signed: 1\n");
}

TEST(FunctionExpressionTest, CloneAndReplaceChild)
{
	const ASTNodeRef a = new Variable("a", loc);
	const ASTNodeRef b = intLit(4);
	Reference<FunctionExpression> call = new FunctionExpression(loc, "op_add", a, b);
	call->proven_defined = true;
	CloneMap map;
	const ASTNodeRef copy = call->clone(map);
	EXPECT_EQ(copy->sourceString(), "op_add(a, 4)");
	EXPECT_FALSE(static_cast<const FunctionExpression&>(*copy).proven_defined);
	// One entry each for the call, the variable and the literal.
	EXPECT_EQ(map.size(), 3u);

	// The child to replace is identified by node address, not by an equal value.
	call->replaceChild(b.getPointer(), intLit(5));
	EXPECT_EQ(call->sourceString(), "op_add(a, 5)");
}
