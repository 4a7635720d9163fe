/*
 * Checks conversions between number types, and the length of collections, by running the same
 * built-in in the interpreter and as JIT-compiled code. Most tests build the built-ins, define one
 * compiled function for each, compile once and then compare both results for chosen inputs. The
 * inputs cluster at the edges of the integer ranges, where rounding, sign extension and overflow
 * would show. Some expectations are also fixed numbers, since agreement alone would not reveal an
 * error common to both routes.
 */
#include "lang/vm/ConversionBuiltInFuncs.h"

#include "BuiltInTestUtils.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Virel;

namespace
{

// IntValue holds its number in 64 bits whatever the width of the language type, so an unsigned
// 32-bit 4000000000 is read back unchanged. The cast is unchecked.
int64_t intOf(const ValueRef& v) { return static_cast<const IntValue&>(*v).value; }

} // namespace

// Interpreter and compiled code agree on every value, including NaN and values beyond the 32-bit range.
TEST(ConversionBuiltInFuncsTest, TruncateToIntAgreesAlsoOutOfRange)
{
	// The values straddle both ends of the 32-bit range. 2147483647.9 still truncates to the
	// largest int as a double, but as a float it rounds to 2147483648 and is out of range, so the
	// two argument types take different cases from one entry.
	const double values[] = { -2.7, 2.7, -0.0, 2147483647.0, 2147483647.9, 2147483648.0, -2147483648.0, -2147483648.9,
		-2147483649.0, 3.0e9, -3.0e9, 1.0e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
		std::numeric_limits<double>::quiet_NaN() };
	const BuiltInFuncRef tf = new TruncateToIntBuiltInFunc(new Float());
	const BuiltInFuncRef td = new TruncateToIntBuiltInFunc(new Double());
	const TypeRef v4f = new VectorType(new Float(), 4);
	const BuiltInFuncRef tv = new TruncateToIntBuiltInFunc(v4f);
	BuiltInJIT jit;
	jit.define("tf", jit.intTy(32), { jit.floatTy() }, [&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*tf).emitLLVMBody(t); });
	jit.define("td", jit.intTy(32), { jit.doubleTy() }, [&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*td).emitLLVMBody(t); });
	// Vectors go through the wrapped form, which is called with the addresses of the result and
	// the argument.
	jit.defineWrapped("tv", jit.vecTy(jit.intTy(32), 4), { jit.vecTy(jit.floatTy(), 4) },
		[&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*tv).emitLLVMBody(t); });
	jit.compile();
	for(double x : values)
	{
		SCOPED_TRACE(x);
		const float xf = (float)x;
		EXPECT_EQ(intOf(invokeBuiltIn(*tf, { new FloatValue(xf) })), jit.get<int32_t(float)>("tf")(xf));
		EXPECT_EQ(intOf(invokeBuiltIn(*td, { new DoubleValue(x) })), jit.get<int32_t(double)>("td")(x));
		// The third lane takes the opposite sign, so 3.0e9 and -3.0e9 meet in one vector. The last
		// lane must still give 1 when its neighbours are NaN or out of range.
		const float xs[4] = { xf, xf, -xf, 1.5f };
		int32_t out[4];
		jit.get<void(void*, const void*)>("tv")(out, xs);
		EXPECT_EQ(out[0], intOf(invokeBuiltIn(*tf, { new FloatValue(xf) })));
		EXPECT_EQ(out[2], intOf(invokeBuiltIn(*tf, { new FloatValue(-xf) })));
		EXPECT_EQ(out[3], 1);
	}
	// Rounding is toward zero: -2.7 gives -2, where rounding down would give -3.
	EXPECT_EQ(intOf(invokeBuiltIn(*td, { new DoubleValue(-2.7) })), -2);
	// Pins the out-of-range result to the smallest 32-bit int, even for a positive argument.
	EXPECT_EQ(intOf(invokeBuiltIn(*td, { new DoubleValue(3.0e9) })), -2147483648ll);
	// The interpreter raises an error for this vector argument; the compiled lanes above are
	// compared with scalar calls instead.
	EXPECT_EQ(invokeError(*tv, { new VectorValue({}) }), "TruncateToIntBuiltInFunc todo");
	EXPECT_EQ(TruncateToIntBuiltInFunc::getReturnType(v4f)->toString(), "vector<int, 4>");
	// An argument type without this conversion is reported by a null type, not by an exception.
	EXPECT_TRUE(TruncateToIntBuiltInFunc::getReturnType(new Int(32, true)).isNull());
}

