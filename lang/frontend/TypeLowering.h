#pragma once

#include "lang/frontend/Type.h"

#include <string>
#include <vector>

namespace llvm
{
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
