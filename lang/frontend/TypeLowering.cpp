// Lowering of the Virel types to LLVM IR and OpenCL C, and the reference-counting code of the heap types.

#include "lang/frontend/TypeLowering.h"

#include "lang/ast/LLVMEmitParams.h"
#include "lang/frontend/BaseException.h"
#include "lang/frontend/FunctionSignature.h"
#include "lang/vm/FunctionDefinition.h"

#include <llvm/ADT/APFloat.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Module.h>

#include <cstring>
#include <functional>

namespace Virel
{

namespace
{

/// The context's named structure of that name, made with the fields when absent.
llvm::StructType* getOrMakeNamedStruct(llvm::Module& module, const std::string& name, const std::vector<llvm::Type*>& fields)
{
	llvm::LLVMContext& context = module.getContext();
	// The lookup goes through the context, not the module, so modules that share a context share
	// these types. An existing structure is returned without comparing its fields, so a name must
	// stand for one field list only. Without the lookup, create would give the second structure a
	// suffixed name and a distinct type.
	if(llvm::StructType* existing = llvm::StructType::getTypeByName(context, name))
		return existing;
	return llvm::StructType::create(context, fields, name);
}

/// { i64 ref count, i64 length or count, i64 flags, [0 x element] }.

llvm::StructType* heapArrayStruct(llvm::Module& module, const std::string& name, llvm::Type* element)
{
	llvm::Type* i64 = llvm::Type::getInt64Ty(module.getContext());
	// The trailing zero-length array adds no size of its own; it only fixes where the elements
	// start, with the padding their alignment needs.
	return getOrMakeNamedStruct(module, name, { i64, i64, i64, llvm::ArrayType::get(element, 0) });
}

// Lowers a type that must have an LLVM form. A type parameter lowers to null, and that is turned
// into an exception here before it can reach an LLVM type constructor.
llvm::Type* lowered(const TypeRef& t, llvm::Module& module)
{
	llvm::Type* result = t->LLVMType(module);
	if(!result)
		throw BaseException("Internal error: type " + t->toString() + " has no LLVM type.");
	return result;
}

/// The pointee structure of a heap-allocated type's LLVM pointer type.
llvm::StructType* heapObjectStruct(const Type& type, llvm::Module& module)
{
	// Works only for strings, varrays and functions, whose pointers lead to a structure. A map
	// lowers to a pointer to i32, so the inner cast would fail on it.
	return llvm::cast<llvm::StructType>(llvm::cast<llvm::PointerType>(type.LLVMType(module))->getPointerElementType());
}

llvm::Value* castIfNeeded(llvm::IRBuilderBase& builder, llvm::Value* value, llvm::Type* type)
{
	return value->getType() == type ? value : builder.CreatePointerCast(value, type);
}

/// Calls f(value), casting a pointer value to the parameter type when they differ, and attaches the comment.
void emitCommentedCall(LLVMEmitParams& params, llvm::Function* f, llvm::Value* value, const std::string& comment)
{
	llvm::Value* arg = value;
	llvm::Type* param_type = f->getFunctionType()->getParamType(0);
	// Needed because one increment function serves all varrays, and another all closures, while
	// the value has the pointer type of its own element or signature. Mismatches between other
	// types are passed on unchanged.
	if(arg->getType() != param_type && arg->getType()->isPointerTy() && param_type->isPointerTy())
		arg = params.builder->CreatePointerCast(arg, param_type);
	llvm::CallInst* call = params.builder->CreateCall(f, { arg });
	attachCommentMetadata(params, call, comment);
}

// Collects the type and, through getTypesNeedingDestructors, the types its destructor depends on.
// The calls emitted beside it may refer to functions that are so far only declared, and this set
// tells which types need bodies. A null set turns the collecting off.
void recordDestructorType(LLVMEmitParams& params, const Type& type)
{
	if(params.destructors_called_types)
	{
		params.destructors_called_types->insert(TypeRef(const_cast<Type*>(&type)));
		type.getTypesNeedingDestructors(*params.destructors_called_types);
	}
}

// Emits a call to the type's own decrementor and records the type. The decrementor is fetched by
// name, so its body may be made later by emitDecrementorForType.
void emitDecrCall(LLVMEmitParams& params, const Type& type, llvm::Value* value, const std::string& comment)
{
	emitCommentedCall(params, getDecrementorFunction(*params.module, type), value, comment);
	recordDestructorType(params, type);
}

// The same pairing for a destructor: for an aggregate the value must be its address, for a heap
// type the object pointer.
void emitDestructorCallOf(LLVMEmitParams& params, const Type& type, llvm::Value* value, const std::string& comment)
{
	emitCommentedCall(params, getDestructorFunction(*params.module, type), value, comment);
	recordDestructorType(params, type);
}

/// Releases the member at `address` (a field, component or element) of a type with a destructor.
void emitMemberRelease(llvm::Module& module, llvm::IRBuilder<>& builder, const Type& member_type, llvm::Value* address)
{
	// A heap-allocated member is stored as a pointer, so it is loaded and its count lowered.
	// Another member lies inline in its owner, so its address goes straight to its destructor and
	// nothing is freed for the member itself.
	if(member_type.isHeapAllocated())
	{
		llvm::Value* member = builder.CreateLoad(member_type.LLVMType(module), address);
		builder.CreateCall(getDecrementorFunction(module, member_type), { member });
	}
	else
		builder.CreateCall(getDestructorFunction(module, member_type), { address });
}

// Maps a width to the OpenCL name, with a leading "u" when unsigned: 32 bits unsigned gives
// "uint", 64 bits signed gives "long". Widths other than 16, 32 and 64 throw.
std::string openCLIntName(const Int& t)
{
	std::string s = t.is_signed ? "" : "u";
	switch(t.num_bits)
	{
	case 16: return s + "short";
	case 32: return s + "int";
	case 64: return s + "long";
	default: throw BaseException("No OpenCL type for int with num bits=" + std::to_string(t.num_bits));
	}
}

} // namespace

// An empty structure that stands in for the captured variables wherever their real types are
// unknown. Code passes a pointer to it and casts to the actual structure where that is known.
llvm::StructType* getBaseCapturedVarStructType(llvm::Module& module)
{
	return getOrMakeNamedStruct(module, "base_captured_var_struct", {});
}

// Types not passed by value travel as a pointer to their lowered form. The release functions take
// their parameter type from here too, which is why an aggregate's destructor receives an address.
llvm::Type* llvmArgumentType(const Type& type, llvm::Module& module)
{
	llvm::Type* t = type.LLVMType(module);
	if(!t)
		throw BaseException("Internal error: type " + type.toString() + " has no LLVM type.");
	return type.passByValue() ? t : llvm::PointerType::get(t, 0);
}

// Fixes the parameter order of compiled functions: result pointer if the result is not passed by
// value, then the arguments, then the captured variables. For by-value arguments A and B and a
// by-pointer result R with captures, this gives void(R*, A, B, base*).
llvm::FunctionType* llvmFunctionType(const std::vector<TypeRef>& arg_types, bool takes_captured_variables, const TypeRef& return_type,
	llvm::Module& module)
{
	std::vector<llvm::Type*> params;
	llvm::Type* result;
	if(return_type->passByValue())
		result = lowered(return_type, module);
	else
	{
		result = llvm::Type::getVoidTy(module.getContext());
		params.push_back(llvm::PointerType::get(lowered(return_type, module), 0));
	}
	for(const TypeRef& t : arg_types)
		params.push_back(llvmArgumentType(*t, module));
	if(takes_captured_variables)
		params.push_back(llvm::PointerType::get(getBaseCapturedVarStructType(module), 0));
	return llvm::FunctionType::get(result, params, /*isVarArg=*/false);
}

// A closure type with no arguments and an int result, used where only the header fields matter.
// The leading fields have the same kinds and order in each closure structure, so its offsets hold
// for other signatures.
TypeRef makeGenericClosureType() { return new Function(std::vector<TypeRef>(), new Int(32, true), /*takes_captured_variables=*/true); }

namespace
{

// The run-time's plain blocks: malloc's alignment, a varray's elements right after its three header words.
const uint64_t plain_block_alignment = 16;
// Three i64 words of 8 bytes each: 3 * 8 = 24.
const uint64_t plain_varray_data_offset = 24;

/// The payload field's offset, the structure's allocation size and ABI alignment.
HeapObjectLayout structLayout(llvm::Module& module, llvm::StructType* object, unsigned payload_field)
{
	// Offsets, size and alignment come from the module's data layout, so that layout must be set
	// before code using these numbers is emitted. The second member, elem_size, starts at 0, and
	// varrayObjectLayout fills it in.
	const llvm::DataLayout& layout = module.getDataLayout();
	const llvm::StructLayout* fields = layout.getStructLayout(object);
	return HeapObjectLayout{ fields->getElementOffset(payload_field), 0, layout.getTypeAllocSize(object).getFixedSize(),
		layout.getABITypeAlign(object).value() };
}

/// The module's declaration of a run-time native that compiled code calls by its C name.
llvm::Function* runtimeNative(llvm::Module& module, const char* name, llvm::Type* result, unsigned num_int64_args)
{
	llvm::Type* i64 = llvm::Type::getInt64Ty(module.getContext());
	llvm::FunctionType* type = llvm::FunctionType::get(result, std::vector<llvm::Type*>(num_int64_args, i64), false);
	// If the module already has this name with another signature, the callee comes back as a cast
	// expression, not a function, and the check below throws.
	llvm::Function* f = llvm::dyn_cast<llvm::Function>(module.getOrInsertFunction(name, type).getCallee());
	if(!f)
		throw BaseException(std::string("Internal error: '") + name + "' is not a function of the module.");
	f->addFnAttr(llvm::Attribute::NoUnwind);
	// Tells the optimiser that the returned block is not reachable through another pointer, so
	// this helper suits only functions that return fresh memory.
	f->addRetAttr(llvm::Attribute::NoAlias);
	return f;
}

} // namespace

// Says whether the ordinary run-time allocators place the payload where compiled code expects it.
// Doubles start at offset 24 and pass. Elements with 16-byte alignment fail although the alignment
// itself is allowed, because their offset is rounded up from 24 to 32. Closures have elem_size 0,
// so only their alignment counts.
bool HeapObjectLayout::fitsPlainAllocation() const
{
	return alignment <= plain_block_alignment && (elem_size == 0 || payload_offset == plain_varray_data_offset);
}

HeapObjectLayout varrayObjectLayout(llvm::Module& module, llvm::StructType* object)
{
	HeapObjectLayout l = structLayout(module, object, 3);
	l.elem_size = module.getDataLayout().getTypeAllocSize(object->getElementType(3)->getArrayElementType()).getFixedSize();
	// The element count is known only at run time, so size covers just the header up to the first
	// element.
	l.size = l.payload_offset;
	return l;
}

HeapObjectLayout varrayObjectLayout(llvm::Module& module, const Type& varray_type)
{
	return varrayObjectLayout(module, heapObjectStruct(varray_type, module));
}

// Field 4 is the captured-variable structure, after the count, flags, function pointer and
// destructor pointer.
HeapObjectLayout closureObjectLayout(llvm::Module& module, llvm::StructType* object) { return structLayout(module, object, 4); }

// Chooses between two allocators by the object's layout. Both calls return the type of
// allocate_varray, so the caller can treat the result alike. The aligned one also receives the
// payload offset and alignment, which the plain one takes as given.
llvm::CallInst* emitVArrayAllocation(llvm::IRBuilderBase& builder, llvm::Module& module, llvm::Function* allocate_varray,
	llvm::StructType* object, llvm::Value* count, const std::string& name)
{
	const HeapObjectLayout l = varrayObjectLayout(module, object);
	llvm::CallInst* call;
	if(l.fitsPlainAllocation())
		call = builder.CreateCall(allocate_varray, { builder.getInt64(l.elem_size), count }, name);
	else
		call = builder.CreateCall(runtimeNative(module, "allocateAlignedVArray", allocate_varray->getReturnType(), 4),
			{ builder.getInt64(l.payload_offset), builder.getInt64(l.elem_size), count, builder.getInt64(l.alignment) }, name);
	// Set on the call whichever branch made it, because a call whose convention differs from its
	// callee's is undefined behaviour in LLVM.
	call->setCallingConv(llvm::CallingConv::C);
	return call;
}

// Unlike a varray, a closure has a size fixed at compile time, so a single byte count is passed.
// With 8-byte pointers the header takes 32 bytes; captured variables { i64, i32 } add 16 with
// padding, and the request is 48.
llvm::CallInst* emitClosureAllocation(llvm::IRBuilderBase& builder, llvm::Module& module, llvm::Function* allocate_closure,
	llvm::StructType* object, const std::string& name)
{
	const HeapObjectLayout l = closureObjectLayout(module, object);
	if(l.fitsPlainAllocation())
		return builder.CreateCall(allocate_closure, { builder.getInt64(l.size) }, name);
	return builder.CreateCall(runtimeNative(module, "allocateAlignedClosure", allocate_closure->getReturnType(), 2),
		{ builder.getInt64(l.size), builder.getInt64(l.alignment) }, name);
}

// Turns the pointer a closure body or destructor receives into one to its real captured variables.
// Callers take the address of field 4 in a structure ending in the empty base type, and that can
// lie before the real field when the captured variables are strongly aligned.
llvm::Value* emitCapturedVarStructAddress(llvm::IRBuilderBase& builder, llvm::Module& module, llvm::Value* passed,
	llvm::StructType* object, const std::string& name)
{
	llvm::StructType* generic = heapObjectStruct(*makeGenericClosureType(), module);
	const uint64_t passed_offset = closureObjectLayout(module, generic).payload_offset;
	const uint64_t own_offset = closureObjectLayout(module, object).payload_offset;
	llvm::Type* want = llvm::PointerType::get(object->getElementType(4), 0);
	// With 8-byte pointers the generic offset is 32. Captured variables aligned to 64 start at 64,
	// so the pointer moves on by 32 bytes; with alignment 16 both offsets are 32 and nothing is
	// added. The empty base structure needs no padding, so the difference is not negative.
	if(own_offset != passed_offset)
		passed = builder.CreateConstInBoundsGEP1_64(builder.getInt8Ty(), castIfNeeded(builder, passed, builder.getInt8PtrTy()),
			own_offset - passed_offset);
	return passed->getType() == want ? passed : builder.CreatePointerCast(passed, want, name);
}

// True when a value of the type is, or holds inline, a string, varray, function or map. The search
// stops at the first of these and does not look at a varray's elements, since the varray itself
// already answers the question.
bool involvesHeapTypes(const Type& type)
{
	switch(type.kind)
	{
	case Type::StringKind:
	case Type::VArrayKind:
	case Type::FunctionKind:
	case Type::MapKind:
		return true;
	case Type::ArrayKind: return involvesHeapTypes(*static_cast<const Array&>(type).elem_type);
	case Type::StructureTypeKind:
		for(const TypeRef& t : static_cast<const StructureType&>(type).component_types)
			if(involvesHeapTypes(*t))
				return true;
		return false;
	case Type::TupleTypeKind:
		for(const TypeRef& t : static_cast<const TupleType&>(type).component_types)
			if(involvesHeapTypes(*t))
				return true;
		return false;
	case Type::SumTypeKind:
		for(const TypeRef& t : static_cast<const SumType&>(type).types)
			if(involvesHeapTypes(*t))
				return true;
		return false;
	default: return false;
	}
}

// Lowering of the kinds. The base operations dispatch on the kind, so that the type classes need no LLVM members.

llvm::Type* Type::LLVMType(llvm::Module& module) const
{
	// Heap types lower to pointers to their object, aggregates to the structure or array itself.
	// Whether an aggregate is then passed directly or by address is decided in llvmArgumentType,
	// not here.
	llvm::LLVMContext& context = module.getContext();
	switch(kind)
	{
	case TypeParameterKind: return nullptr;
	case FloatKind: return llvm::Type::getFloatTy(context);
	case DoubleKind: return llvm::Type::getDoubleTy(context);
	case IntKind: return llvm::Type::getIntNTy(context, static_cast<const Int&>(*this).num_bits);
	case BoolKind: return llvm::Type::getInt1Ty(context);
	case CharTypeKind: return llvm::Type::getInt32Ty(context);
	case StringKind: return llvm::PointerType::get(heapArrayStruct(module, "string", llvm::Type::getInt8Ty(context)), 0);
	case VArrayKind:
	{
		const VArray& v = static_cast<const VArray&>(*this);
		// The name leaves out address spaces, so varray types that differ only in those share one
		// structure. The element type is part of the name, which keeps varrays of different
		// elements apart.
		return llvm::PointerType::get(heapArrayStruct(module, toSafeIdentifier(withoutAddressSpaces(toString())), lowered(v.elem_type, module)), 0);
	}
	case FunctionKind:
	{
		const std::string name = toSafeIdentifier(withoutAddressSpaces(toString())) + "closure";
		// Returning early saves lowering the whole signature again each time the type is asked
		// for.
		if(llvm::StructType* existing = llvm::StructType::getTypeByName(context, name))
			return llvm::PointerType::get(existing, 0);
		const Function& f = static_cast<const Function&>(*this);
		llvm::Type* i64 = llvm::Type::getInt64Ty(context);
		llvm::StructType* base = getBaseCapturedVarStructType(module);
		// The captured-variables parameter is added whatever the type's own flag says, so a caller
		// holding a closure pointer can use one calling form.
		llvm::Type* function_ptr = llvm::PointerType::get(llvmFunctionType(f.arg_types, /*takes_captured_variables=*/true, f.return_type, module), 0);
		llvm::Type* destructor_ptr = llvm::PointerType::get(
			llvm::FunctionType::get(llvm::Type::getVoidTy(context), { llvm::PointerType::get(base, 0) }, false), 0);
		// The flags sit in field 1 here, but in field 2 of strings and varrays;
		// emitDecrementorForType depends on this difference.
		return llvm::PointerType::get(getOrMakeNamedStruct(module, name, { i64, i64, function_ptr, destructor_ptr, base }), 0);
	}
	case MapKind:
	case OpaqueTypeKind:
		// The pointee is only a placeholder: nothing about the object's contents may be read from
		// this type.
		return llvm::PointerType::get(llvm::Type::getInt32Ty(context), 0);
	case ArrayKind:
	{
		const Array& a = static_cast<const Array&>(*this);
		return llvm::ArrayType::get(lowered(a.elem_type, module), a.num_elems);
	}
	case StructureTypeKind:
	{
		const StructureType& s = static_cast<const StructureType&>(*this);
		// Structures are found by name alone across the context, so two structure types with one
		// name get the fields of whichever was lowered first.
		if(llvm::StructType* existing = llvm::StructType::getTypeByName(context, s.name))
			return existing;
		std::vector<llvm::Type*> fields;
		for(const TypeRef& t : s.component_types)
			fields.push_back(lowered(t, module));
		return llvm::StructType::create(context, fields, s.name);
	}
	case VectorTypeKind:
	{
		const VectorType& v = static_cast<const VectorType&>(*this);
		return llvm::FixedVectorType::get(lowered(v.elem_type, module), v.num_elems);
	}
	case SumTypeKind:
	{
		// An i32 comes first and each alternative then has a field of its own, so alternative i is
		// field i + 1. The alternatives do not overlap: a sum of float and i64 becomes { i32,
		// float, i64 }.
		std::vector<llvm::Type*> fields = { llvm::Type::getInt32Ty(context) };
		for(const TypeRef& t : static_cast<const SumType&>(*this).types)
			fields.push_back(lowered(t, module));
		return llvm::StructType::get(context, fields);
	}
	case TupleTypeKind:
	{
		std::vector<llvm::Type*> fields;
		for(const TypeRef& t : static_cast<const TupleType&>(*this).component_types)
			fields.push_back(lowered(t, module));
		// An unnamed structure, which LLVM identifies by its fields alone. Tuples with equally
		// lowered components therefore share an LLVM type, and functions made per tuple must be
		// told apart by the type's string.
		return llvm::StructType::get(context, fields);
	}
	default: throw BaseException("Internal error: unknown type kind " + std::to_string(kind) + ".");
	}
}

// Gives a placeholder of the right type. Floating-point kinds get a signalling NaN, which tends to
// spread into results that use it; integers get 0, and the other kinds an undefined value, on
// which no code may depend.
llvm::Value* Type::getInvalidLLVMValue(llvm::Module& module) const
{
	llvm::LLVMContext& context = module.getContext();
	switch(kind)
	{
	case FloatKind: return llvm::ConstantFP::get(context, llvm::APFloat::getSNaN(llvm::APFloat::IEEEsingle()));
	case DoubleKind: return llvm::ConstantFP::get(context, llvm::APFloat::getSNaN(llvm::APFloat::IEEEdouble()));
	case IntKind: return llvm::ConstantInt::get(LLVMType(module), 0);
	default: return llvm::UndefValue::get(LLVMType(module));
	}
}

std::string Type::OpenCLCType() const
{
	const std::string prefix = address_space.empty() ? std::string() : address_space + " ";
	switch(kind)
	{
	case TypeParameterKind: return static_cast<const TypeParameter&>(*this).name;
	case FloatKind: return prefix + "float";
	case DoubleKind: return prefix + "double";
	case IntKind: return openCLIntName(static_cast<const Int&>(*this));
	case BoolKind: return "bool";
	case CharTypeKind: return "char";
	case StringKind: return "string";
	case MapKind:
	case SumTypeKind:
		return std::string();
	case ArrayKind:
	{
		const std::string elem = static_cast<const Array&>(*this).elem_type->OpenCLCType();
		// An array becomes a pointer to its elements and its length is lost. Without an address
		// space it is put in constant memory: an array of float gives "__constant float*".
		return address_space.empty() ? "__constant " + elem + "*" : address_space + " " + elem + "*";
	}
	case VArrayKind: return static_cast<const VArray&>(*this).elem_type->OpenCLCType() + "*";
	// A closure is called through a function pointer, which OpenCL C does not allow, so emission
	// stops here.
	case FunctionKind: throw BaseException("Function (closure) types not supported for OpenCL C emission");
	case StructureTypeKind: return static_cast<const StructureType&>(*this).name;
	case VectorTypeKind:
	{
		const VectorType& v = static_cast<const VectorType&>(*this);
		// OpenCL's own vector naming: float with 4 elements gives "float4".
		return v.elem_type->OpenCLCType() + std::to_string(v.num_elems);
	}
	case OpaqueTypeKind: return prefix + "void*";
	// This cleaned-up string is also the typedef name that getOpenCLCDefinition writes, so uses
	// and definition agree.
	case TupleTypeKind: return toSafeIdentifier(toString());
	default: throw BaseException("Internal error: unknown type kind " + std::to_string(kind) + ".");
	}
}

// Emission operations of the heap types and aggregates.

void String::emitIncrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	// The increment functions come from common_functions, which must be filled beforehand, as
	// emitRefCountingFunctions does.
	emitCommentedCall(params, params.common_functions.incrStringRefCountLLVMFunc, value, comment);
}