TEST(ConversionBuiltInFuncsTest, IntToRealBySignednessOfTheArgumentType)
{
	// Each value goes wrong if sign or rounding is mishandled. 65535 in 16 bits would read as -1
	// if taken as signed, -1 in an unsigned 64-bit type stands for 18446744073709551615, and
	// -9007199254740993 is one past what a double holds exactly, so it has to round.
	const struct
	{
		uint32_t bits;
		bool is_signed;
		int64_t value;
	} cases[] = {
		{ 32, true, -5 }, { 32, false, 4000000000ll }, { 64, true, -9007199254740993ll }, { 64, false, -1 }, { 16, false, 65535 },
		{ 32, true, 2147483647 },
	};
	BuiltInJIT jit;
	std::vector<BuiltInFuncRef> funcs;
	for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
	{
		const TypeRef t = new Int(cases[i].bits, cases[i].is_signed);
		// Two built-ins are added per case: the float one lands at index 2 * i and the double one
		// at 2 * i + 1, which the checks below rely on.
		funcs.push_back(new ToFloatBuiltInFunc(t));
		funcs.push_back(new ToDoubleBuiltInFunc(t));
		// The lambdas capture these raw pointers, while funcs holds the references. Growth of the
		// vector moves the references but not the objects they point to.
		const ConversionBuiltInFunc* f = static_cast<const ConversionBuiltInFunc*>(funcs[2 * i].getPointer());
		const ConversionBuiltInFunc* d = static_cast<const ConversionBuiltInFunc*>(funcs[2 * i + 1].getPointer());
		jit.define("f" + std::to_string(i), jit.floatTy(), { jit.intTy(cases[i].bits) }, [f](BuiltInEmitTarget& t) { return f->emitLLVMBody(t); });
		jit.define("d" + std::to_string(i), jit.doubleTy(), { jit.intTy(cases[i].bits) }, [d](BuiltInEmitTarget& t) { return d->emitLLVMBody(t); });
	}
	jit.compile();
	for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
	{
		SCOPED_TRACE(i);
		float fc;
		double dc;
		// The C++ signature must have the width of the compiled parameter. Signedness does not
		// matter for 32 and 64 bits, as the same bits are passed and the emitted code interprets
		// them by the argument type.
		if(cases[i].bits == 16)
		{
			fc = jit.get<float(uint16_t)>("f" + std::to_string(i))((uint16_t)cases[i].value);
			dc = jit.get<double(uint16_t)>("d" + std::to_string(i))((uint16_t)cases[i].value);
		}
		else if(cases[i].bits == 32)
		{
			fc = jit.get<float(int32_t)>("f" + std::to_string(i))((int32_t)cases[i].value);
			dc = jit.get<double(int32_t)>("d" + std::to_string(i))((int32_t)cases[i].value);
		}
		else
		{
			fc = jit.get<float(int64_t)>("f" + std::to_string(i))(cases[i].value);
			dc = jit.get<double(int64_t)>("d" + std::to_string(i))(cases[i].value);
		}
		const ValueRef arg = new IntValue(cases[i].value, cases[i].is_signed);
		EXPECT_EQ(static_cast<const FloatValue&>(*invokeBuiltIn(*funcs[2 * i], { arg })).value, fc);
		EXPECT_EQ(static_cast<const DoubleValue&>(*invokeBuiltIn(*funcs[2 * i + 1], { arg })).value, dc);
	}
	// An unsigned 32-bit 4000000000 converts by value.
	EXPECT_EQ(jit.get<float(int32_t)>("f1")((int32_t)4000000000u), 4.0e9f);
	// All 64 bits set, read as unsigned. The exact value does not fit a double, so both sides
	// round to 2^64.
	EXPECT_EQ(jit.get<double(int64_t)>("d3")(-1), 18446744073709551615.0);
}

TEST(ConversionBuiltInFuncsTest, IntWidthConversions)
{
	// Same width, different signedness: the first must extend with the sign bit, the second with
	// zeros.
	const BuiltInFuncRef s64 = new ToInt64BuiltInFunc(new Int(32, true));
	const BuiltInFuncRef u64 = new ToInt64BuiltInFunc(new Int(32, false));
	const BuiltInFuncRef to32 = new ToInt32BuiltInFunc(new Int(64, true));
	BuiltInJIT jit;
	jit.define("s64", jit.intTy(64), { jit.intTy(32) }, [&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*s64).emitLLVMBody(t); });
	jit.define("u64", jit.intTy(64), { jit.intTy(32) }, [&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*u64).emitLLVMBody(t); });
	jit.define("to32", jit.intTy(32), { jit.intTy(64) }, [&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*to32).emitLLVMBody(t); });
	jit.compile();

	const ValueRef minus5 = new IntValue(-5, true);
	EXPECT_EQ(invokeBuiltIn(*s64, { minus5 }).getPointer(), minus5.getPointer()); // The same value.
	EXPECT_EQ(jit.get<int64_t(int32_t)>("s64")(-5), -5);
	EXPECT_EQ(intOf(invokeBuiltIn(*u64, { new IntValue(4000000000ll, false) })), 4000000000ll);
	// The argument arrives as -294967296, and zero extension restores 4000000000; sign extension
	// would leave it negative.
	EXPECT_EQ(jit.get<int64_t(int32_t)>("u64")((int32_t)4000000000u), 4000000000ll);
	EXPECT_EQ(intOf(invokeBuiltIn(*to32, { new IntValue(2147483647, true) })), 2147483647);
	EXPECT_EQ(intOf(invokeBuiltIn(*to32, { new IntValue(-2147483648ll, true) })), -2147483648ll);
	EXPECT_EQ(jit.get<int32_t(int64_t)>("to32")(-2147483648ll), -2147483647 - 1);
	// The interpreter checks the domain. 2147483647 and -2147483648 above are the last accepted
	// values, and one step beyond either is an error.
	EXPECT_EQ(invokeError(*to32, { new IntValue(2147483648ll, true) }), "argument for toInt32 is out of domain.");
	EXPECT_EQ(invokeError(*to32, { new IntValue(-2147483649ll, true) }), "argument for toInt32 is out of domain.");
	EXPECT_EQ(invokeError(*to32, { new FloatValue(1) }), "Type error.");
}

