#include "lang/ast/Variable.h"

#include "lang/ast/BracketLiterals.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/vm/FunctionDefinition.h"
#include <gtest/gtest.h>
#include <sstream>

using namespace Virel;

namespace
{

const SourceLocation loc(0, 1, nullptr);

FunctionDefinitionRef makeDef(const std::string& name, const std::vector<FunctionDefinition::FunctionArg>& args, const ASTNodeRef& body)
{
	return new FunctionDefinition(loc, 0, name, args, body, TypeRef(), BuiltInFuncRef());
}

} // namespace

TEST(VariableTest, TypesByBinding)
{
	Variable* v = new Variable("x", loc);
	const ASTNodeRef ref(v);
	EXPECT_TRUE(v->type().isNull()); // Unbound.
	EXPECT_FALSE(v->isConstant());

	const FunctionDefinitionRef f = makeDef("f", { FunctionDefinition::FunctionArg(new Double(), "a"), FunctionDefinition::FunctionArg(new Int(), "b") },
		new IntLiteral(1, 32, true, loc));
	v->binding_type = ArgumentVariable;
	v->bound_function = f.getPointer();
	v->arg_index = 1;
	EXPECT_EQ(v->type()->toString(), "int");

	v->binding_type = BoundToGlobalDefVariable;
	EXPECT_EQ(v->type()->toString(), "function<double, int, int>");

	// A let variable of a destructuring clause takes its element of the tuple type.
	const Reference<LetNode> let = new LetNode({ LetNodeVar("p", TypeRef()), LetNodeVar("q", TypeRef()) },
		new TupleLiteral({ new FloatLiteral(1.f, loc), new BoolLiteral(true, loc) }, loc), loc);
	v->binding_type = LetVariable;
	v->bound_let_node = let.getPointer();
	v->let_var_index = 1;
	EXPECT_EQ(v->type()->toString(), "bool");
	EXPECT_TRUE(v->isConstant());
	v->let_var_index = 2;
	EXPECT_TRUE(v->type().isNull());
}

TEST(VariableTest, PrintAndClone)
{
	Variable* v = new Variable("x", loc);
	const ASTNodeRef ref(v);
	std::ostringstream s;
	v->print(1, s);
	EXPECT_EQ(s.str().substr(0, 8), "  Var 'x");
	EXPECT_EQ(s.str().substr(s.str().size() - 24), "), free: false, unbound\n");

	const FunctionDefinitionRef f = makeDef("f", { FunctionDefinition::FunctionArg(new Int(), "x") }, ASTNodeRef());
	v->binding_type = ArgumentVariable;
	v->bound_function = f.getPointer();
	v->arg_index = 0;
	v->enclosing_lambdas.push_back(f.getPointer());
	v->capturing_defs.insert(f.getPointer());
	f->captured_vars.insert(v);

	CloneMap map;
	const ASTNodeRef copy = v->clone(map);
	const Variable& c = static_cast<const Variable&>(*copy);
	EXPECT_EQ(c.binding_type, ArgumentVariable);
	EXPECT_EQ(c.bound_function, f.getPointer());
	EXPECT_EQ(c.arg_index, 0);
	EXPECT_EQ(c.enclosing_lambdas.size(), 1u);
	EXPECT_TRUE(c.capturing_defs.empty());
	EXPECT_EQ(map.at(v), copy.getPointer());

	std::ostringstream bound;
	c.print(0, bound);
	EXPECT_NE(bound.str().find("), free: true, bound to arg, function: "), std::string::npos);
	EXPECT_NE(bound.str().find(" (f), index=0\n"), std::string::npos);
	// f goes first and takes itself out of v's capturing set; v then has nothing left to touch.
}

TEST(VariableTest, CaptureBookkeepingOnDestruction)
{
	const FunctionDefinitionRef f = makeDef("anon", {}, ASTNodeRef());
	{
		Variable* v = new Variable("y", loc);
		const ASTNodeRef ref(v);
		v->capturing_defs.insert(f.getPointer());
		f->captured_vars.insert(v);
	}
	EXPECT_TRUE(f->captured_vars.empty());

	Variable* w = new Variable("z", loc);
	const ASTNodeRef w_ref(w);
	{
		FunctionDefinitionRef g = makeDef("g", {}, ASTNodeRef());
		w->capturing_defs.insert(g.getPointer());
		g->captured_vars.insert(w);
	}
	EXPECT_TRUE(w->capturing_defs.empty());
}
