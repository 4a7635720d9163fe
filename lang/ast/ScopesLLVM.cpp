// LLVM IR of variables, let blocks, if expressions, named constants and buffer roots.
//
// Reference counting: every emitted value is owned by its consumer. A use of a variable takes a reference of its own:
// the increment for a string, varray or closure, and for a structure or tuple holding counted objects an increment of
// each of them (emitIncrRefCountDeep), so that a let block can release every clause value at its end, whatever its
// type, while the block's result keeps what it returns alive.

#include "lang/ast/IfExpression.h"
#include "lang/ast/LLVMEmitParams.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/BufferRoot.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionDefinitionLLVM.h"

#include <llvm/IR/Module.h>

namespace Virel
{

// Picks the emitted value by how the name was bound. Captured variables are handled first, since
// for them the binding tells where the value came from and not where it can be read inside the
// closure body. Functions and named constants hand the work to the node they are bound to.
llvm::Value* Variable::emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr)
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Module& module = *params.module;

	// Inside a closure body the original argument or let value belongs to another function, so it
	// has to be read from the structure of captured variables that the closure receives as an
	// argument.
	if(isCaptured() && (binding_type == LetVariable || binding_type == ArgumentVariable))
	{
		FunctionDefinition* def = params.currently_building_func_def;
		llvm::StructType* struct_type = llvm::cast<llvm::StructType>(def->getCapturedVarStructLLVMType()->LLVMType(module));
		llvm::Value* a = emitCapturedVarStructAddress(b, module, params.currently_building_func->getArg(def->capturedVarStructArgIndex()),
			def->getClosureLLVMType(module), "cap_var_structure");
		// The innermost definition is last in enclosing_lambdas, and it is the one whose body is
		// being emitted. Its own numbering of captured variables gives the field.
		llvm::Value* p = b.CreateStructGEP(struct_type, a, (unsigned)enclosing_lambdas.back()->capturedVarIndex(*this));
		const TypeRef t = type();
		// Types passed by value are loaded from the field. The others are represented by a
		// pointer, so the address of the field is already the value.
		llvm::Value* v = t->passByValue() ? b.CreateLoad(t->LLVMType(module), p) : p;
		if(params.emit_refcounting_code)
			emitIncrRefCountDeep(params, *t, v, "Variable::emitLLVMCode for captured var " + name);
		return v;
	}

	switch(binding_type)
	{
	case BoundToGlobalDefVariable: return bound_function->emitLLVMCode(params, ret_space_ptr);
	case BoundToNamedConstant: return bound_named_constant->emitLLVMCode(params, ret_space_ptr);
	case ArgumentVariable:
	{
		// When the caller supplies argument values they stand in for the parameters of the LLVM
		// function and are indexed directly by arg_index.
		if(!params.argument_values.empty())
			return params.argument_values[arg_index];
		// The position of an argument in the LLVM function can differ from its position in the
		// language, so the index is translated first.
		llvm::Value* v = params.currently_building_func->getArg(params.currently_building_func_def->llvmArgIndex((unsigned)arg_index));
		if(params.emit_refcounting_code)
			emitIncrRefCountDeep(params, *type(), v, "Variable::emitLLVMCode for argument var " + name);
		return v;
	}
	case LetVariable:
	{
		// The enclosing let block stores the value of each clause before it emits what follows. A
		// miss here means that this order was broken.
		const auto found = params.let_values.find(bound_let_node);
		if(found == params.let_values.end())
			throw ExceptionWithPosition("Internal error: let variable '" + name + "' used before its value was emitted.", errorContext(*this));
		llvm::Value* v = found->second;
		const TypeRef t = type();
		// A clause with several names holds one tuple, and let_var_index selects the component.
		// The tuple is addressed through a pointer, so a component passed by value needs a load,
		// while another is used in place. With a clause naming a and b, b reads field 1.
		if(bound_let_node->vars.size() > 1)
		{
			llvm::Type* tuple_type = bound_let_node->type()->LLVMType(module);
			v = b.CreateStructGEP(tuple_type, v, (unsigned)let_var_index);
			if(t->passByValue())
				v = b.CreateLoad(t->LLVMType(module), v);
		}
		if(params.emit_refcounting_code)
			emitIncrRefCountDeep(params, *t, v, "Variable::emitLLVMCode for let var " + name);
		return v;
	}
	default: return nullptr;
	}
}

