/*
 * Checks equality and inequality of arrays, vectors, VArrays, structures and tuples, in the
 * interpreter and as JIT-compiled code. One built-in class serves both operators, chosen by a
 * flag. Interpreter operands are boxed values built by small helpers, while compiled operands are
 * C++ arrays and structs laid out like the LLVM types declared for them. Where NaN is involved,
 * the compiled result is compared with the interpreter's for the same numbers.
 */
#include "lang/vm/EqualityBuiltInFunc.h"

#include "BuiltInTestUtils.h"
#include "lang/frontend/FunctionSignature.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Virel;

namespace
{

const float qnanf = std::numeric_limits<float>::quiet_NaN();

// The other helpers start from this array value and wrap its elements as a vector or VArray, so
// one list of floats can serve three kinds.
ValueRef floats(const std::vector<float>& x)
{
	std::vector<ValueRef> e;
	for(float f : x)
		e.push_back(new FloatValue(f));
	return new ArrayValue(e);
}

ValueRef vectorOf(const ValueRef& array) { return new VectorValue(static_cast<const ArrayValue&>(*array).e); }
ValueRef varrayOf(const ValueRef& array) { return new VArrayValue(static_cast<const ArrayValue&>(*array).e); }

// The type alone decides how a and b are compared, so both must be values of that type; neq
// selects the opposite operator.
bool equal(const TypeRef& t, const ValueRef& a, const ValueRef& b, bool neq = false)
{
	CompareEqualBuiltInFunc f(t, neq);
	return static_cast<const BoolValue&>(*invokeBuiltIn(f, { a, b })).value;
}

// Defines the generated function __compare_equal(t, t) or __compare_not_equal(t, t) under its symbol name.
void defineCompare(BuiltInJIT& jit, std::vector<BuiltInFuncRef>& keep, const TypeRef& t, bool neq, llvm::Type* arg)
{
	// The lambda below captures a raw pointer, so keep holds the reference that keeps the built-in
	// alive.
	keep.push_back(new CompareEqualBuiltInFunc(t, neq));
	const CompareEqualBuiltInFunc* f = static_cast<const CompareEqualBuiltInFunc*>(keep.back().getPointer());
	// Both parameter types are part of the symbol name, so comparisons for different types can
	// live in one module, and the tests rebuild the same name to fetch them.
	const std::string name = FunctionSignature(neq ? "__compare_not_equal" : "__compare_equal", { t, t }).symbolName();
	jit.define(name, jit.intTy(1), { arg, arg }, [f](BuiltInEmitTarget& target) { return f->emitLLVMBody(target); });
}

} // namespace

TEST(EqualityBuiltInFuncTest, InterpreterEqualityOfEveryKind)
{
	const TypeRef f = new Float(), i = new Int(32, true);
	const TypeRef a3 = new Array(f, 3);
	EXPECT_TRUE(equal(a3, floats({ 1, 2, 3 }), floats({ 1, 2, 3 })));
	EXPECT_FALSE(equal(a3, floats({ 1, 2, 3 }), floats({ 1, 2, 4 })));
	EXPECT_TRUE(equal(a3, floats({ 1, 2, 3 }), floats({ 1, 2, 4 }), true));
	// NaN compares unequal, as the IEEE == does.
	const TypeRef v2 = new VectorType(f, 2);
	EXPECT_FALSE(equal(v2, vectorOf(floats({ 1, qnanf })), vectorOf(floats({ 1, qnanf }))));
	EXPECT_TRUE(equal(v2, vectorOf(floats({ 1, qnanf })), vectorOf(floats({ 1, qnanf })), true));
	// Zeros of opposite sign are equal although their bits differ, so a bytewise comparison would
	// be wrong for floats.
	EXPECT_TRUE(equal(v2, vectorOf(floats({ 0.0f, 1 })), vectorOf(floats({ -0.0f, 1 }))));
	const TypeRef va = new VArray(f);
	EXPECT_TRUE(equal(va, varrayOf(floats({})), varrayOf(floats({}))));
	// VArrays of different lengths are simply unequal, whereas a fixed-size array value of the
	// wrong length is an error, as checked below.
	EXPECT_FALSE(equal(va, varrayOf(floats({ 1, 2 })), varrayOf(floats({ 1, 2, 3 }))));
	const TypeRef s = new StructureType("S", { f, new Array(i, 2), new String() }, { "x", "a", "name" });
	// The second array element is fixed at 2, so the checks below vary only the first array
	// element and the string.
	const auto sv = [](float x, int64_t a0, const char* name) {
		return ValueRef(new StructureValue({ new FloatValue(x), new ArrayValue({ new IntValue(a0, true), new IntValue(2, true) }), new StringValue(name) }));
	};
	EXPECT_TRUE(equal(s, sv(1, 5, "n"), sv(1, 5, "n")));
	EXPECT_FALSE(equal(s, sv(1, 5, "n"), sv(1, 6, "n")));
	EXPECT_FALSE(equal(s, sv(1, 5, "n"), sv(1, 5, "m")));
	const TypeRef tt = new TupleType({ i, new Bool() });
	// The signedness flags of the two 3s differ, and the tuples still compare equal.
	EXPECT_TRUE(equal(tt, new TupleValue({ new IntValue(3, true), new BoolValue(true) }), new TupleValue({ new IntValue(3, false), new BoolValue(true) })));

	CompareEqualBuiltInFunc arr(a3, false);
	// Both operands have two elements and agree with each other, but the type says three, so the
	// call is refused.
	EXPECT_EQ(invokeError(arr, { floats({ 1, 2 }), floats({ 1, 2 }) }), "CompareEqualBuiltInFunc::invoke(): Invalid args.");
	EXPECT_EQ(invokeError(arr, { floats({ 1, 2, 3 }), varrayOf(floats({ 1, 2, 3 })) }), "Type error.");
	CompareEqualBuiltInFunc opaque(new OpaqueType(), false);
	EXPECT_EQ(invokeError(opaque, { floats({}), floats({}) }), "CompareEqualBuiltInFunc::invoke(): unhandled type opaque");

	GetTimeBoundParams tp;
	// The bound multiplies through nested types: 10 elements of 4 lanes give 40.
	EXPECT_EQ(CompareEqualBuiltInFunc(new Array(new VectorType(f, 4), 10), false).getTimeBound(tp), 40u);
	// No bound is given for this structure, which has a String field; the call throws.
	EXPECT_THROW(CompareEqualBuiltInFunc(s, false).getTimeBound(tp), BaseException);
}

