// LLVM IR of calls: bound calls through the callee's plain function, calls of function values through the closure's
// function pointer, and structure field and tuple element access in place.

#include "lang/ast/LLVMEmitParams.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/GetFieldBuiltInFunc.h"
#include "lang/vm/GetTupleElementBuiltInFunc.h"

#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

// Yields text only for the cleanup message of a closure call. A callee that is not a variable
// falls through to static_function_name, which is empty for such calls.
std::string calleeNameOf(const FunctionExpression& call)
{
	if(call.get_func_expr.nonNull() && call.get_func_expr->node_type == VariableType)
		return static_cast<const Variable&>(*call.get_func_expr).name;
	return call.static_function_name;
}

/// a.field or elem(tuple, i): the address of the member inside the first argument, loaded when passed by value.
llvm::Value* emitMemberAccess(LLVMEmitParams& params, FunctionExpression& call, const Type& aggregate, unsigned index)
{
	llvm::IRBuilder<>& b = *params.builder;
	const bool is_structure = aggregate.kind == Type::StructureTypeKind;
	const Type& member = is_structure ? *static_cast<const StructureType&>(aggregate).component_types[index]
									  : *static_cast<const TupleType&>(aggregate).component_types[index];
	const std::string member_name = is_structure ? static_cast<const StructureType&>(aggregate).component_names[index] : "field " + std::to_string(index);

	ASTNode& arg = *call.argument_expressions[0];
	llvm::Value* p = arg.emitLLVMCode(params, nullptr);
	// The leading 0 steps through the pointer and `index` picks the field, so member order in the
	// Virel type must match field order in its LLVM struct.
	llvm::Value* q = b.CreateConstInBoundsGEP2_32(aggregate.LLVMType(*params.module), p, 0, index);
	llvm::Value* v = member.passByValue() ? b.CreateLoad(member.LLVMType(*params.module), q, member_name) : q;

	const std::string prefix = is_structure ? "GetField " + static_cast<const StructureType&>(aggregate).name + "." + member_name
											: "GetTupleElement " + aggregate.toString() + " " + member_name;
	// Must come before the cleanup below: releasing a temporary aggregate may drop its last
	// reference and release its members too, and the member's own increment keeps the returned
	// value alive.
	emitIncrRefCountDeep(params, member, v, prefix + " result increment");
	emitValueCleanup(params, arg, p,
		is_structure ? prefix + " struct arg decrement/destructor" : "GetTupleElement " + aggregate.toString() + "." + member_name + " tuple arg decrement/destructor");
	return v;
}

} // namespace

