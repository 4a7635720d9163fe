#pragma once

#include "lang/frontend/Type.h"

#include <string>
#include <vector>

namespace llvm
{
class CallInst;
class Function;
class FunctionType;
class IRBuilderBase;
class Module;
class StructType;
class Type;
class Value;
} // namespace llvm

namespace Virel
{

struct CommonFunctions;
struct LLVMEmitParams;

/// The named structure "base_captured_var_struct" (no fields): the head of every closure's captured-variable structure.
llvm::StructType* getBaseCapturedVarStructType(llvm::Module& module);

/// The LLVM type of a Virel function: arguments passed by value as their LLVM types and the others as pointers; a
/// result not passed by value becomes a leading pointer argument and a void result; the closure form adds a trailing
/// pointer to base_captured_var_struct.
llvm::FunctionType* llvmFunctionType(const std::vector<TypeRef>& arg_types, bool takes_captured_variables, const TypeRef& return_type,
	llvm::Module& module);

/// The type a value of `type` has in generated code when passed as an argument: its LLVM type, or a pointer to it
/// when the type is not passed by value.
llvm::Type* llvmArgumentType(const Type& type, llvm::Module& module);

/// The function type of no arguments returning int with captured variables: stands for every closure type.
TypeRef makeGenericClosureType();

/// Where the payload of a heap varray or closure object lies, by the module's data layout of its lowered structure:
/// { i64, i64, i64, [0 x element] } for a varray, { i64, i64, function, destructor, captured values } for a closure.
struct HeapObjectLayout
{
	uint64_t payload_offset; // The first element, or the captured-variable structure.
	uint64_t elem_size;      // A varray's element stride (the element's allocation size); 0 for a closure.
	uint64_t size;           // A closure's whole object; for a varray the part before the elements (payload_offset).
	uint64_t alignment;      // The alignment the block needs: the structure's ABI alignment.

	/// Whether the run-time's plain allocateVArray / allocateClosure make a fitting block: malloc's alignment and, for
	/// a varray, the elements right after the 24-byte header.
	bool fitsPlainAllocation() const;
};
HeapObjectLayout varrayObjectLayout(llvm::Module& module, llvm::StructType* object);
HeapObjectLayout closureObjectLayout(llvm::Module& module, llvm::StructType* object);
/// The layout of the varray type's object.
HeapObjectLayout varrayObjectLayout(llvm::Module& module, const Type& varray_type);

/// A heap block for a varray object of `count` (i64) elements: allocate_varray (the run-time's allocateVArray) of the
/// element size and count when that fits the layout, else allocateAlignedVArray of the layout's data offset, element
/// size, count and alignment. Returns the call, typed as allocate_varray returns.
llvm::CallInst* emitVArrayAllocation(llvm::IRBuilderBase& builder, llvm::Module& module, llvm::Function* allocate_varray,
	llvm::StructType* object, llvm::Value* count, const std::string& name);
/// A heap block for a closure object: allocate_closure (the run-time's allocateClosure) of the object's size when that
/// fits, else allocateAlignedClosure of its size and alignment. Returns the call, typed as allocate_closure returns.
llvm::CallInst* emitClosureAllocation(llvm::IRBuilderBase& builder, llvm::Module& module, llvm::Function* allocate_closure,
	llvm::StructType* object, const std::string& name);
/// The captured-variable structure of a closure from the pointer that callers hand the closure form (the generic
/// closure's field 4, offset 32): the same address, or further on where the object's layout puts a structure aligned
/// to more than 32 bytes. `object` is the closure's structure; the result is a pointer to its field 4.
llvm::Value* emitCapturedVarStructAddress(llvm::IRBuilderBase& builder, llvm::Module& module, llvm::Value* passed,
	llvm::StructType* object, const std::string& name);

/// Whether values of the type are, or hold, reference-counted heap objects (so that code handling them writes memory).
bool involvesHeapTypes(const Type& type);

// Reference-counting functions of one module.

/// incrStringRefCount, incrVArrayRefCount and incrClosureRefCount, stored into the record.
void emitRefCountingFunctions(llvm::Module& module, CommonFunctions& common_functions);
/// void name(LLVM type of type) with the increment body.
llvm::Function* makeIncrRefCountFunction(llvm::Module& module, const std::string& name, const Type& type);
/// void decr_T(A) and void destructor_T(A): A is the LLVM type when passed by value, else a pointer to it.
llvm::Function* getDecrementorFunction(llvm::Module& module, const Type& type);
llvm::Function* getDestructorFunction(llvm::Module& module, const Type& type);
/// Gives decr_T its body; nothing for a type that is not heap-allocated.
void emitDecrementorForType(llvm::Module& module, const CommonFunctions& common_functions, const Type& type);
/// Gives destructor_T its body.
void emitDestructorForType(llvm::Module& module, const Type& type);
/// Takes a reference for a copy of a value: the increment for a heap type; for a structure or tuple that holds counted
/// objects, a call of its "incr_" function, which increments every counted object inside. Structures and tuples are
/// immutable values, so a copy may share the storage while owning references of its own.
void emitIncrRefCountDeep(LLVMEmitParams& params, const Type& type, llvm::Value* value, const std::string& comment);
/// The call of the run-time free function that suits the type; nothing for other kinds.
void emitFreeCall(llvm::Module& module, llvm::IRBuilderBase& builder, const CommonFunctions& common_functions, const Type& type, llvm::Value* value);

} // namespace Virel
