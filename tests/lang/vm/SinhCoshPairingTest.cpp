// Calls of the double sinh and cosh externals of one argument become one call of the pair native where one call
// dominates the other: which shapes of code are paired, the compiled pair's bits against the separate functions, and
// the pair in the objects of a partitioned build. Two independent computations of one block become one two-lane call:
// which shapes are joined, and the compiled call's bits.

#include "lang/vm/SinhCoshPairing.h"

#include "lang/frontend/FunctionSignature.h"
#include "lang/frontend/Type.h"
#include "lang/vm/FastMath.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/MathExternals.h"
#include "lang/vm/PartitionedCodeGen.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"

#include <gtest/gtest.h>

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/InstIterator.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Object/ObjectFile.h>
#include <llvm/Support/MemoryBuffer.h>
#include <llvm/Target/TargetMachine.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace llvm;

namespace
{

// Builds the name from the signature with one Double parameter, the same scheme by which
// optimisedEngine registers the natives through sig.symbolName(). The declarations below need that
// name for their calls to resolve to those natives.
std::string doubleExternalSymbol(const char* name)
{
	return Virel::FunctionSignature(name, { new Virel::Double() }).symbolName();
}

/// A module declaring the double sinh and cosh externals as a VirtualMachine does.
struct ExternalsModule
{
	ExternalsModule() : context(std::make_unique<LLVMContext>()), owned(std::make_unique<Module>("m", *context)), module(*owned), b(*context)
	{
		// The handler is given the address of stack_sizes, which is declared before context and so
		// is destroyed after it. Keep that member order.
		StackSizeDiagnosticHandler::install(*context, &stack_sizes);
		d = b.getDoubleTy();
		FunctionType* unary = FunctionType::get(d, { d }, false);
		sinh = Function::Create(unary, Function::ExternalLinkage, doubleExternalSymbol("sinh"), module);
		cosh = Function::Create(unary, Function::ExternalLinkage, doubleExternalSymbol("cosh"), module);
		for(Function* f : { sinh, cosh })
		{
			// Without these two attributes LLVM must assume that a call can read or write memory
			// or unwind, which limits merging, moving or deleting it.
			f->setDoesNotAccessMemory();
			f->setDoesNotThrow();
		}
	}

	/// double f(double x) with an entry block to build in.
	Function* defineUnary(const char* name)
	{
		Function* f = Function::Create(FunctionType::get(d, { d }, false), Function::ExternalLinkage, name, module);
		// Leaves the builder at the end of an entry block that has no terminator yet; the caller
		// must add one before the function verifies.
		b.SetInsertPoint(BasicBlock::Create(*context, "entry", f));
		return f;
	}