// Picks the callee, builds the arguments in the order result pointer, declared arguments, captured
// variables, emits the call, then releases the temporaries. The result is the call's value for a
// type passed by value, otherwise the address of the space the callee filled.
llvm::Value* FunctionExpression::emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr)
{
	llvm::IRBuilder<>& b = *params.builder;
	llvm::Module& module = *params.module;
	const TypeRef t = type();
	if(t.isNull())
		throw ExceptionWithPosition("Internal error: call type unknown in code emission.", errorContext(*this));

	llvm::Value* closure = nullptr;
	llvm::Value* captured_struct = nullptr;
	llvm::FunctionType* callee_type = nullptr;
	llvm::Value* callee = nullptr;
	if(get_func_expr.nonNull())
	{
		// The closure struct's layout is fixed here by position: field 2 holds the function
		// pointer and field 4 starts the captured variables. A change to the closure layout must
		// change these indices as well.
		closure = get_func_expr->emitLLVMCode(params, nullptr);
		llvm::StructType* closure_type = llvm::cast<llvm::StructType>(llvm::cast<llvm::PointerType>(closure->getType())->getPointerElementType());
		llvm::Type* function_ptr_type = closure_type->getElementType(2);
		callee = b.CreateLoad(function_ptr_type, b.CreateConstInBoundsGEP2_32(closure_type, closure, 0, 2), "function_ptr");
		captured_struct = b.CreateConstInBoundsGEP2_32(closure_type, closure, 0, 4);
		// The signature is read from the pointee type, so this depends on LLVM's typed pointers.
		callee_type = llvm::cast<llvm::FunctionType>(llvm::cast<llvm::PointerType>(function_ptr_type)->getPointerElementType());
	}
	else
	{
		if(!static_target_function)
			throw ExceptionWithPosition("Internal error: call of '" + static_function_name + "' is not bound.", errorContext(*this));
		const BuiltInFuncRef& built_in = static_target_function->built_in_func_impl;
		// Member access returns early: no call is emitted, and the argument is evaluated and
		// released inside emitMemberAccess.
		if(built_in.nonNull() && built_in->builtin_kind == BuiltInFunc::GetFieldKind)
		{
			const GetFieldBuiltInFunc& get_field = static_cast<const GetFieldBuiltInFunc&>(*built_in);
			return emitMemberAccess(params, *this, *get_field.struct_type, get_field.index);
		}
		if(built_in.nonNull() && built_in->builtin_kind == BuiltInFunc::GetTupleElementKind)
		{
			const GetTupleElementBuiltInFunc& get_elem = static_cast<const GetTupleElementBuiltInFunc&>(*built_in);
			return emitMemberAccess(params, *this, *get_elem.tuple_type, get_elem.index);
		}
		// The plain form has no trailing captured-variables parameter, which agrees with
		// captured_struct staying null on this path.
		llvm::Function* f = static_target_function->getOrInsertLLVMFunction(module, /*takes_captured_variables=*/false);
		callee = f;
		callee_type = f->getFunctionType();
	}

	std::vector<llvm::Value*> llvm_args;
	llvm::Value* result_space = nullptr;
	// The result pointer takes slot 0 and shifts the arguments by one: for f(a, b) the list is
	// res, a, b, so argument 1 sits at index 2. Without space from the caller, the alloca goes in
	// the entry block, so a call inside a loop doesn't grow the stack on each pass.
	if(!t->passByValue())
	{
		result_space = ret_space_ptr ? ret_space_ptr : createEntryBlockAlloca(params, t->LLVMType(module), b.getInt32(1), "res");
		llvm_args.push_back(result_space);
	}

	std::vector<bool> release_after(argument_expressions.size(), false);
	for(size_t i = 0; i < argument_expressions.size(); ++i)
	{
		ASTNode& arg = *argument_expressions[i];
		// Let variables and arguments are borrowed for the call: they are emitted with reference
		// counting off and get no release afterwards. The two halves must stay paired, or counts
		// would leak or drop too far.
		const bool is_local = arg.node_type == VariableType &&
			(static_cast<const Variable&>(arg).binding_type == LetVariable || static_cast<const Variable&>(arg).binding_type == ArgumentVariable);
		llvm::Value* v;
		if(is_local)
		{
			// Saved and restored rather than set back to true, since the flag may already be off
			// on entry.
			const bool saved = params.emit_refcounting_code;
			params.emit_refcounting_code = false;
			v = arg.emitLLVMCode(params, nullptr);
			params.emit_refcounting_code = saved;
		}
		else
		{
			v = arg.emitLLVMCode(params, nullptr);
			release_after[i] = true;
		}
		// Function values and varrays of one Virel type may be built with different (equivalent) LLVM pointer types.
		const size_t param_index = llvm_args.size();
		// param_index counts the result slot, so it indexes the callee's LLVM parameters rather
		// than the Virel ones. Only pointers are cast; another mismatched value is passed on
		// unchanged.
		if(param_index < callee_type->getNumParams() && v->getType() != callee_type->getParamType((unsigned)param_index) && v->getType()->isPointerTy())
			v = b.CreatePointerCast(v, callee_type->getParamType((unsigned)param_index));
		llvm_args.push_back(v);
	}
	// Captured variables are the callee's last parameter, so this push must follow all the
	// arguments.
	if(captured_struct)
		llvm_args.push_back(b.CreatePointerCast(captured_struct, callee_type->getParamType(callee_type->getNumParams() - 1)));

	llvm::CallInst* call = b.CreateCall(callee_type, callee, llvm_args);
	call->setCallingConv(llvm::CallingConv::C);

	const std::string target_text = static_target_function && get_func_expr.isNull() ? static_target_function->sig.toString() : "[runtime]";
	// Releases wait until after the call because the callee still reads these values. The added 1
	// skips the result pointer when there is one.
	for(size_t i = 0; i < argument_expressions.size(); ++i)
		if(release_after[i])
			emitValueCleanup(params, *argument_expressions[i], llvm_args[i + (result_space ? 1 : 0)],
				"function expression '" + target_text + "' argument " + std::to_string(i) + " decrement");
	// The closure goes last: captured_struct points inside it, so an earlier release could free
	// the captured variables while the callee still uses them.
	if(closure)
		emitValueCleanup(params, *get_func_expr, closure, "function expression " + calleeNameOf(*this) + " get_func_expr result decrement");

	return t->passByValue() ? (llvm::Value*)call : result_space;
}

} // namespace Virel
