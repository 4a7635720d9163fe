/*
 * Checks that the vector built-ins for dot product, minimum, maximum and shuffle give the same
 * results when interpreted and when compiled. Small helpers wrap plain numbers as interpreter
 * values for invokeBuiltIn, and body turns a built-in into the emitter that BuiltInJIT takes. Each
 * test defines its wrappers first, compiles the module once, then fetches functions by name and
 * calls them with the output pointer ahead of the inputs. Float results are mostly compared by
 * their bits, so that the sign of zero counts too.
 */
#include "lang/vm/VectorBuiltInFuncs.h"

#include "BuiltInTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Virel;

namespace
{

const float qnanf = std::numeric_limits<float>::quiet_NaN();

uint32_t bits(float x)
{
	uint32_t b;
	std::memcpy(&b, &x, 4);
	return b;
}

ValueRef floats(const std::vector<float>& x)
{
	std::vector<ValueRef> e;
	for(float f : x)
		e.push_back(new FloatValue(f));
	return new VectorValue(e);
}

ValueRef doubles(const std::vector<double>& x)
{
	std::vector<ValueRef> e;
	for(double d : x)
		e.push_back(new DoubleValue(d));
	return new VectorValue(e);
}

// Signedness is set on each element and has to agree with the vector type of the built-in under
// test.
ValueRef ints(const std::vector<int64_t>& x, bool is_signed = true)
{
	std::vector<ValueRef> e;
	for(int64_t i : x)
		e.push_back(new IntValue(i, is_signed));
	return new VectorValue(e);
}

BuiltInJIT::BodyEmitter body(const BuiltInFuncRef& f)
{
	// The lambda keeps its own copy of the reference for use when the body is emitted. The cast is
	// unchecked, so f must hold a VectorBuiltInFunc.
	return [f](BuiltInEmitTarget& t) { return static_cast<const VectorBuiltInFunc&>(*f).emitLLVMBody(t); };
}

} // namespace

// Dot products in the interpreter and in compiled code, with and without the SSE4.1 instructions. The inputs give
// rounded sums and a -0 product, which only agree when every side adds in the same order.
TEST(VectorBuiltInFuncsTest, DotProductsAgreeWithAndWithoutSSE41)
{
	const TypeRef v4f = new VectorType(new Float(), 4), v3f = new VectorType(new Float(), 3), v2d = new VectorType(new Double(), 2);
	const struct
	{
		const char* name;
		TypeRef type;
		uint32_t n;
	} funcs[] = { { "dot", v4f, 0xFFFFFFFFu }, { "dot2", v4f, 2 }, { "dot1", v4f, 1 }, { "dot3_of3", v3f, 3 }, { "dotd", v2d, 0xFFFFFFFFu },
		{ "dot1d", v2d, 1 } };
	std::vector<BuiltInFuncRef> refs;
	BuiltInJIT jit;
	for(const auto& f : funcs)
	{
		refs.push_back(new DotProductBuiltInFunc(f.type, f.n));
		llvm::Type* lt = builtInLLVMType(*f.type, *jit.module);
		llvm::Type* et = lt->getScalarType();
		// Both wrappers come from the same built-in and differ only in the last flag, which allows
		// or forbids the SSE4.1 form.
		jit.defineWrapped(std::string(f.name) + "_sse", et, { lt, lt }, body(refs.back()), true);
		jit.defineWrapped(std::string(f.name) + "_plain", et, { lt, lt }, body(refs.back()), false);
	}
	jit.compile();

	// In the SSE4.1 dot product mask the high four bits choose the elements multiplied and the low
	// four the lanes that receive the sum. 0x3F therefore multiplies elements 0 and 1, and 0xFF
	// all four.
	EXPECT_EQ(static_cast<const DotProductBuiltInFunc&>(*refs[0]).dotProductMask(), 0xFF);
	EXPECT_EQ(static_cast<const DotProductBuiltInFunc&>(*refs[1]).dotProductMask(), 0x3F);

	// Floats near 1e8 are 8 apart, so small terms vanish. The first row gives ((1 + 1e8) - 1e8) +
	// 3 = 3 when added in sequence, but (1 + 1e8) + (-1e8 + 3) = 0 when added in pairs.
	const std::vector<std::vector<float>> inputs[] = {
		{ { 1.0f, 1.0e8f, -1.0e8f, 3.0f }, { 1.0f, 1.0f, 1.0f, 1.0f } },
		{ { -0.0f, 1.0f, 0.5f, 0.25f }, { 1.0f, -0.0f, 4.0f, 8.0f } },
		{ { -0.0f, -0.0f, 7.0f, 7.0f }, { 1.0f, 1.0f, 1.0f, 1.0f } },
		{ { 3.0f, 1.0e-8f, 1.0f, 2.0f }, { 1.0f, 1.0f, 1.0e8f, -1.0e8f } },
	};
	for(size_t k = 0; k < sizeof(inputs) / sizeof(inputs[0]); ++k)
	{
		const std::vector<float>& a = inputs[k][0];
		const std::vector<float>& b = inputs[k][1];
		// The -0.0 makes the one-element double product -0 when a[0] is positive, as in the first
		// row with 1.0.
		const double ad[2] = { a[0], a[1] }, bd[2] = { -0.0, b[1] };
		for(size_t i = 0; i < sizeof(funcs) / sizeof(funcs[0]); ++i)
		{
			SCOPED_TRACE(std::string(funcs[i].name) + " input " + std::to_string(k));
			const bool is_double = funcs[i].type->toString().find("double") != std::string::npos;
			if(is_double)
			{
				double sse, plain;
				jit.get<void(void*, const void*, const void*)>(std::string(funcs[i].name) + "_sse")(&sse, ad, bd);
				jit.get<void(void*, const void*, const void*)>(std::string(funcs[i].name) + "_plain")(&plain, ad, bd);
				const double interp = static_cast<const DoubleValue&>(*invokeBuiltIn(*refs[i], { doubles({ ad[0], ad[1] }), doubles({ bd[0], bd[1] }) })).value;
				// EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign is compared separately.
				EXPECT_EQ(std::signbit(interp), std::signbit(sse));
				EXPECT_EQ(interp, sse);
				EXPECT_EQ(std::signbit(interp), std::signbit(plain));
				EXPECT_EQ(interp, plain);
			}
			else
			{
				float sse, plain;
				jit.get<void(void*, const void*, const void*)>(std::string(funcs[i].name) + "_sse")(&sse, a.data(), b.data());
				jit.get<void(void*, const void*, const void*)>(std::string(funcs[i].name) + "_plain")(&plain, a.data(), b.data());
				// The interpreter gets vectors of exactly the type's width, so the three-element
				// case drops the fourth number of the row.
				const uint32_t w = static_cast<const VectorType&>(*funcs[i].type).num_elems;
				const float interp = static_cast<const FloatValue&>(*invokeBuiltIn(*refs[i],
					{ floats(std::vector<float>(a.begin(), a.begin() + w)), floats(std::vector<float>(b.begin(), b.begin() + w)) })).value;
				EXPECT_EQ(bits(interp), bits(sse)) << interp << " " << sse;
				EXPECT_EQ(bits(interp), bits(plain)) << interp << " " << plain;
			}
		}
	}
	// dot2 uses elements 0 and 1 only.
	EXPECT_EQ(static_cast<const FloatValue&>(*invokeBuiltIn(*refs[1], { floats({ 1, 2, 3, 4 }), floats({ 5, 6, 7, 8 }) })).value, 17.0f);
	GetTimeBoundParams tp;
	// The expected bound follows the vector's width of 8, although only one element is multiplied.
	EXPECT_EQ(DotProductBuiltInFunc(new VectorType(new Float(), 8), 1).getTimeBound(tp), 8u);
}

