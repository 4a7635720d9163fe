/*
 * Runs and compiles the language's map and fold over arrays whose length is part of their type. In
 * the interpreter both walk the array and go through callFunctionValue, which builds a frame on
 * the shared argument stack and removes it again. In compiled code emitLLVMBody prepares a loop
 * body emitter and hands it to emitCountedLoop. Fold has two compiled forms: one calls the closure
 * and passes the state between two stack slots, the other, chosen by inPlaceUpdateCall, changes a
 * single slot without calls. Where the closure is called, its parameters are the return space if
 * the result goes by pointer, the arguments, then the captured variables.
 */
#include "lang/vm/MapFoldBuiltInFuncs.h"

#include "lang/ast/LLVMEmitParams.h"
#include "lang/ast/Variable.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/CountedLoop.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/InterpreterState.h"

#include <llvm/IR/Module.h>

#include <functional>

namespace Virel
{

ValueRef callFunctionValue(InterpreterState& state, const FunctionValue& f, const std::vector<ValueRef>& args)
{
	// A function value without a definition has nothing to run, so it is refused before the stack
	// is touched.
	if(!f.func_def)
		throw BaseException("Type error.");
	// Taken before the pushes: it marks where the callee's frame begins and also the size to which
	// the stack is cut back.
	const size_t start = state.argument_stack.size();
	for(const ValueRef& a : args)
		state.argument_stack.push_back(a);
	// The captured values come after the ordinary arguments, so argument indices are the same for
	// named and anonymous functions.
	if(f.func_def->is_anon_func)
		state.argument_stack.push_back(ValueRef(f.captured_vars.getPointer()));
	state.func_args_start.push_back(start);
	ValueRef result;
	try
	{
		result = f.func_def->invoke(state);
	}
	catch(...)
	{
		// A throwing callee must leave both stacks as it found them, or a caller that catches the
		// exception would go on with the wrong frame. These two steps mirror the normal exit
		// below.
		state.func_args_start.pop_back();
		state.argument_stack.resize(start);
		throw;
	}
	state.func_args_start.pop_back();
	state.argument_stack.resize(start);
	return result;
}

// The two outputs differ in kind: the function pointer is loaded from its field, while for the
// captured variables just the address inside the closure is computed. The closure must therefore
// stay in memory for as long as the callee may read them.
void loadClosureParts(llvm::IRBuilder<>& builder, llvm::Value* closure, llvm::Value*& func_ptr, llvm::Value*& captured_vars)
{
	llvm::Type* closure_type = closure->getType()->getPointerElementType();
	llvm::Value* func_field = builder.CreateStructGEP(closure_type, closure, 2);
	func_ptr = builder.CreateLoad(closure_type->getStructElementType(2), func_field);
	captured_vars = builder.CreateStructGEP(closure_type, closure, 4);
}

namespace
{

// The signature is read from the pointer's pointee type, so this relies on LLVM's typed pointers.
llvm::FunctionType* calleeType(llvm::Value* func_ptr)
{
	return llvm::cast<llvm::FunctionType>(func_ptr->getType()->getPointerElementType());
}

// The argument as the callee takes it: a pointer for a type not passed by value, the value otherwise; the
// captured-variable structure is cast to the callee's last parameter type.
llvm::Value* castTo(llvm::IRBuilder<>& builder, llvm::Value* v, llvm::Type* t)
{
	return v->getType() == t ? v : builder.CreateBitCast(v, t);
}

// Emits one map iteration: address source and destination element i, call the function, and store
// the result unless the callee has already written it through the pointer it was given.
class MapBody : public LoopBodyEmitter
{
public:
	MapBody(const Type& elem_type_, const Type& result_type_, llvm::Value* ret_, llvm::Value* func_ptr_, llvm::Value* captured_, llvm::Value* source_)
		: elem_type(elem_type_), result_type(result_type_), ret(ret_), func_ptr(func_ptr_), captured(captured_), source(source_) {}

