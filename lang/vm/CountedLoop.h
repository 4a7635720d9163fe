#pragma once

#include <llvm/IR/IRBuilder.h>

namespace Virel
{

/// The body of a loop made by emitCountedLoop; each user subclasses it with the values its body needs.
class LoopBodyEmitter
{
public:
	virtual ~LoopBodyEmitter() {}
	/// Emits one iteration for the i64 index value; it may end in another block than it starts in (the back edge
	/// leaves from the block where it ends).
	virtual void emitLoopBody(llvm::IRBuilder<>& builder, llvm::Module& module, llvm::Value* loop_index) = 0;
};

/// A loop over the i64 indices start, start + 1, ... while the index differs from end (no iteration when they are
/// equal): blocks "condition", "loop_body" and "after_loop"; insertion continues in "after_loop".
void emitCountedLoop(llvm::IRBuilder<>& builder, llvm::Module& module, llvm::Value* start, llvm::Value* end, LoopBodyEmitter& body);

} // namespace Virel
