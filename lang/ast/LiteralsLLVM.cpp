// LLVM IR of the scalar and bracket literals.

#include "lang/ast/BracketLiterals.h"
#include "lang/ast/LLVMEmitParams.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionDefinitionLLVM.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

/// Stores into word `field` of a heap object's header, with the comment.
void storeHeaderWord(LLVMEmitParams& params, llvm::Type* object_type, llvm::Value* object, unsigned field, uint64_t value, const std::string& comment)
{
	// The object must have 64-bit integers in its leading fields, as the value is stored as an
	// i64. The comment goes on the store, not on the address computation.
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Value* address = b.CreateConstInBoundsGEP2_32(object_type, object, 0, field);
	attachCommentMetadata(params, b.CreateStore(b.getInt64(value), address), comment);
}

/// Emits the element into the slot: a value passed by value is stored; any other is emitted with the slot as its
/// return space and copied there when it went elsewhere.
void emitElementInto(LLVMEmitParams& params, ASTNode& element, const Type& element_type, llvm::Value* slot)
{
	if(element_type.passByValue())
		params.builder->CreateStore(element.emitLLVMCode(params, nullptr), slot);
	else
	{
		llvm::Value* v = element.emitLLVMCode(params, slot);
		if(v != slot)
			emitValueCopy(element_type, slot, v, params);
	}
}

} // namespace

// APFloat takes its precision from the C++ type of value, so that type also decides the IR type of
// the constant.
llvm::Value* FloatLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	return llvm::ConstantFP::get(*params.context, llvm::APFloat(value));
}

llvm::Value* DoubleLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	return llvm::ConstantFP::get(*params.context, llvm::APFloat(value));
}

// With num_bits 8, the value 300 becomes 44 and -1 becomes eight one bits. num_bits must not
// exceed 64, the width of the starting integer.
llvm::Value* IntLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	// The low num_bits bits of the value.
	return llvm::ConstantInt::get(*params.context, llvm::APInt(64, (uint64_t)value, /*isSigned=*/true).trunc(num_bits));
}

llvm::Value* BoolLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	return llvm::ConstantInt::get(llvm::Type::getInt1Ty(*params.context), value ? 1 : 0);
}

llvm::Value* CharLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	// The first byte goes in the lowest position: "AB" gives 0x41 | 0x42 << 8 = 0x4241. The cast
	// through uint8_t keeps bytes above 127 from spreading sign bits over the others. An empty
	// value gives 0, and bytes after the fourth are ignored.
	uint32_t packed = 0;
	for(size_t i = 0; i < value.size() && i < 4; ++i)
		packed |= (uint32_t)(uint8_t)value[i] << (8 * i);
	return llvm::ConstantInt::get(llvm::Type::getInt32Ty(*params.context), packed);
}

