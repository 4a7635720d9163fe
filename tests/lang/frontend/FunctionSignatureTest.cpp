#include "lang/frontend/ExternalFunction.h"
#include "lang/frontend/FunctionSignature.h"

#include <gtest/gtest.h>

using namespace Virel;

TEST(FunctionSignatureTest, TextAndSymbolName)
{
	const TypeRef f = new Float();
	const TypeRef d = new Double();
	struct Case
	{
		FunctionSignature sig;
		const char* text;
		const char* symbol;
	};
	const std::vector<Case> cases = {
		{ FunctionSignature("fmod", { d, d }), "fmod(double, double)", "fmod_double__double_" },
		{ FunctionSignature("name", { TypeRef(new Array(f, 4)) }), "name(array<float, 4>)", "name_array_float__4__" },
		{ FunctionSignature("f", { f, TypeRef(new VectorType(f, 4)) }), "f(float, vector<float, 4>)", "f_float__vector_float__4__" },
		{ FunctionSignature("sin", { f }), "sin(float)", "sin_float_" },
		{ FunctionSignature("now", {}), "now()", "now__" },
		{ FunctionSignature("g", { TypeRef(new Function({ f }, d, true)) }), "g(function<float, double>)", "g_function_float__double__" },
	};
	for(const Case& c : cases)
	{
		EXPECT_EQ(c.sig.toString(), c.text);
		EXPECT_EQ(c.sig.symbolName(), c.symbol);
	}
	EXPECT_EQ(toSafeIdentifier("a\xC3\xA9-b"), "a___b");
}

TEST(FunctionSignatureTest, Ordering)
{
	const TypeRef f = new Float();
	const TypeRef i = new Int();
	struct Case
	{
		FunctionSignature a, b;
		bool a_less, b_less;
	};
	const std::vector<Case> cases = {
		{ FunctionSignature("f", { f }), FunctionSignature("f", { f }), false, false },
		{ FunctionSignature("f", { TypeRef(new TypeParameter("T", 0)) }), FunctionSignature("f", { TypeRef(new TypeParameter("U", 1)) }), false, false },
		{ FunctionSignature("f", { f }), FunctionSignature("f", { f, f }), true, false },
		{ FunctionSignature("a", { f, f }), FunctionSignature("b", {}), true, false }, // name first
		{ FunctionSignature("f", { f, i }), FunctionSignature("f", { i, f }), true, false }, // float (kind 1) before int (kind 3)
		{ FunctionSignature("f", { i, f }), FunctionSignature("f", { i, i }), true, false },
	};
	for(const Case& c : cases)
	{
		EXPECT_EQ(c.a < c.b, c.a_less) << c.a.toString() << " < " << c.b.toString();
		EXPECT_EQ(c.b < c.a, c.b_less) << c.b.toString() << " < " << c.a.toString();
	}
}

TEST(FunctionSignatureTest, ExternalFunctionRecord)
{
	const TypeRef d = new Double();
	ExternalFunction* ext = new ExternalFunction(nullptr, nullptr, FunctionSignature("fmod", { d, d }), d, 10, 0, ExternalFunction::UNKNOWN_BOUND);
	EXPECT_FALSE(ext->has_side_effects);
	EXPECT_FALSE(ext->is_allocation_function);
	EXPECT_EQ(ext->getRefCount(), 0);
	EXPECT_EQ(d->getRefCount(), 4); // d, the two argument types and the return type
	{
		const ExternalFunctionRef ref = ext;
		EXPECT_EQ(ext->getRefCount(), 1);
		EXPECT_EQ(ref->sig.toString(), "fmod(double, double)");
		EXPECT_EQ(ref->heap_size_bound, ~(uint64_t)0);
	}
	EXPECT_EQ(d->getRefCount(), 1);
}