void String::emitDecrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	emitDecrCall(params, *this, value, comment);
}

void VArray::emitIncrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	// One function serves varrays of any element type, because it touches only the count in field
	// 0. Decrementing cannot be shared like this: releasing the last reference has to run the
	// element type's own destructor.
	emitCommentedCall(params, params.common_functions.incrVArrayRefCountLLVMFunc, value, comment);
}

void VArray::emitDecrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	emitDecrCall(params, *this, value, comment);
}

void VArray::emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	emitDestructorCallOf(params, *this, value, comment);
}

void Function::emitIncrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	emitCommentedCall(params, params.common_functions.incrClosureRefCountLLVMFunc, value, comment);
}

void Function::emitDecrRefCount(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	emitDecrCall(params, *this, value, comment);
}

void StructureType::emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	// Without this check a call would be emitted to, and a body requested for, a destructor that
	// has nothing to release.
	if(hasDestructor())
		emitDestructorCallOf(params, *this, value, comment);
}

void TupleType::emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	// The call is made without asking hasDestructor. When no component has a destructor, the body
	// that emitDestructorForType makes is just a return.
	emitDestructorCallOf(params, *this, value, comment);
}

void Array::emitDestructorCall(LLVMEmitParams& params, llvm::Value* value, const std::string& comment) const
{
	if(hasDestructor())
		emitDestructorCallOf(params, *this, value, comment);
}

