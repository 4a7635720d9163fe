/*
 * Builds small LLVM modules by hand, compiles them in the test process and checks both the machine
 * code and what the build left behind. A test adds functions through the fixture and an IRBuilder,
 * calls build() once, and then fetches callable pointers by name. The fixture lends its symbol map
 * to the engine and its stack size map to the context's diagnostic handler, so both must outlive
 * the compile. Two tests stop after creating the engine, because they inspect only its target
 * settings. The failure tests compare the text of the exception that build() throws.
 */
#include "lang/vm/LLVMBuildUtils.h"

#include "lang/frontend/BaseException.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"
#include "JITTestUtils.h"

#include <gtest/gtest.h>

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DiagnosticInfo.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/InstIterator.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/MC/MCSubtargetInfo.h>
#include <llvm/Target/TargetMachine.h>

#include <cmath>
#include <sys/mman.h>

using namespace llvm;

namespace
{

// Has internal linkage, so a lookup by name in the process can't find it. Compiled code reaches it
// only through the address stored in the symbol map.
float timesThree(float x)
{
	return 3 * x;
}

/// A module in its own context, JIT-compiled through the same steps as a VirtualMachine's.
class JITFixture
{
public:
	explicit JITFixture(bool small_code_model_ = false) : small_code_model(small_code_model_)
	{
		// LLVM is initialised before anything else is made. The handler goes into the context
		// before any function exists and keeps a pointer to stack_sizes, which therefore has to
		// stay at one address.
		LLVMBuildUtils::initialiseLLVM();
		context = std::make_unique<LLVMContext>();
		StackSizeDiagnosticHandler::install(*context, &stack_sizes);
		owned_module = std::make_unique<Module>("VirelModule", *context);
		module = owned_module.get();
	}

	Type* floatTy() { return Type::getFloatTy(*context); }
	Type* i32() { return Type::getInt32Ty(*context); }

	Function* declare(const char* name, Type* result, std::vector<Type*> args)
	{
		// Without a body added later this stays an external declaration, which the build has to
		// resolve from the symbol map or elsewhere. The false means no variable arguments.
		return Function::Create(FunctionType::get(result, args, false), Function::ExternalLinkage, name, module);
	}

	// Moves the builder to the end of the new entry block, so finish one function's body before
	// defining the next with the same builder.
	Function* define(const char* name, Type* result, std::vector<Type*> args, IRBuilder<>& builder)
	{
		Function* f = declare(name, result, args);
		builder.SetInsertPoint(BasicBlock::Create(*context, "entry", f));
		return f;
	}

	/// Makes the engine, then verifies, optimises with the given entry points, verifies and finalises.
	void build(std::set<const Function*> entry_functions)
	{
		// Ownership of the module passes to the engine here, so build() can run only once per
		// fixture. The raw module pointer stays usable because the engine keeps the same object
		// alive.
		jit = LLVMBuildUtils::makeJITEngine(std::move(owned_module), small_code_model, &symbols);
		LLVMBuildUtils::verifyModule(*module);
		LLVMBuildUtils::optimiseModule(*module, *jit.target_machine, entry_functions);
		// The second check catches IR broken by the optimiser, before code is generated from it.
		LLVMBuildUtils::verifyModule(*module);
		LLVMBuildUtils::finaliseCode(jit);
	}

	// Call this after build(), with the name of an entry function: others may have been made
	// internal or deleted. F must match the IR signature exactly, since the cast checks nothing.
	template <typename F>
	F* address(const char* name)
	{
		return reinterpret_cast<F*>(jit.engine->getFunctionAddress(name));
	}

	// Destruction order: the engine (with module and memory manager) before the context.
	bool small_code_model;
	// Passed to the engine by address, so tests can fill it at any time before build().
	SymbolMap symbols;
	StackSizeMap stack_sizes;
	std::unique_ptr<LLVMContext> context;
	std::unique_ptr<Module> owned_module;
	// Not owning: it points into owned_module first and into the engine's module after the
	// hand-over.
	Module* module;
	JITEngine jit;