	void emitLoopBody(llvm::IRBuilder<>& builder, llvm::Module&, llvm::Value* i) override
	{
		llvm::FunctionType* ft = calleeType(func_ptr);
		// The leading index 0 steps through the pointer to the array as a whole; i then selects
		// the element.
		llvm::Value* src = builder.CreateInBoundsGEP(source->getType()->getPointerElementType(), source, { builder.getInt64(0), i });
		llvm::Value* dst = builder.CreateInBoundsGEP(ret->getType()->getPointerElementType(), ret, { builder.getInt64(0), i });
		std::vector<llvm::Value*> args;
		// A result returned by pointer is written straight into its slot of the result array, so
		// no temporary is needed. The callee's parameters are then 0 = slot, 1 = element, 2 =
		// captured variables; with a result by value they are 0 = element, 1 = captured variables.
		if(!result_type.passByValue())
			args.push_back(castTo(builder, dst, ft->getParamType(0)));
		llvm::Value* e = elem_type.passByValue() ? builder.CreateLoad(src->getType()->getPointerElementType(), src) : src;
		// args.size() is read before the push, so it is the index of the parameter about to be
		// filled, whether or not a return slot came first.
		args.push_back(castTo(builder, e, ft->getParamType((unsigned)args.size())));
		args.push_back(castTo(builder, captured, ft->getParamType((unsigned)args.size())));
		// LLVM does not allow a void value to have a name, hence the empty one for a callee that
		// returns by pointer.
		llvm::Value* r = builder.CreateCall(ft, func_ptr, args, ft->getReturnType()->isVoidTy() ? "" : "map function call");
		if(result_type.passByValue())
			builder.CreateStore(r, dst);
	}

private:
	// Held by reference: both types must outlive the emitter, which here lives just for one
	// emitLLVMBody call.
	const Type& elem_type;
	const Type& result_type;
	llvm::Value* ret;
	llvm::Value* func_ptr;
	llvm::Value* captured;
	llvm::Value* source;
};

} // namespace

ValueRef ArrayMapBuiltInFunc::invoke(InterpreterState& state)
{
	// Held in local references rather than read again from the stack, since the nested calls push
	// and pop there during the loop.
	const ValueRef f = state.getArg(0);
	const ValueRef a = state.getArg(1);
	const FunctionValue* fv = checkedCast<FunctionValue>(f);
	const ArrayValue* array = checkedCast<ArrayValue>(a);
	// The element count is reported to the state before room for the results is reserved.
	state.countElements(array->e.size(), BufferPosition());
	std::vector<ValueRef> results;
	results.reserve(array->e.size());
	for(const ValueRef& e : array->e)
		results.push_back(callFunctionValue(state, *fv, { e }));
	return new ArrayValue(results);
}

// The bound is a plain product: 8 elements with a function bound of 50 give 400. Without a
// function known at compile time there is nothing to multiply, so it throws.
uint64_t ArrayMapBuiltInFunc::getTimeBound(GetTimeBoundParams& params) const
{
	if(!func)
		throw BaseException("Unable to bound time of array map function.");
	return static_cast<const Array&>(*array_type).num_elems * func->getTimeBound(params);
}

GetSpaceBoundResults ArrayMapBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	throw BaseException("TODO: Unable to bound space of array map function.");
}

llvm::Value* ArrayMapBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	llvm::Value* ret = builtInArg(target, 0);
	llvm::Value* func_ptr;
	llvm::Value* captured;
	// Loaded once ahead of the loop, as the closure's parts are the same for all iterations.
	loadClosureParts(b, builtInArg(target, 1), func_ptr, captured);
	const Array& at = static_cast<const Array&>(*array_type);
	const Function& ft = static_cast<const Function&>(*func_type);
	// The result's passing convention comes from the function type's return type, the element's
	// from the source array type; map may change the element type, so they can differ.
	MapBody body(*at.elem_type, *ft.return_type, ret, func_ptr, captured, builtInArg(target, 2));
	emitCountedLoop(b, *target.module, b.getInt64(0), b.getInt64(at.num_elems), body);
	return ret;
}

