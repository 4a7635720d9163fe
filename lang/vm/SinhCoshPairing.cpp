#include "lang/vm/SinhCoshPairing.h"

#include "lang/vm/ArgumentHoisting.h"

#include "lang/frontend/FunctionSignature.h"
#include "lang/frontend/Type.h"

#include <llvm/ADT/MapVector.h>
#include <llvm/ADT/PostOrderIterator.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>

#include <algorithm>
#include <vector>

namespace SinhCoshPairing
{

const char* const pair_symbol = "sinhCoshDouble";
const char* const two_lane_symbol = "sinhCosh2Double";

namespace
{

/// The symbol of the double external of that name ("sinh" or "cosh"), made once.
const std::string& externalSymbol(const char* name)
{
	static const std::string sinh = Virel::FunctionSignature("sinh", { new Virel::Double() }).symbolName();
	static const std::string cosh = Virel::FunctionSignature("cosh", { new Virel::Double() }).symbolName();
	return std::string(name) == "sinh" ? sinh : cosh;
}

/// The declaration of the external of that symbol and type double(double), or null when the module has none (a
/// definition of the name is a Virel function of the program, not the external).
llvm::Function* externalDeclaration(llvm::Module& module, const std::string& symbol)
{
	llvm::Function* f = module.getFunction(symbol);
	if(!f || !f->isDeclaration())
		return nullptr;
	llvm::Type* d = llvm::Type::getDoubleTy(module.getContext());
	if(f->getReturnType() != d || f->arg_size() != 1 || f->getFunctionType()->getParamType(0) != d || f->isVarArg())
		return nullptr;
	return f;
}

llvm::FunctionCallee pairDeclaration(llvm::Module& module)
{
	llvm::LLVMContext& context = module.getContext();
	llvm::Type* d = llvm::Type::getDoubleTy(context);
	llvm::FunctionType* type = llvm::FunctionType::get(llvm::StructType::get(context, { d, d }), { d }, false);
	llvm::FunctionCallee callee = module.getOrInsertFunction(pair_symbol, type);
	if(auto* f = llvm::dyn_cast<llvm::Function>(callee.getCallee()))
	{
		f->setDoesNotAccessMemory();
		f->setDoesNotThrow();
		f->setWillReturn();
	}
	return callee;
}

struct Call
{
	llvm::CallInst* call;
	unsigned field; // 0 for sinh, 1 for cosh: the pair's element that replaces it.
};

unsigned pairCallsIn(llvm::Function& function, llvm::Function* sinh, llvm::Function* cosh)
{
	// The calls by argument, blocks in reverse post-order: a call comes after every call that dominates it. Arguments
	// in the order met, so that the same function is always rewritten the same way.
	llvm::MapVector<llvm::Value*, std::vector<Call>> calls;
	llvm::ReversePostOrderTraversal<llvm::Function*> order(&function);
	for(llvm::BasicBlock* block : order)
		for(llvm::Instruction& instruction : *block)
			if(auto* call = llvm::dyn_cast<llvm::CallInst>(&instruction))
			{
				const llvm::Function* callee = call->getCalledFunction();
				if(callee && (callee == sinh || callee == cosh) && call->arg_size() == 1)
					calls[call->getArgOperand(0)].push_back(Call{ call, callee == sinh ? 0u : 1u });
			}

	unsigned made = 0;
	std::unique_ptr<llvm::DominatorTree> dominators;
	for(auto& entry : calls)
	{
		std::vector<Call>& list = entry.second;
		bool both = false;
		for(const Call& c : list)
			both = both || c.field != list.front().field;
		if(!both)
			continue;
		if(!dominators)
			dominators = std::make_unique<llvm::DominatorTree>(function);

		std::vector<llvm::CallInst*> pairs;
		for(size_t i = 0; i < list.size(); ++i)
		{
			llvm::CallInst* call = list[i].call;
			llvm::CallInst* pair = nullptr;
			for(llvm::CallInst* p : pairs)
				if(dominators->dominates(p, call))
					pair = p;
			if(!pair)
			{
				// A new pair only where it also serves a call of the other function.
				bool serves_other = false;
				for(size_t j = i + 1; j < list.size() && !serves_other; ++j)
					serves_other = list[j].field != list[i].field && dominators->dominates(call, list[j].call);
				if(!serves_other)
					continue;
				llvm::IRBuilder<> builder(call);
				pair = builder.CreateCall(pairDeclaration(*function.getParent()), { entry.first });
				pair->setCallingConv(call->getCallingConv());
				pairs.push_back(pair);
				++made;
			}
			llvm::IRBuilder<> builder(call);
			llvm::Value* value = builder.CreateExtractValue(pair, { list[i].field });
			value->takeName(call);
			call->replaceAllUsesWith(value);
			call->eraseFromParent();
		}
	}
	return made;
}

/// { [2 x double] sinh, [2 x double] cosh }: FastMath::SinhCosh2.
llvm::StructType* twoLaneResultType(llvm::LLVMContext& context)
{
	llvm::Type* lanes = llvm::ArrayType::get(llvm::Type::getDoubleTy(context), 2);
	return llvm::StructType::get(context, { lanes, lanes });
}

llvm::FunctionCallee twoLaneDeclaration(llvm::Module& module)
{
	llvm::LLVMContext& context = module.getContext();
	llvm::Type* d = llvm::Type::getDoubleTy(context);
	llvm::StructType* result = twoLaneResultType(context);
	llvm::FunctionType* type = llvm::FunctionType::get(llvm::Type::getVoidTy(context), { d, d, result->getPointerTo() }, false);
	llvm::FunctionCallee callee = module.getOrInsertFunction(two_lane_symbol, type);
	if(auto* f = llvm::dyn_cast<llvm::Function>(callee.getCallee()))
	{
		f->addParamAttr(2, llvm::Attribute::NoAlias);
		f->addParamAttr(2, llvm::Attribute::NoCapture);
		f->addParamAttr(2, llvm::Attribute::WriteOnly);
		f->setOnlyAccessesArgMemory();
		f->setDoesNotThrow();
		f->setWillReturn();
	}
	return callee;
}

/// A call of the pair native or of either external: what a lane of the two-lane native computes.
struct Computation
{
	llvm::CallInst* call;
	int field; // 0 for sinh, 1 for cosh, -1 for the pair.
};

/// Replaces the uses of c by the values of its lane of the result that the two-lane call at builder's place wrote.
void replaceByLane(const Computation& c, unsigned lane, llvm::IRBuilder<>& builder, llvm::StructType* type, llvm::Value* result)
{
	const auto load = [&](unsigned field) {
		llvm::Value* address = builder.CreateInBoundsGEP(type, result, { builder.getInt32(0), builder.getInt32(field), builder.getInt32(lane) });
		return builder.CreateLoad(builder.getDoubleTy(), address);
	};
	if(c.field >= 0)
	{
		llvm::Value* value = load(unsigned(c.field));
		value->takeName(c.call);
		c.call->replaceAllUsesWith(value);
		return;
	}
	std::vector<llvm::User*> users(c.call->user_begin(), c.call->user_end());
	for(llvm::User* user : users)
		if(auto* extract = llvm::dyn_cast<llvm::ExtractValueInst>(user))
			if(extract->getNumIndices() == 1)
			{
				llvm::Value* value = load(extract->getIndices()[0]);
				value->takeName(extract);
				extract->replaceAllUsesWith(value);
				extract->eraseFromParent();
			}
	if(!c.call->use_empty())
	{
		llvm::Value* pair = llvm::UndefValue::get(c.call->getType());
		pair = builder.CreateInsertValue(pair, load(0), { 0u });
		pair = builder.CreateInsertValue(pair, load(1), { 1u });
		c.call->replaceAllUsesWith(pair);
	}
}

unsigned joinCallsIn(llvm::Function& function, const llvm::Function* pair, const llvm::Function* sinh, const llvm::Function* cosh)
{
	llvm::StructType* type = twoLaneResultType(function.getContext());
	llvm::AllocaInst* result = nullptr; // One for the function: each call's lanes are read right after it.
	unsigned made = 0;
	std::vector<llvm::Instruction*> chain;
	for(llvm::BasicBlock& block : function)
	{
		std::vector<Computation> computations;
		for(llvm::Instruction& instruction : block)
			if(auto* call = llvm::dyn_cast<llvm::CallInst>(&instruction))
			{
				const llvm::Function* callee = call->getCalledFunction();
				if(callee && call->arg_size() == 1 && (callee == pair || callee == sinh || callee == cosh))
					computations.push_back(Computation{ call, callee == pair ? -1 : callee == sinh ? 0 : 1 });
			}
		std::vector<bool> joined(computations.size(), false);
		for(size_t i = 0; i < computations.size(); ++i)
			for(size_t j = i + 1; j < computations.size() && !joined[i]; ++j)
			{
				const Computation& a = computations[i];
				const Computation& b = computations[j];
				if(joined[j] || a.call->getArgOperand(0) == b.call->getArgOperand(0))
					continue;
				chain.clear();
				if(!ArgumentHoisting::hoistableAbove(a.call, b.call->getArgOperand(0), {}, chain))
					continue;
				for(llvm::Instruction* instruction : chain)
					instruction->moveBefore(a.call);
				if(!result)
				{
					llvm::IRBuilder<> entry(&function.getEntryBlock(), function.getEntryBlock().begin());
					result = entry.CreateAlloca(type);
				}
				llvm::IRBuilder<> builder(a.call);
				builder.CreateCall(twoLaneDeclaration(*function.getParent()),
					{ a.call->getArgOperand(0), b.call->getArgOperand(0), result });
				replaceByLane(a, 0, builder, type, result);
				replaceByLane(b, 1, builder, type, result);
				a.call->eraseFromParent();
				b.call->eraseFromParent();
				joined[i] = joined[j] = true;
				++made;
			}
	}
	return made;
}

} // namespace

unsigned pairCalls(llvm::Module& module)
{
	llvm::Function* sinh = externalDeclaration(module, externalSymbol("sinh"));
	llvm::Function* cosh = externalDeclaration(module, externalSymbol("cosh"));
	if(!sinh || !cosh || sinh->use_empty() || cosh->use_empty())
		return 0;
	unsigned made = 0;
	for(llvm::Function& f : module)
		if(!f.isDeclaration())
			made += pairCallsIn(f, sinh, cosh);
	return made;
}

unsigned joinCalls(llvm::Module& module)
{
	const llvm::Function* sinh = externalDeclaration(module, externalSymbol("sinh"));
	const llvm::Function* cosh = externalDeclaration(module, externalSymbol("cosh"));
	const llvm::Function* pair = module.getFunction(pair_symbol);
	if(pair && !pair->isDeclaration())
		pair = nullptr;
	unsigned used = 0;
	for(const llvm::Function* f : { sinh, cosh, pair })
		used += f ? unsigned(f->getNumUses()) : 0u;
	if(used < 2)
		return 0;
	unsigned made = 0;
	for(llvm::Function& f : module)
		if(!f.isDeclaration())
			made += joinCallsIn(f, pair, sinh, cosh);
	return made;
}

} // namespace SinhCoshPairing
