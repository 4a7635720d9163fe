#include "lang/vm/SinePairing.h"

#include "lang/vm/ArgumentHoisting.h"

#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/IntrinsicInst.h>
#include <llvm/IR/Module.h>

#include <algorithm>
#include <map>
#include <vector>

namespace SinePairing
{

const char* const sine_pair_symbol = "virel_sin_pair";
const char* const sine_cosine_pair_symbol = "virel_sincos_pair";

namespace
{

bool isDoubleCall(const llvm::Instruction& instruction, llvm::Intrinsic::ID id)
{
	const auto* call = llvm::dyn_cast<llvm::IntrinsicInst>(&instruction);
	return call && call->getIntrinsicID() == id && call->getType()->isDoubleTy();
}

/// The sine and cosine calls of one argument in a block.
struct Group
{
	llvm::Value* argument = nullptr;
	llvm::CallInst* sine = nullptr;
	llvm::CallInst* cosine = nullptr;
	llvm::Instruction* earliest = nullptr;
	bool several = false; // More than one sine or cosine: left alone.

	std::vector<llvm::CallInst*> calls() const
	{
		std::vector<llvm::CallInst*> list;
		for(llvm::CallInst* call : { sine, cosine })
			if(call)
				list.push_back(call);
		return list;
	}
};

/// True when nothing of the block up to `last` (itself included) uses the result of `call`.
bool unusedUpTo(const llvm::Instruction* call, const llvm::Instruction* last)
{
	for(const llvm::User* user : call->users())
	{
		const auto* instruction = llvm::dyn_cast<llvm::Instruction>(user);
		if(instruction && instruction->getParent() == last->getParent() && (instruction == last || instruction->comesBefore(last)))
			return false;
	}
	return true;
}

/// True when value is available before instruction (of the same block): not an instruction of the block at or
/// after it.
bool availableBefore(const llvm::Value* value, const llvm::Instruction* instruction)
{
	const auto* definition = llvm::dyn_cast<llvm::Instruction>(value);
	return !definition || definition->getParent() != instruction->getParent() || definition->comesBefore(instruction);
}

/// Where one call can take the place of the calls of both groups (a's first call before b's), or null: at a's first
/// call when b's argument is there already, at b's first call when nothing up to it uses a result of a, else at a's
/// first call with b's argument computed before it. Either way neither group feeds the other.
llvm::Instruction* pairPosition(const Group& a, const Group& b)
{
	if(availableBefore(b.argument, a.earliest))
		return a.earliest;
	const std::vector<llvm::CallInst*> a_calls = a.calls();
	if(std::all_of(a_calls.begin(), a_calls.end(), [&b](const llvm::CallInst* call) { return unusedUpTo(call, b.earliest); }))
		return b.earliest;
	std::vector<llvm::Instruction*> chain;
	if(!ArgumentHoisting::hoistableAbove(a.earliest, b.argument, a_calls, chain))
		return nullptr;
	for(llvm::Instruction* i : chain)
		i->moveBefore(a.earliest);
	return a.earliest;
}

llvm::Type* pairType(llvm::LLVMContext& context)
{
	return llvm::FixedVectorType::get(llvm::Type::getDoubleTy(context), 2);
}

llvm::FunctionCallee declare(llvm::Module& module, const char* symbol, llvm::FunctionType* type, bool reads_no_memory)
{
	llvm::FunctionCallee callee = module.getOrInsertFunction(symbol, type);
	if(auto* declaration = llvm::dyn_cast<llvm::Function>(callee.getCallee()))
	{
		if(reads_no_memory)
			declaration->setDoesNotAccessMemory();
		else
			declaration->setOnlyAccessesArgMemory();
		declaration->setDoesNotThrow();
		declaration->setWillReturn();
	}
	return callee;
}

void replaceByPair(const Group& a, const Group& b, llvm::Instruction* position)
{
	llvm::Module& module = *position->getModule();
	llvm::LLVMContext& context = module.getContext();
	llvm::Type* pair_type = pairType(context);
	llvm::IRBuilder<> builder(position);
	llvm::Value* arguments = llvm::PoisonValue::get(pair_type);
	arguments = builder.CreateInsertElement(arguments, a.argument, uint64_t(0));
	arguments = builder.CreateInsertElement(arguments, b.argument, uint64_t(1));
	const auto replace = [&builder](llvm::CallInst* first, llvm::CallInst* second, llvm::Value* pair) {
		if(first)
			first->replaceAllUsesWith(builder.CreateExtractElement(pair, uint64_t(0)));
		if(second)
			second->replaceAllUsesWith(builder.CreateExtractElement(pair, uint64_t(1)));
	};
	if(!a.cosine && !b.cosine)
	{
		llvm::FunctionCallee callee = declare(module, sine_pair_symbol, llvm::FunctionType::get(pair_type, { pair_type }, false), true);
		llvm::CallInst* pair = builder.CreateCall(callee, { arguments });
		pair->setDoesNotThrow();
		replace(a.sine, b.sine, pair);
	}
	else
	{
		// The C function returns its two vectors through pointers: slots in the entry block.
		llvm::Type* pointer_type = pair_type->getPointerTo();
		llvm::FunctionCallee callee = declare(module, sine_cosine_pair_symbol,
			llvm::FunctionType::get(llvm::Type::getVoidTy(context), { pair_type, pointer_type, pointer_type }, false), false);
		llvm::BasicBlock& entry = position->getFunction()->getEntryBlock();
		llvm::IRBuilder<> entry_builder(&entry, entry.getFirstInsertionPt());
		llvm::AllocaInst* sines = entry_builder.CreateAlloca(pair_type);
		llvm::AllocaInst* cosines = entry_builder.CreateAlloca(pair_type);
		sines->setAlignment(llvm::Align(16));
		cosines->setAlignment(llvm::Align(16));
		llvm::CallInst* pair = builder.CreateCall(callee, { arguments, sines, cosines });
		pair->setDoesNotThrow();
		replace(a.sine, b.sine, builder.CreateAlignedLoad(pair_type, sines, llvm::Align(16)));
		replace(a.cosine, b.cosine, builder.CreateAlignedLoad(pair_type, cosines, llvm::Align(16)));
	}
	for(const Group* group : { &a, &b })
		for(llvm::CallInst* call : group->calls())
			call->eraseFromParent();
}

/// The groups of the block, in the order of their first calls.
std::vector<Group> groupsOf(llvm::BasicBlock& block)
{
	std::vector<Group> groups;
	std::map<llvm::Value*, size_t> index;
	for(llvm::Instruction& instruction : block)
	{
		const bool sine = isDoubleCall(instruction, llvm::Intrinsic::sin);
		if(!sine && !isDoubleCall(instruction, llvm::Intrinsic::cos))
			continue;
		auto* call = llvm::cast<llvm::CallInst>(&instruction);
		llvm::Value* argument = call->getArgOperand(0);
		const auto found = index.emplace(argument, groups.size());
		if(found.second)
		{
			groups.emplace_back();
			groups.back().argument = argument;
			groups.back().earliest = call;
		}
		Group& group = groups[found.first->second];
		llvm::CallInst*& slot = sine ? group.sine : group.cosine;
		group.several = group.several || slot;
		slot = call;
	}
	return groups;
}

} // namespace

unsigned pairIndependentSines(llvm::Function& function)
{
	typedef bool (*Rule)(const Group&, const Group&);
	const Rule rules[] = {
		[](const Group& a, const Group& b) { return !a.cosine && !b.cosine; }, // two sines
		[](const Group& a, const Group& b) { return a.sine && a.cosine && b.sine && b.cosine; }, // two sincos
		// A sincos and a lone cosine: the sine of the cosine's argument comes with the two-lane sincos nearly free.
		[](const Group& a, const Group& b) { return a.cosine && b.cosine && !a.sine != !b.sine; },
	};
	unsigned pairs = 0;
	for(llvm::BasicBlock& block : function)
	{
		std::vector<Group> groups = groupsOf(block);
		std::vector<bool> done(groups.size(), false);
		for(size_t i = 0; i < groups.size(); ++i)
			done[i] = groups[i].several;
		// In block order, each group with the first later one that it can go with: first those whose results are all
		// used, then a sine and cosine with a lone cosine.
		for(const Rule goes_with : rules)
			for(size_t i = 0; i < groups.size(); ++i)
			{
				for(size_t k = i + 1; k < groups.size() && !done[i]; ++k)
				{
					if(done[k] || !goes_with(groups[i], groups[k]))
						continue;
					llvm::Instruction* position = pairPosition(groups[i], groups[k]);
					if(!position)
						continue;
					replaceByPair(groups[i], groups[k], position);
					done[i] = done[k] = true;
					++pairs;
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