// The result of one call is the first argument of the next. With f(s, x) = s + x, the array [1, 2,
// 3] and the initial state 10, running goes 11, 13, 16; an empty array gives back 10.
ValueRef ArrayFoldBuiltInFunc::invoke(InterpreterState& state)
{
	const ValueRef f = state.getArg(0);
	const ValueRef a = state.getArg(1);
	ValueRef running = state.getArg(2);
	const FunctionValue* fv = checkedCast<FunctionValue>(f);
	const ArrayValue* array = checkedCast<ArrayValue>(a);
	for(const ValueRef& e : array->e)
		running = callFunctionValue(state, *fv, { running, e });
	return running;
}

// Same product as for map, with one call per element; the initial state adds nothing.
uint64_t ArrayFoldBuiltInFunc::getTimeBound(GetTimeBoundParams& params) const
{
	if(!func)
		throw BaseException("Unable to bound time of array fold function.");
	return static_cast<const Array&>(*array_type).num_elems * func->getTimeBound(params);
}

GetSpaceBoundResults ArrayFoldBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	throw BaseException("TODO: Unable to bound space of array fold function.");
}

namespace
{

// Emits one iteration of the calling form. On entry new_state holds the current state; it is
// copied to running, the callee reads running, and its result lands in new_state for the next
// iteration. With addition, [5, 7] and the initial state 1: running 1, new_state 6, then running
// 6, new_state 13.
class FoldBody : public LoopBodyEmitter
{
public:
	FoldBody(bool state_by_value_, bool elem_by_value_, llvm::Value* new_state_, llvm::Value* running_, llvm::Value* func_ptr_, llvm::Value* captured_,
		llvm::Value* array_, const std::function<void(llvm::Value*)>& release_running_)
		: state_by_value(state_by_value_), elem_by_value(elem_by_value_), new_state(new_state_), running(running_), func_ptr(func_ptr_),
		  captured(captured_), array(array_), release_running(release_running_) {}

	void emitLoopBody(llvm::IRBuilder<>& builder, llvm::Module&, llvm::Value* i) override
	{
		llvm::FunctionType* ft = calleeType(func_ptr);
		llvm::Type* state_type = running->getType()->getPointerElementType();
		llvm::Value* elem_ptr = builder.CreateInBoundsGEP(array->getType()->getPointerElementType(), array, { builder.getInt64(0), i }, "array elem ptr");
		llvm::Value* elem = elem_by_value ? builder.CreateLoad(elem_ptr->getType()->getPointerElementType(), elem_ptr, "array elem") : elem_ptr;
		// The callee writes the new state while it reads the running one: they must not share memory.
		builder.CreateStore(builder.CreateLoad(state_type, new_state), running);
		std::vector<llvm::Value*> args;
		// With a state by pointer the parameters are 0 = new_state, 1 = running, 2 = element, 3 =
		// captured variables; by value they are 0 = running, 1 = element, 2 = captured variables.
		if(!state_by_value)
			args.push_back(castTo(builder, new_state, ft->getParamType(0)));
		args.push_back(state_by_value ? builder.CreateLoad(state_type, running) : castTo(builder, running, ft->getParamType((unsigned)args.size())));
		args.push_back(castTo(builder, elem, ft->getParamType((unsigned)args.size())));
		args.push_back(castTo(builder, captured, ft->getParamType((unsigned)args.size())));
		llvm::Value* r = builder.CreateCall(ft, func_ptr, args);
		if(state_by_value)
			builder.CreateStore(r, new_state);
		// Must come after the call, because the callee still reads the previous state. That state
		// is in running by now, as new_state already holds its successor.
		if(release_running)
			release_running(state_by_value ? (llvm::Value*)builder.CreateLoad(state_type, running) : running);
	}

private:
	bool state_by_value, elem_by_value;
	llvm::Value* new_state;
	llvm::Value* running;
	llvm::Value* func_ptr;
	llvm::Value* captured;
	llvm::Value* array;
	std::function<void(llvm::Value*)> release_running; // Null for a state without reference counts.
};

} // namespace