	StackSizeMap stack_sizes;
	std::unique_ptr<LLVMContext> context;
	// Null once optimisedEngine has moved it into the engine. Reach the module through the
	// reference below instead, which stays valid because moving the pointer does not move the
	// Module.
	std::unique_ptr<Module> owned;
	Module& module;
	IRBuilder<> b;
	Type* d;
	Function* sinh;
	Function* cosh;
};

unsigned callsOf(const Function& f, const std::string& callee)
{
	// Matches by name, so a symbol that the module never declares simply counts as 0.
	// getCalledFunction() is null for an indirect call, which is skipped.
	unsigned n = 0;
	for(const Instruction& i : instructions(f))
		if(const auto* call = dyn_cast<CallInst>(&i))
			if(call->getCalledFunction() && call->getCalledFunction()->getName() == callee)
				++n;
	return n;
}

/// void f(double x, double* out): out[0] = sinh(x), out[1] = cosh(x).
Function* defineBothIntoMemory(ExternalsModule& m)
{
	IRBuilder<>& b = m.b;
	Function* f = Function::Create(FunctionType::get(b.getVoidTy(), { m.d, m.d->getPointerTo() }, false),
		Function::ExternalLinkage, "f", m.module);
	b.SetInsertPoint(BasicBlock::Create(*m.context, "entry", f));
	Value* x = f->getArg(0);
	// Storing both results keeps both calls live, so the optimiser cannot drop either as unused.
	// sinh comes first in the single block and therefore dominates cosh.
	b.CreateStore(b.CreateCall(m.sinh, { x }), f->getArg(1));
	b.CreateStore(b.CreateCall(m.cosh, { x }), b.CreateConstInBoundsGEP1_64(m.d, f->getArg(1), 1));
	b.CreateRetVoid();
	return f;
}

/// Ends f's body: sinh(sinh_argument) in one branch, cosh(cosh_argument) in the other, the one taken returned.
void returnFromTwoBranches(ExternalsModule& m, Function* f, Value* sinh_argument, Value* cosh_argument)
{
	// Neither branch block dominates the other, so no place at one call serves both. Both
	// arguments must already exist in the block the builder is in on entry, since each branch uses
	// its own.
	BasicBlock* then = BasicBlock::Create(*m.context, "then", f);
	BasicBlock* other = BasicBlock::Create(*m.context, "else", f);
	BasicBlock* join = BasicBlock::Create(*m.context, "join", f);
	// The ordered comparison is false for NaN, so a NaN argument takes the cosh branch.
	m.b.CreateCondBr(m.b.CreateFCmpOGT(f->getArg(0), ConstantFP::get(m.d, 0.0)), then, other);
	m.b.SetInsertPoint(then);
	Value* s = m.b.CreateCall(m.sinh, { sinh_argument });
	m.b.CreateBr(join);
	m.b.SetInsertPoint(other);
	Value* c = m.b.CreateCall(m.cosh, { cosh_argument });
	m.b.CreateBr(join);
	m.b.SetInsertPoint(join);
	PHINode* phi = m.b.CreatePHI(m.d, 2);
	phi->addIncoming(s, then);
	phi->addIncoming(c, other);
	m.b.CreateRet(phi);
}

/// A JIT engine for the module, optimised as a VirtualMachine does, with the math externals' natives in symbols,
/// which the engine refers to until it is gone; f is the entry function. The caller finalises the code.
JITEngine optimisedEngine(ExternalsModule& m, Function* f, SymbolMap& symbols)
{
	LLVMBuildUtils::initialiseLLVM();
	std::vector<Virel::ExternalFunctionRef> externals;
	Virel::registerMathExternals(externals);
	for(const Virel::ExternalFunctionRef& e : externals)
		LLVMBuildUtils::addSymbol(symbols, e->sig.symbolName(), e->func);
	// The module changes owner here: m.owned is null afterwards, while m.module and f still refer
	// to the same IR, now inside the engine. That is why the callers can count calls in f after
	// optimisation.
	JITEngine jit = LLVMBuildUtils::makeJITEngine(std::move(m.owned), false, &symbols);
	// The compiled tests call neither pairCalls nor joinCalls themselves, so the calls they count
	// have to come out of this step. f is passed so that it is kept as an entry point.
	LLVMBuildUtils::optimiseModule(m.module, *jit.target_machine, { f });
	LLVMBuildUtils::verifyModule(m.module);
	return jit;
}

const double inf = std::numeric_limits<double>::infinity();

/// Special values, either side of the switches between routes, and arguments of renders, each of both signs.
std::vector<double> testArguments()
{
	// 710 and 711 lie either side of the overflow of cosh: exp(710) is already infinite as a
	// double but cosh(710), about half of it, is still finite, while cosh(711) is infinite.
	std::vector<double> magnitudes = { std::numeric_limits<double>::quiet_NaN(), inf, 0.0, std::numeric_limits<double>::denorm_min(),
		1e-300, 710.0, 711.0, 1e300 };
	// Gives each threshold with its nearest double below and above, 12 values in all, so that an
	// off-by-one comparison at a switch shows.
	for(double x : { 0x1p-27, 0x1p-26, 0.5, 709.0 })
		for(double y : { std::nextafter(x, 0.0), x, std::nextafter(x, inf) })
			magnitudes.push_back(y);
	// The fixed seed makes a failing argument come up again on the next run.
	std::mt19937_64 rng(30);
	// The exponent runs from -30 to 5 and the fraction from 0.5 up to 1, so magnitudes go from
	// 2^-31 to just under 32. The cast to int comes before the subtraction, which would wrap
	// around on the unsigned remainder.
	for(int i = 0; i < 2000; ++i)
		magnitudes.push_back(std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng), int(rng() % 36) - 30));
	std::vector<double> arguments;
	for(double x : magnitudes)
	{
		// x goes to an even index and -x to the odd one after it, which the shifts in the two-lane
		// test build on. Negating 0.0 also adds -0.0.
		arguments.push_back(x);
		arguments.push_back(-x);
	}
	return arguments;
}

