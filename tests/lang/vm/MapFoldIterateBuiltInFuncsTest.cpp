/*
 * Checks the map, fold and iterate built-ins in two ways, run by the interpreter and compiled to
 * machine code. For the interpreter, a C++ lambda is wrapped in a built-in, then in a function
 * definition and a function value, which is passed like any other argument. For compiled code, the
 * bodies are emitted into named JIT functions that receive closures built by hand, so the memory
 * layout declared to LLVM and the C++ structures must agree field by field.
 */
#include "lang/vm/IterateBuiltInFunc.h"
#include "lang/vm/MapFoldBuiltInFuncs.h"

#include "BuiltInTestUtils.h"
#include "lang/vm/FunctionDefinition.h"

#include <gtest/gtest.h>

using namespace Virel;

namespace
{

// A definition whose interpreter work is a lambda over its argument values.
class LambdaBuiltIn : public BuiltInFunc
{
public:
	LambdaBuiltIn(size_t n_, std::function<ValueRef(const std::vector<ValueRef>&)> f_) : BuiltInFunc(PowKind), n(n_), f(f_) {}
	ValueRef invoke(InterpreterState& state) override
	{
		std::vector<ValueRef> args;
		// The arguments are fetched by position, so n has to equal the parameter count of the
		// definition that carries this built-in.
		for(size_t i = 0; i < n; ++i)
			args.push_back(state.getArg(i));
		++calls;
		return f(args);
	}
	size_t n;
	std::function<ValueRef(const std::vector<ValueRef>&)> f;
	int calls = 0;
};

float floatOf(const ValueRef& v) { return static_cast<const FloatValue&>(*v).value; }

ValueRef floats(const std::vector<float>& x)
{
	std::vector<ValueRef> e;
	for(float f : x)
		e.push_back(new FloatValue(f));
	return new ArrayValue(e);
}

} // namespace