// The module's reference-counting functions.

llvm::Function* makeIncrRefCountFunction(llvm::Module& module, const std::string& name, const Type& type)
{
	llvm::LLVMContext& context = module.getContext();
	llvm::FunctionType* function_type = llvm::FunctionType::get(llvm::Type::getVoidTy(context), { type.LLVMType(module) }, false);
	llvm::Function* f = llvm::cast<llvm::Function>(module.getOrInsertFunction(name, function_type).getCallee());
	f->addFnAttr(llvm::Attribute::NoUnwind);
	// An existing body is kept, so asking twice for the same name does not add a second entry
	// block.
	if(!f->empty())
		return f;
	llvm::IRBuilder<> builder(llvm::BasicBlock::Create(context, "entry", f));
	llvm::StructType* object = heapObjectStruct(type, module);
	// The count is field 0 in strings, varrays and closures alike.
	llvm::Value* count_ptr = builder.CreateStructGEP(object, f->getArg(0), 0);
	llvm::Value* count = builder.CreateLoad(builder.getInt64Ty(), count_ptr, "ref_count");
	llvm::Value* incremented = builder.CreateAdd(count, builder.getInt64(1), "incremented_ref_count");
	builder.CreateStore(incremented, count_ptr);
	builder.CreateRetVoid();
	return f;
}

