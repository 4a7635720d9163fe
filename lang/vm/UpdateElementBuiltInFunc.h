#pragma once

#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// update(array, index, new_value): a copy of the array with one element replaced.
class UpdateElementBuiltInFunc : public BuiltInFunc
{
public:
	explicit UpdateElementBuiltInFunc(const TypeRef& array_type_) : BuiltInFunc(UpdateElementKind), array_type(array_type_) {}

	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	/// Not bounded: throws BaseException.
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	TypeRef array_type;
};

} // namespace Virel
