#include "lang/vm/LLVMBuildUtils.h"

#include "lang/frontend/BaseException.h"
#include "lang/vm/SinePairing.h"
#include "lang/vm/SinhCoshPairing.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"
#include "utils/ConsolePrint.h"

#include <llvm/ADT/StringMap.h>
#include <llvm/Analysis/TargetTransformInfo.h>
#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/ExecutionEngine/MCJIT.h>
#include <llvm/IR/LegacyPassManager.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/MC/MCSubtargetInfo.h>
#include <llvm/MC/TargetRegistry.h>
#include <llvm/Support/DynamicLibrary.h>
#include <llvm/Support/Host.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>
#include <llvm/Transforms/IPO.h>
#include <llvm/Transforms/IPO/PassManagerBuilder.h>

#include <mutex>

GlobalValueInternaliser::GlobalValueInternaliser(const std::set<const llvm::Function*>& entry_functions_)
:	entry_functions(entry_functions_)
{}

bool GlobalValueInternaliser::operator()(const llvm::GlobalValue& value) const
{
	const auto* function = llvm::dyn_cast<llvm::Function>(&value);
	return function && entry_functions.count(function) != 0;
}

JITEngine::JITEngine() : module(nullptr), target_machine(nullptr), memory_manager(nullptr) {}
JITEngine::~JITEngine() = default;
JITEngine::JITEngine(JITEngine&&) = default;
JITEngine& JITEngine::operator=(JITEngine&&) = default;