// Creates the three increment functions and stores them where the emission code looks for them. It
// has to run before any increment is emitted with this common_functions. The varray of int and the
// generic closure are arbitrary representatives; callers cast their pointers to these types.
void emitRefCountingFunctions(llvm::Module& module, CommonFunctions& common_functions)
{
	const TypeRef varray_int = new VArray(new Int(32, true));
	common_functions.incrStringRefCountLLVMFunc = makeIncrRefCountFunction(module, "incrStringRefCount", String());
	common_functions.incrVArrayRefCountLLVMFunc = makeIncrRefCountFunction(module, "incrVArrayRefCount", *varray_int);
	common_functions.incrClosureRefCountLLVMFunc = makeIncrRefCountFunction(module, "incrClosureRefCount", *makeGenericClosureType());
}

namespace
{

// Finds or declares the function named by prefix and type, for example "decr_" followed by the
// type's string. It adds no body, so callers that generate one test empty() first, and others may
// call the function before it is defined.
llvm::Function* getOrInsertReleaseFunction(llvm::Module& module, const std::string& prefix, const Type& type)
{
	llvm::LLVMContext& context = module.getContext();
	llvm::FunctionType* function_type = llvm::FunctionType::get(llvm::Type::getVoidTy(context), { llvmArgumentType(type, module) }, false);
	// The set of types needing these functions ignores address spaces, so their names must too: a constant array
	// literal's type and the same array type of a field share one destructor.
	const std::string name = prefix + withoutAddressSpaces(type.toString());
	// The same name with a different parameter type would yield a cast expression here, so the
	// null check catches two types whose strings agree but whose lowering does not.
	llvm::Function* f = llvm::dyn_cast<llvm::Function>(module.getOrInsertFunction(name, function_type).getCallee());
	if(!f)
		throw BaseException("Internal error: '" + name + "' is not a function of the module.");
	f->addFnAttr(llvm::Attribute::NoUnwind);
	return f;
}

} // namespace

