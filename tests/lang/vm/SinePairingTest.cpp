/*
 * Tests the pass that replaces separate sine and cosine calls in LLVM code by calls that handle
 * two angles at once. The first test emits small functions, runs the pass on them directly, and
 * then counts the calls and verifies the function, so it shows which calls may be joined and which
 * must stay. The second sends a module through the ordinary optimisation and the JIT, and compares
 * the results bit for bit with the scalar functions. The calls are counted in the IR, so counting
 * has to follow the pass.
 */
#include "lang/vm/SinePairing.h"

#include "lang/vm/FastMath.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/SinePair.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"

#include <gtest/gtest.h>

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/InstIterator.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include <cstring>
#include <functional>

using namespace llvm;

namespace
{

// The first two count the scalar intrinsics still present. A call under pairs stands for two
// sines, one under sincos_pairs for the sine and cosine of two angles.
struct CallCounts
{
	int sines = 0;
	int cosines = 0;
	int pairs = 0;
	int sincos_pairs = 0;
};

CallCounts countCalls(const Function& f)
{
	CallCounts counts;
	for(const Instruction& i : instructions(f))
		if(const auto* call = dyn_cast<CallInst>(&i))
		{
			const Function* callee = call->getCalledFunction();
			// An indirect call has no known callee and cannot be one of the four kinds.
			if(!callee)
				continue;
			// Each comparison adds 0 or 1. The scalar functions are told by intrinsic ID, the pair
			// functions by symbol name.
			counts.sines += callee->getIntrinsicID() == Intrinsic::sin;
			counts.cosines += callee->getIntrinsicID() == Intrinsic::cos;
			counts.pairs += callee->getName() == SinePairing::sine_pair_symbol;
			counts.sincos_pairs += callee->getName() == SinePairing::sine_cosine_pair_symbol;
		}
	return counts;
}

std::string printed(const Function& f)
{
	std::string text;
	raw_string_ostream stream(text);
	f.print(stream);
	return stream.str();
}

/// A function of two doubles and a pointer, and the emitted calls of llvm.sin.f64 and llvm.cos.f64.
struct Body
{
	// The test fills this struct by position, so the order of the fields matters.
	IRBuilder<>& b;
	Value* x;
	Value* y;
	Value* p;
	Module& module;

	Value* sin(Value* v) { return b.CreateCall(Intrinsic::getDeclaration(&module, Intrinsic::sin, { b.getDoubleTy() }), { v }); }
	Value* cos(Value* v) { return b.CreateCall(Intrinsic::getDeclaration(&module, Intrinsic::cos, { b.getDoubleTy() }), { v }); }
	/// A call of a function that LLVM knows nothing of: it may write memory and need not return.
	void opaque() { b.CreateCall(module.getOrInsertFunction("opaque", b.getVoidTy())); }
	/// The vector of two values, as compiled vec2 code builds it.
	Value* vec2(Value* a, Value* c)
	{
		// The poison start value does no harm because both lanes are overwritten before the vector
		// is used.
		Value* v = b.CreateInsertElement(PoisonValue::get(FixedVectorType::get(b.getDoubleTy(), 2)), a, uint64_t(0));
		return b.CreateInsertElement(v, c, uint64_t(1));
	}
};

} // namespace