TEST(MapFoldIterateBuiltInFuncsTest, InterpreterMapFoldAndIterate)
{
	const TypeRef f = new Float(), i = new Int(32, true);
	Reference<LambdaBuiltIn> add1 = new LambdaBuiltIn(1, [](const std::vector<ValueRef>& a) { return ValueRef(new FloatValue(floatOf(a[0]) + 1)); });
	// The AST body is null and the built-in takes its place, so interpreting add1 ends in the
	// lambda.
	FunctionDefinitionRef add1_def = new FunctionDefinition(invalidBufferPosition(), -1, "add1", { FunctionDefinition::FunctionArg(f, "x") },
		ASTNodeRef(), f, BuiltInFuncRef(add1.getPointer()));
	const ValueRef add1_value = new FunctionValue(add1_def.getPointer(), Reference<StructureValue>());
	const TypeRef a4 = new Array(f, 4);
	ArrayMapBuiltInFunc map(a4, new Function({ f }, f, false));
	const ValueRef mapped = invokeBuiltIn(map, { add1_value, floats({ 1, 2, 3, 4 }) });
	ASSERT_EQ(static_cast<ArrayValue&>(*mapped).e.size(), 4u);
	EXPECT_EQ(floatOf(static_cast<ArrayValue&>(*mapped).e[3]), 5.0f);
	// An array stands where the function value belongs, which must end in an error and not in a
	// bad cast.
	EXPECT_EQ(invokeError(map, { floats({}), floats({}) }), "Type error.");
	GetTimeBoundParams tp;
	EXPECT_THROW(map.getTimeBound(tp), BaseException);

	Reference<LambdaBuiltIn> sum = new LambdaBuiltIn(2, [](const std::vector<ValueRef>& a) { return ValueRef(new FloatValue(floatOf(a[0]) + floatOf(a[1]))); });
	FunctionDefinitionRef sum_def = new FunctionDefinition(invalidBufferPosition(), -1, "sum", { FunctionDefinition::FunctionArg(f, "s"),
		FunctionDefinition::FunctionArg(f, "x") }, ASTNodeRef(), f, BuiltInFuncRef(sum.getPointer()));
	const ValueRef sum_value = new FunctionValue(sum_def.getPointer(), Reference<StructureValue>());
	ArrayFoldBuiltInFunc fold(new Function({ f, f }, f, false), a4, f);
	// The state runs 10, 11, 13, 16, 20.
	EXPECT_EQ(floatOf(invokeBuiltIn(fold, { sum_value, floats({ 1, 2, 3, 4 }), new FloatValue(10) })), 20.0f);
	// An empty array: the initial state, without a call.
	ArrayFoldBuiltInFunc fold0(new Function({ f, f }, f, false), new Array(f, 0), f);
	const ValueRef initial = new FloatValue(7);
	// The fold above has already raised the counter, so it is cleared before the empty case is
	// measured.
	sum->calls = 0;
	// Comparing pointers asks for the very object passed in, not an equal copy.
	EXPECT_EQ(invokeBuiltIn(fold0, { sum_value, floats({}), initial }).getPointer(), initial.getPointer());
	EXPECT_EQ(sum->calls, 0);

	// iterate with (i, i < 3): iterations 0..3, result 3.
	std::vector<int64_t> seen;
	// The step ignores its state and hands back the iteration number, so the starting 100 leaves
	// no trace in the result. The pass that returns false still counts: its 3 is what iterate
	// yields.
	Reference<LambdaBuiltIn> step = new LambdaBuiltIn(2, [&seen](const std::vector<ValueRef>& a) {
		const int64_t it = static_cast<const IntValue&>(*a[1]).value;
		seen.push_back(it);
		return ValueRef(new TupleValue({ new IntValue(it, true), new BoolValue(it < 3) }));
	});
	FunctionDefinitionRef step_def = new FunctionDefinition(invalidBufferPosition(), -1, "step", { FunctionDefinition::FunctionArg(i, "s"),
		FunctionDefinition::FunctionArg(i, "it") }, ASTNodeRef(), new TupleType({ i, new Bool() }), BuiltInFuncRef(step.getPointer()));
	IterateBuiltInFunc iterate(new Function({ i, i }, new TupleType({ i, new Bool() }), false), i, {});
	EXPECT_EQ(static_cast<const IntValue&>(*invokeBuiltIn(iterate, { new FunctionValue(step_def.getPointer(), Reference<StructureValue>()),
		new IntValue(100, true) })).value, 3);
	EXPECT_EQ(seen, (std::vector<int64_t>{ 0, 1, 2, 3 }));
	EXPECT_THROW(iterate.getTimeBound(tp), BaseException);
}

