#include "lang/vm/SinhCoshPairing.h"

#include "lang/frontend/FunctionSignature.h"
#include "lang/frontend/Type.h"

#include <llvm/ADT/MapVector.h>
#include <llvm/ADT/PostOrderIterator.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>

#include <vector>

namespace SinhCoshPairing
{

const char* const pair_symbol = "sinhCoshDouble";

namespace
{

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

} // namespace

unsigned pairCalls(llvm::Module& module)
{
	static const std::string sinh_symbol = Virel::FunctionSignature("sinh", { new Virel::Double() }).symbolName();
	static const std::string cosh_symbol = Virel::FunctionSignature("cosh", { new Virel::Double() }).symbolName();
	llvm::Function* sinh = externalDeclaration(module, sinh_symbol);
	llvm::Function* cosh = externalDeclaration(module, cosh_symbol);
	if(!sinh || !cosh || sinh->use_empty() || cosh->use_empty())
		return 0;
	unsigned made = 0;
	for(llvm::Function& f : module)
		if(!f.isDeclaration())
			made += pairCallsIn(f, sinh, cosh);
	return made;
}

} // namespace SinhCoshPairing
