/*
 * Declares the built-in behind a vector element read, with the index fixed at construction and
 * both cost bounds constant.
 */
#pragma once

#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// eN(vector): element N of a vector.
class GetVectorElementBuiltInFunc : public BuiltInFunc
{
public:
	GetVectorElementBuiltInFunc(const TypeRef& vector_type_, uint32_t index_) : BuiltInFunc(GetVectorElementKind), vector_type(vector_type_), index(index_) {}

	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	bool callIsExpensive() const override { return false; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	// No stack and no heap.
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }

	TypeRef vector_type;
	// Counted from 0; invoke checks it against the actual value's length.
	uint32_t index;
};

} // namespace Virel