	~JITFixture()
	{
		jit.engine.reset();
		// Null once an engine has taken the module; otherwise this frees the module while its
		// context still exists.
		owned_module.reset();
	}
};

/// float f(float x) = sinf(x) + timesThree(x), timesThree coming from the symbol map.
void buildCallingFunction(JITFixture& t)
{
	IRBuilder<> b(*t.context);
	Function* sinf_decl = t.declare("sinf", t.floatTy(), { t.floatTy() });
	Function* ext = t.declare("timesThree", t.floatTy(), { t.floatTy() });
	Function* f = t.define("f", t.floatTy(), { t.floatTy() }, b);
	Value* x = f->getArg(0);
	// For x = 0.5 this gives sin(0.5) + 1.5. One callee is in the symbol map and the other, sinf,
	// is not, so both ways of resolving a symbol are exercised.
	b.CreateRet(b.CreateFAdd(b.CreateCall(sinf_decl, { x }), b.CreateCall(ext, { x })));
	t.symbols["timesThree"] = reinterpret_cast<void*>(&timesThree);
}

// Gives the message of the Virel exception. A build that succeeds records a test failure and gives
// an empty string, so the caller's own checks still run; exceptions of other types pass through.
std::string expectBuildFailure(JITFixture& t, std::set<const Function*> entry_functions)
{
	try
	{
		t.build(entry_functions);
	}
	catch(Virel::BaseException& e)
	{
		return e.what();
	}
	ADD_FAILURE() << "the build did not fail";
	return std::string();
}

// The window is half-open: its first byte counts as inside, the byte at begin + window_size does
// not.
bool inOwnWindow(const JITMemoryManager& m, const void* p)
{
	const uint64_t a = reinterpret_cast<uint64_t>(p);
	return a >= m.getWindowBegin() && a < m.getWindowBegin() + JITMemoryManager::window_size;
}

} // namespace

TEST(LLVMBuildUtilsTest, CompiledFunctionIsCallableInBothCodeModels)
{
	for(bool small : { false, true })
	{
		JITFixture t(small);
		buildCallingFunction(t);
		t.build({ t.module->getFunction("f") });
		auto* f = t.address<float(float)>("f");
		ASSERT_NE(nullptr, f) << small;
		EXPECT_FLOAT_EQ(std::sin(0.5f) + 1.5f, f(0.5f)) << small;
		EXPECT_FLOAT_EQ(6.0f, f(2.0f) - std::sin(2.0f)) << small;
		if(small)
		{
			// Without this check an empty section list would let the loop below pass without
			// testing anything.
			ASSERT_FALSE(t.jit.memory_manager->getSections().empty());
			for(const JITSection& s : t.jit.memory_manager->getSections())
				EXPECT_TRUE(inOwnWindow(*t.jit.memory_manager, s.address));
		}
		else
			EXPECT_TRUE(t.jit.memory_manager->getSections().empty());
	}
}

