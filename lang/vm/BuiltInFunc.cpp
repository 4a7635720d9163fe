/*
 * Fallbacks for built-ins that do not override an operation: each throws through notImplemented,
 * naming the operation and the built-in's kind number.
 */
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

void BuiltInFunc::notImplemented(const char* operation) const
{
	throw BaseException(std::string("Internal error: BuiltInFunc::") + operation + " is not implemented yet for built-in kind " +
		std::to_string(builtin_kind) + ".");
}

// Nothing is returned here or below, which relies on notImplemented always throwing.
ValueRef BuiltInFunc::invoke(InterpreterState&) { notImplemented("invoke"); }

llvm::Value* BuiltInFunc::emitLLVMCode(LLVMEmitParams&) const { notImplemented("emitLLVMCode"); }

uint64_t BuiltInFunc::getTimeBound(GetTimeBoundParams&) const { notImplemented("getTimeBound"); }

GetSpaceBoundResults BuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const { notImplemented("getSpaceBound"); }

} // namespace Virel