bool sameBits(double a, double b)
{
	// Comparing the bits tells 0.0 from -0.0, which == does not. Any two NaNs count as the same,
	// whatever their sign or payload, since only a NaN differs from itself.
	uint64_t x, y;
	std::memcpy(&x, &a, sizeof(x));
	std::memcpy(&y, &b, sizeof(y));
	return x == y || (a != a && b != b);
}

} // namespace

TEST(SinhCoshPairingTest, PairsCallsOfOneArgumentWhereOneDominatesTheOther)
{
	const struct
	{
		const char* shape;
		std::function<void(ExternalsModule&, Function*)> build; // Ends f's body.
		unsigned pairs; // Made, each its own call.
		// Calls of the separate externals that remain in f after pairing.
		unsigned sinh_left, cosh_left;
	} cases[] = {
		{ "sinh then cosh", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			// C++ does not fix which of the two argument expressions runs first, so either call
			// may come first in the block. One dominates the other in both orders, so the expected
			// count holds.
			m.b.CreateRet(m.b.CreateFAdd(m.b.CreateCall(m.sinh, { x }), m.b.CreateCall(m.cosh, { x })));
		}, 1, 0, 0 },
		{ "cosh then sinh, and a second sinh", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			// Locals fix the order here, with cosh ahead of both sinh calls. The three calls
			// shrink to one pair, whose sinh result serves both uses.
			Value* c = m.b.CreateCall(m.cosh, { x });
			Value* s = m.b.CreateCall(m.sinh, { x });
			m.b.CreateRet(m.b.CreateFMul(m.b.CreateFMul(c, s), m.b.CreateCall(m.sinh, { x })));
		}, 1, 0, 0 },
		{ "cosh in the entry, sinh in a branch", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			BasicBlock* entry = m.b.GetInsertBlock();
			BasicBlock* then = BasicBlock::Create(*m.context, "then", f);
			BasicBlock* join = BasicBlock::Create(*m.context, "join", f);
			// The entry block dominates the branch, so a pair made there can supply the sinh used
			// in "then". The path that skips the branch has no sinh, hence the constant 0.0 coming
			// into the phi from entry.
			Value* c = m.b.CreateCall(m.cosh, { x });
			m.b.CreateCondBr(m.b.CreateFCmpOGT(x, ConstantFP::get(m.d, 0.0)), then, join);
			m.b.SetInsertPoint(then);
			Value* s = m.b.CreateCall(m.sinh, { x });
			m.b.CreateBr(join);
			m.b.SetInsertPoint(join);
			PHINode* phi = m.b.CreatePHI(m.d, 2);
			phi->addIncoming(s, then);
			phi->addIncoming(ConstantFP::get(m.d, 0.0), entry);
			m.b.CreateRet(m.b.CreateFAdd(phi, c));
		}, 1, 0, 0 },
		{ "sinh and cosh in the two branches", [](ExternalsModule& m, Function* f) {
			// The argument is the same, but neither call dominates the other, so both externals
			// stay.
			returnFromTwoBranches(m, f, f->getArg(0), f->getArg(0));
		}, 0, 1, 1 },
		{ "two arguments, each with both", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			Value* y = m.b.CreateFMul(x, ConstantFP::get(m.d, 2.0));
			// The partners are deliberately crossed: each addition mixes x and y. Pairing has to
			// go by argument, not by which calls are neighbours or feed the same operation, and
			// gives one pair for x and one for y.
			Value* a = m.b.CreateFAdd(m.b.CreateCall(m.sinh, { x }), m.b.CreateCall(m.cosh, { y }));
			Value* c = m.b.CreateFAdd(m.b.CreateCall(m.sinh, { y }), m.b.CreateCall(m.cosh, { x }));
			m.b.CreateRet(m.b.CreateFDiv(a, c));
		}, 2, 0, 0 },
		{ "different arguments", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			Value* y = m.b.CreateFMul(x, ConstantFP::get(m.d, 2.0));
			m.b.CreateRet(m.b.CreateFAdd(m.b.CreateCall(m.sinh, { x }), m.b.CreateCall(m.cosh, { y })));
		}, 0, 1, 1 },
	};
	for(const auto& c : cases)
	{
		// A fresh module for each case, so that the count returned for the whole module belongs to
		// this shape alone.
		ExternalsModule m;
		Function* f = m.defineUnary("f");
		c.build(m, f);
		// verifyFunction returns true when the function is broken. An invalid input stops the test
		// here, as the counts after it would mean nothing; the check after pairing only records a
		// failure.
		ASSERT_FALSE(verifyFunction(*f, &errs())) << c.shape;
		EXPECT_EQ(SinhCoshPairing::pairCalls(m.module), c.pairs) << c.shape;
		EXPECT_FALSE(verifyFunction(*f, &errs())) << c.shape;
		EXPECT_EQ(callsOf(*f, SinhCoshPairing::pair_symbol), c.pairs) << c.shape;
		EXPECT_EQ(callsOf(*f, m.sinh->getName().str()), c.sinh_left) << c.shape;
		EXPECT_EQ(callsOf(*f, m.cosh->getName().str()), c.cosh_left) << c.shape;
	}

	// A Virel function of the program named sinh is not the external.
	ExternalsModule m;
	m.sinh->deleteBody();
	// Adding a block turns the declaration into a definition. It returns its argument unchanged,
	// so replacing its call by the native pair would change the program's result.
	IRBuilder<> body(BasicBlock::Create(*m.context, "entry", m.sinh));
	body.CreateRet(m.sinh->getArg(0));
	Function* f = m.defineUnary("f");
	m.b.CreateRet(m.b.CreateFAdd(m.b.CreateCall(m.sinh, { f->getArg(0) }), m.b.CreateCall(m.cosh, { f->getArg(0) })));
	EXPECT_EQ(SinhCoshPairing::pairCalls(m.module), 0u);
}

