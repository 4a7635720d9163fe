#pragma once

#include "lang/vm/JITMemoryManager.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace llvm
{
class ExecutionEngine;
class Function;
class GlobalValue;
class Module;
class PassManagerBuilder;
class TargetMachine;
namespace legacy
{
class FunctionPassManager;
class PassManager;
}
}

/// Keeps the entry points external when the internalize pass runs; every other global value becomes internal.
class GlobalValueInternaliser
{
public:
	GlobalValueInternaliser() = default;
	explicit GlobalValueInternaliser(const std::set<const llvm::Function*>& entry_functions);

	/// True keeps the value external: only for a function in the set.
	bool operator()(const llvm::GlobalValue& value) const;

private:
	std::set<const llvm::Function*> entry_functions;
};

/// An MCJIT engine made for the host processor, with the objects a VirtualMachine keeps of it.
struct JITEngine
{
	JITEngine();
	~JITEngine();
	JITEngine(JITEngine&&);
	JITEngine& operator=(JITEngine&&);

	std::unique_ptr<llvm::ExecutionEngine> engine; // Owns the module, the target machine and the memory manager.
	llvm::Module* module;
	llvm::TargetMachine* target_machine;
	JITMemoryManager* memory_manager;
	std::string triple;
};

/// The LLVM side of building native code: process set-up, the engine, verification, optimisation and finalisation.
/// Failures throw Virel::BaseException, always after the LLVM call concerned has returned.
namespace LLVMBuildUtils
{

/// Prepares LLVM once per process (later calls do nothing): the X86 target information, target, machine-code layer
/// and assembly printer, and the symbols of the process and its libraries (libm) for the symbol resolver.
void initialiseLLVM();

/// LLVM's name of the host processor.
std::string hostCPUName();
/// The host processor's features in LLVM's attribute form ("+avx2", "-avx512f", ...). Passed to the target
/// explicitly: the processor name alone may be "generic" on processors newer than this LLVM.
std::vector<std::string> hostCPUFeatures();
/// The process triple followed by "-elf".
std::string jitTargetTriple();

/// Maps the symbol name, and the name with a leading "_", to the address; existing entries are replaced.
void addSymbol(SymbolMap& symbol_map, const std::string& symbol_name, void* address);

/// Makes an MCJIT engine that owns the module, for the host processor and its features, with floating-point
/// contraction allowed, lazy compilation off, and a JITMemoryManager with own_sections = small_code_model resolving
/// through symbol_map. The small code model (with position-independent code) is set only with small_code_model.
/// Gives the module the engine's data layout and triple.
JITEngine makeJITEngine(std::unique_ptr<llvm::Module> module, bool small_code_model, const SymbolMap* symbol_map);

/// A target machine like the engine's of makeJITEngine (same processor, code model and floating-point options, the
/// same feature bits, named by the fewest host features that give them), owned by the caller; null with the error
/// text on failure.
std::unique_ptr<llvm::TargetMachine> makeTargetMachine(bool small_code_model, std::string& error);

/// Runs LLVM's verifier. A broken module: "Module verification errors: " and the verifier's text on the console,
/// and a Virel::BaseException of the same text.
void verifyModule(const llvm::Module& module);

/// doInitialization, the passes on every function of the module but the intrinsics, doFinalization.
void runFunctionPasses(llvm::legacy::FunctionPassManager& passes, llvm::Module& module);

/// Internalises everything but the entry functions, then optimises at level 1 with the function inliner, SLP and loop
/// vectorisation and the target's cost model in both pass managers: function passes, module passes, function passes;
/// then pairs the sinh and cosh calls of one argument and joins independent ones in two-lane calls (SinhCoshPairing),
/// and independent sines and sincos pairs go to the two-lane functions (SinePairing.h). Throws the error diagnostics
/// reported meanwhile.
void optimiseModule(llvm::Module& module, llvm::TargetMachine& target_machine,
	const std::set<const llvm::Function*>& entry_functions);

/// The optimisation of optimiseModule with its module passes made before the module exists: making them is a good
/// part of the work on a small module, and can happen while the module is still being made elsewhere.
class ModuleOptimiser
{
public:
	explicit ModuleOptimiser(llvm::TargetMachine& target_machine);
	~ModuleOptimiser();

	/// optimiseModule on the module, which must be in a context that only this thread uses. Once per optimiser.
	void run(llvm::Module& module, const std::set<const llvm::Function*>& entry_functions);

private:
	llvm::TargetMachine& target_machine;
	std::unique_ptr<llvm::PassManagerBuilder> builder;
	std::unique_ptr<llvm::legacy::PassManager> module_passes;
	GlobalValueInternaliser internaliser; // Read by the internalize pass of module_passes.
};

/// Puts "warn-stack-size"="0" on every function defined in the module, so that the code generator reports every
/// non-empty frame to the context's StackSizeDiagnosticHandler.
void requestStackSizeReports(llvm::Module& module);

/// Requests the stack-size reports, generates the machine code and makes it executable. Throws the first failure met
/// by the memory manager or symbol resolver, then any error diagnostic, then MCJIT's own error.
void finaliseCode(JITEngine& jit);

} // namespace LLVMBuildUtils