namespace
{

// Values without reference counts, which the in-place form may read and store as they are.
bool isPlainNumberType(const Type& t)
{
	switch(t.kind)
	{
	case Type::IntKind:
	case Type::FloatKind:
	case Type::DoubleKind:
	case Type::BoolKind:
	case Type::VectorTypeKind: return true;
	// Arrays, structures and other kinds end here, so a fold whose state is an array of arrays
	// keeps to the calling form.
	default: return false;
	}
}

// The update form's iteration: with the running state and the element standing for the function's two arguments,
// the update call's index and value are emitted and the value is stored into the running state.
class InPlaceFoldBody : public LoopBodyEmitter
{
public:
	InPlaceFoldBody(LLVMEmitParams& params_, const FunctionExpression& update_, llvm::Value* running_, llvm::Value* array_)
		: params(params_), update(update_), running(running_), array(array_) {}

	void emitLoopBody(llvm::IRBuilder<>& builder, llvm::Module&, llvm::Value* i) override
	{
		llvm::Value* elem_ptr = builder.CreateInBoundsGEP(array->getType()->getPointerElementType(), array, { builder.getInt64(0), i }, "array elem ptr");
		// Loading without asking passByValue is right here because inPlaceUpdateCall admits plain
		// number elements only.
		llvm::Value* elem = builder.CreateLoad(elem_ptr->getType()->getPointerElementType(), elem_ptr, "array elem");
		// The order must match the function's arguments: 0 is the state, given as the address of
		// the running slot, and 1 is the element.
		params.argument_values = { running, elem };
		// Index and value are both emitted before the store, so they see the state as it was
		// before this iteration. For update(s, x, s[x] + 1) with s = [0, 4] and x = 1, the value
		// reads 4 and the store makes s = [0, 5].
		llvm::Value* index = update.argument_expressions[1]->emitLLVMCode(params, nullptr);
		llvm::Value* value = update.argument_expressions[2]->emitLLVMCode(params, nullptr);
		// The values belong to this loop body, so they must not be found by code emitted after it.
		params.argument_values.clear();
		llvm::Value* target = builder.CreateInBoundsGEP(running->getType()->getPointerElementType(), running, { builder.getInt64(0), index }, "target elem ptr");
		builder.CreateStore(value, target);
	}

private:
	LLVMEmitParams& params;
	const FunctionExpression& update;
	llvm::Value* running;
	llvm::Value* array;
};

} // namespace

const FunctionExpression* ArrayFoldBuiltInFunc::inPlaceUpdateCall() const
{
	// The in-place form supplies values for two arguments and has no captured-variable structure,
	// so the function must be named, capture nothing and take exactly two arguments. The body must
	// itself be a call.
	if(!func || func->is_anon_func || !func->getCapturedVars().empty() || func->body.isNull() || func->body->node_type != FunctionExpressionType ||
		func->args.size() != 2)
		return nullptr;
	// In-place storing overwrites elements without touching reference counts, which is right just
	// for plain numbers, in the state as well as in the source array.
	if(state_type->kind != Type::ArrayKind || !isPlainNumberType(*static_cast<const Array&>(*state_type).elem_type) ||
		!isPlainNumberType(*static_cast<const Array&>(*array_type).elem_type))
		return nullptr;
	const FunctionExpression& call = static_cast<const FunctionExpression&>(*func->body);
	const FunctionDefinition* target = call.static_target_function;
	// The call must be bound statically to the built-in update; a user function in its place could
	// do anything with its arguments.
	if(!target || target->built_in_func_impl.isNull() || target->built_in_func_impl->builtin_kind != UpdateElementKind || call.argument_expressions.size() != 3)
		return nullptr;
	// The update must change the function's own state argument, which the running state stands for.
	const ASTNode& c = *call.argument_expressions[0];
	if(c.node_type != VariableType)
		return nullptr;
	const Variable& v = static_cast<const Variable&>(c);
	// f(s, x) = update(s, x, 1) passes. An update of any other variable is refused: its result
	// would be a changed copy of that variable, while the in-place form would change the running
	// state instead.
	if(v.binding_type != ArgumentVariable || v.bound_function != func || v.arg_index != 0 || !v.enclosing_lambdas.empty())
		return nullptr;
	return &call;
}

