/*
 * Decides whether an argument's computation can move above an earlier call, and lists what would
 * have to move; it moves nothing itself. One pass forward from the position notes writes and
 * possible exits, then a walk back from the definition gathers operands and tests each needed
 * instruction.
 */
#include "lang/vm/ArgumentHoisting.h"

#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/Analysis/ValueTracking.h>
#include <llvm/IR/Instructions.h>

#include <algorithm>

namespace ArgumentHoisting
{

namespace
{

const size_t max_hoisted = 32;

} // namespace

// The chain must come in empty, since its size is tested against the limit and the whole of it is
// reversed. After a false result it may hold a partial list.
bool hoistableAbove(llvm::Instruction* position, llvm::Value* value, const std::vector<llvm::CallInst*>& forbidden,
	std::vector<llvm::Instruction*>& chain)
{
	auto* definition = llvm::dyn_cast<llvm::Instruction>(value);
	if(!definition || definition->getParent() != position->getParent() || definition->comesBefore(position))
		return true;
	if(definition == position)
		return false;
	bool writes_between = false;
	bool always_reached = true;
	for(llvm::Instruction* i = position->getNextNode(); i != definition; i = i->getNextNode())
	{
		always_reached = always_reached && llvm::isGuaranteedToTransferExecutionToSuccessor(i);
		writes_between = writes_between || i->mayWriteToMemory();
	}
	// Walk back from the definition, collecting what is needed; operands come before their users.
	llvm::SmallPtrSet<const llvm::Instruction*, 16> needed;
	const auto need = [&](llvm::Value* operand) {
		auto* instruction = llvm::dyn_cast<llvm::Instruction>(operand);
		if(!instruction || instruction->getParent() != position->getParent() || instruction->comesBefore(position))
			return true;
		if(instruction == position || std::find(forbidden.begin(), forbidden.end(), instruction) != forbidden.end())
			return false;
		needed.insert(instruction);
		return true;
	};
	if(!need(definition))
		return false;
	// Going backwards meets users before their operands, so an operand is already marked as needed
	// when the walk reaches it.
	for(llvm::Instruction* i = definition; i != position; i = i->getPrevNode())
	{
		if(!needed.count(i))
			continue;
		// The two flags cover the whole stretch, so one write anywhere in it bars every needed
		// load. PHI nodes must stay at the head of their block.
		if(i->mayHaveSideEffects() || llvm::isa<llvm::PHINode>(i) || (writes_between && i->mayReadFromMemory())
			|| (!always_reached && !llvm::isSafeToSpeculativelyExecute(i)) || chain.size() == max_hoisted)
			return false;
		chain.push_back(i);
		for(llvm::Value* operand : i->operands())
			if(!need(operand))
				return false;
	}
	std::reverse(chain.begin(), chain.end());
	return true;
}

} // namespace ArgumentHoisting