llvm::Function* getDecrementorFunction(llvm::Module& module, const Type& type) { return getOrInsertReleaseFunction(module, "decr_", type); }

llvm::Function* getDestructorFunction(llvm::Module& module, const Type& type) { return getOrInsertReleaseFunction(module, "destructor_", type); }

// Frees the object's own block only; what it refers to must have been released already. Kinds
// other than string, varray and function emit nothing, while a missing free function for one of
// those three throws.
void emitFreeCall(llvm::Module& module, llvm::IRBuilderBase& builder, const CommonFunctions& common_functions, const Type& type, llvm::Value* value)
{
	FunctionDefinition* free_def = nullptr;
	switch(type.kind)
	{
	case Type::StringKind: free_def = common_functions.freeStringFunc; break;
	case Type::VArrayKind: free_def = common_functions.freeVArrayFunc; break;
	case Type::FunctionKind: free_def = common_functions.freeClosureFunc; break;
	default: return;
	}
	if(!free_def)
		throw BaseException("Internal error: no run-time free function for " + type.toString() + ".");
	llvm::Function* f = free_def->getOrInsertLLVMFunction(module, /*takes_captured_variables=*/false);
	// The free function is declared for one particular pointer type, which need not be that of the
	// object at hand.
	llvm::Value* arg = castIfNeeded(builder, value, f->getFunctionType()->getParamType(0));
	builder.CreateCall(f, { arg });
}

