/*
 * Emits LLVM IR for a loop that tests its index before each iteration and takes its body from a
 * LoopBodyEmitter.
 */
#include "lang/vm/CountedLoop.h"

namespace Virel
{

void emitCountedLoop(llvm::IRBuilder<>& builder, llvm::Module& module, llvm::Value* start, llvm::Value* end, LoopBodyEmitter& body)
{
	// Kept before the branch is made, because the PHI needs it as the predecessor for start.
	llvm::BasicBlock* entry = builder.GetInsertBlock();
	llvm::Function* f = entry->getParent();
	llvm::LLVMContext& c = f->getContext();
	llvm::BasicBlock* condition = llvm::BasicBlock::Create(c, "condition", f);
	llvm::BasicBlock* loop_body = llvm::BasicBlock::Create(c, "loop_body", f);
	llvm::BasicBlock* after_loop = llvm::BasicBlock::Create(c, "after_loop", f);
	builder.CreateBr(condition);
	builder.SetInsertPoint(condition);
	llvm::PHINode* index = builder.CreatePHI(builder.getInt64Ty(), 2, "loop_index_var");
	index->addIncoming(start, entry);
	// The test is inequality, so start must not exceed end: from 5 to 3 the index would count up
	// until it wraps.
	builder.CreateCondBr(builder.CreateICmpNE(end, index, "loopcond"), loop_body, after_loop);
	builder.SetInsertPoint(loop_body);
	body.emitLoopBody(builder, module, index);
	llvm::Value* next = builder.CreateAdd(index, builder.getInt64(1), "next_var");
	index->addIncoming(next, builder.GetInsertBlock());
	builder.CreateBr(condition);
	builder.SetInsertPoint(after_loop);
}

} // namespace Virel
