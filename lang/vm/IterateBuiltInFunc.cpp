/*
 * Runs a step function on a state until its flag turns false, either in the interpreter or as an
 * emitted LLVM loop. Each pass hands the step the state, a count from 0 and the invariant values,
 * and gets back the next state and the flag. The state from the last pass is the result, so the
 * step runs at least once. The number of passes is not known beforehand, so both bounds throw.
 */
#include "lang/vm/IterateBuiltInFunc.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"
#include "lang/vm/MapFoldBuiltInFuncs.h"

#include <llvm/IR/Module.h>

namespace Virel
{

ValueRef IterateBuiltInFunc::invoke(InterpreterState& state)
{
	// Held by value: getArg returns a reference into argument_stack, which would dangle if the
	// stack grew during a call.
	const ValueRef f = state.getArg(0);
	const FunctionValue* fv = checkedCast<FunctionValue>(f);
	ValueRef running = state.getArg(1);
	std::vector<ValueRef> invariants;
	for(size_t i = 0; i < invariant_data_types.size(); ++i)
		invariants.push_back(state.getArg(2 + i));
	for(int64_t iteration = 0;; ++iteration)
	{
		// The loop has no limit of its own; the step budget ends one whose flag stays true.
		state.countStep(BufferPosition());
		std::vector<ValueRef> args{ running, new IntValue(iteration, true) };
		args.insert(args.end(), invariants.begin(), invariants.end());
		const ValueRef result = callFunctionValue(state, *fv, args);
		const TupleValue* tuple = checkedCast<TupleValue>(result);
		if(tuple->e.size() < 2)
			throw BaseException("Type error.");
		const bool go_on = checkedCast<BoolValue>(tuple->e[1])->value;
		running = tuple->e[0];
		if(!go_on)
			return running;
	}
}

uint64_t IterateBuiltInFunc::getTimeBound(GetTimeBoundParams&) const
{
	throw BaseException("Unable to bound time of iterate function.");
}

GetSpaceBoundResults IterateBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	throw BaseException("Unable to bound space of iterate function.");
}

llvm::Value* IterateBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	llvm::LLVMContext& c = b.getContext();
	const bool by_value = state_type->passByValue();
	// A state not passed by value puts the return space at parameter 0, moving the closure to 1,
	// the initial state to 2 and the invariants to 3 onwards.
	const size_t first = by_value ? 0 : 1;
	llvm::Value* closure = builtInArg(target, first);
	llvm::Value* initial = builtInArg(target, first + 1);
	llvm::Type* state_llvm_type = by_value ? initial->getType() : initial->getType()->getPointerElementType();

	llvm::Value* func_ptr;
	llvm::Value* captured;
	loadClosureParts(b, closure, func_ptr, captured);
	llvm::FunctionType* ft = llvm::cast<llvm::FunctionType>(func_ptr->getType()->getPointerElementType());
	// The closure form returns its tuple through the return space, its first parameter.
	llvm::Type* tuple_type = ft->getParamType(0)->getPointerElementType();

	llvm::BasicBlock& entry = target.func->getEntryBlock();
	// Allocated in the entry block so that the space is reserved once per call.
	llvm::IRBuilder<> entry_builder(&entry, entry.getFirstInsertionPt());
	llvm::Value* tuple_space = entry_builder.CreateAlloca(tuple_type, b.getInt32(1), "tuple_space");
	llvm::Value* running = entry_builder.CreateAlloca(state_llvm_type, b.getInt32(1), "running_state");
	b.CreateStore(by_value ? initial : b.CreateLoad(state_llvm_type, initial), running);
	// A counted state: the running state holds a reference of its own, released when the next one replaces it, so
	// the result owns its reference and no intermediate state is left behind.
	const bool counted = state_type->hasDestructor() && target.incr_ref_count && target.release_value;
	if(counted)
		target.incr_ref_count(*state_type, by_value ? initial : running, "iterate: reference of the running state");

	llvm::BasicBlock* before = b.GetInsertBlock();
	llvm::BasicBlock* loop = llvm::BasicBlock::Create(c, "loop", target.func);
	b.CreateBr(loop);
	b.SetInsertPoint(loop);
	llvm::PHINode* index = b.CreatePHI(b.getInt32Ty(), 2, "loop_index_var");
	index->addIncoming(b.getInt32(0), before);

	std::vector<llvm::Value*> args{ tuple_space, by_value ? (llvm::Value*)b.CreateLoad(state_llvm_type, running) : running, index };
	for(size_t i = 0; i < invariant_data_types.size(); ++i)
		args.push_back(builtInArg(target, first + 2 + i));
	args.push_back(captured);
	// Pointer types may differ from those the closure form declares, and LLVM requires an exact
	// match.
	for(size_t i = 0; i < args.size(); ++i)
		if(args[i]->getType() != ft->getParamType((unsigned)i))
			args[i] = b.CreateBitCast(args[i], ft->getParamType((unsigned)i));
	b.CreateCall(ft, func_ptr, args);

	// Must come after the call, which still reads the old state, and before the store, which
	// overwrites the only copy of it.
	if(counted)
		target.release_value(*state_type, by_value ? (llvm::Value*)b.CreateLoad(state_llvm_type, running) : running, "iterate: release the previous state");
	b.CreateStore(b.CreateLoad(state_llvm_type, b.CreateStructGEP(tuple_type, tuple_space, 0)), running);
	llvm::Value* go_on = b.CreateLoad(tuple_type->getStructElementType(1), b.CreateStructGEP(tuple_type, tuple_space, 1));
	llvm::Value* next = b.CreateAdd(index, b.getInt32(1), "next_var");
	// Any nonzero flag continues the loop.
	llvm::Value* loop_cond = b.CreateICmpNE(llvm::ConstantInt::get(go_on->getType(), 0), go_on, "loopcond");
	llvm::BasicBlock* after = llvm::BasicBlock::Create(c, "afterloop", target.func);
	b.CreateCondBr(loop_cond, loop, after);
	// Uses the current block instead of loop, because releasing the state may have opened further
	// blocks and the phi must name the block that really branches back.
	index->addIncoming(next, b.GetInsertBlock());
	b.SetInsertPoint(after);

	llvm::Value* result = b.CreateLoad(state_llvm_type, running);
	if(by_value)
		return result;
	// An aggregate result is written to the caller's return space, so there is no value to return.
	b.CreateStore(result, builtInArg(target, 0));
	return nullptr;
}

} // namespace Virel