// Optimised and compiled as a VirtualMachine does, with the math externals' natives: one pair call, and the bits of
// the separate functions.
TEST(SinhCoshPairingTest, CompiledPairGivesTheBitsOfTheSeparateFunctions)
{
	ExternalsModule m;
	Function* f = defineBothIntoMemory(m);
	SymbolMap symbols;
	JITEngine jit = optimisedEngine(m, f, symbols);
	EXPECT_EQ(callsOf(*f, SinhCoshPairing::pair_symbol), 1u);
	EXPECT_EQ(callsOf(*f, m.sinh->getName().str()), 0u);
	EXPECT_EQ(callsOf(*f, m.cosh->getName().str()), 0u);
	// Has to come before the address is asked for and the code is run.
	LLVMBuildUtils::finaliseCode(jit);

	// The cast must match the signature built in defineBothIntoMemory: a double and a pointer to
	// room for two doubles.
	auto* compiled = reinterpret_cast<void (*)(double, double*)>(jit.engine->getFunctionAddress("f"));
	ASSERT_NE(compiled, nullptr);
	for(const double x : testArguments())
	{
		double out[2];
		compiled(x, out);
		EXPECT_TRUE(sameBits(out[0], Virel::FastMath::sinh(x))) << "sinh at " << x << ": " << out[0];
		EXPECT_TRUE(sameBits(out[1], Virel::FastMath::cosh(x))) << "cosh at " << x << ": " << out[1];
	}
	// Drops the engine, and the module it took over, while the context in m and the symbol map are
	// still alive. The compiled pointer is dead from here on.
	jit.engine.reset();
}