TEST(ConversionBuiltInFuncsTest, LengthOfCollections)
{
	const TypeRef f = new Float();
	const ValueRef x = new FloatValue(1);
	EXPECT_EQ(intOf(invokeBuiltIn(*BuiltInFuncRef(new LengthBuiltInFunc(new Array(f, 3))), { new ArrayValue({ x, x, x }) })), 3);
	EXPECT_EQ(intOf(invokeBuiltIn(*BuiltInFuncRef(new LengthBuiltInFunc(new VArray(f))), { new VArrayValue({ x, x }) })), 2);
	EXPECT_EQ(intOf(invokeBuiltIn(*BuiltInFuncRef(new LengthBuiltInFunc(new TupleType({ f, f, f }))), { new TupleValue({ x, x, x }) })), 3);
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new LengthBuiltInFunc(new Array(f, 3))), { new VArrayValue({}) }), "Type error.");
	// A built-in can be constructed for a type without a length; the error comes only when it is
	// invoked.
	EXPECT_EQ(invokeError(*BuiltInFuncRef(new LengthBuiltInFunc(f)), { x }), "unhandled type.");

	const BuiltInFuncRef array_len = new LengthBuiltInFunc(new Array(f, 7));
	const BuiltInFuncRef varray_len = new LengthBuiltInFunc(new VArray(f));
	BuiltInJIT jit;
	llvm::Type* i64 = jit.intTy(64);
	llvm::Type* varray_obj = llvm::StructType::create(*jit.context, { i64, i64, i64, llvm::ArrayType::get(jit.floatTy(), 0) }, "varray_float");
	// define emits the body at once and returns the function, so its return instruction can be
	// inspected before compile.
	llvm::Function* a = jit.define("alen", i64, { llvm::PointerType::getUnqual(llvm::ArrayType::get(jit.floatTy(), 7)) },
		[&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*array_len).emitLLVMBody(t); });
	jit.define("vlen", i64, { llvm::PointerType::getUnqual(varray_obj) },
		[&](BuiltInEmitTarget& t) { return static_cast<const ConversionBuiltInFunc&>(*varray_len).emitLLVMBody(t); });
	// The array length is a constant: no load.
	EXPECT_TRUE(llvm::isa<llvm::ConstantInt>(a->getEntryBlock().getTerminator()->getOperand(0)));
	jit.compile();
	// A hand-made VArray header whose second word is the length. It claims 42 elements that do not
	// exist, which works because only the header is read.
	const int64_t object[5] = { 1, 42, 1, 0, 0 };
	EXPECT_EQ(jit.get<int64_t(const void*)>("vlen")(object), 42);
	// The length 7 comes from the type, so the pointer may be null.
	EXPECT_EQ(jit.get<int64_t(const void*)>("alen")(nullptr), 7);
}

TEST(ConversionBuiltInFuncsTest, ReturnTypesAndBounds)
{
	EXPECT_EQ(ToFloatBuiltInFunc::getReturnType(new VectorType(new Int(32, false), 4))->toString(), "vector<float, 4>");
	EXPECT_EQ(ToDoubleBuiltInFunc::getReturnType(new Int(64, true))->toString(), "double");
	EXPECT_TRUE(ToDoubleBuiltInFunc::getReturnType(new Float()).isNull());
	// Unlike the double version above, which returns a null type for a Float argument, the float
	// version throws. ADD_FAILURE is reached only if it does not.
	try
	{
		ToFloatBuiltInFunc::getReturnType(new Float());
		ADD_FAILURE();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(std::string(e.what()), "ToFloatBuiltInFunc::getReturnType todo");
	}
	GetTimeBoundParams tp;
	// A conversion costs one step per lane, 8 here, while the length of the same vector type costs
	// a single step.
	EXPECT_EQ(ToFloatBuiltInFunc(new VectorType(new Int(32, true), 8)).getTimeBound(tp), 8u);
	EXPECT_EQ(LengthBuiltInFunc(new VectorType(new Int(32, true), 8)).getTimeBound(tp), 1u);
	EXPECT_EQ(ToIntBuiltInFunc().getTimeBound(tp), 1u);
}