namespace LLVMBuildUtils
{

namespace
{

std::once_flag init_once;
std::string init_error;

void initialiseOnce()
{
	LLVMInitializeX86TargetInfo();
	LLVMInitializeX86Target();
	LLVMInitializeX86TargetMC();
	LLVMInitializeX86AsmPrinter();

	std::string error;
	if(llvm::sys::DynamicLibrary::LoadLibraryPermanently(nullptr, &error))
		init_error = "VirtualMachine::init(): Failed to make the process's symbols visible: " + error;
}

} // namespace

void initialiseLLVM()
{
	std::call_once(init_once, initialiseOnce);
	if(!init_error.empty())
		throw Virel::BaseException(init_error);
}

std::string hostCPUName()
{
	return llvm::sys::getHostCPUName().str();
}

std::vector<std::string> hostCPUFeatures()
{
	std::vector<std::string> attributes;
	llvm::StringMap<bool> features;
	if(!llvm::sys::getHostCPUFeatures(features))
		return attributes;
	for(const auto& feature : features)
		attributes.push_back((feature.getValue() ? "+" : "-") + feature.getKey().str());
	return attributes;
}

std::string jitTargetTriple()
{
	return llvm::sys::getProcessTriple() + "-elf";
}

void addSymbol(SymbolMap& symbol_map, const std::string& symbol_name, void* address)
{
	symbol_map[symbol_name] = address;
	symbol_map["_" + symbol_name] = address;
}

namespace
{

std::string joinFeatures(const std::vector<std::string>& attributes)
{
	std::string text;
	for(const std::string& a : attributes)
		text += (text.empty() ? "" : ",") + a;
	return text;
}

/// The fewest of the attributes that give the processor the same feature bits as all of them, or all of them when
/// the target or its subtarget cannot be made. The code generator looks its subtarget up by the processor and the
/// feature text (hashed byte by byte) several times per function and pass, so a short text saves much of a part's
/// work; the code is the same, since the subtarget is made from the same feature bits.
std::vector<std::string> shortestEquivalentFeatures(const std::string& triple, const std::string& cpu, const std::vector<std::string>& attributes)
{
	std::string error;
	const llvm::Target* target = llvm::TargetRegistry::lookupTarget(triple, error);
	if(!target)
		return attributes;
	const auto featureBits = [&](const std::vector<std::string>& list, llvm::FeatureBitset& bits) {
		const std::unique_ptr<llvm::MCSubtargetInfo> info(target->createMCSubtargetInfo(triple, cpu, joinFeatures(list)));
		if(!info)
			return false;
		bits = info->getFeatureBits();
		return true;
	};
	llvm::FeatureBitset wanted;
	if(!featureBits(attributes, wanted))
		return attributes;
	// Those the processor has already (or lacks already) go first, then every one that the others imply.
	const std::unique_ptr<llvm::MCSubtargetInfo> processor(target->createMCSubtargetInfo(triple, cpu, ""));
	if(!processor)
		return attributes;
	std::vector<std::string> shortest;
	for(const std::string& a : attributes)
		if(!processor->checkFeatures(a))
			shortest.push_back(a);
	llvm::FeatureBitset bits;
	if(!featureBits(shortest, bits) || bits != wanted)
		shortest = attributes;
	for(size_t i = shortest.size(); i-- > 0;)
	{
		std::vector<std::string> fewer = shortest;
		fewer.erase(fewer.begin() + (ptrdiff_t)i);
		if(featureBits(fewer, bits) && bits == wanted)
			shortest = std::move(fewer);
	}
	return shortest;
}

std::once_flag part_features_once;
std::vector<std::string> part_features;

/// Code model, floating-point options, processor and features of every target machine of the JIT.
void configureBuilder(llvm::EngineBuilder& builder, bool small_code_model, bool shortest_features, std::string& cpu,
	llvm::SmallVector<std::string, 64>& attributes)
{
	builder.setEngineKind(llvm::EngineKind::JIT);
	if(small_code_model)
	{
		// Position-independent code addresses data relative to the instruction pointer. The static model would use
		// sign-extended 32-bit absolute addresses, which cannot reach sections placed above 2 GiB.
		builder.setCodeModel(llvm::CodeModel::Small);
		builder.setRelocationModel(llvm::Reloc::PIC_);
	}

	// No fused multiply-add contraction: compiled code computes what the interpreter, folding and the C++ code
	// (built with -ffp-contract=off) compute, on processors with and without FMA.
	llvm::TargetOptions options;
	options.AllowFPOpFusion = llvm::FPOpFusion::Strict;
	builder.setTargetOptions(options);

	cpu = hostCPUName();
	if(shortest_features)
	{
		const std::string& host_cpu = cpu;
		std::call_once(part_features_once, [&host_cpu]() { part_features = shortestEquivalentFeatures(jitTargetTriple(), host_cpu, hostCPUFeatures()); });
		attributes.append(part_features.begin(), part_features.end());
	}
	else
	{
		const std::vector<std::string> host = hostCPUFeatures();
		attributes.append(host.begin(), host.end());
	}
	builder.setMCPU(cpu);
	builder.setMAttrs(attributes);
}

} // namespace

std::unique_ptr<llvm::TargetMachine> makeTargetMachine(bool small_code_model, std::string& error)
{
	llvm::EngineBuilder builder;
	builder.setErrorStr(&error);
	std::string cpu;
	llvm::SmallVector<std::string, 64> attributes;
	configureBuilder(builder, small_code_model, /*shortest_features=*/true, cpu, attributes);
	const std::string triple = jitTargetTriple();
	std::unique_ptr<llvm::TargetMachine> target_machine(builder.selectTarget(llvm::Triple(triple), "", cpu, attributes));
	if(!target_machine)
	{
		error = "Failed to select the LLVM target for '" + triple + "': " + error;
		return nullptr;
	}
	target_machine->Options.AllowFPOpFusion = llvm::FPOpFusion::Strict;
	return target_machine;
}

JITEngine makeJITEngine(std::unique_ptr<llvm::Module> module, bool small_code_model, const SymbolMap* symbol_map)
{
	JITEngine jit;
	jit.module = module.get();

	llvm::EngineBuilder builder(std::move(module));
	std::string error;
	builder.setErrorStr(&error);
	std::string cpu;
	llvm::SmallVector<std::string, 64> attributes;
	configureBuilder(builder, small_code_model, /*shortest_features=*/false, cpu, attributes);

	auto memory_manager = std::make_unique<JITMemoryManager>();
	memory_manager->own_sections = small_code_model;
	memory_manager->symbol_map = symbol_map;
	jit.memory_manager = memory_manager.get();
	builder.setMCJITMemoryManager(std::move(memory_manager));

	jit.triple = jitTargetTriple();
	jit.target_machine = builder.selectTarget(llvm::Triple(jit.triple), "", cpu, attributes);
	if(!jit.target_machine)
		throw Virel::BaseException("Failed to select the LLVM target for '" + jit.triple + "': " + error);
	jit.target_machine->Options.AllowFPOpFusion = llvm::FPOpFusion::Strict;

	// create() owns the target machine from here, also when it fails.
	jit.engine.reset(builder.create(jit.target_machine));
	if(!jit.engine)
		throw Virel::BaseException("Failed to create the LLVM execution engine: " + error);
	jit.engine->DisableLazyCompilation(true);

	jit.module->setTargetTriple(jit.triple);
	jit.module->setDataLayout(jit.engine->getDataLayout());
	return jit;
}

void verifyModule(const llvm::Module& module)
{
	std::string errors;
	llvm::raw_string_ostream stream(errors);
	const bool broken = llvm::verifyModule(module, &stream);
	stream.flush();
	if(broken)
	{
		const std::string message = "Module verification errors: " + errors;
		consolePrint(message);
		throw Virel::BaseException(message);
	}
}

void runFunctionPasses(llvm::legacy::FunctionPassManager& passes, llvm::Module& module)
{
	passes.doInitialization();
	for(llvm::Function& f : module)
		if(!f.isIntrinsic())
			passes.run(f);
	passes.doFinalization();
}

void optimiseModule(llvm::Module& module, llvm::TargetMachine& target_machine,
	const std::set<const llvm::Function*>& entry_functions)
{
	ModuleOptimiser(target_machine).run(module, entry_functions);
}

ModuleOptimiser::ModuleOptimiser(llvm::TargetMachine& target_machine_)
:	target_machine(target_machine_)
{
	module_passes = std::make_unique<llvm::legacy::PassManager>();
	// Without the target's cost model the vectorisers see no vector registers.
	module_passes->add(llvm::createTargetTransformInfoWrapperPass(target_machine.getTargetIRAnalysis()));

	builder = std::make_unique<llvm::PassManagerBuilder>();
	// Level 1: on transform code the passes of the higher levels change no executed instruction (callgrind counts of
	// the compiled worlds of codegen_bench) and cost 7% of the instructions of a build.
	builder->OptLevel = 1;
	builder->SizeLevel = 0;
	builder->SLPVectorize = true;
	builder->LoopVectorize = true;
	builder->Inliner = llvm::createFunctionInliningPass();

	module_passes->add(llvm::createInternalizePass([this](const llvm::GlobalValue& value) { return internaliser(value); }));
	builder->populateModulePassManager(*module_passes);
}

ModuleOptimiser::~ModuleOptimiser() = default;

void ModuleOptimiser::run(llvm::Module& module, const std::set<const llvm::Function*>& entry_functions)
{
	internaliser = GlobalValueInternaliser(entry_functions);
	auto function_passes = std::make_unique<llvm::legacy::FunctionPassManager>(&module);
	module.setDataLayout(target_machine.createDataLayout());
	function_passes->add(llvm::createTargetTransformInfoWrapperPass(target_machine.getTargetIRAnalysis()));
	builder->populateFunctionPassManager(*function_passes);

	runFunctionPasses(*function_passes, module);
	module_passes->run(module);
	runFunctionPasses(*function_passes, module);
	SinhCoshPairing::pairCalls(module);
	SinhCoshPairing::joinCalls(module);
	SinePairing::pairIndependentSines(module);

	builder.reset();
	module_passes.reset();
	function_passes.reset();

	const std::string diagnostics = StackSizeDiagnosticHandler::errorsOf(module.getContext());
	if(!diagnostics.empty())
		throw Virel::BaseException("LLVM error: " + diagnostics);
}

void requestStackSizeReports(llvm::Module& module)
{
	for(llvm::Function& f : module)
		if(!f.isDeclaration())
			f.addFnAttr("warn-stack-size", "0");
}

void finaliseCode(JITEngine& jit)
{
	requestStackSizeReports(*jit.module);
	llvm::LLVMContext& context = jit.module->getContext();

	jit.engine->finalizeObject();

	if(!jit.memory_manager->getFailure().empty())
		throw Virel::BaseException(jit.memory_manager->getFailure());
	const std::string diagnostics = StackSizeDiagnosticHandler::errorsOf(context);
	if(!diagnostics.empty())
		throw Virel::BaseException("LLVM error: " + diagnostics);
	if(jit.engine->hasError())
		throw Virel::BaseException("LLVM error: " + jit.engine->getErrorMessage());
}

} // namespace LLVMBuildUtils
