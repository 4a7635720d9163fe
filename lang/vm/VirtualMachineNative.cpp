// The native-code half of the VirtualMachine: the MCJIT engine, the module of the program, optimisation,
// finalisation and the lookup of entry points.

#include "lang/vm/VirtualMachine.h"

#include "lang/ast/LLVMEmitParams.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/JITMemoryManager.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"
#include "utils/Timer.h"

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <map>

namespace Virel
{

namespace
{

FunctionDefinition* requireDefinition(const VirtualMachine& vm, const FunctionSignature& sig)
{
	const FunctionDefinitionRef def = vm.findDefinition(sig);
	if(def.isNull())
		throw BaseException("Internal error: the run-time function " + sig.toString() + " is not defined.");
	return def.getPointer();
}

} // namespace

void VirtualMachine::init() { LLVMBuildUtils::initialiseLLVM(); }

void VirtualMachine::addExternalFunction(const ExternalFunctionRef& f, llvm::Module& module)
{
	llvm::FunctionType* type = llvmFunctionType(f->sig.param_types, /*takes_captured_variables=*/false, f->return_type, module);
	const std::string symbol = f->sig.symbolName();
	module.getOrInsertFunction(symbol, type);
	LLVMBuildUtils::addSymbol(symbol_map, symbol, f->func);
}

void VirtualMachine::verifyModule(const llvm::Module& module) { LLVMBuildUtils::verifyModule(module); }

void VirtualMachine::buildNativeCode()
{
	LLVMBuildUtils::initialiseLLVM();
	llvm_context = new llvm::LLVMContext();
	// Until the end of the build the engine is owned here, so that a failure releases it before the context.
	JITEngine jit = LLVMBuildUtils::makeJITEngine(std::make_unique<llvm::Module>("VirelModule", *llvm_context), args.small_code_model, &symbol_map);
	llvm::Module& module = *jit.module;
	llvm_module = jit.module;
	target_machine = jit.target_machine;
	triple = jit.triple;

	for(const ExternalFunctionRef& f : external_functions)
		addExternalFunction(f, module);

	engine_in_build = &jit;
	build(args);
	engine_in_build = nullptr;

	for(const ::JITSection& section : jit.memory_manager->takeSections())
		jit_sections.push_back(VirtualMachine::JITSection{ section.address, section.size });
	llvm_exec_engine = jit.engine.release();
}

void VirtualMachine::build(const VMConstructionArgs& build_args)
{
	JITEngine& jit = *engine_in_build;
	llvm::Module& module = *jit.module;
	Timer phase_timer;
	StackSizeDiagnosticHandler::install(*llvm_context, &stack_sizes);

	const TypeRef int64_type = new Int(64, true);
	CommonFunctions common_functions;
	common_functions.allocateStringFunc = requireDefinition(*this, FunctionSignature("allocateString", { new OpaqueType() }));
	common_functions.freeStringFunc = requireDefinition(*this, FunctionSignature("freeString", { new String() }));
	common_functions.allocateVArrayFunc = requireDefinition(*this, FunctionSignature("allocateVArray", { int64_type, int64_type }));
	common_functions.freeVArrayFunc = requireDefinition(*this, FunctionSignature("freeVArray", { new VArray(new Int(32, true)) }));
	common_functions.allocateClosureFunc = requireDefinition(*this, FunctionSignature("allocateClosure", { int64_type }));
	common_functions.freeClosureFunc = requireDefinition(*this, FunctionSignature("freeClosure", { makeGenericClosureType() }));
	emitRefCountingFunctions(module, common_functions);

	function_table.emitLLVMCode(module, jit.engine->getDataLayout(), common_functions, build_args.emit_trace_code);
	verifyModule(module);
	phase_times.emission = phase_timer.elapsed();
	phase_timer.reset();

	std::set<const llvm::Function*> entry_functions;
	for(const FunctionSignature& sig : build_args.entry_point_sigs)
	{
		const FunctionDefinitionRef def = function_table.findBySignature(sig);
		if(def.nonNull() && def->built_llvm_function)
			entry_functions.insert(def->built_llvm_function);
	}

	// The optimiser may delete internal functions: remember the definitions' functions by name and look them up again.
	std::map<FunctionDefinition*, std::string> function_names;
	for(const auto& entry : function_table.defs_by_sig)
		if(entry.second->built_llvm_function)
			function_names[entry.second.getPointer()] = entry.second->built_llvm_function->getName().str();

	LLVMBuildUtils::optimiseModule(module, *target_machine, entry_functions);
	verifyModule(module);

	for(const auto& entry : function_names)
	{
		llvm::Function* f = module.getFunction(entry.second);
		entry.first->built_llvm_function = (f && !f->isDeclaration()) ? f : nullptr;
	}

	phase_times.optimisation = phase_timer.elapsed();
	phase_timer.reset();

	LLVMBuildUtils::finaliseCode(jit);
	phase_times.code_generation = phase_timer.elapsed();

	for(const auto& entry : function_table.defs_by_sig)
	{
		const llvm::Function* f = entry.second->built_llvm_function;
		const auto size = f ? stack_sizes.find(f) : stack_sizes.end();
		if(size != stack_sizes.end())
			entry.second->stack_frame_size = size->second;
	}
}

void VirtualMachine::releaseNativeCode()
{
	engine_in_build = nullptr;
	// The engine owns the module, the target machine and the memory manager; the context must outlive them.
	delete llvm_exec_engine;
	llvm_exec_engine = nullptr;
	llvm_module = nullptr;
	target_machine = nullptr;
	delete llvm_context;
	llvm_context = nullptr;
	for(const JITSection& section : jit_sections)
		releaseJITSection(::JITSection{ section.address, section.size, ::JITSection::Code });
	jit_sections.clear();
}

void* VirtualMachine::getJittedFunction(const FunctionSignature& sig) const
{
	const FunctionDefinitionRef def = function_table.findBySignature(sig);
	// A definition without native code (an external, a generic one, one the optimiser inlined away, or a machine
	// built without LLVM code) is as absent as one that does not exist.
	if(def.isNull() || !def->built_llvm_function || !llvm_exec_engine)
		throw BaseException("Failed to find function " + sig.toString());
	return llvm_exec_engine->getPointerToFunction(def->built_llvm_function);
}

} // namespace Virel
