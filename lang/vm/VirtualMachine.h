#pragma once

#include "lang/ast/PassContext.h"
#include "lang/vm/FunctionTable.h"
#include "lang/vm/VMConstructionArgs.h"
#include "utils/Reference.h"
#include "utils/ThreadSafeRefCounted.h"
#include <string>
#include <unordered_map>
#include <vector>

struct JITEngine;

namespace llvm
{
class ExecutionEngine;
class Function;
class LLVMContext;
class Module;
class TargetMachine;
} // namespace llvm

namespace Virel
{

/// The Virel compiler driver: constructing one loads the sources, runs the fixed pass schedule, drops what
/// the entry points do not reach and (with buildLLVMCode) builds native code. Constructed completely or the
/// constructor throws a language exception. Built, queried and released on one thread.
/// The OpenCL C of a program: the type definitions, then the program text.
struct OpenCLCode
{
	std::string struct_def_code;
	std::string function_code;
};

class VirtualMachine : public ThreadSafeRefCounted
{
public:
	/// Most cycles of the folding passes and of the simplification passes before compilation gives up.
	static const int MAX_PASS_CYCLES = 1000;

	explicit VirtualMachine(const VMConstructionArgs& args);
	~VirtualMachine();

	/// Prepares LLVM once per process, before the first construction. Throws BaseException on failure.
	static void init();
	/// Native code of the definition of that signature (the plain calling convention); throws BaseException
	/// "Failed to find function " + the signature text when there is none.
	void* getJittedFunction(const FunctionSignature& sig) const;

	/// Declares the external in the module under its symbol name and maps that name (and "_" + it) to its native code.
	void addExternalFunction(const ExternalFunctionRef& f, llvm::Module& module);
	/// Emits the whole program into the module of the engine being built, verifies, optimises and finalises it and
	/// records the definitions' stack frame sizes. Throws BaseException on a failure.
	void build(const VMConstructionArgs& build_args);
	/// Throws BaseException "Module verification errors: " + the verifier's text (also printed) when it is broken.
	static void verifyModule(const llvm::Module& module);

	/// The definition of that signature, or null.
	FunctionDefinitionRef findDefinition(const FunctionSignature& sig) const;

	/// The whole program as OpenCL C (VirtualMachineOpenCL.cpp); the extra tuple types are defined whether used or
	/// not. Throws a language exception for a construct that has no OpenCL C form.
	void buildOpenCLCode(OpenCLCode& code_out, const std::vector<TypeRef>& extra_tuple_types) const;

	std::vector<ExternalFunctionRef> external_functions; // The caller's, then the run-time library's.
	FunctionTable function_table;
	llvm::LLVMContext* llvm_context; // Null unless native code is built.
	llvm::Module* llvm_module;
	llvm::ExecutionEngine* llvm_exec_engine;
	llvm::TargetMachine* target_machine;
	std::string triple;
	std::unordered_map<std::string, void*> symbol_map;
	std::vector<Reference<StructureType>> named_types; // Structure types of the sources, in parse order.
	VMConstructionArgs args;

	struct JITSection
	{
		void* address;
		uint64_t size;
	};
	std::vector<JITSection> jit_sections;
	std::unordered_map<const llvm::Function*, uint64_t> stack_sizes;

	/// Wall time of the phases of the construction, in seconds.
	struct PhaseTimes
	{
		double front_end = 0;    // Loading the sources and the Virel passes.
		double emission = 0;     // LLVM IR emission and verification.
		double optimisation = 0; // LLVM IR optimisation, summed over the parts.
		double code_generation = 0; // Machine code, summed over the parts, and its loading.
		double parallel_wall = 0; // Optimisation and machine code of all parts.
		unsigned parts = 0;
	};
	PhaseTimes phase_times;

private:
	void loadSources();
	void runPassSchedule();
	void pruneUnusedDefinitions();
	bool inlineCalls();
	bool removeUnusedLets();
	/// One pass of the kind over every top-level definition; returns tree_changed.
	bool runPass(PassKind kind, bool with_table, bool check_bindings = false);
	/// LLVM set-up, emission and JIT finalisation.
	void buildNativeCode();
	/// Frees what native-code generation made so far.
	void releaseNativeCode();

	JITEngine* engine_in_build; // Owned by buildNativeCode while build runs; null otherwise.
};

typedef Reference<VirtualMachine> VirtualMachineRef;

} // namespace Virel