TEST(VectorBuiltInFuncsTest, MinAndMaxAgreeOnNaNAndIntSignedness)
{
	const TypeRef vf = new VectorType(new Float(), 4);
	const TypeRef vi = new VectorType(new Int(32, true), 2);
	const TypeRef vu = new VectorType(new Int(32, false), 2);
	const BuiltInFuncRef minf = new VectorMinBuiltInFunc(vf), maxf = new VectorMaxBuiltInFunc(vf);
	const BuiltInFuncRef mini = new VectorMinBuiltInFunc(vi), maxi = new VectorMaxBuiltInFunc(vi);
	const BuiltInFuncRef minu = new VectorMinBuiltInFunc(vu), maxu = new VectorMaxBuiltInFunc(vu);
	BuiltInJIT jit;
	llvm::Type* lvf = jit.vecTy(jit.floatTy(), 4);
	// LLVM integers carry no sign, so one type serves the signed and unsigned cases; the
	// difference comes from the built-in's own type.
	llvm::Type* lvi = jit.vecTy(jit.intTy(32), 2);
	jit.defineWrapped("minf", lvf, { lvf, lvf }, body(minf));
	jit.defineWrapped("maxf", lvf, { lvf, lvf }, body(maxf));
	jit.defineWrapped("mini", lvi, { lvi, lvi }, body(mini));
	jit.defineWrapped("maxi", lvi, { lvi, lvi }, body(maxi));
	jit.defineWrapped("minu", lvi, { lvi, lvi }, body(minu));
	jit.defineWrapped("maxu", lvi, { lvi, lvi }, body(maxu));
	jit.compile();

	// NaN stands once on each side, and the last lane compares -0 with 0. No result is fixed for
	// these; the test asks only that both ways of running agree to the bit.
	const float a[4] = { qnanf, 1.0f, 2.0f, -0.0f }, b[4] = { 1.0f, qnanf, 3.0f, 0.0f };
	for(const char* name : { "minf", "maxf" })
	{
		SCOPED_TRACE(name);
		float out[4];
		jit.get<void(void*, const void*, const void*)>(name)(out, a, b);
		const ValueRef v = invokeBuiltIn(std::string(name) == "minf" ? *minf : *maxf, { floats({ a[0], a[1], a[2], a[3] }), floats({ b[0], b[1], b[2], b[3] }) });
		for(int i = 0; i < 4; ++i)
			EXPECT_EQ(bits(static_cast<const FloatValue&>(*static_cast<const VectorValue&>(*v).e[i]).value), bits(out[i])) << i;
	}
	const struct
	{
		const char* name;
		BuiltInFuncRef f;
		bool is_signed;
		int32_t a0, a1, b0, b1, r0, r1;
	} int_cases[] = {
		{ "mini", mini, true, 3, -2, 1, 5, 1, -2 },
		{ "maxi", maxi, true, 3, -2, 1, 5, 3, 5 },
		{ "minu", minu, false, -1, 7, 1, 9, 1, 7 }, // -1 is 4294967295 as unsigned
		{ "maxu", maxu, false, -1, 7, 1, 9, -1, 9 },
	};
	for(const auto& c : int_cases)
	{
		SCOPED_TRACE(c.name);
		const int32_t a2[2] = { c.a0, c.a1 }, b2[2] = { c.b0, c.b1 };
		int32_t out[2];
		jit.get<void(void*, const void*, const void*)>(c.name)(out, a2, b2);
		EXPECT_EQ(out[0], c.r0);
		EXPECT_EQ(out[1], c.r1);
		// Widens as the element type does: -1 stays -1 when signed but becomes 4294967295 when
		// unsigned. The compiled code sees the same 32 bits in both cases.
		const auto value = [&](int32_t x) { return c.is_signed ? (int64_t)x : (int64_t)(uint32_t)x; };
		const ValueRef v = invokeBuiltIn(*c.f, { ints({ value(c.a0), value(c.a1) }, c.is_signed), ints({ value(c.b0), value(c.b1) }, c.is_signed) });
		EXPECT_EQ(static_cast<const IntValue&>(*static_cast<const VectorValue&>(*v).e[0]).value, value(c.r0));
		EXPECT_EQ(static_cast<const IntValue&>(*static_cast<const VectorValue&>(*v).e[1]).value, value(c.r1));
	}
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new VectorMinBuiltInFunc(new VectorType(new Bool(), 2))),
		{ new VectorValue({ new BoolValue(true), new BoolValue(false) }), new VectorValue({ new BoolValue(true), new BoolValue(false) }) }), "Invalid type.");
	EXPECT_EQ(invokeError(*minf, { new FloatValue(1), floats({ 1, 2, 3, 4 }) }), "Type error.");
}