// Compiled map, fold (also over an empty array) and iterate through hand-made closures.
TEST(MapFoldIterateBuiltInFuncsTest, CompiledLoopsThroughClosures)
{
	const TypeRef f = new Float(), i = new Int(32, true);
	BuiltInJIT jit;
	llvm::LLVMContext& c = *jit.context;
	llvm::Type* i64 = jit.intTy(64);
	llvm::Type* cap = llvm::StructType::create(c, {}, "captured");
	llvm::Type* cap_ptr = llvm::PointerType::getUnqual(cap);
	// Must describe the same bytes as Closure below; the captured structure at the end is empty
	// and adds none.
	const auto closureOf = [&](llvm::FunctionType* ft) {
		return llvm::PointerType::getUnqual(llvm::StructType::create(c, { i64, i64, llvm::PointerType::getUnqual(ft), i64, cap }));
	};
	llvm::FunctionType* map_ft = llvm::FunctionType::get(jit.floatTy(), { jit.floatTy(), cap_ptr }, false);
	llvm::FunctionType* fold_ft = llvm::FunctionType::get(jit.floatTy(), { jit.floatTy(), jit.floatTy(), cap_ptr }, false);
	llvm::Type* tuple = llvm::StructType::create(c, { jit.intTy(32), jit.intTy(1) }, "tuple_int_bool");
	// The tuple comes back through the leading pointer, so the function itself returns void; then
	// follow the state, the iteration number, the limit and the captured variables.
	llvm::FunctionType* it_ft = llvm::FunctionType::get(llvm::Type::getVoidTy(c), { llvm::PointerType::getUnqual(tuple), jit.intTy(32), jit.intTy(32),
		jit.intTy(32), cap_ptr }, false);

	const BuiltInFuncRef map = new ArrayMapBuiltInFunc(new Array(f, 4), new Function({ f }, f, true));
	const BuiltInFuncRef fold = new ArrayFoldBuiltInFunc(new Function({ f, f }, f, true), new Array(f, 4), f);
	const BuiltInFuncRef fold0 = new ArrayFoldBuiltInFunc(new Function({ f, f }, f, true), new Array(f, 0), f);
	const BuiltInFuncRef iterate = new IterateBuiltInFunc(new Function({ i, i, i }, new TupleType({ i, new Bool() }), true), i, { i });
	llvm::Type* a4 = llvm::PointerType::getUnqual(llvm::ArrayType::get(jit.floatTy(), 4));
	// The compiled map writes to its first parameter and returns nothing, hence the null value
	// from the emitting lambda.
	jit.define("map", llvm::Type::getVoidTy(c), { a4, closureOf(map_ft), a4 },
		[&](BuiltInEmitTarget& t) { static_cast<const ArrayMapBuiltInFunc&>(*map).emitLLVMBody(t); return nullptr; });
	jit.define("fold", jit.floatTy(), { closureOf(fold_ft), a4, jit.floatTy() },
		[&](BuiltInEmitTarget& t) { return static_cast<const ArrayFoldBuiltInFunc&>(*fold).emitLLVMBody(t); });
	jit.define("fold0", jit.floatTy(), { closureOf(fold_ft), llvm::PointerType::getUnqual(llvm::ArrayType::get(jit.floatTy(), 0)), jit.floatTy() },
		[&](BuiltInEmitTarget& t) { return static_cast<const ArrayFoldBuiltInFunc&>(*fold0).emitLLVMBody(t); });
	jit.define("iterate", jit.intTy(32), { closureOf(it_ft), jit.intTy(32), jit.intTy(32) },
		[&](BuiltInEmitTarget& t) { return static_cast<const IterateBuiltInFunc&>(*iterate).emitLLVMBody(t); });
	jit.compile();

	struct Closure
	{
		int64_t count, flags;
		void* func;
		int64_t destructor;
	};
	// The plus turns a lambda without captures into a plain function pointer, which can be stored
	// as void*.
	Closure add1 = { 1, 0, reinterpret_cast<void*>(+[](float x, void*) { return x + 1; }), 0 };
	const float a[4] = { 1, 2, 3, 4 };
	float out[4] = { 0, 0, 0, 0 };
	jit.get<void(float*, Closure*, const float*)>("map")(out, &add1, a);
	EXPECT_EQ(out[0], 2.0f);
	EXPECT_EQ(out[3], 5.0f);
	// Doubling the state makes the order of elements and arguments visible: 0.5 becomes 2, 6, 15
	// and then 34.
	Closure sum = { 1, 0, reinterpret_cast<void*>(+[](float s, float x, void*) { return s * 2 + x; }), 0 };
	EXPECT_EQ(jit.get<float(Closure*, const float*, float)>("fold")(&sum, a, 0.5f), ((((0.5f * 2 + 1) * 2 + 2) * 2 + 3) * 2 + 4));
	EXPECT_EQ(jit.get<float(Closure*, const float*, float)>("fold0")(&sum, nullptr, 7.0f), 7.0f);
	// Matches the i32 and i1 of the LLVM tuple, with the flag in the byte after the state.
	struct TupleIntBool
	{
		int32_t state;
		bool go_on;
	};
	// State + limit for every iteration while the iteration number is below 3.
	Closure step = { 1, 0, reinterpret_cast<void*>(+[](TupleIntBool* r, int32_t s, int32_t it, int32_t limit, void*) {
		r->state = s + limit;
		r->go_on = it < 3;
	}), 0 };
	// The limit 10 is added in iterations 0 to 3, so 5 grows to 15, 25, 35 and 45.
	EXPECT_EQ(jit.get<int32_t(Closure*, int32_t, int32_t)>("iterate")(&step, 5, 10), 45);
}
