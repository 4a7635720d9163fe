#include "lang/vm/SinePairing.h"

#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/Analysis/ValueTracking.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/IntrinsicInst.h>
#include <llvm/IR/Module.h>

#include <algorithm>
#include <vector>

namespace SinePairing
{

const char* const sine_pair_symbol = "virel_sin_pair";

namespace
{

bool isDoubleCall(const llvm::Instruction& instruction, llvm::Intrinsic::ID id)
{
	const auto* call = llvm::dyn_cast<llvm::IntrinsicInst>(&instruction);
	return call && call->getIntrinsicID() == id && call->getType()->isDoubleTy();
}

bool hasCosineInBlock(const llvm::Value* argument, const llvm::BasicBlock* block)
{
	for(const llvm::User* user : argument->users())
	{
		const auto* instruction = llvm::dyn_cast<llvm::Instruction>(user);
		if(instruction && instruction->getParent() == block && isDoubleCall(*instruction, llvm::Intrinsic::cos))
			return true;
	}
	return false;
}

/// True when value is available before instruction (of the same block): not an instruction of the block at or
/// after it.
bool availableBefore(const llvm::Value* value, const llvm::Instruction* instruction)
{
	const auto* definition = llvm::dyn_cast<llvm::Instruction>(value);
	return !definition || definition->getParent() != instruction->getParent() || definition->comesBefore(instruction);
}

/// True when nothing of the block up to `last` (itself included) uses the result of `first`.
bool unusedUpTo(const llvm::Instruction* first, const llvm::Instruction* last)
{
	for(const llvm::User* user : first->users())
	{
		const auto* instruction = llvm::dyn_cast<llvm::Instruction>(user);
		if(instruction && instruction->getParent() == last->getParent() && (instruction == last || instruction->comesBefore(last)))
			return false;
	}
	return true;
}

const size_t max_hoisted = 32;

/// The instructions between first and second that the second's argument is computed from, in block order, when
/// all of them can move before first: none is first or comes from it, none has side effects, none reads memory
/// that something between the two may write, and everything between the two passes control on. False otherwise.
bool hoistableArgument(llvm::CallInst* first, llvm::CallInst* second, std::vector<llvm::Instruction*>& chain)
{
	bool writes_between = false;
	for(llvm::Instruction* i = first->getNextNode(); i != second; i = i->getNextNode())
	{
		if(!llvm::isGuaranteedToTransferExecutionToSuccessor(i))
			return false;
		writes_between = writes_between || i->mayWriteToMemory();
	}
	// Walk back from the second, collecting what is needed; operands come before their users.
	llvm::SmallPtrSet<const llvm::Instruction*, 16> needed;
	const auto need = [&](llvm::Value* value) {
		auto* instruction = llvm::dyn_cast<llvm::Instruction>(value);
		if(!instruction || instruction->getParent() != first->getParent() || instruction->comesBefore(first))
			return true;
		if(instruction == first)
			return false;
		needed.insert(instruction);
		return true;
	};
	if(!need(second->getArgOperand(0)))
		return false;
	for(llvm::Instruction* i = second->getPrevNode(); i != first; i = i->getPrevNode())
	{
		if(!needed.count(i))
			continue;
		if(i->mayHaveSideEffects() || llvm::isa<llvm::PHINode>(i) || (writes_between && i->mayReadFromMemory())
			|| chain.size() == max_hoisted)
			return false;
		chain.push_back(i);
		for(llvm::Value* operand : i->operands())
			if(!need(operand))
				return false;
	}
	std::reverse(chain.begin(), chain.end());
	return true;
}

/// Where one call can take the place of both sines (first before second in the block), or null: at the first when
/// the second's argument is there already or can be computed before it, at the second when the first's result is
/// not used up to it. Either way neither feeds the other.
llvm::Instruction* pairPosition(llvm::CallInst* first, llvm::CallInst* second)
{
	if(availableBefore(second->getArgOperand(0), first))
		return first;
	if(unusedUpTo(first, second))
		return second;
	std::vector<llvm::Instruction*> chain;
	if(!hoistableArgument(first, second, chain))
		return nullptr;
	for(llvm::Instruction* i : chain)
		i->moveBefore(first);
	return first;
}

llvm::FunctionCallee sinePairFunction(llvm::Module& module)
{
	llvm::Type* pair_type = llvm::FixedVectorType::get(llvm::Type::getDoubleTy(module.getContext()), 2);
	llvm::FunctionCallee callee = module.getOrInsertFunction(sine_pair_symbol, llvm::FunctionType::get(pair_type, { pair_type }, false));
	if(auto* declaration = llvm::dyn_cast<llvm::Function>(callee.getCallee()))
	{
		declaration->setDoesNotAccessMemory();
		declaration->setDoesNotThrow();
		declaration->setWillReturn();
	}
	return callee;
}

void replaceByPair(llvm::CallInst* first, llvm::CallInst* second, llvm::Instruction* position, llvm::FunctionCallee callee)
{
	llvm::IRBuilder<> builder(position);
	llvm::Value* arguments = llvm::PoisonValue::get(callee.getFunctionType()->getReturnType());
	arguments = builder.CreateInsertElement(arguments, first->getArgOperand(0), uint64_t(0));
	arguments = builder.CreateInsertElement(arguments, second->getArgOperand(0), uint64_t(1));
	llvm::CallInst* pair = builder.CreateCall(callee, { arguments });
	pair->setDoesNotThrow();
	first->replaceAllUsesWith(builder.CreateExtractElement(pair, uint64_t(0)));
	second->replaceAllUsesWith(builder.CreateExtractElement(pair, uint64_t(1)));
	first->eraseFromParent();
	second->eraseFromParent();
}

} // namespace

unsigned pairIndependentSines(llvm::Function& function)
{
	unsigned pairs = 0;
	for(llvm::BasicBlock& block : function)
	{
		std::vector<llvm::CallInst*> sines;
		for(llvm::Instruction& instruction : block)
			if(isDoubleCall(instruction, llvm::Intrinsic::sin) && !hasCosineInBlock(instruction.getOperand(0), &block))
				sines.push_back(llvm::cast<llvm::CallInst>(&instruction));
		// In block order, each sine with the first later one that it can go with.
		for(size_t i = 0; i < sines.size(); ++i)
		{
			if(!sines[i])
				continue;
			for(size_t k = i + 1; k < sines.size(); ++k)
			{
				llvm::Instruction* position = sines[k] ? pairPosition(sines[i], sines[k]) : nullptr;
				if(!position)
					continue;
				replaceByPair(sines[i], sines[k], position, sinePairFunction(*function.getParent()));
				sines[i] = sines[k] = nullptr;
				++pairs;
				break;
			}
		}
	}
	return pairs;
}

unsigned pairIndependentSines(llvm::Module& module)
{
	unsigned pairs = 0;
	for(llvm::Function& function : module)
		if(!function.isDeclaration())
			pairs += pairIndependentSines(function);
	return pairs;
}

} // namespace SinePairing