llvm::Value* StringLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Module& module = *params.module;
	// The global holds the text followed by a terminating zero, which value.size() does not count.
	llvm::Value* chars = b.CreateGlobalStringPtr(value);
	const TypeRef string_type = new String();
	llvm::Type* object_ptr_type = string_type->LLVMType(module);
	llvm::Type* object_type = llvm::cast<llvm::PointerType>(object_ptr_type)->getPointerElementType();

	// Decides where the object lives: heap if it may leave through the function's result,
	// otherwise this call's stack frame. The three branches below each set object and flags, then
	// share the header stores at the end.
	heap_allocated = mayEscapeViaResult(params, string_type);
	llvm::Value* object;
	uint64_t flags;
	if(heap_allocated && value.find('\0') != std::string::npos)
	{
		// allocateString reads a zero-terminated text: a text with a NUL byte gets a plain heap block of its full
		// size (the run-time's block allocator, which freeString releases) and its bytes are copied in.
		llvm::Function* allocate = params.common_functions.allocateVArrayFunc->getOrInsertLLVMFunction(module, false);
		llvm::Value* block = b.CreateCall(allocate, { b.getInt64(1), b.getInt64(value.size()) }, "str_block");
		attachCommentMetadata(params, block, "heap block for a string literal with a NUL byte");
		object = b.CreatePointerCast(block, object_ptr_type);
		// Field 3 is where the characters begin, after the three header words.
		llvm::Value* data = b.CreateConstInBoundsGEP2_32(object_type, object, 0, 3);
		b.CreateMemCpy(data, llvm::MaybeAlign(1), chars, llvm::MaybeAlign(1), b.getInt64(value.size()));
		flags = 1;
	}
	else if(heap_allocated)
	{
		// The casts adapt the pointer to the declared parameter type, since a call's argument
		// types must match the callee's exactly.
		if(chars->getType() != b.getInt8PtrTy())
			chars = b.CreatePointerCast(chars, b.getInt8PtrTy());
		llvm::Function* allocate = params.common_functions.allocateStringFunc->getOrInsertLLVMFunction(module, false);
		llvm::Value* arg = chars->getType() == allocate->getFunctionType()->getParamType(0) ? chars
			: b.CreatePointerCast(chars, allocate->getFunctionType()->getParamType(0));
		object = b.CreateCall(allocate, { arg }, "str");
		flags = 1;
	}
	else
	{
		// The 24 bytes are the three 8-byte header words, so a five-character text takes 29 bytes.
		// The alignment is set explicitly because an i8 alloca would not guarantee what the 64-bit
		// header stores need.
		llvm::AllocaInst* space = createEntryBlockAlloca(params, b.getInt8Ty(), b.getInt64(value.size() + 24), "string_stack_space");
		space->setAlignment(llvm::Align(8));
		object = b.CreatePointerCast(space, object_ptr_type);
		llvm::Value* data = b.CreateConstInBoundsGEP2_32(object_type, object, 0, 3);
		// The terminating zero is not copied, so the length in the header is what marks the end of
		// the text.
		b.CreateMemCpy(data, llvm::MaybeAlign(1), chars, llvm::MaybeAlign(1), b.getInt64(value.size()));
		flags = 0;
	}
	// Written for every branch, including objects that came from allocateString. The count of 1 is
	// the reference handed to whoever receives the value; flags is 1 for a heap object and 0 for a
	// stack one.
	storeHeaderWord(params, object_type, object, 0, 1, "string literal set intial ref count to 1");
	storeHeaderWord(params, object_type, object, 1, value.size(), "string literal set intial length to " + std::to_string(value.size()));
	storeHeaderWord(params, object_type, object, 2, flags, "string literal set intial flags to " + std::to_string(flags));
	return object;
}

llvm::Value* ArrayLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr)
{
	llvm::IRBuilder<>& b = *params.builder;
	const TypeRef array_type = type();
	llvm::ArrayType* llvm_type = llvm::cast<llvm::ArrayType>(array_type->LLVMType(*params.module));
	const size_t n = numElementsInValue();

	// True only if all elements are literals of one and the same numeric kind; a mix of int and
	// float literals goes the slower way through storage.
	bool all_same_literal_kind = true;
	for(const ASTNodeRef& e : elements)
		if(e->node_type != elements[0]->node_type ||
			(e->node_type != IntLiteralType && e->node_type != FloatLiteralType && e->node_type != DoubleLiteralType))
			all_same_literal_kind = false;

	// The whole array becomes a constant global and ret_space_ptr is left unwritten. Callers must
	// therefore compare the returned pointer with the space they passed and copy if they differ,
	// as emitElementInto does.
	if(all_same_literal_kind)
	{
		std::vector<llvm::Constant*> constants;
		for(size_t i = 0; i < n; ++i)
		{
			// With a suffix, the single element supplies all n entries.
			llvm::Value* v = elements[has_int_suffix ? 0 : i]->emitLLVMCode(params, nullptr);
			llvm::Constant* c = llvm::dyn_cast<llvm::Constant>(v);
			if(!c)
				throw ExceptionWithPosition("Internal error: expected constant.", errorContext(*this));
			constants.push_back(c);
		}
		llvm::GlobalVariable* global = new llvm::GlobalVariable(*params.module, llvm_type, /*isConstant=*/true, llvm::GlobalValue::PrivateLinkage,
			llvm::ConstantArray::get(llvm_type, constants), "", nullptr, llvm::GlobalValue::NotThreadLocal, 0);
		// Declares the address itself insignificant, which lets LLVM merge this global with an
		// identical constant.
		global->setUnnamedAddr(llvm::GlobalValue::UnnamedAddr::Global);
		return global;
	}

	llvm::Value* storage = ret_space_ptr ? ret_space_ptr : createEntryBlockAlloca(params, llvm_type, b.getInt32(1), "Array literal space");
	const TypeRef elem_type = static_cast<const Array&>(*array_type).elem_type;
	for(size_t i = 0; i < n; ++i)
	{
		llvm::Value* slot = b.CreateConstInBoundsGEP2_32(llvm_type, storage, 0, (unsigned)i);
		// With a suffix, the one element is emitted again for each slot, so its code appears, and
		// runs, n times.
		emitElementInto(params, *elements[has_int_suffix ? 0 : i], *elem_type, slot);
	}
	return storage;
}