TEST(VectorBuiltInFuncsTest, ShuffleByMaskAndItsErrors)
{
	const TypeRef vi = new VectorType(new Int(32, true), 4);
	const TypeRef idx3 = new VectorType(new Int(32, true), 3);
	Reference<ShuffleBuiltInFunc> s = new ShuffleBuiltInFunc(vi, idx3);
	// The compiled body takes its indices from this mask, so it must be set before the body is
	// emitted. The interpreter reads them from the second argument, which is how the calls below
	// can pass bad indices without touching the mask.
	s->mask = { 3, 3, 0 };
	const ValueRef v = invokeBuiltIn(*s, { ints({ 10, 20, 30, 40 }), ints({ 3, 3, 0 }) });
	ASSERT_EQ(static_cast<const VectorValue&>(*v).e.size(), 3u);
	EXPECT_EQ(static_cast<const IntValue&>(*static_cast<const VectorValue&>(*v).e[0]).value, 40);
	EXPECT_EQ(static_cast<const IntValue&>(*static_cast<const VectorValue&>(*v).e[2]).value, 10);
	EXPECT_EQ(invokeError(*s, { ints({ 10, 20, 30, 40 }), ints({ 4 }) }), "invalid index");
	EXPECT_EQ(invokeError(*s, { ints({ 10, 20, 30, 40 }), ints({ -1 }) }), "invalid index");

	BuiltInJIT jit;
	llvm::Type* lv4 = jit.vecTy(jit.intTy(32), 4);
	llvm::Type* lv3 = jit.vecTy(jit.intTy(32), 3);
	jit.defineWrapped("shuffle", lv3, { lv4 }, body(BuiltInFuncRef(s.getPointer())));
	Reference<ShuffleBuiltInFunc> bad = new ShuffleBuiltInFunc(vi, idx3);
	// Index 4 is one past the last of four elements, and here the error comes while emitting,
	// before anything is compiled.
	bad->mask = { 0, 4, 1 };
	try
	{
		jit.defineWrapped("bad", lv3, { lv4 }, body(BuiltInFuncRef(bad.getPointer())));
		ADD_FAILURE() << "no error";
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(std::string(e.what()), "Shuffle mask index 4 out of bounds: ");
	}
	// The exception left a half-built function in the module. It is taken out of entries before
	// being erased, so that no pointer to it dangles, and compile then sees only complete
	// functions.
	llvm::Function* unfinished = jit.module->getFunction("bad_body");
	jit.entries.erase(unfinished);
	unfinished->eraseFromParent();
	jit.compile();
	const int32_t x[4] = { 10, 20, 30, 40 };
	int32_t out[4];
	jit.get<void(void*, const void*)>("shuffle")(out, x);
	EXPECT_EQ(out[0], 40);
	EXPECT_EQ(out[1], 40);
	EXPECT_EQ(out[2], 10);
}
