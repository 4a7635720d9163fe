/*
 * Checks how the function table stores overloads, rejects equal signatures and creates built-in
 * functions on request. Explicit definitions and external functions share one set of signatures,
 * so they can clash with each other. findBySignature only looks up, whereas findOrMakeFunction may
 * also build a definition and compares the caller's order number with that of the definition it
 * finds.
 */
#include "lang/vm/FunctionTable.h"

#include "lang/ast/ScalarLiterals.h"
#include <gtest/gtest.h>

using namespace Virel;

namespace
{

// Arguments are named a0, a1 and so on; the body is a fixed int literal. The location has no
// buffer, which is why the duplicate error further down cannot quote a real position.
FunctionDefinitionRef makeDef(const std::string& name, const std::vector<TypeRef>& arg_types, int32_t order = 0)
{
	std::vector<FunctionDefinition::FunctionArg> args;
	for(size_t i = 0; i < arg_types.size(); ++i)
		args.push_back(FunctionDefinition::FunctionArg(arg_types[i], "a" + std::to_string(i)));
	return new FunctionDefinition(invalidBufferPosition(), order, name, args, new IntLiteral(1, 32, true, invalidBufferPosition()), TypeRef(), BuiltInFuncRef());
}

} // namespace

TEST(FunctionTableTest, OverloadsDuplicatesAndCandidates)
{
	FunctionTable table(true, true);
	table.addFunctionDefinition(makeDef("f", { new Int() }));
	table.addFunctionDefinition(makeDef("f", { new Float() }));
	EXPECT_EQ(table.defs_by_name["f"].size(), 2u);
	try
	{
		// Equality covers the name and argument types together: f(int) and f(float) coexist, but a
		// second f(int) throws.
		table.addFunctionDefinition(makeDef("f", { new Int() }));
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		// Neither definition has a buffer: both position texts are the unknown one.
		EXPECT_EQ(e.what(), "Function f(int) already defined: \nPosition unknown\nalready defined here: ");
	}
	// The rejected definition was not added, so the count stays at two.
	EXPECT_EQ(table.top_level_defs.size(), 2u);

	std::vector<FunctionDefinitionRef> candidates{ makeDef("keep", {}) };
	table.findCandidates("nosuch", candidates);
	EXPECT_EQ(candidates.size(), 1u); // Left untouched.
	// A known name replaces the contents of the list instead of appending: "keep" is gone and the
	// two overloads of f remain, where appending would give three.
	table.findCandidates("f", candidates);
	EXPECT_EQ(candidates.size(), 2u);

	EXPECT_TRUE(table.findBySignature(FunctionSignature("f", { new Float() })).nonNull());
	// The match is exact; a double argument does not fall back to the float overload.
	EXPECT_TRUE(table.findBySignature(FunctionSignature("f", { new Double() })).isNull());
}

TEST(FunctionTableTest, ExternalsGetNamedArgumentsAndClashWithEqualSignatures)
{
	FunctionTable table(true, true);
	// The lookup needs only the signature and types, so both function pointers can be null.
	const ExternalFunctionRef ext = new ExternalFunction(nullptr, nullptr, FunctionSignature("g", { new Float(), new Float() }), new Float(), 1, 2, 3);
	table.addExternalFunctions({ ext });
	const FunctionDefinitionRef def = table.findBySignature(ext->sig);
	ASSERT_TRUE(def.nonNull());
	// External signatures carry no argument names, so they are generated with an index counted
	// from zero.
	EXPECT_EQ(def->args[1].name, "arg_1");
	// The order number -1 puts an external before any definition numbered from zero.
	EXPECT_EQ(def->order_num, -1);
	EXPECT_EQ(def->external_function.getPointer(), ext.getPointer());

	table.addFunctionDefinition(makeDef("g", { new Int() })); // Other argument types coexist.
	// A script definition with the external's exact signature is refused just like a duplicate
	// script definition.
	EXPECT_THROW(table.addFunctionDefinition(makeDef("g", { new Float(), new Float() })), ExceptionWithPosition);
}