llvm::Value* VArrayLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Module& module = *params.module;
	const TypeRef varray_type = type();
	const TypeRef elem_type = static_cast<const VArray&>(*varray_type).elem_type;
	llvm::Type* varray_ptr_type = varray_type->LLVMType(module);
	llvm::StructType* object_type = llvm::cast<llvm::StructType>(llvm::cast<llvm::PointerType>(varray_ptr_type)->getPointerElementType());
	const HeapObjectLayout layout = varrayObjectLayout(module, object_type);
	const uint64_t n = numElementsInValue();
	const uint64_t bytes = layout.elem_size * n;

	// Both limits are inclusive for the stack: 8192 elements of 8 bytes make 65536 bytes and may
	// stay there, while 8193 go to the heap. The test on n also catches counts so large that the
	// byte product has wrapped around.
	heap_allocated = mayEscapeViaResult(params, varray_type) || n > 65536 || bytes > 65536;
	llvm::Value* object;
	uint64_t flags;
	if(!heap_allocated)
	{
		// Reserves header and elements as raw bytes: a payload offset of 24 and ten 4-byte
		// elements would take 64. A byte array has no useful alignment of its own, so the layout's
		// alignment is set on it.
		llvm::AllocaInst* space = createEntryBlockAlloca(params, llvm::ArrayType::get(b.getInt8Ty(), layout.payload_offset + bytes),
			b.getInt32(1), varray_type->toString() + " stack space");
		space->setAlignment(llvm::Align(layout.alignment));
		object = space->getType() == varray_ptr_type ? (llvm::Value*)space : b.CreatePointerCast(space, varray_ptr_type);
		params.stack_allocated_varrays.push_back(std::make_pair(this, object));
		flags = 0;
	}
	else
	{
		// Avoids emitting a long run of stores for a repeated element; a suffix of 16 or less
		// still uses the loops below. The call returns the finished object, so this path leaves
		// before the header and element stores.
		if(has_int_suffix && n > 16 && make_varray_func)
		{
			// makeVArray takes a reference of its own for every slot: the element's one is released after the call.
			llvm::Value* elem = elements[0]->emitLLVMCode(params, nullptr);
			llvm::Function* make = make_varray_func->getOrInsertLLVMFunction(module, false);
			llvm::Value* result = b.CreateCall(make, { elem, b.getInt64(n) });
			emitValueCleanup(params, *elem_type, elem, "VArray literal repeated element release");
			return result->getType() == varray_ptr_type ? result : b.CreatePointerCast(result, varray_ptr_type);
		}
		llvm::Function* allocate = params.common_functions.allocateVArrayFunc->getOrInsertLLVMFunction(module, false);
		llvm::CallInst* call = emitVArrayAllocation(b, module, allocate, object_type, b.getInt64(n), "varray_literal");
		object = call->getType() == varray_ptr_type ? (llvm::Value*)call : b.CreatePointerCast(call, varray_ptr_type);
		flags = 1;
	}

	storeHeaderWord(params, object_type, object, 0, 1, "VArray literal set initial ref count to 1");
	storeHeaderWord(params, object_type, object, 1, n, "VArray literal set initial length count to " + std::to_string(n));
	storeHeaderWord(params, object_type, object, 2, flags, "VArray literal set initial flags to " + std::to_string(flags));
	llvm::Value* data = b.CreateConstInBoundsGEP2_32(object_type, object, 0, 3);
	llvm::Type* data_type = object_type->getElementType(3);

	// Listed elements are each emitted into their own slot. A repeated element passed by value is
	// emitted once and shared; any other repeated element is emitted anew for every slot.
	if(!has_int_suffix)
	{
		for(size_t i = 0; i < n; ++i)
		{
			llvm::Value* slot = b.CreateConstInBoundsGEP2_32(data_type, data, 0, (unsigned)i, "varray_literal_element_ptr");
			emitElementInto(params, *elements[i], *elem_type, slot);
		}
	}
	else if(elem_type->passByValue())
	{
		// One value in every slot: each slot holds a reference of its own.
		llvm::Value* v = elements[0]->emitLLVMCode(params, nullptr);
		for(size_t i = 0; i < n; ++i)
		{
			b.CreateStore(v, b.CreateConstInBoundsGEP2_32(data_type, data, 0, (unsigned)i, "varray_literal_element_ptr"));
			// Slot 0 keeps the reference that came with the emitted value, so n slots need n - 1
			// increments: three slots, two increments.
			if(i > 0)
				emitIncrRefCountDeep(params, *elem_type, v, "VArray literal repeated element increment");
		}
	}
	else
		for(size_t i = 0; i < n; ++i)
			emitElementInto(params, *elements[0], *elem_type, b.CreateConstInBoundsGEP2_32(data_type, data, 0, (unsigned)i, "varray_literal_element_ptr"));
	return object;
}

