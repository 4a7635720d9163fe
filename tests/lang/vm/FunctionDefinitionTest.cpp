/*
 * Builds function definitions by hand, without parsing or binding, and checks what they derive
 * from their parts: signature text, symbol name, type, source text and debug print. A type is
 * therefore known only where the body or a declared return type supplies one. The second test
 * clones a constructor's definition and reads the cost bounds of its built-in implementation.
 */
#include "lang/vm/FunctionDefinition.h"

#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/vm/Constructor.h"
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace Virel;

namespace
{

const SourceLocation loc(4, 1, nullptr);

// Prints at depth 1, hence the two leading spaces in the expected texts. Node addresses vary
// between runs, so a parenthesised run of uppercase hex digits becomes "(@)"; argument lists
// contain other characters and stay.
std::string printed(const ASTNode& node)
{
	std::ostringstream s;
	node.print(1, s);
	return std::regex_replace(s.str(), std::regex("\\([0-9A-F]+\\)"), "(@)");
}

} // namespace

TEST(FunctionDefinitionTest, SignatureTypesAndTexts)
{
	const std::vector<FunctionDefinition::FunctionArg> args = { FunctionDefinition::FunctionArg(new Float(), "x"),
		FunctionDefinition::FunctionArg(new VectorType(new Float(), 4), "v") };
	// No return type is declared, so "int" comes from the literal in the body.
	const FunctionDefinitionRef f = new FunctionDefinition(loc, 3, "f", args, new IntLiteral(2, 32, true, loc), TypeRef(), BuiltInFuncRef());
	EXPECT_EQ(f->sig.toString(), "f(float, vector<float, 4>)");
	// Each bracket, comma and space turns into one underscore, so ", " gives two and the closing
	// ">)" another two.
	EXPECT_EQ(f->sig.symbolName(), "f_float__vector_float__4__");
	EXPECT_EQ(f->returnType()->toString(), "int");
	ASSERT_EQ(f->type()->kind, (uint32_t)Type::FunctionKind);
	EXPECT_TRUE(f->type().downcast<Function>()->takes_captured_variables);
	EXPECT_EQ(f->type()->toString(), "function<float, vector<float, 4>, int>");
	EXPECT_FALSE(f->noinline);
	EXPECT_FALSE(f->is_anon_func);
	EXPECT_EQ(f->num_uses, 0u);
	EXPECT_EQ(f->stack_frame_size, ~(uint64_t)0);
	EXPECT_FALSE(f->isGenericFunction());
	EXPECT_EQ(f->sourceString(), "def f(float x, vector<float, 4> v) : 2");
	EXPECT_EQ(printed(*f), "  FunctionDef (@): f(float, vector<float, 4>) int\n    Int literal: 2, signed: 1\n");

	// The declared type wins over the int body. The anonymous form replaces "def f" with a
	// backslash in the source text, while the debug print keeps the name and leaves out "T".
	f->declared_return_type = new Double();
	f->generic_type_param_names = { "T" };
	f->is_anon_func = true;
	EXPECT_EQ(f->sourceString(), "\\<T>(float x, vector<float, 4> v) double : 2");
	EXPECT_EQ(printed(*f), "  FunctionDef (@): f(float, vector<float, 4>) double (Declared ret type: double)\n    Int literal: 2, signed: 1\n");

	// An unbound variable has no type, and with none declared the whole function type is null.
	const FunctionDefinitionRef unknown = new FunctionDefinition(loc, 0, "g", {}, new Variable("y", loc), TypeRef(), BuiltInFuncRef());
	EXPECT_TRUE(unknown->type().isNull());
	EXPECT_EQ(printed(*unknown), "  FunctionDef (@): g() [Unknown ret type]\n    Var 'y' (@), free: false, unbound\n");

	const FunctionDefinitionRef no_body = new FunctionDefinition(loc, 0, "h", {}, ASTNodeRef(), new Int(), BuiltInFuncRef());
	EXPECT_EQ(no_body->sourceString(), "def h() int :  [NULL BODY]");
	EXPECT_EQ(printed(*no_body), "  FunctionDef (@): h() int (Declared ret type: int)\n    Null body.\n");
}

TEST(FunctionDefinitionTest, Clone)
{
	const Reference<StructureType> s = new StructureType("S", { new Float() }, { "a" });
	const FunctionDefinitionRef ctor = new FunctionDefinition(invalidBufferPosition(), 2, "S", { FunctionDefinition::FunctionArg(new Float(), "a") },
		ASTNodeRef(), s, new Constructor(s));
	ctor->noinline = true;
	ctor->is_anon_func = true;
	ctor->captured_types.insert(new Float());
	CloneMap map;
	// This reference keeps the clone alive for the plain C++ reference taken from it below.
	const ASTNodeRef copy_node = ctor->clone(map);
	const FunctionDefinition& copy = static_cast<const FunctionDefinition&>(*copy_node);
	EXPECT_EQ(copy.sig.toString(), "S(float)");
	EXPECT_EQ(copy.order_num, 2);
	// The implementation object is shared by pointer, not duplicated.
	EXPECT_EQ(copy.built_in_func_impl.getPointer(), ctor->built_in_func_impl.getPointer());
	EXPECT_TRUE(copy.body.isNull());
	EXPECT_TRUE(copy.is_anon_func);
	EXPECT_FALSE(copy.noinline); // Not copied.
	EXPECT_EQ(copy.captured_types.size(), 1u);
	EXPECT_EQ(map.at(ctor.getPointer()), copy_node.getPointer());

	GetTimeBoundParams time_params;
	GetSpaceBoundParams space_params;
	EXPECT_EQ(ctor->built_in_func_impl->getTimeBound(time_params), 1u);
	EXPECT_EQ(ctor->built_in_func_impl->getSpaceBound(space_params).heap_space, 4u);
}