// A VirtualMachine builds in parts: their objects call the pair and neither external.
TEST(SinhCoshPairingTest, PartObjectsCallThePair)
{
	// This test does not go through optimisedEngine, so it has to initialise LLVM itself before a
	// target machine is made.
	LLVMBuildUtils::initialiseLLVM();
	ExternalsModule m;
	Function* f = defineBothIntoMemory(m);
	const std::vector<PartitionedCodeGen::Part> parts = PartitionedCodeGen::partitionModule(m.module, { f }, 1);
	ASSERT_EQ(parts.size(), 1u);
	// buildParts receives a way to make target machines, not a machine; the lambda reports failure
	// through error.
	std::vector<PartitionedCodeGen::PartObject> objects = PartitionedCodeGen::buildParts(m.module, parts,
		[](std::string& error) { return LLVMBuildUtils::makeTargetMachine(false, error); });
	ASSERT_EQ(objects.size(), 1u);
	ASSERT_EQ(objects[0].error, "");
	// The object file reads straight from the buffer held in objects[0], so objects must outlive
	// it.
	Expected<std::unique_ptr<object::ObjectFile>> file = object::ObjectFile::createObjectFile(objects[0].object->getMemBufferRef());
	ASSERT_TRUE(!!file);
	std::set<std::string> names;
	for(const object::SymbolRef& symbol : (*file)->symbols())
		if(Expected<StringRef> name = symbol.getName())
			names.insert(name->str());
	// An object lists the functions it calls but does not define in its symbol table, so the names
	// there show which natives the generated code needs.
	EXPECT_EQ(names.count(SinhCoshPairing::pair_symbol), 1u);
	EXPECT_EQ(names.count(m.sinh->getName().str()), 0u);
	EXPECT_EQ(names.count(m.cosh->getName().str()), 0u);
}