TEST(LLVMBuildUtilsTest, SmallCodeModelWorksWhenTheHintsAreTaken)
{
	std::vector<void*> taken;
	// Occupies one page at the start of each MiB from 2048 to 2099, 52 in all. MAP_FIXED_NOREPLACE
	// makes mmap fail where something is already mapped instead of replacing it; those failures
	// stay in the list and are skipped when unmapping.
	for(uint64_t mib = 2048; mib < 2100; ++mib)
		taken.push_back(mmap(reinterpret_cast<void*>(mib << 20), 4096, PROT_READ,
			MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
	{
		// The inner block destroys the fixture, and with it the engine's memory, before the
		// blocking pages are released.
		JITFixture t(true);
		buildCallingFunction(t);
		t.build({ t.module->getFunction("f") });
		EXPECT_FLOAT_EQ(std::sin(0.25f) + 0.75f, t.address<float(float)>("f")(0.25f));
		for(const JITSection& s : t.jit.memory_manager->getSections())
		{
			EXPECT_TRUE(inOwnWindow(*t.jit.memory_manager, s.address));
			// The lower bound holds only for a window at the default place; a window elsewhere is
			// not affected by the taken pages.
			if(t.jit.memory_manager->getWindowBegin() == JITMemoryManager::default_window_begin)
			{
				EXPECT_GE(reinterpret_cast<uint64_t>(s.address), 2100ull << 20);
			}
		}
	}
	for(void* p : taken)
		if(p != MAP_FAILED)
			munmap(p, 4096);
}

TEST(LLVMBuildUtilsTest, TargetGetsTheHostFeaturesAndTriple)
{
	JITFixture t;
	// Bypasses build(): the target settings are already fixed when the engine is made, so no code
	// needs to be generated.
	t.jit = LLVMBuildUtils::makeJITEngine(std::move(t.owned_module), false, &t.symbols);
	EXPECT_EQ(LLVMBuildUtils::hostCPUName(), t.jit.target_machine->getTargetCPU().str());
	const std::string features = t.jit.target_machine->getTargetFeatureString().str();
	for(const std::string& f : LLVMBuildUtils::hostCPUFeatures())
		EXPECT_NE(std::string::npos, features.find(f)) << f;
	// Strict keeps a separate multiply and add from being fused into one operation, which would
	// round once instead of twice and change results.
	EXPECT_EQ(FPOpFusion::Strict, t.jit.target_machine->Options.AllowFPOpFusion);
	EXPECT_EQ(t.jit.triple, t.module->getTargetTriple());
	EXPECT_EQ("-elf", t.jit.triple.substr(t.jit.triple.size() - 4));
	EXPECT_FALSE(t.module->getDataLayoutStr().empty());
}

TEST(LLVMBuildUtilsTest, PartTargetHasTheEngineFeaturesUnderAShorterName)
{
	JITFixture t;
	t.jit = LLVMBuildUtils::makeJITEngine(std::move(t.owned_module), false, &t.symbols);
	std::string error;
	const std::unique_ptr<TargetMachine> part = LLVMBuildUtils::makeTargetMachine(false, error);
	ASSERT_TRUE(part) << error;
	EXPECT_EQ(t.jit.target_machine->getTargetCPU(), part->getTargetCPU());
	// Compares the resolved feature bits, not the strings, because different feature strings can
	// mean the same set. The next check then requires the part's string to be the shorter one.
	EXPECT_EQ(t.jit.target_machine->getMCSubtargetInfo()->getFeatureBits(), part->getMCSubtargetInfo()->getFeatureBits());
	EXPECT_LT(part->getTargetFeatureString().size(), t.jit.target_machine->getTargetFeatureString().size());
	EXPECT_EQ(FPOpFusion::Strict, part->Options.AllowFPOpFusion);
}

TEST(LLVMBuildUtilsTest, StackSizesAreRecordedForFunctionsWithFrames)
{
	JITFixture t;
	IRBuilder<> b(*t.context);
	// int g(int i): a volatile local array indexed at run time keeps a frame of at least 256 bytes.
	Function* g = t.define("g", t.i32(), { t.i32() }, b);
	ArrayType* arr_ty = ArrayType::get(t.i32(), 64);
	AllocaInst* arr = b.CreateAlloca(arr_ty);
	Value* elem = b.CreateInBoundsGEP(arr_ty, arr, { b.getInt32(0), g->getArg(0) });
	// Volatile accesses can't be removed, so the array can't be optimised away. The argument is
	// also the index, so calls must stay within 0 to 63.
	b.CreateStore(g->getArg(0), elem, /*isVolatile=*/true);
	b.CreateRet(b.CreateLoad(t.i32(), elem, /*isVolatile=*/true));
	// int h(int i) = i + 1 has no frame.
	Function* h = t.define("h", t.i32(), { t.i32() }, b);
	b.CreateRet(b.CreateAdd(h->getArg(0), b.getInt32(1)));

	t.build({ g, h });
	ASSERT_EQ(1u, t.stack_sizes.count(g));
	EXPECT_GE(t.stack_sizes[g], 128u); // 256 bytes less the 128-byte red zone of a leaf function
	EXPECT_EQ(0u, t.stack_sizes.count(h));
	// A threshold of zero makes LLVM report every function whose frame is larger than zero bytes,
	// which is why h gets no entry at all.
	EXPECT_EQ("0", g->getFnAttribute("warn-stack-size").getValueAsString().str());
	EXPECT_EQ(7, t.address<int(int)>("g")(7));
}

TEST(LLVMBuildUtilsTest, NonEntryFunctionsBecomeInternal)
{
	JITFixture t;
	IRBuilder<> b(*t.context);
	Function* helper = t.define("helper", t.i32(), { t.i32() }, b);
	b.CreateRet(b.CreateMul(helper->getArg(0), b.getInt32(5)));
	Function* entry = t.define("entry", t.i32(), { t.i32() }, b);
	b.CreateRet(b.CreateCall(helper, { entry->getArg(0) }));
	GlobalVariable* g = new GlobalVariable(*t.module, t.i32(), false, GlobalValue::ExternalLinkage, b.getInt32(4), "global");

	t.build({ entry });
	EXPECT_TRUE(entry->hasExternalLinkage());
	// Looked up again by name because the optimiser may have deleted the function, leaving the
	// helper pointer dangling. The check on the global likewise reads g only if the name is still
	// present.
	Function* still_there = t.module->getFunction("helper");
	EXPECT_TRUE(!still_there || still_there->hasLocalLinkage()); // internal, and probably inlined and deleted
	EXPECT_TRUE(!t.module->getNamedGlobal("global") || g->hasLocalLinkage());
	EXPECT_EQ(35, t.address<int(int)>("entry")(7));
}

TEST(LLVMBuildUtilsTest, LoopsAreVectorisedWithTheTargetCostModel)
{
	JITFixture t;
	IRBuilder<> b(*t.context);
	// void scale(float* p) { for i in 0..1024: p[i] = p[i] * 2 }
	Type* ptr = PointerType::getUnqual(t.floatTy());
	Function* f = t.define("scale", b.getVoidTy(), { ptr }, b);
	BasicBlock* entry = b.GetInsertBlock();
	BasicBlock* loop = BasicBlock::Create(*t.context, "loop", f);
	BasicBlock* done = BasicBlock::Create(*t.context, "done", f);
	b.CreateBr(loop);
	b.SetInsertPoint(loop);
	// The counter is 0 on arrival from entry and next on each repeat. The exit test comes after
	// the body and compares next, so the body runs for 0 to 1023 and stops when next reaches 1024.
	PHINode* i = b.CreatePHI(b.getInt64Ty(), 2);
	i->addIncoming(b.getInt64(0), entry);
	Value* p = b.CreateInBoundsGEP(t.floatTy(), f->getArg(0), { i });
	b.CreateStore(b.CreateFMul(b.CreateLoad(t.floatTy(), p), ConstantFP::get(t.floatTy(), 2.0)), p);
	Value* next = b.CreateAdd(i, b.getInt64(1));
	i->addIncoming(next, loop);
	b.CreateCondBr(b.CreateICmpEQ(next, b.getInt64(1024)), done, loop);
	b.SetInsertPoint(done);
	b.CreateRetVoid();

	t.build({ f });
	bool vector_fmul = false;
	// f is an entry function and so survives optimisation, which keeps this pointer valid. One
	// multiply of vector type is enough, as scalar ones may remain beside it.
	for(Instruction& inst : instructions(*f))
		if(inst.getOpcode() == Instruction::FMul && inst.getType()->isVectorTy())
			vector_fmul = true;
	EXPECT_TRUE(vector_fmul);

	std::vector<float> data(1024, 1.5f);
	t.address<void(float*)>("scale")(data.data());
	for(float x : data)
		ASSERT_EQ(3.0f, x);
}

TEST(LLVMBuildUtilsTest, UnresolvableSymbolThrowsInsteadOfAborting)
{
	JITFixture t;
	IRBuilder<> b(*t.context);
	Function* missing = t.declare("virel_test_no_such_symbol", t.i32(), {});
	Function* f = t.define("f", t.i32(), {}, b);
	b.CreateRet(b.CreateCall(missing, {}));
	EXPECT_EQ("Internal error: failed to find symbol 'virel_test_no_such_symbol'", expectBuildFailure(t, { f }));
}

TEST(LLVMBuildUtilsTest, BrokenModuleFailsVerification)
{
	JITFixture t;
	IRBuilder<> b(*t.context);
	Function* f = t.define("f", t.i32(), { t.i32() }, b);
	// The block is left without a return on purpose, so the first verification fails before any
	// optimisation.
	b.CreateAdd(f->getArg(0), b.getInt32(1)); // a block without terminator
	testing::internal::CaptureStdout();
	// The helper catches the exception, so control always reaches the line that ends the capture
	// of standard output.
	const std::string message = expectBuildFailure(t, { f });
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(0u, message.find("Module verification errors: "));
	EXPECT_NE(std::string::npos, message.find("terminator")) << message;
	EXPECT_EQ(message + "\n", printed);
}

TEST(LLVMBuildUtilsTest, ErrorDiagnosticsBecomeExceptionsAndWarningsAreDropped)
{
	JITFixture t;
	// Sent straight to the context, without a build, to show that a warning leaves the error list
	// empty.
	t.context->diagnose(DiagnosticInfoInlineAsm("just a warning", DS_Warning));
	EXPECT_TRUE(StackSizeDiagnosticHandler::errorsOf(*t.context).empty());

	// A float result without SSE registers is an error of the X86 back end, reported as a diagnostic.
	IRBuilder<> b(*t.context);
	Function* f = t.define("f", t.floatTy(), { t.floatTy() }, b);
	// Attributes on a function override the target machine's features, so only f loses SSE while
	// the engine keeps the host's.
	f->addFnAttr("target-features", "-sse,-sse2,-avx,-avx2,-avx512f");
	b.CreateRet(b.CreateFAdd(f->getArg(0), f->getArg(0)));
	const std::string message = expectBuildFailure(t, { f });
	EXPECT_EQ(0u, message.find("LLVM error: ")) << message;
	EXPECT_NE(std::string::npos, message.find("SSE")) << message;
}

TEST(LLVMBuildUtilsTest, DataSectionsAreNotExecutable)
{
	for(bool small : { false, true })
	{
		JITFixture t(small);
		IRBuilder<> b(*t.context);
		// int lookup(int i) = table[i & 7], with the table in a read-only data section.
		ArrayType* table_ty = ArrayType::get(t.i32(), 8);
		std::vector<Constant*> values;
		for(int i = 0; i < 8; ++i)
			values.push_back(b.getInt32(i * i + 11));
		auto* table = new GlobalVariable(*t.module, table_ty, true, GlobalValue::ExternalLinkage,
			ConstantArray::get(table_ty, values), "table");
		Function* f = t.define("lookup", t.i32(), { t.i32() }, b);
		// The mask keeps the index within the table's 8 entries. For i = 3 the entry is 3 * 3 + 11
		// = 20.
		Value* index = b.CreateAnd(f->getArg(0), b.getInt32(7));
		b.CreateRet(b.CreateLoad(t.i32(), b.CreateInBoundsGEP(table_ty, table, { b.getInt32(0), index })));

		t.build({ f });
		auto* lookup = t.address<int(int)>("lookup");
		EXPECT_EQ(3 * 3 + 11, lookup(3));
		EXPECT_EQ("r-xp", mappingPermissions(reinterpret_cast<void*>(lookup))) << small;
		const uint64_t table_address = t.jit.engine->getGlobalValueAddress("table");
		// An address of 0 means the name was not found, so the permission check is skipped.
		if(table_address) // the table may have been internalised away from the symbol table
		{
			EXPECT_EQ("r--p", mappingPermissions(reinterpret_cast<void*>(table_address))) << small;
		}
		// With the default code model this list is empty, as the first test checks, so the loop
		// tests sections only in the small model. Code must be executable but not writable, and
		// data never executable.
		for(const JITSection& s : t.jit.memory_manager->getSections())
		{
			EXPECT_EQ(s.kind == JITSection::Code ? "r-xp" : s.kind == JITSection::ReadOnlyData ? "r--p" : "rw-p",
				mappingPermissions(s.address)) << small;
		}
	}
}
