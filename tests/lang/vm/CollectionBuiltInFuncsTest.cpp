/*
 * Exercises subscripting, bounds tests and array filling on collections along two routes. On one,
 * a built-in is invoked on boxed interpreter values; on the other it emits an LLVM body that is
 * JIT compiled and called through a typed C++ function pointer. In each compiled test the
 * functions are first defined, then compiled in one go, and only then fetched by name. Collections
 * reach compiled code as raw memory, so the struct types declared here have to match the runtime's
 * layout.
 */
#include "lang/vm/CollectionBuiltInFuncs.h"

#include "BuiltInTestUtils.h"
#include "lang/vm/RuntimeLibrary.h"

#include <gtest/gtest.h>

using namespace Virel;

namespace
{

// The returned lambda keeps its own copy of the reference, so it does not depend on the caller's
// variable. The cast is unchecked: f must really be a CollectionBuiltInFunc.
BuiltInJIT::BodyEmitter body(const BuiltInFuncRef& f)
{
	return [f](BuiltInEmitTarget& t) { return static_cast<const CollectionBuiltInFunc&>(*f).emitLLVMBody(t); };
}

// Each float gets its own FloatValue object, so comparing pointers tells elements apart even when
// their numbers are equal.
std::vector<ValueRef> floatValues(const std::vector<float>& x)
{
	std::vector<ValueRef> e;
	for(float f : x)
		e.push_back(new FloatValue(f));
	return e;
}

float floatOf(const ValueRef& v) { return static_cast<const FloatValue&>(*v).value; }

} // namespace

TEST(CollectionBuiltInFuncsTest, ElemInTheInterpreterTestsEveryIndex)
{
	const TypeRef f = new Float(), i32 = new Int(32, true);
	const TypeRef a4 = new Array(f, 4);
	const ValueRef array = new ArrayValue(floatValues({ 1, 2, 3, 4 }));
	ArraySubscriptBuiltInFunc elem(a4, i32);
	// Pointer identity, not just equal numbers: the interpreter hands back the element object held
	// by the array.
	EXPECT_EQ(invokeBuiltIn(elem, { array, new IntValue(3, true) }).getPointer(), static_cast<ArrayValue&>(*array).e[3].getPointer());
	EXPECT_EQ(invokeError(elem, { array, new IntValue(4, true) }), "Array index out of bounds");
	EXPECT_EQ(invokeError(elem, { array, new IntValue(-1, true) }), "Array index out of bounds");
	// Index 0 would also be out of range in an empty VArray, so the message shows that the kind of
	// the value is checked before the index.
	EXPECT_EQ(invokeError(elem, { new VArrayValue({}), new IntValue(0, true) }), "Type error.");

	ArraySubscriptBuiltInFunc gather(a4, new VectorType(i32, 3));
	// A vector of indices gathers one element per lane, and an index may repeat: lanes 2, 0, 2
	// pick 3, 1, 3 from { 1, 2, 3, 4 }.
	const ValueRef g = invokeBuiltIn(gather, { array, new VectorValue({ new IntValue(2, true), new IntValue(0, true), new IntValue(2, true) }) });
	ASSERT_EQ(static_cast<VectorValue&>(*g).e.size(), 3u);
	EXPECT_EQ(floatOf(static_cast<VectorValue&>(*g).e[0]), 3.0f);
	EXPECT_EQ(floatOf(static_cast<VectorValue&>(*g).e[1]), 1.0f);
	// A vector index has its own error text, different from the scalar one above.
	EXPECT_EQ(invokeError(gather, { array, new VectorValue({ new IntValue(4, true) }) }), "Index out of bounds");

	VArraySubscriptBuiltInFunc velem(new VArray(f), i32);
	EXPECT_EQ(floatOf(invokeBuiltIn(velem, { new VArrayValue(floatValues({ 5, 6 })), new IntValue(1, true) })), 6.0f);
	EXPECT_EQ(invokeError(velem, { new VArrayValue(floatValues({ 5, 6 })), new IntValue(2, true) }), "VArray index out of bounds");
	VectorSubscriptBuiltInFunc vecelem(new VectorType(f, 2), i32);
	EXPECT_EQ(invokeError(vecelem, { new VectorValue(floatValues({ 5, 6 })), new IntValue(-1, true) }), "Vector index out of bounds");

	GetSpaceBoundParams sp;
	EXPECT_EQ(elem.getSpaceBound(sp).heap_space, 4u);
	EXPECT_EQ(elem.getSpaceBound(sp).stack_space, 0u);
	EXPECT_FALSE(elem.callIsExpensive());
}

