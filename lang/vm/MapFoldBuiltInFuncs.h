#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

class FunctionDefinition;
class FunctionExpression;

/// Calls the function value's definition with the arguments, after them its captured values when it is anonymous,
/// in a new frame of the interpreter state; the stack is restored afterwards.
ValueRef callFunctionValue(InterpreterState& state, const FunctionValue& f, const std::vector<ValueRef>& args);

/// Loads the function pointer (field 2) and the address of the captured-variable structure (field 4) of a closure.
void loadClosureParts(llvm::IRBuilder<>& builder, llvm::Value* closure, llvm::Value*& func_ptr, llvm::Value*& captured_vars);

/// map(f, array): the array of f's results, element by element.
class ArrayMapBuiltInFunc : public BuiltInFunc
{
public:
	ArrayMapBuiltInFunc(const TypeRef& array_type_, const TypeRef& func_type_) : BuiltInFunc(ArrayMapKind), array_type(array_type_), func_type(func_type_), func(nullptr) {}

	ValueRef invoke(InterpreterState& state) override;
	/// Element count times the mapped function's bound; needs the function the binder set.
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	/// LLVM arguments: return space, closure, source array. Elements and results not passed by value go by pointer.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const;

	TypeRef array_type;
	TypeRef func_type;
	FunctionDefinition* func; // Not owned; set by the binder when the function argument is constant.
};

/// fold(f, array, initial_state): state = f(state, element) for every element in order; the last state (the
/// initial state for an empty array).
class ArrayFoldBuiltInFunc : public BuiltInFunc
{
public:
	ArrayFoldBuiltInFunc(const TypeRef& func_type_, const TypeRef& array_type_, const TypeRef& state_type_)
		: BuiltInFunc(ArrayFoldKind), func_type(func_type_), array_type(array_type_), state_type(state_type_), func(nullptr) {}

	ValueRef invoke(InterpreterState& state) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	/// A loop that tests its condition first (no call for an empty array). Plain form: the closure is called with
	/// a copy of the running state. In-place form (inPlaceUpdateCall non-null and the target carries the emission
	/// parameters): the update call's index and value are emitted in the loop with the function's arguments standing
	/// for the running state and the element, and the element is stored into the running state.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const;

	/// The update(state, index, value) call that is the function's whole body, when the in-place form may replace
	/// the calls: a named function without captured variables whose update names its own state argument, over
	/// state and array elements of scalar or vector types (no reference counts to keep). Null otherwise.
	const FunctionExpression* inPlaceUpdateCall() const;

	TypeRef func_type;
	TypeRef array_type;
	TypeRef state_type;
	FunctionDefinition* func; // Not owned; set by the binder when the function argument is constant.
};

} // namespace Virel