// Pairs made directly on unoptimised code: which sines go together, and that the function stays valid.
TEST(SinePairingTest, PairsIndependentSinesOfOneBlockOnly)
{
	const struct
	{
		const char* name;
		// Returns the vector that the function will return, and may leave the builder in another
		// block than the one it began in.
		std::function<Value*(Body&)> emit;
		// Rows give these in the order pairs, sines_left, sincos_pairs, cosines_left, and the last
		// two may be omitted. So { 0, 2, 0, 1 } for sin(x), cos(x) and sin(y) means that nothing
		// is joined: a sine whose cosine is also wanted is not paired with another sine.
		int pairs, sines_left, sincos_pairs = 0, cosines_left = 0;
	} cases[] = {
		{ "two independent sines", [](Body& t) { return t.vec2(t.sin(t.x), t.sin(t.y)); }, 1, 0 },
		{ "vec2(sin(v.x), sin(v.y)) as compiled code has it: the second lane extracted between the two",
			[](Body& t) {
				Value* v = t.vec2(t.x, t.y);
				Value* r = t.b.CreateInsertElement(UndefValue::get(v->getType()), t.sin(t.b.CreateExtractElement(v, uint64_t(0))), uint64_t(0));
				// The second argument is computed after the first sine but does not depend on it,
				// so the two sines can still be joined once this work is placed ahead of the pair
				// call.
				Value* scaled = t.b.CreateFMul(t.b.CreateExtractElement(v, uint64_t(1)), t.x);
				return t.b.CreateInsertElement(r, t.sin(scaled), uint64_t(1));
			},
			1, 0 },
		{ "sine and cosine of one angle, another sine",
			[](Body& t) { return t.vec2(t.b.CreateFAdd(t.sin(t.x), t.cos(t.x)), t.sin(t.y)); }, 0, 2, 0, 1 },
		{ "two sine-and-cosine pairs",
			[](Body& t) { return t.vec2(t.b.CreateFAdd(t.sin(t.x), t.cos(t.x)), t.b.CreateFSub(t.cos(t.y), t.sin(t.y))); }, 0, 0, 1, 0 },
		{ "a sine and cosine, and a lone cosine",
			[](Body& t) { return t.vec2(t.b.CreateFMul(t.cos(t.x), t.sin(t.x)), t.cos(t.y)); }, 0, 0, 1, 0 },
		{ "two lone cosines", [](Body& t) { return t.vec2(t.cos(t.x), t.cos(t.y)); }, 0, 0, 0, 2 },
		{ "a lone sine and a lone cosine", [](Body& t) { return t.vec2(t.sin(t.x), t.cos(t.y)); }, 0, 1, 0, 1 },
		{ "the cosine's argument computed after an unknown call, from arguments only",
			[](Body& t) {
				Value* first = t.b.CreateFAdd(t.sin(t.x), t.cos(t.x));
				t.opaque();
				// The product needs only function arguments, so it can be computed ahead of the
				// unknown call, and the cosine joins the first angle's pair. The missing sine of
				// the second angle does not prevent this.
				return t.vec2(first, t.cos(t.b.CreateFMul(t.y, t.x)));
			},
			0, 0, 1, 0 },
		{ "the cosine's argument loaded after an unknown call",
			[](Body& t) {
				Value* first = t.b.CreateFAdd(t.sin(t.x), t.cos(t.x));
				t.opaque();
				// The unknown call may have written to this address, so the load cannot move ahead
				// of it and all three calls stay scalar.
				return t.vec2(first, t.cos(t.b.CreateLoad(t.b.getDoubleTy(), t.p)));
			},
			0, 1, 0, 2 },
		{ "a sine of a sine", [](Body& t) { return t.vec2(t.sin(t.sin(t.x)), t.y); }, 0, 2 },
		{ "the second argument from the first sine",
			[](Body& t) { return t.vec2(t.x, t.sin(t.b.CreateFAdd(t.sin(t.x), t.y))); }, 0, 2 },
		{ "three sines", [](Body& t) { return t.vec2(t.b.CreateFAdd(t.sin(t.x), t.sin(t.y)), t.sin(t.b.CreateFMul(t.x, t.y))); }, 1, 1 },
		{ "the second argument loaded after a store of the first sine",
			[](Body& t) {
				Value* first = t.sin(t.x);
				t.b.CreateStore(first, t.p);
				// The load reads what the store has just written, so the second argument depends
				// on the first sine through memory although no value links them directly.
				return t.vec2(first, t.sin(t.b.CreateLoad(t.b.getDoubleTy(), t.p)));
			},
			0, 2 },
		{ "sines in two blocks",
			[](Body& t) {
				Value* first = t.sin(t.x);
				Function* f = t.b.GetInsertBlock()->getParent();
				BasicBlock* next = BasicBlock::Create(t.b.getContext(), "next", f);
				t.b.CreateBr(next);
				// From here on the builder appends to the new block, where the return instruction
				// will also go.
				t.b.SetInsertPoint(next);
				return t.vec2(first, t.sin(t.y));
			},
			0, 2 },
	};
	for(const auto& c : cases)
	{
		// A fresh context and module for each case, so the pass's return value counts this case's
		// pairs alone.
		LLVMContext context;
		Module module("m", context);
		IRBuilder<> b(context);
		Type* pair_type = FixedVectorType::get(b.getDoubleTy(), 2);
		Function* f = Function::Create(FunctionType::get(pair_type, { b.getDoubleTy(), b.getDoubleTy(), b.getDoubleTy()->getPointerTo() }, false),
			Function::ExternalLinkage, "f", module);
		b.SetInsertPoint(BasicBlock::Create(context, "entry", f));
		Body body{ b, f->getArg(0), f->getArg(1), f->getArg(2), module };
		// Using the result keeps the return type satisfied and ends whichever block emit finished
		// in.
		b.CreateRet(c.emit(body));

		// The pass returns the number of joined calls of both kinds.
		EXPECT_EQ(SinePairing::pairIndependentSines(module), unsigned(c.pairs + c.sincos_pairs)) << c.name;
		const CallCounts after = countCalls(*f);
		EXPECT_EQ(after.pairs, c.pairs) << c.name << "\n" << printed(*f);
		EXPECT_EQ(after.sincos_pairs, c.sincos_pairs) << c.name << "\n" << printed(*f);
		EXPECT_EQ(after.sines, c.sines_left) << c.name << "\n" << printed(*f);
		EXPECT_EQ(after.cosines, c.cosines_left) << c.name << "\n" << printed(*f);
		std::string errors;
		raw_string_ostream stream(errors);
		// verifyFunction returns true for a broken function, for instance when a pair call was put
		// before the computation of one of its arguments.
		EXPECT_FALSE(verifyFunction(*f, &stream)) << c.name << "\n" << stream.str() << printed(*f);
	}
}

