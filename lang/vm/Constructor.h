#pragma once

#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// Builds a structure value from the field arguments, in field order; one per structure definition.
class Constructor : public BuiltInFunc
{
public:
	explicit Constructor(const Reference<StructureType>& struct_type_) : BuiltInFunc(ConstructorKind), struct_type(struct_type_) {}

	/// A structure value of the arguments, in field order.
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	/// The number of fields.
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return struct_type->component_types.size(); }
	/// No stack; the structure's size on the heap.
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, struct_type->memSize()); }

	Reference<StructureType> struct_type;
};

} // namespace Virel
