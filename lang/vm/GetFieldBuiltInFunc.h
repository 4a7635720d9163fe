#pragma once

#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// Reads one field of a structure value; one per structure field (a.field is a call of it).
class GetFieldBuiltInFunc : public BuiltInFunc
{
public:
	GetFieldBuiltInFunc(const Reference<StructureType>& struct_type_, uint32_t index_) : BuiltInFunc(GetFieldKind), struct_type(struct_type_), index(index_) {}

	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	bool callIsExpensive() const override { return false; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	/// No stack; the field type's size on the heap.
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override
	{
		return GetSpaceBoundResults(0, struct_type->component_types[index]->memSize());
	}

	Reference<StructureType> struct_type;
	uint32_t index; // From 0.
};

} // namespace Virel