// Compiled comparisons agree with the interpreter, NaN included; int vectors compare with icmp.
TEST(EqualityBuiltInFuncTest, CompiledComparisonsAgreeWithTheInterpreter)
{
	const TypeRef f = new Float(), i = new Int(32, true);
	const TypeRef a3 = new Array(f, 3), vf = new VectorType(f, 2), vi = new VectorType(i, 4), va = new VArray(f), a2i = new Array(i, 2);
	const TypeRef s = new StructureType("S", { f, a2i }, { "x", "a" });
	BuiltInJIT jit;
	std::vector<BuiltInFuncRef> keep;
	llvm::Type* i64 = jit.intTy(64);
	llvm::Type* a3_ptr = llvm::PointerType::getUnqual(llvm::ArrayType::get(jit.floatTy(), 3));
	llvm::Type* a2i_ty = llvm::ArrayType::get(jit.intTy(32), 2);
	llvm::Type* va_ptr = llvm::PointerType::getUnqual(llvm::StructType::create(*jit.context, { i64, i64, i64, llvm::ArrayType::get(jit.floatTy(), 0) }, "varray_float"));
	// A float followed by two 32-bit ints, the layout that the C++ struct SV below has to repeat.
	llvm::Type* s_ptr = llvm::PointerType::getUnqual(llvm::StructType::create(*jit.context, { jit.floatTy(), a2i_ty }, "S"));
	for(bool neq : { false, true })
	{
		defineCompare(jit, keep, a3, neq, a3_ptr);
		defineCompare(jit, keep, va, neq, va_ptr);
		// The test never calls this comparison itself. It is for the type of field a in S, and it
		// is defined before the one for S in each pass.
		defineCompare(jit, keep, a2i, neq, llvm::PointerType::getUnqual(a2i_ty));
		defineCompare(jit, keep, s, neq, s_ptr);
	}
	keep.push_back(new CompareEqualBuiltInFunc(vf, false));
	const CompareEqualBuiltInFunc* vf_eq = static_cast<const CompareEqualBuiltInFunc*>(keep.back().getPointer());
	// The one-bit result is widened to a byte, because the wrapper stores it through a pointer and
	// the caller reads a whole uint8_t.
	jit.defineWrapped("vf_eq", jit.intTy(8), { jit.vecTy(jit.floatTy(), 2), jit.vecTy(jit.floatTy(), 2) },
		[vf_eq](BuiltInEmitTarget& t) { return t.builder->CreateZExt(vf_eq->emitLLVMBody(t), t.builder->getInt8Ty()); });
	keep.push_back(new CompareEqualBuiltInFunc(vf, true));
	const CompareEqualBuiltInFunc* vf_ne = static_cast<const CompareEqualBuiltInFunc*>(keep.back().getPointer());
	jit.defineWrapped("vf_ne", jit.intTy(8), { jit.vecTy(jit.floatTy(), 2), jit.vecTy(jit.floatTy(), 2) },
		[vf_ne](BuiltInEmitTarget& t) { return t.builder->CreateZExt(vf_ne->emitLLVMBody(t), t.builder->getInt8Ty()); });
	keep.push_back(new CompareEqualBuiltInFunc(vi, false));
	const CompareEqualBuiltInFunc* vi_eq = static_cast<const CompareEqualBuiltInFunc*>(keep.back().getPointer());
	jit.defineWrapped("vi_eq", jit.intTy(8), { jit.vecTy(jit.intTy(32), 4), jit.vecTy(jit.intTy(32), 4) },
		[vi_eq](BuiltInEmitTarget& t) { return t.builder->CreateZExt(vi_eq->emitLLVMBody(t), t.builder->getInt8Ty()); });
	jit.compile();

	const std::string a3_eq = FunctionSignature("__compare_equal", { a3, a3 }).symbolName();
	const std::string a3_ne = FunctionSignature("__compare_not_equal", { a3, a3 }).symbolName();
	const float x[3] = { 1, 2, 3 }, y[3] = { 1, 2, 4 }, n[3] = { 1, qnanf, 3 };
	EXPECT_TRUE(jit.get<bool(const float*, const float*)>(a3_eq)(x, x));
	EXPECT_FALSE(jit.get<bool(const float*, const float*)>(a3_eq)(x, y));
	EXPECT_TRUE(jit.get<bool(const float*, const float*)>(a3_ne)(x, y));
	// The same buffer is passed twice, so the NaN at index 1 is compared with itself. Equal
	// addresses must not be taken as equal contents.
	EXPECT_EQ(jit.get<bool(const float*, const float*)>(a3_eq)(n, n), equal(a3, floats({ 1, qnanf, 3 }), floats({ 1, qnanf, 3 })));
	EXPECT_EQ(jit.get<bool(const float*, const float*)>(a3_ne)(n, n), equal(a3, floats({ 1, qnanf, 3 }), floats({ 1, qnanf, 3 }), true));

	const float p[2] = { 1, qnanf }, q[2] = { 0.0f, 5 }, r[2] = { -0.0f, 5 };
	uint8_t out;
	jit.get<void(void*, const void*, const void*)>("vf_eq")(&out, p, p);
	EXPECT_EQ(out != 0, equal(vf, vectorOf(floats({ 1, qnanf })), vectorOf(floats({ 1, qnanf }))));
	jit.get<void(void*, const void*, const void*)>("vf_ne")(&out, p, p);
	EXPECT_EQ(out != 0, equal(vf, vectorOf(floats({ 1, qnanf })), vectorOf(floats({ 1, qnanf })), true));
	jit.get<void(void*, const void*, const void*)>("vf_eq")(&out, q, r);
	EXPECT_TRUE(out != 0);
	// Only the last lane differs, so the result has to combine all four lanes rather than test the
	// first.
	const int32_t i1[4] = { 1, 2, 3, 4 }, i2[4] = { 1, 2, 3, 5 };
	jit.get<void(void*, const void*, const void*)>("vi_eq")(&out, i1, i1);
	EXPECT_TRUE(out != 0);
	jit.get<void(void*, const void*, const void*)>("vi_eq")(&out, i1, i2);
	EXPECT_FALSE(out != 0);

	// Mirrors the LLVM VArray struct: three 64-bit words, with the length second, then the floats
	// at byte 24.
	struct VA3
	{
		int64_t count, len, flags;
		float e[3];
	};
	// v2 and v3 agree in their first two elements and differ in length. e0 and e1 have length 0
	// but different floats behind the header, so they are equal only if nothing past the length is
	// read.
	const VA3 v2 = { 1, 2, 1, { 1, 2, 0 } }, v3 = { 1, 3, 1, { 1, 2, 3 } }, e0 = { 1, 0, 1, { 9, 9, 9 } }, e1 = { 1, 0, 1, { 8, 8, 8 } };
	const std::string va_eq = FunctionSignature("__compare_equal", { va, va }).symbolName();
	EXPECT_FALSE(jit.get<bool(const void*, const void*)>(va_eq)(&v2, &v3));
	EXPECT_TRUE(jit.get<bool(const void*, const void*)>(va_eq)(&e0, &e1));
	EXPECT_TRUE(jit.get<bool(const void*, const void*)>(va_eq)(&v3, &v3));

	// Must keep the field order and offsets of the LLVM struct S: x at byte 0 and the ints at 4
	// and 8, with no padding.
	struct SV
	{
		float x;
		int32_t a[2];
	};
	// The two differ only in the last element of the nested array, so the comparison has to go
	// through the whole inner array to find it.
	const SV s1 = { 1.5f, { 3, 4 } }, s2 = { 1.5f, { 3, 5 } };
	const std::string s_eq = FunctionSignature("__compare_equal", { s, s }).symbolName();
	const std::string s_ne = FunctionSignature("__compare_not_equal", { s, s }).symbolName();
	EXPECT_TRUE(jit.get<bool(const void*, const void*)>(s_eq)(&s1, &s1));
	EXPECT_FALSE(jit.get<bool(const void*, const void*)>(s_eq)(&s1, &s2));
	EXPECT_TRUE(jit.get<bool(const void*, const void*)>(s_ne)(&s1, &s2));
	EXPECT_FALSE(jit.get<bool(const void*, const void*)>(s_ne)(&s1, &s1));
}
