// The built-ins that emit their bodies through a BuiltInEmitTarget, reached from the definitions' body emission.

#include "lang/ast/LLVMEmitParams.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/CollectionBuiltInFuncs.h"
#include "lang/vm/ConversionBuiltInFuncs.h"
#include "lang/vm/EqualityBuiltInFunc.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/IterateBuiltInFunc.h"
#include "lang/vm/MapFoldBuiltInFuncs.h"
#include "lang/vm/MathBuiltInFuncs.h"
#include "lang/vm/VectorBuiltInFuncs.h"

namespace Virel
{

namespace
{

// Gathers what a built-in's body needs from the emission parameters. The target only borrows: it
// points into params, which must outlive it.
BuiltInEmitTarget builtInEmitTargetOf(LLVMEmitParams& params)
{
	BuiltInEmitTarget target(*params.builder, *params.module, *params.currently_building_func, params.cpu_info);
	// An LLVM call must name a function of its own module, so the allocator is looked up or
	// declared in the module being built. Without a record of it the target's pointer stays null.
	if(params.common_functions.allocateVArrayFunc)
		target.allocate_varray_func = params.common_functions.allocateVArrayFunc->getOrInsertLLVMFunction(*params.module, false);
	target.emit_params = &params; // For built-ins that emit syntax-tree nodes (fold's in-place form).
	LLVMEmitParams* p = &params; // Lives while the body is emitted, which is as long as the target.
	// The callbacks capture the pointer by value and so work on the caller's own params, not on a
	// copy. They let a built-in count references without knowing LLVMEmitParams.
	target.incr_ref_count = [p](const Type& type, llvm::Value* value, const std::string& comment) { emitIncrRefCountDeep(*p, type, value, comment); };
	target.release_value = [p](const Type& type, llvm::Value* value, const std::string& comment) { emitValueCleanup(*p, type, value, comment); };
	// With no current definition the position keeps its default value.
	if(params.currently_building_func_def)
		target.position = errorContext(*params.currently_building_func_def);
	return target;
}

} // namespace

// These definitions sit together so that the built-ins' bodies depend on the target alone. Each
// call builds a fresh target as a temporary, which lasts until the full expression ends and thus
// through the whole of emitLLVMBody; a body must not keep a reference to it afterwards.
llvm::Value* CollectionBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }
llvm::Value* ConversionBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }
llvm::Value* MathBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }
llvm::Value* VectorBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }
llvm::Value* CompareEqualBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }
llvm::Value* IterateBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }
llvm::Value* ArrayMapBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }
llvm::Value* ArrayFoldBuiltInFunc::emitLLVMCode(LLVMEmitParams& params) const { return emitLLVMBody(builtInEmitTargetOf(params)); }

} // namespace Virel
