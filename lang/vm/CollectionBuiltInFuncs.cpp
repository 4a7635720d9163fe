/*
 * Evaluates and emits LLVM code for element access, bounds tests and varray creation on arrays,
 * varrays and vectors. Each operation has two forms: invoke works on interpreter values and checks
 * their kinds as it runs, while emitLLVMBody builds instructions from the parameters of the target
 * function. An element that is not passed by value is returned through a pointer in parameter 0,
 * which shifts the operands by one. Counted objects inside a copied element get further references
 * through a callback in the emit target.
 */
#include "lang/vm/CollectionBuiltInFuncs.h"

#include "lang/frontend/TypeLowering.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/CountedLoop.h"
#include "lang/vm/InterpreterState.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

const TypeRef& elementTypeOf(const Type& collection)
{
	// Whatever is neither array nor varray is read as a vector, so the caller must pass one of
	// these three.
	switch(collection.kind)
	{
	case Type::ArrayKind: return static_cast<const Array&>(collection).elem_type;
	case Type::VArrayKind: return static_cast<const VArray&>(collection).elem_type;
	default: return static_cast<const VectorType&>(collection).elem_type;
	}
}

const ValueRef& checkedElement(const std::vector<ValueRef>& e, const ValueRef& index, const char* message)
{
	const int64_t i = checkedCast<IntValue>(index)->value;
	// The sign test comes first, so the cast to unsigned sees no negative value. With four
	// elements, index 3 is returned, while 4 and -1 throw the caller's message.
	if(i < 0 || (uint64_t)i >= e.size())
		throw BaseException(message);
	return e[i];
}

// Operand i of a body whose result may go through a return-space pointer first.
llvm::Value* operand(const BuiltInEmitTarget& target, const Type& result_type, size_t i)
{
	// With a return pointer in parameter 0, operand 0 is parameter 1 and operand 1 is parameter 2.
	return builtInArg(target, result_type.passByValue() ? i : i + 1);
}

// The loaded element is the result, or is stored through the return space.
llvm::Value* deliver(const BuiltInEmitTarget& target, const Type& elem_type, llvm::Value* loaded)
{
	if(elem_type.passByValue())
		return loaded;
	target.builder->CreateStore(loaded, builtInArg(target, 0));
	return nullptr;
}

// As deliver; the result then takes references of its own to its counted objects (the collection keeps its own).
llvm::Value* deliverCounted(const BuiltInEmitTarget& target, const Type& elem_type, llvm::Value* loaded, const std::string& comment)
{
	// Delivery comes first, because for a result in the return space the callback is given that
	// pointer and must find the element stored there.
	llvm::Value* result = deliver(target, elem_type, loaded);
	if(elem_type.hasDestructor())
	{
		if(!target.incr_ref_count)
			throw BaseException("Internal error: subscript of a counted element type without reference counting.");
		target.incr_ref_count(elem_type, result ? result : builtInArg(target, 0), comment);
	}
	return result;
}

// Loop body that fills slot i with a copy of one element. It keeps references to the target and
// the types, so it must not outlive them.
class StoreCopies : public LoopBodyEmitter
{
public:
	StoreCopies(const BuiltInEmitTarget& target_, const Type& elem_type_, const Type& varray_type_, llvm::Value* elem_, llvm::Value* data_)
		: target(target_), elem_type(elem_type_), varray_type(varray_type_), elem(elem_), data(data_) {}

	void emitLoopBody(llvm::IRBuilder<>& builder, llvm::Module&, llvm::Value* i) override
	{
		llvm::Value* slot = builder.CreateInBoundsGEP(data->getType()->getPointerElementType(), data, { builder.getInt64(0), i });
		if(elem_type.passByValue())
			builder.CreateStore(elem, slot);
		else
			builder.CreateStore(builder.CreateLoad(elem->getType()->getPointerElementType(), elem), slot);
		// Every slot holds references of its own: to the element, or to every counted object inside an aggregate.
		if(involvesHeapTypes(elem_type))
		{
			if(!target.incr_ref_count)
				throw BaseException("Internal error: makeVArray of a counted element type without reference counting.");
			// Emitted inside the loop, so it runs once per slot: three copies add three rounds of
			// references, and an empty varray adds none.
			target.incr_ref_count(elem_type, elem, "makeVArray() for type " + varray_type.toString());
		}
	}

private:
	const BuiltInEmitTarget& target;
	const Type& elem_type;
	const Type& varray_type;
	llvm::Value* elem;
	llvm::Value* data;
};

} // namespace