// Through the optimisation of every compiled module and the JIT: the pair calls are made and resolved, and give
// FastMath::sin's and FastMath::sincos's bits in both lanes.
TEST(SinePairingTest, OptimisedModuleCallsTheTwoLaneSine)
{
	LLVMBuildUtils::initialiseLLVM();
	auto context = std::make_unique<LLVMContext>();
	StackSizeMap stack_sizes;
	StackSizeDiagnosticHandler::install(*context, &stack_sizes);
	auto owned_module = std::make_unique<Module>("VirelModule", *context);
	// Stays usable after ownership moves to the engine, which keeps the module alive.
	Module& module = *owned_module;
	IRBuilder<> b(*context);
	Type* pair_type = FixedVectorType::get(b.getDoubleTy(), 2);
	// vec2(sin(v.x), sin(v.y)) of a vector argument.
	Function* f = Function::Create(FunctionType::get(pair_type, { pair_type }, false), Function::ExternalLinkage, "f", module);
	b.SetInsertPoint(BasicBlock::Create(*context, "entry", f));
	Function* sin = Intrinsic::getDeclaration(&module, Intrinsic::sin, { b.getDoubleTy() });
	Value* v = f->getArg(0);
	Value* r = b.CreateInsertElement(UndefValue::get(pair_type), b.CreateCall(sin, { b.CreateExtractElement(v, uint64_t(0)) }), uint64_t(0));
	b.CreateRet(b.CreateInsertElement(r, b.CreateCall(sin, { b.CreateExtractElement(v, uint64_t(1)) }), uint64_t(1)));

	// void g(double* in, double* out): out = sin(in[0]), cos(in[0]), sin(in[1]), cos(in[1]).
	Type* pointer_type = b.getDoubleTy()->getPointerTo();
	Function* g = Function::Create(FunctionType::get(b.getVoidTy(), { pointer_type, pointer_type }, false), Function::ExternalLinkage, "g", module);
	b.SetInsertPoint(BasicBlock::Create(*context, "entry", g));
	Function* cos = Intrinsic::getDeclaration(&module, Intrinsic::cos, { b.getDoubleTy() });
	// Both angles are loaded before the first store. As far as LLVM knows, out may overlap in, so
	// a load after a store could not be moved ahead of it and the angles could not be paired.
	Value* angles[2];
	for(int i = 0; i < 2; ++i)
		angles[i] = b.CreateLoad(b.getDoubleTy(), b.CreateConstGEP1_32(b.getDoubleTy(), g->getArg(0), i));
	for(int i = 0; i < 2; ++i)
	{
		Value* angle = angles[i];
		// Angle i fills out[2 * i] with its sine and the next place with its cosine, so the second
		// angle uses places 2 and 3.
		b.CreateStore(b.CreateCall(sin, { angle }), b.CreateConstGEP1_32(b.getDoubleTy(), g->getArg(1), 2 * i));
		b.CreateStore(b.CreateCall(cos, { angle }), b.CreateConstGEP1_32(b.getDoubleTy(), g->getArg(1), 2 * i + 1));
	}
	b.CreateRetVoid();

	// Left empty: the test registers no pair functions, so resolving them is up to the engine's
	// set-up.
	SymbolMap symbols;
	JITEngine jit = LLVMBuildUtils::makeJITEngine(std::move(owned_module), false, &symbols);
	// The pass is not called by the test itself; the counts below show that this optimisation
	// includes it.
	LLVMBuildUtils::optimiseModule(module, *jit.target_machine, { f, g });
	const CallCounts f_counts = countCalls(*f);
	EXPECT_EQ(f_counts.pairs, 1) << printed(*f);
	EXPECT_EQ(f_counts.sines, 0) << printed(*f);
	const CallCounts g_counts = countCalls(*g);
	EXPECT_EQ(g_counts.sincos_pairs, 1) << printed(*g);
	EXPECT_EQ(g_counts.sines + g_counts.cosines, 0) << printed(*g);
	LLVMBuildUtils::finaliseCode(jit);

	// A vector of two doubles travels in one SSE register, so the compiled function can be called
	// with __m128d directly.
	auto* compiled = reinterpret_cast<__m128d (*)(__m128d)>(jit.engine->getFunctionAddress("f"));
	auto* compiled_sincos = reinterpret_cast<void (*)(const double*, double*)>(jit.engine->getFunctionAddress("g"));
	ASSERT_NE(compiled, nullptr);
	ASSERT_NE(compiled_sincos, nullptr);
	// The pairs mix small, ordinary and large magnitudes, so that the lanes need different
	// treatment within one call. The negative zero checks that the sign survives.
	const double args[][2] = { { 0.5, -2.75 }, { 1e-9, 3.0 }, { -0.0, 1234567.25 }, { 60000.5, 0.7853981633974483 } };
	for(const auto& a : args)
	{
		// _mm_set_pd takes the upper lane first, so a[0] ends up in lane 0.
		const __m128d result = compiled(_mm_set_pd(a[1], a[0]));
		double lanes[2];
		_mm_storeu_pd(lanes, result);
		for(int lane = 0; lane < 2; ++lane)
		{
			const double expected = Virel::FastMath::sin(a[lane]);
			// Compares bytes because == would accept 0.0 for -0.0 and so miss a lost sign.
			EXPECT_EQ(std::memcmp(&lanes[lane], &expected, sizeof(double)), 0) << a[lane] << ": " << lanes[lane] << " vs " << expected;
		}
		double sines_and_cosines[4], expected[4];
		compiled_sincos(a, sines_and_cosines);
		// Filled in the order in which g stores its results, so that one comparison covers all
		// four.
		Virel::FastMath::sincos(a[0], &expected[0], &expected[1]);
		Virel::FastMath::sincos(a[1], &expected[2], &expected[3]);
		EXPECT_EQ(std::memcmp(sines_and_cosines, expected, sizeof(expected)), 0) << a[0] << ", " << a[1];
	}
	// Destroys the engine with its module and code while the context they refer to still exists.
	jit.engine.reset();
}
