#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"
#include "lang/vm/InterpreterState.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/StackSizeDiagnosticHandler.h"
#include "utils/PlatformUtils.h"

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// Evaluates a built-in in the interpreter with the given argument values.
inline Virel::ValueRef invokeBuiltIn(Virel::BuiltInFunc& f, const std::vector<Virel::ValueRef>& args)
{
	Virel::InterpreterState state;
	for(const Virel::ValueRef& a : args)
		state.argument_stack.push_back(a);
	return f.invoke(state);
}

/// The BaseException message of evaluating a built-in in the interpreter, or "no error".
inline std::string invokeError(Virel::BuiltInFunc& f, const std::vector<Virel::ValueRef>& args)
{
	try
	{
		invokeBuiltIn(f, args);
	}
	catch(Virel::BaseException& e)
	{
		return e.what();
	}
	return "no error";
}

/// A module of hand-built functions whose bodies built-ins emit, compiled by the project's JIT set-up (optimised
/// at level 3 like every program).
class BuiltInJIT
{
public:
	typedef std::function<llvm::Value*(Virel::BuiltInEmitTarget&)> BodyEmitter;

	BuiltInJIT() : context(new llvm::LLVMContext()), owned_module(new llvm::Module("BuiltInTest", *context)), module(owned_module.get())
	{
		LLVMBuildUtils::initialiseLLVM();
		StackSizeDiagnosticHandler::install(*context, &stack_sizes);
		PlatformUtils::getCPUInfo(cpu_info);
	}
	~BuiltInJIT()
	{
		jit.engine.reset();
		owned_module.reset();
		context.reset();
	}

	/// Defines `name` (result, arguments); the emitter fills the body and returns the returned value, or null for
	/// a void function. cpu_info null: no SSE4.1.
	llvm::Function* define(const std::string& name, llvm::Type* result, const std::vector<llvm::Type*>& args, const BodyEmitter& emit,
		bool use_cpu_info = true)
	{
		llvm::Function* f = llvm::Function::Create(llvm::FunctionType::get(result, args, false), llvm::Function::ExternalLinkage, name, module);
		llvm::IRBuilder<> builder(*context);
		builder.SetInsertPoint(llvm::BasicBlock::Create(*context, "entry", f));
		Virel::BuiltInEmitTarget target(builder, *module, *f, use_cpu_info ? &cpu_info : nullptr);
		target.allocate_varray_func = allocate_varray_func;
		llvm::Value* r = emit(target);
		if(r)
			builder.CreateRet(r);
		else
			builder.CreateRetVoid();
		entries.insert(f);
		return f;
	}

	/// Defines the body as `name`_body with its real signature, and `name` as void(result pointer, one pointer per
	/// argument) that loads the arguments, calls the body and stores its result: callable from C++ for any vector
	/// width. A void result type (body returning null) stores nothing.
	void defineWrapped(const std::string& name, llvm::Type* result, const std::vector<llvm::Type*>& args, const BodyEmitter& emit,
		bool use_cpu_info = true)
	{
		llvm::Function* body = define(name + "_body", result, args, emit, use_cpu_info);
		llvm::Type* ptr = llvm::Type::getInt8PtrTy(*context);
		std::vector<llvm::Type*> wrapper_args(args.size() + 1, ptr);
		define(name, llvm::Type::getVoidTy(*context), wrapper_args, [&](Virel::BuiltInEmitTarget& t) -> llvm::Value* {
			std::vector<llvm::Value*> values;
			for(size_t i = 0; i < args.size(); ++i)
				values.push_back(t.builder->CreateLoad(args[i], t.builder->CreateBitCast(t.func->getArg((unsigned)i + 1),
					llvm::PointerType::getUnqual(args[i]))));
			llvm::Value* r = t.builder->CreateCall(body, values);
			if(!result->isVoidTy())
				t.builder->CreateStore(r, t.builder->CreateBitCast(t.func->getArg(0), llvm::PointerType::getUnqual(result)));
			return nullptr;
		});
	}

	/// Verifies, optimises and compiles the module; then functions can be fetched.
	void compile(const SymbolMap* symbols = nullptr)
	{
		LLVMBuildUtils::verifyModule(*module);
		jit = LLVMBuildUtils::makeJITEngine(std::move(owned_module), false, symbols);
		LLVMBuildUtils::optimiseModule(*module, *jit.target_machine, entries);
		LLVMBuildUtils::finaliseCode(jit);
	}

	template <typename F> F* get(const std::string& name) { return reinterpret_cast<F*>(jit.engine->getFunctionAddress(name)); }

	llvm::Type* floatTy() { return llvm::Type::getFloatTy(*context); }
	llvm::Type* doubleTy() { return llvm::Type::getDoubleTy(*context); }
	llvm::Type* intTy(unsigned bits) { return llvm::Type::getIntNTy(*context, bits); }
	llvm::Type* vecTy(llvm::Type* elem, unsigned n) { return llvm::FixedVectorType::get(elem, n); }

	std::unique_ptr<llvm::LLVMContext> context;
	std::unique_ptr<llvm::Module> owned_module;
	llvm::Module* module;
	JITEngine jit;
	std::set<const llvm::Function*> entries;
	StackSizeMap stack_sizes;
	PlatformUtils::CPUInfo cpu_info;
	llvm::Function* allocate_varray_func = nullptr;
};
