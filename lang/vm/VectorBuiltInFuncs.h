#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// Built-ins on whole vectors; `vector_type` is the type of the (first) argument. Time bound: the vector width.
class VectorBuiltInFunc : public BuiltInFunc
{
public:
	VectorBuiltInFunc(Kind kind_, const TypeRef& vector_type_) : BuiltInFunc(kind_), vector_type(vector_type_) {}

	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }

	/// The body of the definition's function; arguments 0 and 1 are the operands, the result is returned by value.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	virtual llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const = 0;

	TypeRef vector_type;
};

/// dot, dot1 .. dot4: the sum of the products of the first num_elems elements (all for -1). Four floats and two
/// doubles are summed in pairs, ((p0 + p1) + (p2 + p3)), with +0 for the unused lanes, as the SSE4.1 dot-product
/// instructions do: the interpreter, the instructions and the code for processors without them agree. Other
/// widths are summed in element order starting from p0.
class DotProductBuiltInFunc : public VectorBuiltInFunc
{
public:
	DotProductBuiltInFunc(const TypeRef& vector_type_, uint32_t num_elems_) : VectorBuiltInFunc(DotProductKind, vector_type_), num_elems(num_elems_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;

	/// Elements that enter the product: num_elems when below the width, else the width.
	uint32_t usedElements() const;
	/// The immediate of dpps / dppd: (2^k - 1) << 4 | 15.
	uint8_t dotProductMask() const;

	uint32_t num_elems; // All ones: every element.
};

/// Element-wise min and max: min gives b_i when b_i < a_i, else a_i (max: b_i > a_i), so a NaN or an equal pair
/// gives a_i in the interpreter and in compiled code. Ints compare by the signedness of the element type.
class VectorMinBuiltInFunc : public VectorBuiltInFunc
{
public:
	explicit VectorMinBuiltInFunc(const TypeRef& vector_type_) : VectorBuiltInFunc(VectorMinKind, vector_type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

class VectorMaxBuiltInFunc : public VectorBuiltInFunc
{
public:
	explicit VectorMaxBuiltInFunc(const TypeRef& vector_type_) : VectorBuiltInFunc(VectorMaxKind, vector_type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// shuffle(x, indices): the elements of x chosen by a constant index vector. The binder fills `mask` from the
/// constant second argument; compiled code uses only the mask.
class ShuffleBuiltInFunc : public VectorBuiltInFunc
{
public:
	ShuffleBuiltInFunc(const TypeRef& vector_type_, const TypeRef& index_type_) : VectorBuiltInFunc(ShuffleKind, vector_type_), index_type(index_type_) {}
	ValueRef invoke(InterpreterState& state) override;
	/// Throws ExceptionWithPosition "Shuffle mask index <m> out of bounds: " at the definition for an index outside
	/// the vector.
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;

	TypeRef index_type;
	std::vector<int32_t> mask;
};

} // namespace Virel
