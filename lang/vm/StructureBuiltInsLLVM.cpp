// LLVM bodies of the built-ins that build or take apart aggregates: structure constructors, field access, tuple and
// vector element access and array update. Arguments follow the definition's LLVM function (after the result pointer
// when the result is not passed by value).

#include "lang/ast/LLVMEmitParams.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/Constructor.h"
#include "lang/vm/FunctionDefinitionLLVM.h"
#include "lang/vm/GetFieldBuiltInFunc.h"
#include "lang/vm/GetTupleElementBuiltInFunc.h"
#include "lang/vm/GetVectorElementBuiltInFunc.h"
#include "lang/vm/UpdateElementBuiltInFunc.h"

#include <llvm/IR/DataLayout.h>
#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

/// Member `index` of the aggregate at LLVM argument `arg`: loaded when passed by value, else copied into the result
/// space. The result owns its references, like every value handed to a caller.
llvm::Value* emitMemberRead(LLVMEmitParams& params, const Type& aggregate, const Type& member, unsigned index, const std::string& name)
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Function* f = params.currently_building_func;
	llvm::Type* aggregate_type = aggregate.LLVMType(*params.module);
	if(member.passByValue())
	{
		llvm::Value* v = b.CreateLoad(member.LLVMType(*params.module), b.CreateStructGEP(aggregate_type, f->getArg(0), index), name);
		emitIncrRefCountDeep(params, member, v, "Field read of " + aggregate.toString() + " result increment");
		return v;
	}
	llvm::Value* p = b.CreateStructGEP(aggregate_type, f->getArg(1), index);
	emitValueCopy(member, f->getArg(0), p, params);
	emitIncrRefCountDeep(params, member, f->getArg(0), "Field read of " + aggregate.toString() + " result increment");
	return nullptr;
}

} // namespace

llvm::Value* Constructor::emitLLVMCode(LLVMEmitParams& params) const
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Function* f = params.currently_building_func;
	llvm::Type* struct_llvm = struct_type->LLVMType(*params.module);
	for(size_t i = 0; i < struct_type->component_types.size(); ++i)
	{
		const Type& field = *struct_type->component_types[i];
		llvm::Value* p = b.CreateStructGEP(struct_llvm, f->getArg(0), (unsigned)i);
		llvm::Value* a = f->getArg((unsigned)i + 1);
		if(field.passByValue())
			b.CreateStore(a, p);
		else
			emitValueCopy(field, p, a, params);
		// The caller keeps its reference to the argument; the structure takes one of its own.
		emitIncrRefCountDeep(params, field, a, "Constructor::emitLLVMCode() for type " + struct_type->toString());
	}
	return nullptr;
}

llvm::Value* GetFieldBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const
{
	return emitMemberRead(params, *struct_type, *struct_type->component_types[index], index, struct_type->component_names[index]);
}

llvm::Value* GetTupleElementBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const
{
	const TupleType& t = static_cast<const TupleType&>(*tuple_type);
	return emitMemberRead(params, t, *t.component_types[index], index, "field " + std::to_string(index));
}

llvm::Value* GetVectorElementBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const
{
	return params.builder->CreateExtractElement(params.currently_building_func->getArg(0), params.builder->getInt32(index));
}

llvm::Value* UpdateElementBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Function* f = params.currently_building_func;
	const Array& a = static_cast<const Array&>(*array_type);
	llvm::Type* array_llvm = array_type->LLVMType(*params.module);
	const uint64_t bytes = a.num_elems * params.module->getDataLayout().getTypeAllocSize(a.elem_type->LLVMType(*params.module)).getFixedSize();
	if(array_type->containsType(Bool())) // See emitValueCopy: bools are copied as i1 values.
		emitValueCopy(*array_type, f->getArg(0), f->getArg(1), params);
	else
		b.CreateMemCpy(f->getArg(0), llvm::MaybeAlign(4), f->getArg(1), llvm::MaybeAlign(4), bytes);
	llvm::Value* p = b.CreateInBoundsGEP(array_llvm, f->getArg(0), { b.getInt32(0), f->getArg(2) }, "new elem ptr");
	if(a.elem_type->hasDestructor())
	{
		// The copy takes references of its own to every element; the replaced one is then released from it, and
		// the new element gets a reference of its own (the caller keeps the argument's).
		emitIncrRefCountDeep(params, *array_type, f->getArg(0), "Array update copy increment");
		llvm::Value* old_value = a.elem_type->passByValue() ? b.CreateLoad(a.elem_type->LLVMType(*params.module), p) : p;
		emitValueCleanup(params, *a.elem_type, old_value, "Array update replaced element release");
		emitIncrRefCountDeep(params, *a.elem_type, f->getArg(3), "Array update new element increment");
	}
	if(a.elem_type->passByValue())
		b.CreateStore(f->getArg(3), p);
	else
		emitValueCopy(*a.elem_type, p, f->getArg(3), params);
	return nullptr;
}

} // namespace Virel
