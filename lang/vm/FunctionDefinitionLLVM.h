#pragma once

#include "lang/frontend/Type.h"

#include <vector>

namespace llvm
{
class Argument;
class Function;
class Value;
} // namespace llvm

namespace Virel
{

struct LLVMEmitParams;

/// The function's n-th LLVM argument; the first for n <= 0.
llvm::Argument* getNthArg(llvm::Function* f, int n);

/// Copies one value of the type from src to dest: a memcpy of the allocation size for arrays, else a load and a store.
void emitValueCopy(const Type& type, llvm::Value* dest, llvm::Value* src, LLVMEmitParams& params);

} // namespace Virel