const TypeRef& SubscriptBuiltInFunc::elemType() const { return elementTypeOf(*collection_type); }

GetSpaceBoundResults SubscriptBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	return GetSpaceBoundResults(0, elemType()->memSize());
}

ValueRef ArraySubscriptBuiltInFunc::invoke(InterpreterState& state)
{
	const ArrayValue* array = checkedCast<ArrayValue>(state.getArg(0));
	// A scalar index gives the element itself. A vector index gathers one element per lane:
	// indices {2, 0} on {a, b, c} give {c, a}, and a single bad lane throws for the whole call.
	if(index_type->kind != Type::VectorTypeKind)
		return checkedElement(array->e, state.getArg(1), "Array index out of bounds");
	const VectorValue* indices = checkedCast<VectorValue>(state.getArg(1));
	std::vector<ValueRef> gathered;
	gathered.reserve(indices->e.size());
	for(const ValueRef& index : indices->e)
		gathered.push_back(checkedElement(array->e, index, "Index out of bounds"));
	return new VectorValue(gathered);
}

llvm::Value* ArraySubscriptBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	const Type& elem = *elemType();
	if(index_type->kind == Type::VectorTypeKind)
	{
		// Gather: one in-bounds load per lane.
		llvm::Value* array = builtInArg(target, 0);
		// Parameters are read without the shift for a return pointer, because the gathered vector
		// is returned by value.
		llvm::Value* indices = builtInArg(target, 1);
		llvm::Type* array_type = array->getType()->getPointerElementType();
		llvm::Type* elem_type = array_type->getArrayElementType();
		const uint32_t w = static_cast<const VectorType&>(*index_type).num_elems;
		llvm::Value* result = llvm::UndefValue::get(llvm::FixedVectorType::get(elem_type, w));
		for(uint32_t j = 0; j < w; ++j)
		{
			llvm::Value* i = b.CreateExtractElement(indices, b.getInt32(j));
			llvm::Value* p = b.CreateInBoundsGEP(array_type, array, { b.getInt64(0), i });
			result = b.CreateInsertElement(result, b.CreateLoad(elem_type, p), b.getInt32(j));
		}
		return result;
	}
	llvm::Value* array = operand(target, elem, 0);
	llvm::Value* index = operand(target, elem, 1);
	llvm::Type* array_type = array->getType()->getPointerElementType();
	// No bounds test is emitted, so the index must already lie within the array.
	llvm::Value* p = b.CreateInBoundsGEP(array_type, array, { b.getInt64(0), index });
	return deliverCounted(target, elem, b.CreateLoad(array_type->getArrayElementType(), p), "Array subscript result increment");
}

ValueRef VArraySubscriptBuiltInFunc::invoke(InterpreterState& state)
{
	return checkedElement(checkedCast<VArrayValue>(state.getArg(0))->e, state.getArg(1), "VArray index out of bounds");
}

llvm::Value* VArraySubscriptBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	const Type& elem = *elemType();
	llvm::Value* varray = operand(target, elem, 0);
	llvm::Value* index = operand(target, elem, 1);
	llvm::Type* object_type = varray->getType()->getPointerElementType();
	// Field 3 of the varray object is the element storage, the same field that makeVArray fills.
	// The index must be in range here too.
	llvm::Value* data = b.CreateStructGEP(object_type, varray, 3);
	llvm::Type* data_type = object_type->getStructElementType(3);
	llvm::Value* p = b.CreateInBoundsGEP(data_type, data, { b.getInt64(0), index });
	return deliverCounted(target, elem, b.CreateLoad(data_type->getArrayElementType(), p), "VArray subscript result increment");
}

ValueRef VectorSubscriptBuiltInFunc::invoke(InterpreterState& state)
{
	return checkedElement(checkedCast<VectorValue>(state.getArg(0))->e, state.getArg(1), "Vector index out of bounds");
}

llvm::Value* VectorSubscriptBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	return target.builder->CreateExtractElement(builtInArg(target, 0), builtInArg(target, 1));
}

uint64_t InBoundsBuiltInFunc::count() const
{
	if(collection_type->kind == Type::ArrayKind)
		return static_cast<const Array&>(*collection_type).num_elems;
	return static_cast<const VectorType&>(*collection_type).num_elems;
}