// No return space is passed on: the space given to a let block is meant for the block's result and
// not for the value of a clause.
llvm::Value* LetNode::emitLLVMCode(LLVMEmitParams& params, llvm::Value*) { return value->emitLLVMCode(params, nullptr); }

// Emits the clauses, then the result, then the release of the clauses. The values are shared with
// the variables through let_values, keyed by clause node, so variables find them without searching
// by name.
llvm::Value* LetBlock::emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr)
{
	params.let_block_stack.push_back(this);
	// Source order matters, because the value of a later clause may use the names of earlier ones.
	for(const LetNodeRef& let : lets)
	{
		llvm::Value* v = let->emitLLVMCode(params, nullptr);
		const TypeRef t = let->type();
		if(params.emit_trace_code && t.nonNull() && t->kind == Type::FloatKind)
			emitTracePrintFloat(params, let->vars[0].name, v);
		params.let_values[let.getPointer()] = v;
	}
	// The result has to be emitted before the cleanup below. It takes its own references while the
	// clause values still hold theirs, so a returned string does not drop to zero.
	llvm::Value* r = expr->emitLLVMCode(params, ret_space_ptr);
	params.let_block_stack.pop_back();

	for(const LetNodeRef& let : lets)
	{
		const TypeRef t = let->type();
		if(t.nonNull())
			emitValueCleanup(params, *t, params.let_values[let.getPointer()], "Let block for let var " + let->vars[0].name + " decrement/destructor");
	}
	return r;
}

// Emits a conditional branch with one block per side and joins the two results in a phi node. The
// type of the then side is used for both, so both sides must have the same type by now.
llvm::Value* IfExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr)
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::LLVMContext& context = *params.context;
	const TypeRef t = then_expr->type();
	if(t.isNull())
		throw ExceptionWithPosition("Internal error: if expression type unknown in code emission.", errorContext(*this));
	llvm::Type* llvm_type = t->LLVMType(*params.module);
	llvm::Value* result_space = nullptr;
	// Results that are not passed by value need memory. The caller's space is used when there is
	// one, otherwise a single slot is allocated that both sides can share, since only one of them
	// runs.
	if(!t->passByValue())
		result_space = ret_space_ptr ? ret_space_ptr : createEntryBlockAlloca(params, llvm_type, b.getInt32(1), "if ret");

	llvm::Value* c = condition->emitLLVMCode(params, nullptr);
	llvm::Function* f = params.currently_building_func;
	llvm::BasicBlock* then_block = llvm::BasicBlock::Create(context, "then", f);
	// Created without a parent function and inserted later, so that blocks emitted by a nested
	// expression in the then side come before them in the function.
	llvm::BasicBlock* else_block = llvm::BasicBlock::Create(context, "else");
	llvm::BasicBlock* merge = llvm::BasicBlock::Create(context, "ifcont");
	b.CreateCondBr(c, then_block, else_block);

	b.SetInsertPoint(then_block);
	llvm::Value* x = then_expr->emitLLVMCode(params, result_space);
	b.CreateBr(merge);
	// A nested if or other branching code moves the insert point. The phi node must name the block
	// that really jumps to the merge, which may no longer be then_block.
	llvm::BasicBlock* bx = b.GetInsertBlock();

	else_block->insertInto(f);
	b.SetInsertPoint(else_block);
	llvm::Value* y = else_expr->emitLLVMCode(params, result_space);
	b.CreateBr(merge);
	llvm::BasicBlock* by = b.GetInsertBlock();

	merge->insertInto(f);
	b.SetInsertPoint(merge);
	// By-value results are merged as values, the others as pointers to wherever each side left its
	// result.
	llvm::PHINode* phi = b.CreatePHI(t->passByValue() ? llvm_type : llvm::PointerType::get(llvm_type, 0), 2, "iftmp");
	phi->addIncoming(x, bx);
	phi->addIncoming(y, by);
	return phi;
}

// The value expression is emitted again at each use, in the function being built at that moment.
llvm::Value* NamedConstant::emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr) { return value_expr->emitLLVMCode(params, ret_space_ptr); }

llvm::Value* BufferRoot::emitLLVMCode(LLVMEmitParams&, llvm::Value*) { return nullptr; }

} // namespace Virel
