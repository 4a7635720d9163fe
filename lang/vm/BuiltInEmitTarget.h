#pragma once

#include "lang/frontend/SourceBuffer.h"
#include "lang/frontend/Type.h"

#include <llvm/IR/IRBuilder.h>

#include <functional>
#include <string>

namespace PlatformUtils
{
struct CPUInfo;
}

namespace Virel
{

struct LLVMEmitParams;

/// What a built-in needs to fill the body of its definition's LLVM function: the builder positioned in the
/// function, the module, the function (its arguments are the built-in's operands, after the return-space pointer
/// when the result is not passed by value) and the processor description (null: no SSE4.1 instructions).
struct BuiltInEmitTarget
{
	BuiltInEmitTarget(llvm::IRBuilder<>& builder_, llvm::Module& module_, llvm::Function& func_, const PlatformUtils::CPUInfo* cpu_info_)
		: builder(&builder_), module(&module_), func(&func_), cpu_info(cpu_info_) {}

	llvm::IRBuilder<>* builder;
	llvm::Module* module;
	llvm::Function* func;
	const PlatformUtils::CPUInfo* cpu_info;
	/// Called by built-ins that allocate a varray: the plain-form function of the run-time's allocateVArray
	/// (element size in bytes, count) -> varray pointer. Null where no built-in needs it.
	llvm::Function* allocate_varray_func = nullptr;
	/// Emits the increment of the reference count of a value of the type (nothing for types without one); null
	/// where no built-in needs it.
	std::function<void(const Type&, llvm::Value*, const std::string&)> incr_ref_count;
	/// Emits the release of a value of the type: the decrement for a heap type, the destructor call (on its address)
	/// for an aggregate that holds counted objects, nothing otherwise; null where no built-in needs it.
	std::function<void(const Type&, llvm::Value*, const std::string&)> release_value;
	/// The definition's position, for errors found while emitting (shuffle masks).
	BufferPosition position;
	/// The emission parameters of the definition's function, for built-ins that emit syntax-tree nodes into it
	/// (fold's in-place form); null where there are none.
	LLVMEmitParams* emit_params = nullptr;
};

/// The LLVM type of float, double, int, bool and vectors of these; other kinds go through Type::LLVMType.
llvm::Type* builtInLLVMType(const Type& t, llvm::Module& module);

/// LLVM argument i of the function.
llvm::Value* builtInArg(const BuiltInEmitTarget& target, size_t i);

/// The processor offers the SSE4.1 instructions.
bool hasSSE41(const BuiltInEmitTarget& target);

/// An interpreter value's 64-bit payload read as an int of the type's width and signedness: the low bits,
/// sign- or zero-extended.
int64_t normalisedIntValue(int64_t value, const Type& int_type);

} // namespace Virel