ValueRef InBoundsBuiltInFunc::invoke(InterpreterState& state)
{
	size_t n;
	// Arrays and vectors share this code, and builtin_kind tells which value class to expect. An
	// index out of range gives false, not an exception.
	if(builtin_kind == ArrayInBoundsKind)
		n = checkedCast<ArrayValue>(state.getArg(0))->e.size();
	else
		n = checkedCast<VectorValue>(state.getArg(0))->e.size();
	const int64_t i = checkedCast<IntValue>(state.getArg(1))->value;
	return new BoolValue(i >= 0 && (uint64_t)i < n);
}

llvm::Value* InBoundsBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	llvm::Value* index = builtInArg(target, 1);
	llvm::IntegerType* index_llvm_type = llvm::cast<llvm::IntegerType>(index->getType());
	const unsigned bits = index_llvm_type->getBitWidth();
	const uint64_t n = count();
	llvm::Value* non_negative = b.CreateICmpSGE(index, llvm::ConstantInt::get(index_llvm_type, 0));
	// The constants take the index's width; a count beyond the index's positive range bounds nothing.
	if(bits < 64 && n > (((uint64_t)1 << (bits - 1)) - 1))
		return non_negative;
	// Reached only when n fits the index type as a positive number. With an 8-bit index and 200
	// elements the constant would read as -56, so that case has already returned with the sign
	// test alone.
	llvm::Value* below = b.CreateICmpSLT(index, llvm::ConstantInt::get(index_llvm_type, n));
	return b.CreateAnd(non_negative, below);
}

ValueRef MakeVArrayBuiltInFunc::invoke(InterpreterState& state)
{
	const int64_t count = checkedCast<IntValue>(state.getArg(1))->value;
	// A negative count throws here, whereas the emitted body turns it into 0. The test must
	// precede the casts to unsigned, which would make -1 a huge count.
	if(count < 0)
		throw BaseException("Count value is invalid.");
	state.countElements((uint64_t)count, BufferPosition());
	// The slots all refer to the one argument object; it is not copied.
	return new VArrayValue(std::vector<ValueRef>((size_t)count, state.getArg(0)));
}

llvm::Value* MakeVArrayBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	if(!target.allocate_varray_func)
		throw BaseException("Internal error: makeVArray needs the run-time's allocateVArray.");
	llvm::IRBuilder<>& b = *target.builder;
	const Type& elem_type = *static_cast<const VArray&>(*collection_type).elem_type;
	llvm::Value* elem = builtInArg(target, 0);
	llvm::Value* requested = builtInArg(target, 1);
	// A negative count makes an empty varray.
	llvm::Value* n = b.CreateSelect(b.CreateICmpSLT(requested, b.getInt64(0)), b.getInt64(0), requested);
	llvm::Type* result_type = target.func->getReturnType();
	llvm::StructType* object_type = llvm::cast<llvm::StructType>(result_type->getPointerElementType());
	llvm::CallInst* allocated = emitVArrayAllocation(b, *target.module, target.allocate_varray_func, object_type, n, "varray");
	// The cast is needed only where the allocator's return type differs from the pointer type this
	// function returns.
	llvm::Value* varray = allocated->getType() == result_type ? (llvm::Value*)allocated : b.CreateBitCast(allocated, result_type);
	b.CreateStore(b.getInt64(1), b.CreateStructGEP(object_type, varray, 0));
	// Stores the clamped count, not the requested one: a request of -2 gives 0 here, and the loop
	// below gets an empty range.
	b.CreateStore(n, b.CreateStructGEP(object_type, varray, 1));
	b.CreateStore(b.getInt64(1), b.CreateStructGEP(object_type, varray, 2));
	llvm::Value* data = b.CreateStructGEP(object_type, varray, 3);
	StoreCopies body(target, elem_type, *collection_type, elem, data);
	emitCountedLoop(b, *target.module, b.getInt64(0), n, body);
	return varray;
}

uint64_t MakeVArrayBuiltInFunc::getTimeBound(GetTimeBoundParams&) const
{
	// The count is a run-time value that the types do not limit, so there is no bound to return.
	throw BaseException("Unable to bound time of makeVArray function.");
}

GetSpaceBoundResults MakeVArrayBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	throw BaseException("Unable to bound space of makeVArray function.");
}

} // namespace Virel