// After the pairing, two computations of one block (a pair call or either external), of different arguments and
// neither depending on the other, become one two-lane call; the second's argument moves up to the first when it can.
TEST(SinhCoshPairingTest, JoinsIndependentComputationsOfOneBlock)
{
	const struct
	{
		const char* shape;
		std::function<void(ExternalsModule&, Function*)> build; // Ends f's body.
		unsigned joined;
		// Calls that found no partner: the externals, and pairs that pairCalls made but joinCalls
		// left alone.
		unsigned sinh_left, cosh_left, pairs_left;
	} cases[] = {
		{ "a pair and a cosh of another argument", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			Value* y = m.b.CreateFMul(x, ConstantFP::get(m.d, 2.0));
			// pairCalls first merges sinh(x) and cosh(x); that pair then joins with cosh(y), so
			// three calls end as one.
			Value* s = m.b.CreateCall(m.sinh, { x });
			Value* c = m.b.CreateCall(m.cosh, { y });
			m.b.CreateRet(m.b.CreateFAdd(m.b.CreateFMul(s, m.b.CreateCall(m.cosh, { x })), c));
		}, 1, 0, 0, 0 },
		{ "the second argument made after the first call", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			Value* c = m.b.CreateCall(m.cosh, { x });
			Value* used = m.b.CreateFMul(c, c);
			// y needs only x, so its multiplication and addition can move above the cosh. The
			// product named used needs the cosh result and has to stay below it.
			Value* y = m.b.CreateFAdd(m.b.CreateFMul(x, ConstantFP::get(m.d, 3.0)), ConstantFP::get(m.d, 0.5));
			m.b.CreateRet(m.b.CreateFSub(used, m.b.CreateCall(m.sinh, { y })));
		}, 1, 0, 0, 0 },
		{ "two pairs, and a third computation", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			// -x is a different value from x in the IR, so the pairs stay separate until joined.
			// The two pairs take each other, and sinh(z) is left without a partner.
			Value* y = m.b.CreateFNeg(x);
			Value* z = m.b.CreateFMul(x, x);
			Value* a = m.b.CreateFAdd(m.b.CreateCall(m.sinh, { x }), m.b.CreateCall(m.cosh, { x }));
			Value* b = m.b.CreateFAdd(m.b.CreateCall(m.sinh, { y }), m.b.CreateCall(m.cosh, { y }));
			m.b.CreateRet(m.b.CreateFMul(m.b.CreateFMul(a, b), m.b.CreateCall(m.sinh, { z })));
		}, 1, 1, 0, 0 },
		{ "the second argument depends on the first", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			Value* c = m.b.CreateCall(m.cosh, { x });
			// The argument of sinh is computed from the result of cosh, so the two can never run
			// at once.
			m.b.CreateRet(m.b.CreateCall(m.sinh, { m.b.CreateFMul(c, ConstantFP::get(m.d, 0.5)) }));
		}, 0, 1, 1, 0 },
		{ "the second argument depends on the first pair", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			// These two become a pair, and the last cosh needs both of its results; one pair and
			// one cosh therefore remain.
			Value* s = m.b.CreateCall(m.sinh, { x });
			Value* c = m.b.CreateCall(m.cosh, { x });
			m.b.CreateRet(m.b.CreateCall(m.cosh, { m.b.CreateFAdd(s, c) }));
		}, 0, 0, 1, 1 },
		{ "the second argument loaded after the first call", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			Value* slot = m.b.CreateAlloca(m.d);
			m.b.CreateStore(x, slot);
			Value* c = m.b.CreateCall(m.cosh, { x });
			// This store lies between the first call and the load. Moving the load above the call
			// would read x from the slot instead of c, so the join must not happen.
			m.b.CreateStore(c, slot);
			m.b.CreateRet(m.b.CreateFAdd(c, m.b.CreateCall(m.sinh, { m.b.CreateLoad(m.d, slot) })));
		}, 0, 1, 1, 0 },
		{ "calls in the two branches", [](ExternalsModule& m, Function* f) {
			// The multiplication is emitted before the helper starts, so it lands in the entry
			// block, where its result is available to the branch that uses it.
			returnFromTwoBranches(m, f, f->getArg(0), m.b.CreateFMul(f->getArg(0), ConstantFP::get(m.d, 2.0)));
		}, 0, 1, 1, 0 },
		{ "a call in the entry and one after a branch", [](ExternalsModule& m, Function* f) {
			Value* x = f->getArg(0);
			Value* y = m.b.CreateFMul(x, ConstantFP::get(m.d, 2.0));
			BasicBlock* entry = m.b.GetInsertBlock();
			BasicBlock* then = BasicBlock::Create(*m.context, "then", f);
			BasicBlock* join = BasicBlock::Create(*m.context, "join", f);
			Value* c = m.b.CreateCall(m.cosh, { x });
			m.b.CreateCondBr(m.b.CreateFCmpOGT(x, ConstantFP::get(m.d, 0.0)), then, join);
			m.b.SetInsertPoint(then);
			// An empty block, there to give join a second predecessor and so a phi as argument.
			// The entry dominates join, which would suffice for pairing, but joining wants both
			// computations in one block.
			m.b.CreateBr(join);
			m.b.SetInsertPoint(join);
			PHINode* phi = m.b.CreatePHI(m.d, 2);
			phi->addIncoming(y, then);
			phi->addIncoming(x, entry);
			m.b.CreateRet(m.b.CreateFAdd(c, m.b.CreateCall(m.sinh, { phi })));
		}, 0, 1, 1, 0 },
	};
	for(const auto& c : cases)
	{
		ExternalsModule m;
		Function* f = m.defineUnary("f");
		c.build(m, f);
		ASSERT_FALSE(verifyFunction(*f, &errs())) << c.shape;
		// Must run first, because joinCalls treats a finished pair as one computation. Its count
		// is not checked here, as the pairing test covers it.
		SinhCoshPairing::pairCalls(m.module);
		EXPECT_EQ(SinhCoshPairing::joinCalls(m.module), c.joined) << c.shape;
		EXPECT_FALSE(verifyFunction(*f, &errs())) << c.shape;
		EXPECT_EQ(callsOf(*f, SinhCoshPairing::two_lane_symbol), c.joined) << c.shape;
		EXPECT_EQ(callsOf(*f, m.sinh->getName().str()), c.sinh_left) << c.shape;
		EXPECT_EQ(callsOf(*f, m.cosh->getName().str()), c.cosh_left) << c.shape;
		EXPECT_EQ(callsOf(*f, SinhCoshPairing::pair_symbol), c.pairs_left) << c.shape;
	}
}

