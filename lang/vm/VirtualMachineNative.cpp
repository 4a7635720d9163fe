// The native-code half of the VirtualMachine: the MCJIT engine, the module of the program, optimisation,
// finalisation and the lookup of entry points.

#include "lang/vm/VirtualMachine.h"

#include "lang/ast/LLVMEmitParams.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/JITMemoryManager.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/PartitionedCodeGen.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"
#include "utils/PlatformUtils.h"
#include "utils/Timer.h"

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/PassTimingInfo.h>
#include <llvm/Object/ObjectFile.h>
#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <set>

namespace Virel
{

namespace
{

/// Most threads of one build's optimisation and code generation.
const unsigned MAX_CODE_GENERATION_THREADS = 16;

/// Turns the entry functions into declarations and deletes every other function and global variable: the module
/// keeps the names by which the engine finds the parts' code, and nothing of its own to compile.
void keepOnlyEntryDeclarations(llvm::Module& module, const std::set<const llvm::Function*>& entry_functions)
{
	for(llvm::Function& f : module)
		if(!f.isDeclaration())
			f.deleteBody();
	for(llvm::GlobalVariable& v : module.globals())
		if(v.hasInitializer())
		{
			v.setInitializer(nullptr);
			v.setLinkage(llvm::GlobalValue::ExternalLinkage);
		}
	for(auto it = module.global_begin(); it != module.global_end();)
	{
		llvm::GlobalVariable& v = *it++;
		if(v.use_empty())
			v.eraseFromParent();
	}
	for(auto it = module.begin(); it != module.end();)
	{
		llvm::Function& f = *it++;
		if(!entry_functions.count(&f) && !f.isIntrinsic() && f.use_empty())
			f.eraseFromParent();
	}
}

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
	phase_times.emission = phase_timer.elapsed();
	phase_timer.reset();

	std::set<const llvm::Function*> entry_functions;
	for(const FunctionSignature& sig : build_args.entry_point_sigs)
	{
		const FunctionDefinitionRef def = function_table.findBySignature(sig);
		if(def.nonNull() && def->built_llvm_function)
			entry_functions.insert(def->built_llvm_function);
	}

	// The parts are optimised and compiled apart from the module; in the module itself only the entry points stay,
	// as declarations that the engine resolves to the parts' code. The module is verified while the parts' threads
	// get ready, before anything reads it.
	const unsigned max_parts = llvm::TimePassesIsEnabled ? 1u : std::min(MAX_CODE_GENERATION_THREADS, std::max(1u, PlatformUtils::getNumActiveProcessors()));
	const std::vector<PartitionedCodeGen::Part> parts = PartitionedCodeGen::partitionModule(module, entry_functions, max_parts);
	const bool small_code_model = build_args.small_code_model;
	std::vector<PartitionedCodeGen::PartObject> objects = PartitionedCodeGen::buildParts(
		module, parts, [small_code_model](std::string& error) { return LLVMBuildUtils::makeTargetMachine(small_code_model, error); },
		[this, &module]() { verifyModule(module); });
	phase_times.optimisation = 0;
	phase_times.code_generation = 0;
	for(const PartitionedCodeGen::PartObject& object : objects)
	{
		if(!object.error.empty())
			throw BaseException(object.error);
		phase_times.optimisation += object.optimisation_time;
		phase_times.code_generation += object.code_generation_time;
	}
	phase_times.parts = (unsigned)parts.size();
	phase_times.parallel_wall = phase_timer.elapsed();
	phase_timer.reset();

	keepOnlyEntryDeclarations(module, entry_functions);
	for(const auto& entry : function_table.defs_by_sig)
	{
		llvm::Function* f = entry.second->built_llvm_function;
		if(f && !entry_functions.count(f))
			entry.second->built_llvm_function = nullptr;
	}

	for(PartitionedCodeGen::PartObject& object : objects)
	{
		llvm::Expected<std::unique_ptr<llvm::object::ObjectFile>> file = llvm::object::ObjectFile::createObjectFile(object.object->getMemBufferRef());
		if(!file)
			throw BaseException("LLVM error: " + llvm::toString(file.takeError()));
		jit.engine->addObjectFile(llvm::object::OwningBinary<llvm::object::ObjectFile>(std::move(*file), std::move(object.object)));
	}
	LLVMBuildUtils::finaliseCode(jit);

	for(const PartitionedCodeGen::PartObject& object : objects)
		for(const auto& size : object.stack_sizes)
			if(const llvm::Function* f = module.getFunction(size.first))
				stack_sizes.emplace(f, size.second);
	phase_times.code_generation += phase_timer.elapsed();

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