llvm::Value* ArrayFoldBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	const bool by_value = state_type->passByValue();
	// A state by pointer puts the return space at argument 0 and moves the rest up by one: closure
	// 1, array 2, initial state 3. By value they are 0, 1 and 2.
	const size_t first = by_value ? 0 : 1;
	llvm::Value* closure = builtInArg(target, first);
	llvm::Value* array = builtInArg(target, first + 1);
	llvm::Value* initial = builtInArg(target, first + 2);
	llvm::Type* state_llvm_type = by_value ? initial->getType() : initial->getType()->getPointerElementType();

	// Stack slots go at the start of the entry block, so they are allocated once per call of the
	// function wherever the main builder stands.
	llvm::IRBuilder<> entry_builder(&target.func->getEntryBlock(), target.func->getEntryBlock().begin());
	const Array& at = static_cast<const Array&>(*array_type);
	const FunctionExpression* update = target.emit_params ? inPlaceUpdateCall() : nullptr;
	if(update)
	{
		// One running state, changed element by element; the closure is not called.
		llvm::Value* running = entry_builder.CreateAlloca(state_llvm_type, b.getInt32(1), "Running state");
		// The loop works on a copy, so the caller's initial state is left unchanged.
		b.CreateStore(by_value ? initial : b.CreateLoad(state_llvm_type, initial), running);
		InPlaceFoldBody body(*target.emit_params, *update, running, array);
		emitCountedLoop(b, *target.module, b.getInt64(0), b.getInt64(at.num_elems), body);
		llvm::Value* result = b.CreateLoad(state_llvm_type, running);
		if(by_value)
			return result;
		b.CreateStore(result, builtInArg(target, 0));
		return builtInArg(target, 0);
	}

	llvm::Value* new_state = entry_builder.CreateAlloca(state_llvm_type, b.getInt32(1), "New running state");
	llvm::Value* running = entry_builder.CreateAlloca(state_llvm_type, b.getInt32(1), "Running state");
	// The initial state goes into new_state, not running, because the body begins by copying
	// new_state to running. If the loop runs zero times, new_state still holds the initial state,
	// which is then the result.
	b.CreateStore(by_value ? initial : b.CreateLoad(state_llvm_type, initial), new_state);
	// A counted state: the running state holds a reference of its own, released once the next one is made, so the
	// result owns its reference (also for an empty array) and no intermediate state is left behind.
	std::function<void(llvm::Value*)> release_running;
	if(state_type->hasDestructor() && target.incr_ref_count && target.release_value)
	{
		// One reference is taken here and one released per iteration. For three elements the
		// initial state and the first two results are released, and the third is returned with its
		// reference.
		target.incr_ref_count(*state_type, by_value ? initial : new_state, "fold: reference of the running state");
		const TypeRef t = state_type;
		// The callback keeps a pointer to target, so it may be used only until this method
		// returns; the loop below is emitted within that time.
		const BuiltInEmitTarget* emit_target = &target;
		release_running = [t, emit_target](llvm::Value* v) { emit_target->release_value(*t, v, "fold: release the previous state"); };
	}

	llvm::Value* func_ptr;
	llvm::Value* captured;
	loadClosureParts(b, closure, func_ptr, captured);
	FoldBody body(by_value, at.elem_type->passByValue(), new_state, running, func_ptr, captured, array, release_running);
	emitCountedLoop(b, *target.module, b.getInt64(0), b.getInt64(at.num_elems), body);

	// Read from new_state, since running holds the state before the last call, or nothing at all
	// for an empty array.
	llvm::Value* result = b.CreateLoad(state_llvm_type, new_state);
	if(by_value)
		return result;
	b.CreateStore(result, builtInArg(target, 0));
	return builtInArg(target, 0);
}

} // namespace Virel