TEST(CollectionBuiltInFuncsTest, CompiledElemGatherAndVArrayElem)
{
	const TypeRef f = new Float(), i32 = new Int(32, true), i64 = new Int(64, true);
	const BuiltInFuncRef elem = new ArraySubscriptBuiltInFunc(new Array(f, 4), i64);
	const BuiltInFuncRef gather = new ArraySubscriptBuiltInFunc(new Array(f, 4), new VectorType(i32, 3));
	const BuiltInFuncRef velem = new VArraySubscriptBuiltInFunc(new VArray(f), i32);
	BuiltInJIT jit;
	llvm::Type* arr = llvm::PointerType::getUnqual(llvm::ArrayType::get(jit.floatTy(), 4));
	llvm::Type* i64t = jit.intTy(64);
	// Three 64-bit header words followed by the elements. A zero-length array adds no size, so the
	// floats start at byte 24, which has to be where v + 1 points below.
	llvm::Type* varray_obj = llvm::PointerType::getUnqual(llvm::StructType::create(*jit.context,
		{ i64t, i64t, i64t, llvm::ArrayType::get(jit.floatTy(), 0) }, "varray_float"));
	jit.define("elem", jit.floatTy(), { arr, i64t }, body(elem));
	// The wrapped form takes the result and each argument by address, which avoids passing vectors
	// by value between C++ and compiled code.
	jit.defineWrapped("gather", jit.vecTy(jit.floatTy(), 3), { arr, jit.vecTy(jit.intTy(32), 3) }, body(gather));
	jit.define("velem", jit.floatTy(), { varray_obj, jit.intTy(32) }, body(velem));
	jit.compile();
	const float a[4] = { 1, 2, 3, 4 };
	EXPECT_EQ(jit.get<float(const float*, int64_t)>("elem")(a, 3), 4.0f);
	// The wrapper wants the address of each argument, so the array pointer itself needs a variable
	// whose address can be passed.
	const float* ap = a;
	// A three-lane vector normally occupies 16 bytes in LLVM, hence four entries here and in out.
	// The fourth carries no meaning and is not checked.
	const int32_t idx[4] = { 2, 0, 2, 0 };
	float out[4];
	jit.get<void(void*, const void*, const void*)>("gather")(out, &ap, idx);
	EXPECT_EQ(out[0], 3.0f);
	EXPECT_EQ(out[1], 1.0f);
	EXPECT_EQ(out[2], 3.0f);
	VirelRuntime::VArray* v = VirelRuntime::allocateVArray(4, 2);
	// The length is set by hand, and the elements are written directly behind the header.
	v->num_elems = 2;
	reinterpret_cast<float*>(v + 1)[0] = 7;
	reinterpret_cast<float*>(v + 1)[1] = 8;
	EXPECT_EQ(jit.get<float(const void*, int32_t)>("velem")(v, 1), 8.0f);
	VirelRuntime::freeString(v);
}

// The bounds constants take the index's width, so an int64 index gives valid IR.
TEST(CollectionBuiltInFuncsTest, InBoundsAtEveryIndexWidth)
{
	const TypeRef f = new Float();
	const struct
	{
		unsigned bits;
		uint64_t count;
	} cases[] = { { 32, 4 }, { 64, 4 }, { 16, 4 }, { 16, 70000 } };
	BuiltInJIT jit;
	std::vector<BuiltInFuncRef> funcs;
	// The bound repeats the number of cases and k becomes part of the symbol name, so a new case
	// needs a larger bound and its own expectation below.
	for(size_t k = 0; k < 4; ++k)
	{
		funcs.push_back(new ArrayInBoundsBuiltInFunc(new Array(f, cases[k].count), new Int(cases[k].bits, true)));
		jit.define("in" + std::to_string(k), jit.intTy(1), { llvm::PointerType::getUnqual(llvm::ArrayType::get(jit.floatTy(), cases[k].count)),
			jit.intTy(cases[k].bits) }, body(funcs.back()));
	}
	const BuiltInFuncRef vin = new VectorInBoundsBuiltInFunc(new VectorType(f, 4), new Int(64, true));
	jit.define("vin", jit.intTy(1), { jit.vecTy(jit.floatTy(), 4), jit.intTy(64) }, body(vin));
	jit.compile();
	// -1 tests the sign, 3 and 4 sit on either side of the end, and 40000 wraps to -25536 when
	// narrowed to 16 bits.
	for(int64_t i : { -1, 0, 3, 4, 40000 })
	{
		SCOPED_TRACE(i);
		const bool in4 = i >= 0 && i < 4;
		// The array pointer is null because the answer depends on the type's count and the index
		// alone; the emitted code must not read the array.
		EXPECT_EQ(jit.get<bool(const void*, int32_t)>("in0")(nullptr, (int32_t)i), in4);
		EXPECT_EQ(jit.get<bool(const void*, int64_t)>("in1")(nullptr, i), in4);
		EXPECT_EQ(jit.get<bool(const void*, int16_t)>("in2")(nullptr, (int16_t)i), in4 && (int16_t)i == i);
		EXPECT_EQ(jit.get<bool(const void*, int16_t)>("in3")(nullptr, (int16_t)i), (int16_t)i >= 0);
		// Uses the 64-bit case, so the interpreter sees i without narrowing.
		EXPECT_EQ(static_cast<BoolValue&>(*invokeBuiltIn(*funcs[1], { new ArrayValue(floatValues({ 1, 2, 3, 4 })), new IntValue(i, true) })).value, in4);
		EXPECT_EQ(static_cast<BoolValue&>(*invokeBuiltIn(*vin, { new VectorValue(floatValues({ 1, 2, 3, 4 })), new IntValue(i, true) })).value, in4);
	}
}

