#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// elem, inBounds and makeVArray. The interpreter tests every index; compiled elem relies on the call's bounds
/// proof. The bodies read their operands after the return-space pointer when the result is not passed by value.
class CollectionBuiltInFunc : public BuiltInFunc
{
public:
	CollectionBuiltInFunc(Kind kind_, const TypeRef& collection_type_, const TypeRef& index_type_)
		: BuiltInFunc(kind_), collection_type(collection_type_), index_type(index_type_) {}

	/// The body of the definition's function; null when the result went into the return space.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	virtual llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const = 0;

	TypeRef collection_type;
	TypeRef index_type; // Null for makeVArray.
};

/// Base of the three elem classes: time 1, the element's memory size as heap bytes, not expensive.
class SubscriptBuiltInFunc : public CollectionBuiltInFunc
{
public:
	SubscriptBuiltInFunc(Kind kind_, const TypeRef& collection_type_, const TypeRef& index_type_)
		: CollectionBuiltInFunc(kind_, collection_type_, index_type_) {}
	bool callIsExpensive() const override { return false; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	const TypeRef& elemType() const;
};

/// elem(array, int) and elem(array, vector of int): the element, or the gathered vector of elements.
class ArraySubscriptBuiltInFunc : public SubscriptBuiltInFunc
{
public:
	ArraySubscriptBuiltInFunc(const TypeRef& collection_type_, const TypeRef& index_type_) : SubscriptBuiltInFunc(ArraySubscriptKind, collection_type_, index_type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

class VArraySubscriptBuiltInFunc : public SubscriptBuiltInFunc
{
public:
	VArraySubscriptBuiltInFunc(const TypeRef& collection_type_, const TypeRef& index_type_) : SubscriptBuiltInFunc(VArraySubscriptKind, collection_type_, index_type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

class VectorSubscriptBuiltInFunc : public SubscriptBuiltInFunc
{
public:
	VectorSubscriptBuiltInFunc(const TypeRef& collection_type_, const TypeRef& index_type_) : SubscriptBuiltInFunc(VectorSubscriptKind, collection_type_, index_type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// inBounds(array or vector, int): 0 <= index < count, compared at the index's own width.
class InBoundsBuiltInFunc : public CollectionBuiltInFunc
{
public:
	InBoundsBuiltInFunc(Kind kind_, const TypeRef& collection_type_, const TypeRef& index_type_) : CollectionBuiltInFunc(kind_, collection_type_, index_type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }
	uint64_t count() const;
};

class ArrayInBoundsBuiltInFunc : public InBoundsBuiltInFunc
{
public:
	ArrayInBoundsBuiltInFunc(const TypeRef& collection_type_, const TypeRef& index_type_) : InBoundsBuiltInFunc(ArrayInBoundsKind, collection_type_, index_type_) {}
};

class VectorInBoundsBuiltInFunc : public InBoundsBuiltInFunc
{
public:
	VectorInBoundsBuiltInFunc(const TypeRef& collection_type_, const TypeRef& index_type_) : InBoundsBuiltInFunc(VectorInBoundsKind, collection_type_, index_type_) {}
};

/// makeVArray(element, count): a varray of count copies of the element. The interpreter refuses a negative count;
/// compiled code, which has no error path, makes an empty varray for it.
class MakeVArrayBuiltInFunc : public CollectionBuiltInFunc
{
public:
	explicit MakeVArrayBuiltInFunc(const TypeRef& varray_type_) : CollectionBuiltInFunc(MakeVArrayKind, varray_type_, TypeRef()) {}
	ValueRef invoke(InterpreterState& state) override;
	/// Needs target.allocate_varray_func. Element types with a reference count get one reference per copy through
	/// target.incr_ref_count.
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	const TypeRef& varrayType() const { return collection_type; }
};

} // namespace Virel