namespace
{

/// Emits a loop over the elements 0 .. count-1 (count > 0) of the array at `array`, calling body with each
/// element's address; the builder ends in the block after the loop.
void emitElementLoop(llvm::IRBuilder<>& builder, llvm::Type* array_type, llvm::Value* array, uint64_t count,
	const std::function<void(llvm::Value*)>& body)
{
	// The condition is tested after the body, which is why count must not be 0: the body would run
	// for element 0 and the test 0 != 1 would go on looping. For count 3 the index takes 0, 1 and
	// 2; then next is 3 and the loop ends.
	llvm::Function* f = builder.GetInsertBlock()->getParent();
	llvm::BasicBlock* before = builder.GetInsertBlock();
	llvm::BasicBlock* loop = llvm::BasicBlock::Create(f->getContext(), "loop", f);
	llvm::BasicBlock* after = llvm::BasicBlock::Create(f->getContext(), "afterloop", f);
	builder.CreateBr(loop);
	builder.SetInsertPoint(loop);
	llvm::PHINode* index = builder.CreatePHI(builder.getInt64Ty(), 2, "loop_index_var");
	index->addIncoming(builder.getInt64(0), before);
	body(builder.CreateInBoundsGEP(array_type, array, { builder.getInt64(0), index }));
	llvm::Value* next = builder.CreateAdd(index, builder.getInt64(1), "next_var");
	// The block is read again after body has run, because body may have added blocks and the phi
	// must name the one that really branches back.
	index->addIncoming(next, builder.GetInsertBlock());
	builder.CreateCondBr(builder.CreateICmpNE(builder.getInt64(count), next, "loopcond"), loop, after);
	builder.SetInsertPoint(after);
}

// Declared early because the two functions call each other: an aggregate increments its members,
// and a member may itself be an aggregate.
llvm::Function* getOrMakeAggregateIncrementor(llvm::Module& module, const CommonFunctions& common_functions, const Type& type);

/// Increments every counted object of the member at `address` (a field, component or element).
void emitMemberIncrement(llvm::Module& module, const CommonFunctions& common_functions, llvm::IRBuilder<>& builder, const Type& m, llvm::Value* address)
{
	if(m.isHeapAllocated())
	{
		llvm::Function* incr = m.kind == Type::StringKind ? common_functions.incrStringRefCountLLVMFunc
			: (m.kind == Type::VArrayKind ? common_functions.incrVArrayRefCountLLVMFunc : common_functions.incrClosureRefCountLLVMFunc);
		llvm::Value* object = builder.CreateLoad(m.LLVMType(module), address);
		// The shared function takes a varray of int or the generic closure, so the loaded pointer
		// usually needs a cast.
		builder.CreateCall(incr, { castIfNeeded(builder, object, incr->getFunctionType()->getParamType(0)) });
	}
	else if(m.kind == Type::StructureTypeKind || m.kind == Type::TupleTypeKind || (m.kind == Type::ArrayKind && m.hasDestructor()))
		builder.CreateCall(getOrMakeAggregateIncrementor(module, common_functions, m), { address });
}

/// void incr_T(T*) for a structure, tuple or array: increments every counted object inside, nested aggregates included.
llvm::Function* getOrMakeAggregateIncrementor(llvm::Module& module, const CommonFunctions& common_functions, const Type& type)
{
	llvm::Function* f = getOrInsertReleaseFunction(module, "incr_", type);
	// One body per type and module: later requests, including those from other aggregates holding
	// this type, reuse it.
	if(!f->empty())
		return f;
	// The builder belongs to this function alone, so generating a nested aggregate's incrementor
	// halfway through does not move the insertion point here.
	llvm::IRBuilder<> builder(llvm::BasicBlock::Create(module.getContext(), "entry", f));
	llvm::Type* aggregate = type.LLVMType(module);
	if(type.kind == Type::ArrayKind)
	{
		const Array& array = static_cast<const Array&>(type);
		if(array.num_elems > 0 && array.elem_type->hasDestructor())
			emitElementLoop(builder, aggregate, f->getArg(0), array.num_elems,
				[&](llvm::Value* address) { emitMemberIncrement(module, common_functions, builder, *array.elem_type, address); });
		builder.CreateRetVoid();
		return f;
	}
	const std::vector<TypeRef>& members = type.kind == Type::StructureTypeKind ? static_cast<const StructureType&>(type).component_types
																			  : static_cast<const TupleType&>(type).component_types;
	for(size_t i = 0; i < members.size(); ++i)
	{
		const Type& m = *members[i];
		if(!involvesHeapTypes(m))
			continue;
		// Component i is field i in both structures and tuples, so skipped members must still
		// count towards the index.
		emitMemberIncrement(module, common_functions, builder, m, builder.CreateStructGEP(aggregate, f->getArg(0), (unsigned)i));
	}
	builder.CreateRetVoid();
	return f;
}

} // namespace

// Used when a value is copied and the copy needs references of its own. For a heap type, value is
// the object pointer and only that object is counted, not what it holds; for an aggregate, value
// is its address. Types with nothing to count emit no code.
void emitIncrRefCountDeep(LLVMEmitParams& params, const Type& type, llvm::Value* value, const std::string& comment)
{
	if(type.isHeapAllocated())
		type.emitIncrRefCount(params, value, comment);
	else if(((type.kind == Type::StructureTypeKind || type.kind == Type::TupleTypeKind) && involvesHeapTypes(type)) ||
		(type.kind == Type::ArrayKind && type.hasDestructor()))
		emitCommentedCall(params, getOrMakeAggregateIncrementor(*params.module, params.common_functions, type), value, comment);
}

