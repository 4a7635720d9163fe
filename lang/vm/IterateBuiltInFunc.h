#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

class FunctionDefinition;

/// iterate(f, initial_state, invariant_data...): calls f(state, iteration, invariant data...) -> (next state,
/// continue) until continue is false; the state of that last call is the result. The body runs at least once and
/// has no limit on its cycles in compiled code (the interpreter's step budget ends endless compile-time loops).
class IterateBuiltInFunc : public BuiltInFunc
{
public:
	IterateBuiltInFunc(const TypeRef& func_type_, const TypeRef& state_type_, const std::vector<TypeRef>& invariant_data_types_)
		: BuiltInFunc(IterateKind), func_type(func_type_), state_type(state_type_), invariant_data_types(invariant_data_types_) {}

	ValueRef invoke(InterpreterState& state) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	/// LLVM arguments: [return space,] closure, initial state, invariant data.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const;
	/// The call as OpenCL C: a loop function added to the file-scope definitions, called with the call's arguments after f.
	std::string emitOpenCLCode(OpenCLEmitParams& params, const FunctionDefinition& iterate_def, FunctionDefinition& f, const std::vector<ASTNodeRef>& call_args) const;

	TypeRef func_type;
	TypeRef state_type;
	std::vector<TypeRef> invariant_data_types;
};

} // namespace Virel
