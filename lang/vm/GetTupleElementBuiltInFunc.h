#pragma once

#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// elem(tuple, i) with a constant i; the call binder sets the index (all ones until then).
class GetTupleElementBuiltInFunc : public BuiltInFunc
{
public:
	explicit GetTupleElementBuiltInFunc(const TypeRef& tuple_type_, uint32_t index_ = ~(uint32_t)0)
		: BuiltInFunc(GetTupleElementKind), tuple_type(tuple_type_), index(index_) {}

	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	bool callIsExpensive() const override { return false; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	TypeRef tuple_type;
	uint32_t index;
};

} // namespace Virel