// Writes the body of the type's decrementor, or does nothing if the type is not heap allocated or
// the body exists. The generated code destroys the object when its last reference goes and
// otherwise stores the lowered count.
void emitDecrementorForType(llvm::Module& module, const CommonFunctions& common_functions, const Type& type)
{
	if(!type.isHeapAllocated())
		return;
	llvm::Function* f = getDecrementorFunction(module, type);
	if(!f->empty())
		return;
	llvm::LLVMContext& context = module.getContext();
	llvm::Value* p = f->getArg(0);
	llvm::StructType* object = heapObjectStruct(type, module);
	// A closure has no length word, so its flags come directly after the count.
	const unsigned flags_field = type.kind == Type::FunctionKind ? 1 : 2;

	llvm::BasicBlock* entry = llvm::BasicBlock::Create(context, "entry", f);
	llvm::BasicBlock* then_block = llvm::BasicBlock::Create(context, "then", f);
	llvm::BasicBlock* heap_block = llvm::BasicBlock::Create(context, "heap_allocated_then_BB", f);
	llvm::BasicBlock* else_block = llvm::BasicBlock::Create(context, "else", f);
	llvm::BasicBlock* merge = llvm::BasicBlock::Create(context, "merge", f);

	llvm::IRBuilder<> builder(entry);
	llvm::Value* count_ptr = builder.CreateStructGEP(object, p, 0);
	llvm::Value* count = builder.CreateLoad(builder.getInt64Ty(), count_ptr, "ref_count");
	// Read in the entry block, before the destructor call, because the free decision is made after
	// that call.
	llvm::Value* flags = builder.CreateLoad(builder.getInt64Ty(), builder.CreateStructGEP(object, p, flags_field), "flags_val");
	// The old count is compared: 1 means this is the last reference, so the object is destroyed
	// and no 0 is written back. A count of 3 takes the else branch and becomes 2.
	builder.CreateCondBr(builder.CreateICmpEQ(count, builder.getInt64(1)), then_block, else_block);

	builder.SetInsertPoint(then_block);
	// The destructor reads the object to find its members, so it must run before the block is
	// freed. It is called for strings too, which therefore need a destructor body even though it
	// does nothing.
	builder.CreateCall(getDestructorFunction(module, type), { p });
	// Only objects whose flags equal 1 are freed. Others have had their contents released, but
	// their memory stays.
	builder.CreateCondBr(builder.CreateICmpEQ(flags, builder.getInt64(1)), heap_block, merge);

	builder.SetInsertPoint(heap_block);
	emitFreeCall(module, builder, common_functions, type, p);
	builder.CreateBr(merge);

	builder.SetInsertPoint(else_block);
	builder.CreateStore(builder.CreateSub(count, builder.getInt64(1)), count_ptr);
	builder.CreateBr(merge);

	builder.SetInsertPoint(merge);
	builder.CreateRetVoid();
}

// Writes a destructor body that releases what the value owns but not the memory holding it. For
// heap types that memory is dealt with by the decrementor; an aggregate's belongs to whoever holds
// it.
void emitDestructorForType(llvm::Module& module, const Type& type)
{
	llvm::Function* f = getDestructorFunction(module, type);
	if(!f->empty())
		return;
	llvm::LLVMContext& context = module.getContext();
	llvm::Value* p = f->getArg(0);
	llvm::BasicBlock* entry = llvm::BasicBlock::Create(context, "entry", f);
	llvm::IRBuilder<> builder(entry);

	switch(type.kind)
	{
	case Type::StructureTypeKind:
	case Type::TupleTypeKind:
	{
		const bool is_structure = type.kind == Type::StructureTypeKind;
		const std::vector<TypeRef>& members = is_structure ? static_cast<const StructureType&>(type).component_types
														   : static_cast<const TupleType&>(type).component_types;
		llvm::Type* aggregate = type.LLVMType(module);
		for(size_t i = 0; i < members.size(); ++i)
		{
			if(!members[i]->hasDestructor())
				continue;
			const std::string name = is_structure
				? static_cast<const StructureType&>(type).name + "." + static_cast<const StructureType&>(type).component_names[i] + " ptr"
				: type.toString() + ".field_" + std::to_string(i) + " ptr";
			// The index i counts skipped members as well, since it is the field number in the
			// lowered type. The name only makes the emitted IR easier to read.
			llvm::Value* address = builder.CreateStructGEP(aggregate, p, (unsigned)i, name);
			emitMemberRelease(module, builder, *members[i], address);
		}
		builder.CreateRetVoid();
		return;
	}
	case Type::FunctionKind:
	{
		llvm::StructType* object = heapObjectStruct(type, module);
		llvm::Type* destructor_ptr_type = object->getElementType(3);
		// The function type does not tell which variables were captured, so each closure object
		// carries the destructor for them. It is called without a null test, so whoever fills in a
		// closure must store a callable function even when nothing was captured.
		llvm::Value* destructor = builder.CreateLoad(destructor_ptr_type, builder.CreateStructGEP(object, p, 3), "destructor_ptr");
		// This is the generic position of the captured variables; emitCapturedVarStructAddress
		// corrects it where their real alignment is known.
		llvm::Value* captured = builder.CreateStructGEP(object, p, 4);
		llvm::FunctionType* destructor_type = llvm::cast<llvm::FunctionType>(llvm::cast<llvm::PointerType>(destructor_ptr_type)->getPointerElementType());
		builder.CreateCall(destructor_type, destructor, { captured });
		builder.CreateRetVoid();
		return;
	}
	case Type::VArrayKind:
	{
		const Type& elem = *static_cast<const VArray&>(type).elem_type;
		llvm::StructType* object = heapObjectStruct(type, module);
		// Created without a parent and inserted at the end, so that it is listed after the loop
		// blocks in the function.
		llvm::BasicBlock* merge = llvm::BasicBlock::Create(context, "merge");
		llvm::Value* count = builder.CreateLoad(builder.getInt64Ty(), builder.CreateStructGEP(object, p, 1));
		if(elem.hasDestructor())
		{
			llvm::BasicBlock* loop = llvm::BasicBlock::Create(context, "loop", f);
			llvm::BasicBlock* after = llvm::BasicBlock::Create(context, "afterloop", f);
			// The length is a run-time value and may be 0, so it is tested before entering a loop
			// that checks its condition only at the end.
			builder.CreateCondBr(builder.CreateICmpNE(count, builder.getInt64(0)), loop, merge);
			builder.SetInsertPoint(loop);
			llvm::PHINode* index = builder.CreatePHI(builder.getInt64Ty(), 2, "loop_index_var");
			index->addIncoming(builder.getInt64(0), entry);
			llvm::Value* data = builder.CreateStructGEP(object, p, 3);
			// The first index, 0, steps through the pointer to the array and the second picks the
			// element. The array type's length of 0 does not limit the index; the count read above
			// does.
			llvm::Value* address = builder.CreateInBoundsGEP(object->getElementType(3), data, { builder.getInt64(0), index });
			emitMemberRelease(module, builder, elem, address);
			llvm::Value* next = builder.CreateAdd(index, builder.getInt64(1), "next_var");
			// Naming the loop block is right only because emitMemberRelease adds loads and calls
			// but no blocks. If it ever branched, the current insert block would be needed here,
			// as in emitElementLoop.
			index->addIncoming(next, loop);
			builder.CreateCondBr(builder.CreateICmpNE(count, next, "loopcond"), loop, after);
			builder.SetInsertPoint(after);
			builder.CreateBr(merge);
		}
		else
			builder.CreateBr(merge);
		merge->insertInto(f);
		builder.SetInsertPoint(merge);
		builder.CreateRetVoid();
		return;
	}
	case Type::ArrayKind:
	{
		// The element count is fixed by the type: the loop runs over every element.
		const Array& array = static_cast<const Array&>(type);
		// Elements without a destructor, or an array of length 0, leave just the return, which
		// also keeps emitElementLoop's demand for a positive count.
		if(array.num_elems > 0 && array.elem_type->hasDestructor())
			emitElementLoop(builder, type.LLVMType(module), p, array.num_elems,
				[&](llvm::Value* address) { emitMemberRelease(module, builder, *array.elem_type, address); });
		builder.CreateRetVoid();
		return;
	}
	default:
	{
		// Other kinds, strings among them, own nothing beyond their own block. The body still has
		// to exist, since a decrementor calls it.
		llvm::BasicBlock* merge = llvm::BasicBlock::Create(context, "merge", f);
		builder.CreateBr(merge);
		builder.SetInsertPoint(merge);
		builder.CreateRetVoid();
		return;
	}
	}
}

} // namespace Virel