// Compiled as a VirtualMachine does: a pair and a lone cosh of another argument are one two-lane call, and give the
// bits of the separate functions whatever the routes of the two lanes.
TEST(SinhCoshPairingTest, CompiledTwoLaneCallGivesTheBitsOfTheSeparateFunctions)
{
	ExternalsModule m;
	// void f(double x, double y, double* out): out = { sinh(x), cosh(x), cosh(y) }.
	IRBuilder<>& b = m.b;
	Function* f = Function::Create(FunctionType::get(b.getVoidTy(), { m.d, m.d, m.d->getPointerTo() }, false),
		Function::ExternalLinkage, "f", m.module);
	b.SetInsertPoint(BasicBlock::Create(*m.context, "entry", f));
	Value* x = f->getArg(0);
	Value* out = f->getArg(2);
	b.CreateStore(b.CreateCall(m.sinh, { x }), out);
	b.CreateStore(b.CreateCall(m.cosh, { x }), b.CreateConstInBoundsGEP1_64(m.d, out, 1));
	// y is a parameter of its own, so the test can send the two lanes down any combination of
	// routes.
	b.CreateStore(b.CreateCall(m.cosh, { f->getArg(1) }), b.CreateConstInBoundsGEP1_64(m.d, out, 2));
	b.CreateRetVoid();

	SymbolMap symbols;
	JITEngine jit = optimisedEngine(m, f, symbols);
	EXPECT_EQ(callsOf(*f, SinhCoshPairing::two_lane_symbol), 1u);
	// The pair must have been absorbed into the two-lane call, not left beside it.
	EXPECT_EQ(callsOf(*f, SinhCoshPairing::pair_symbol), 0u);
	EXPECT_EQ(callsOf(*f, m.cosh->getName().str()), 0u);
	LLVMBuildUtils::finaliseCode(jit);

	auto* compiled = reinterpret_cast<void (*)(double, double, double*)>(jit.engine->getFunctionAddress("f"));
	ASSERT_NE(compiled, nullptr);
	const std::vector<double> arguments = testArguments();
	// Shift 0 gives both lanes the same value and shift 1 pairs x with -x at even i. With 4040
	// arguments the last shift is 2020, which sets each special value against a random one below
	// 32. The remainder wraps the index at the end.
	for(size_t i = 0; i < arguments.size(); ++i)
		for(const size_t shift : { size_t(0), size_t(1), size_t(7), arguments.size() / 2 })
		{
			const double x = arguments[i];
			const double y = arguments[(i + shift) % arguments.size()];
			double values[3];
			compiled(x, y, values);
			EXPECT_TRUE(sameBits(values[0], Virel::FastMath::sinh(x))) << "sinh at " << x << ": " << values[0];
			EXPECT_TRUE(sameBits(values[1], Virel::FastMath::cosh(x))) << "cosh at " << x << ": " << values[1];
			EXPECT_TRUE(sameBits(values[2], Virel::FastMath::cosh(y))) << "cosh at " << y << ": " << values[2];
		}
	jit.engine.reset();
}