// The two routes differ on a negative count: the interpreter raises an error, while compiled code
// makes an empty array.
TEST(CollectionBuiltInFuncsTest, MakeVArrayCountsAndNegativeCounts)
{
	const TypeRef f = new Float();
	const TypeRef va = new VArray(f);
	MakeVArrayBuiltInFunc make(va);
	const ValueRef x = new FloatValue(2.5f);
	const ValueRef v = invokeBuiltIn(make, { x, new IntValue(3, true) });
	ASSERT_EQ(static_cast<VArrayValue&>(*v).e.size(), 3u);
	for(const ValueRef& e : static_cast<VArrayValue&>(*v).e)
		EXPECT_EQ(e.getPointer(), x.getPointer()); // Three references to one value.
	EXPECT_EQ(static_cast<VArrayValue&>(*invokeBuiltIn(make, { x, new IntValue(0, true) })).e.size(), 0u);
	EXPECT_EQ(invokeError(make, { x, new IntValue(-1, true) }), "Count value is invalid.");
	EXPECT_EQ(invokeError(make, { x, new FloatValue(1) }), "Type error.");
	GetTimeBoundParams tp;
	GetSpaceBoundParams sp;
	// A VArray type carries no length, and both bound queries throw rather than return a number.
	EXPECT_THROW(make.getTimeBound(tp), BaseException);
	EXPECT_THROW(make.getSpaceBound(sp), BaseException);

	BuiltInJIT jit;
	llvm::Type* i64t = jit.intTy(64);
	llvm::Type* varray_obj = llvm::PointerType::getUnqual(llvm::StructType::create(*jit.context,
		{ i64t, i64t, i64t, llvm::ArrayType::get(jit.floatTy(), 0) }, "varray_float"));
	llvm::Type* generic_obj = llvm::PointerType::getUnqual(llvm::StructType::create(*jit.context,
		{ i64t, i64t, i64t, llvm::ArrayType::get(jit.intTy(32), 0) }, "varray_int"));
	// The emitted body calls the allocator through this declaration, so it is set before define.
	// Its return type is a VArray of ints while make returns one of floats, so the pointer types
	// differ.
	jit.allocate_varray_func = llvm::Function::Create(llvm::FunctionType::get(generic_obj, { i64t, i64t }, false),
		llvm::Function::ExternalLinkage, "allocateVArray", jit.module);
	const BuiltInFuncRef make_ref = new MakeVArrayBuiltInFunc(va);
	jit.define("make", varray_obj, { jit.floatTy(), i64t }, body(make_ref));
	SymbolMap symbols;
	// The symbol name must equal the name of the declaration above, as that is how the call is
	// bound to the runtime function.
	LLVMBuildUtils::addSymbol(symbols, "allocateVArray", reinterpret_cast<void*>(&VirelRuntime::allocateVArray));
	jit.compile(&symbols);
	for(int64_t n : { 3, 0, -5 })
	{
		SCOPED_TRACE(n);
		VirelRuntime::VArray* r = jit.get<VirelRuntime::VArray*(float, int64_t)>("make")(1.5f, n);
		// Counts 0 and -5 still yield a real object with one reference, which the test has to free
		// like the others.
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->refcount, 1);
		EXPECT_EQ(r->num_elems, (uint64_t)std::max<int64_t>(n, 0));
		for(int64_t i = 0; i < n; ++i)
			EXPECT_EQ(reinterpret_cast<const float*>(r + 1)[i], 1.5f);
		VirelRuntime::freeString(r);
	}
}