namespace Virel
{

namespace
{

// Renames a type that would clash with a reserved word: if "kernel" is in the set, it becomes
// "kernel_MODIFIED_". Other names pass unchanged.
std::string safeName(const std::unordered_set<std::string>& reserved_words, const std::string& name)
{
	return reserved_words.count(name) ? name + "_MODIFIED_" : name;
}

/// One constructor parameter: aggregates arrive as constant pointers.
std::string openCLParameter(const Type& t, const std::string& name)
{
	return t.OpenCLPassByPointer() ? "const " + t.OpenCLCType() + "* const " + " " + name : t.OpenCLCType() + " " + name;
}

} // namespace

// Writes a C typedef with the components in declaration order. Components are named by type only,
// so the definitions of nested structures and tuples must come earlier in the OpenCL source.
std::string StructureType::getOpenCLCDefinition(const std::unordered_set<std::string>& reserved_words) const
{
	const std::string n = safeName(reserved_words, name);
	std::string s = "typedef struct " + n + "\n{\n";
	for(size_t i = 0; i < component_types.size(); ++i)
		s += "\t" + component_types[i]->OpenCLCType() + " " + component_names[i] + ";\n";
	return s + "} " + n + ";\n\n";
}

std::string StructureType::getOpenCLCConstructor(const std::unordered_set<std::string>& reserved_words, bool emit_comments) const
{
	const std::string n = safeName(reserved_words, name);
	std::string s = emit_comments ? "// Constructor for " + toString() + "\n" : std::string();
	// The function name is built from the structure's name and component types, while the return
	// type uses the name adjusted for reserved words.
	s += n + " " + FunctionSignature(name, component_types).symbolName() + "(";
	for(size_t i = 0; i < component_types.size(); ++i)
		s += (i ? ", " : "") + openCLParameter(*component_types[i], component_names[i]);
	s += ") { " + n + " s_; ";
	// Parameters that arrive as pointers are dereferenced here, so the structure holds copies. For
	// a float x and a by-pointer v this writes "s_.x = x; s_.v = *v; ".
	for(size_t i = 0; i < component_types.size(); ++i)
		s += "s_." + component_names[i] + " = " + (component_types[i]->OpenCLPassByPointer() ? "*" : "") + component_names[i] + "; ";
	return s + "return s_; }\n\n";
}

// Lists the tuple types whose definitions must precede this structure's. Only direct components
// are examined, so a tuple inside an array or another tuple is not reported, and one used by two
// components appears twice.
std::vector<TypeRef> StructureType::getDependencyTupleTypes() const
{
	std::vector<TypeRef> tuples;
	for(const TypeRef& t : component_types)
		if(t->kind == TupleTypeKind)
			tuples.push_back(t);
	return tuples;
}

// Tuple components have no names, so they become field_0, field_1 and so on; the constructor uses
// the same names for its parameters.
std::string TupleType::getOpenCLCDefinition(bool emit_comments) const
{
	const std::string n = OpenCLCType();
	std::string s = emit_comments ? "// Definition of tuple " + toString() + "\n" : std::string();
	s += "typedef struct\n{\n";
	for(size_t i = 0; i < component_types.size(); ++i)
		s += "\t" + component_types[i]->OpenCLCType() + " field_" + std::to_string(i) + ";\n";
	return s + "} " + n + ";\n\n";
}

std::string TupleType::getOpenCLCConstructor(bool emit_comments) const
{
	const std::string n = OpenCLCType();
	std::string s = emit_comments ? "// Constructor for " + toString() + "\n" : std::string();
	// The tuple's type name already reflects its components, so adding "_cnstr" is enough to tell
	// constructors apart without listing parameter types.
	s += n + " " + n + "_cnstr(";
	for(size_t i = 0; i < component_types.size(); ++i)
		s += (i ? ", " : "") + openCLParameter(*component_types[i], "field_" + std::to_string(i));
	s += ") { " + n + " s_; ";
	for(size_t i = 0; i < component_types.size(); ++i)
		s += "s_.field_" + std::to_string(i) + " = " + (component_types[i]->OpenCLPassByPointer() ? "*" : "") + "field_" + std::to_string(i) + "; ";
	return s + "return s_; }\n\n";
}

} // namespace Virel