TEST(FunctionTableTest, FactoryDefinitionsAreSharedAndOrderIsEnforced)
{
	FunctionTable table(true, false);
	const FunctionSignature sqrt_sig("sqrt", { new Double() });
	// The first request creates the definition and the second must return the same object, so
	// callers share it.
	const FunctionDefinitionRef s1 = table.findOrMakeFunction(sqrt_sig, invalidBufferPosition(), 5);
	const FunctionDefinitionRef s2 = table.findOrMakeFunction(sqrt_sig, invalidBufferPosition(), 5);
	ASSERT_TRUE(s1.nonNull());
	EXPECT_EQ(s1.getPointer(), s2.getPointer());
	EXPECT_EQ(s1->args[0].name, "x");

	// realNaN follows real_is_double; toReal on an int is toFloat then.
	EXPECT_EQ(table.findOrMakeFunction(FunctionSignature("realNaN", {}), invalidBufferPosition(), 5)->returnType()->kind, (uint32_t)Type::FloatKind);
	EXPECT_EQ(table.findOrMakeFunction(FunctionSignature("toReal", { new Int() }), invalidBufferPosition(), 5)->built_in_func_impl->builtin_kind,
		BuiltInFunc::ToFloatKind);
	// An int64 argument has no toInt64 conversion; the result is null rather than an exception.
	EXPECT_TRUE(table.findOrMakeFunction(FunctionSignature("toInt64", { new Int(64, true) }), invalidBufferPosition(), 5).isNull());

	// Shuffle and tuple elem: a new definition for every binding.
	const TypeRef v2 = new VectorType(new Int(), 2);
	// Both requests have the same signature, and the number in the name keeps the two definitions
	// distinct.
	EXPECT_EQ(table.findOrMakeFunction(FunctionSignature("shuffle", { v2, v2 }), invalidBufferPosition(), 5)->sig.name, "shuffle_0_");
	EXPECT_EQ(table.findOrMakeFunction(FunctionSignature("shuffle", { v2, v2 }), invalidBufferPosition(), 5)->sig.name, "shuffle_1_");
	const TypeRef tuple = new TupleType({ new Int(), new Float() });
	// Both temporary references live until the comparison ends, so the two addresses cannot
	// coincide through reuse of freed memory.
	EXPECT_NE(table.findOrMakeFunction(FunctionSignature("elem", { tuple, new Int() }), invalidBufferPosition(), 5).getPointer(),
		table.findOrMakeFunction(FunctionSignature("elem", { tuple, new Int() }), invalidBufferPosition(), 5).getPointer());

	// A definition of the caller's own order counts as later.
	table.addFunctionDefinition(makeDef("h", { new Int() }, 5));
	// The definition has order 5. A caller of order 6 comes after it and finds it, -1 switches the
	// order check off, and an equal 5 throws.
	EXPECT_TRUE(table.findOrMakeFunction(FunctionSignature("h", { new Int() }), invalidBufferPosition(), 6).nonNull());
	EXPECT_TRUE(table.findOrMakeFunction(FunctionSignature("h", { new Int() }), invalidBufferPosition(), -1).nonNull());
	EXPECT_THROW(table.findOrMakeFunction(FunctionSignature("h", { new Int() }), invalidBufferPosition(), 5), ExceptionWithPosition);

	// eN names: e and e1x are not eN names.
	EXPECT_TRUE(table.findOrMakeFunction(FunctionSignature("e", { v2 }), invalidBufferPosition(), 5).isNull());
	EXPECT_TRUE(table.findOrMakeFunction(FunctionSignature("e1x", { v2 }), invalidBufferPosition(), 5).isNull());
	// The result type is the vector's element type, here int.
	EXPECT_EQ(table.findOrMakeFunction(FunctionSignature("e1", { v2 }), invalidBufferPosition(), 5)->returnType()->kind, (uint32_t)Type::IntKind);
}