// The result is a vector value rather than a pointer to memory, so no return space is used. With a
// suffix, the element is emitted once and copied to int_suffix lanes.
llvm::Value* VectorLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value*)
{
	llvm::IRBuilder<>& b = *params.builder;
	if(has_int_suffix)
		return b.CreateVectorSplat((unsigned)int_suffix, elements[0]->emitLLVMCode(params, nullptr), "vector literal");
	llvm::Value* v = nullptr;
	for(size_t i = 0; i < elements.size(); ++i)
	{
		llvm::Value* e = elements[i]->emitLLVMCode(params, nullptr);
		// The vector type comes from the first emitted element, so all elements must have that
		// same IR type. The undefined start value is fully overwritten, as each lane gets one
		// insert. Without a suffix there must be at least one element, or null is returned.
		if(!v)
			v = llvm::UndefValue::get(llvm::FixedVectorType::get(e->getType(), (unsigned)elements.size()));
		v = b.CreateInsertElement(v, e, b.getInt32((uint32_t)i));
	}
	return v;
}

llvm::Value* TupleLiteral::emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr)
{
	llvm::IRBuilder<>& b = *params.builder;
	const TypeRef tuple_type = type();
	llvm::Type* llvm_type = tuple_type->LLVMType(*params.module);
	// The tuple is built in the caller's space when one is given, and the pointer to it is the
	// result.
	llvm::Value* storage = ret_space_ptr ? ret_space_ptr : createEntryBlockAlloca(params, llvm_type, b.getInt32(1), "Tuple literal space");
	const std::vector<TypeRef>& field_types = static_cast<const TupleType&>(*tuple_type).component_types;
	for(size_t i = 0; i < elements.size(); ++i)
	{
		llvm::Value* field = b.CreateConstInBoundsGEP2_32(llvm_type, storage, 0, (unsigned)i);
		// Elements are not offered the field as return space, unlike in emitElementInto, so one
		// not passed by value is produced elsewhere and always copied in.
		llvm::Value* v = elements[i]->emitLLVMCode(params, nullptr);
		if(field_types[i]->passByValue())
			b.CreateStore(v, field);
		else
			emitValueCopy(*field_types[i], field, v, params);
	}
	return storage;
}

} // namespace Virel
