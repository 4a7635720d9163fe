/*
 * Implements the syntax tree node for a function: its types, its copying and printing, the
 * compiler passes over it, its evaluation by the interpreter and its cost bounds. The passes run
 * through traverse, which does some work before walking the body and the rest after it, sharing
 * data through the PassContext. The set of captured variables ties the parts together: it is
 * mirrored by a set of back pointers in each Variable, and getCapturedVars turns it into the
 * ordered list that exec fills and capturedVarIndex searches. Evaluation takes two steps, exec
 * making a function value with its captured values and invoke running the function on arguments
 * already on the interpreter's stack.
 */
#include "lang/vm/FunctionDefinition.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/ConstantFolding.h"
#include "lang/ast/IntArithmetic.h"
#include "lang/ast/IntervalSet.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/PassContext.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/Token.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/FunctionTable.h"
#include "lang/vm/GetTupleElementBuiltInFunc.h"
#include "lang/vm/InterpreterState.h"
#include <algorithm>
#include <limits>

#include "lang/ast/Variable.h"
#include "utils/StringUtils.h"

namespace Virel
{

namespace
{

// Keeps the order of the arguments, so the type at index i in the signature belongs to argument i.
std::vector<TypeRef> argTypes(const std::vector<FunctionDefinition::FunctionArg>& args)
{
	std::vector<TypeRef> types;
	for(const FunctionDefinition::FunctionArg& arg : args)
		types.push_back(arg.type);
	return types;
}

// Puts the separator between names only: "A" and "B" with ", " give "A, B", and an empty list
// gives an empty string.
std::string joinNames(const std::vector<std::string>& names, const std::string& separator)
{
	std::string s;
	for(size_t i = 0; i < names.size(); ++i)
	{
		if(i > 0)
			s += separator;
		s += names[i];
	}
	return s;
}

} // namespace

FunctionDefinition::FunctionDefinition(const SourceLocation& loc, int32_t order_num_, const std::string& name, const std::vector<FunctionArg>& args_,
	const ASTNodeRef& body_, const TypeRef& declared_return_type_, const BuiltInFuncRef& built_in_func_impl_)
	: ASTNode(FunctionDefinitionType, loc), args(args_), body(body_), declared_return_type(declared_return_type_), sig(name, argTypes(args_)),
	  built_in_func_impl(built_in_func_impl_), is_used_as_value(false), built_llvm_function(nullptr), is_anon_func(false), num_uses(0),
	  order_num(order_num_), noinline(false), stack_frame_size(~(uint64_t)0)
{}

// The variables are not owned and may outlive this definition, so each has to drop its back
// pointer here or it would be left pointing at a destroyed object.
FunctionDefinition::~FunctionDefinition()
{
	for(Variable* var : captured_vars)
		var->capturing_defs.erase(this);
}

// A declared type is returned without asking the body, so it is known even while the body's own
// type is not.
TypeRef FunctionDefinition::returnType() const
{
	if(declared_return_type.nonNull())
		return declared_return_type;
	return body.nonNull() ? body->type() : TypeRef();
}

// The closure form is used even when nothing is captured, so function values with equal argument
// and return types get the same type whatever they capture.
TypeRef FunctionDefinition::type() const
{
	const TypeRef ret = returnType();
	if(ret.isNull())
		return TypeRef();
	return new Function(sig.param_types, ret, /*takes_captured_variables=*/true);
}

// The old child is not compared with anything, because the body is the only child this node has.
void FunctionDefinition::replaceChild(ASTNode*, ASTNodeRef new_child) { body = new_child; }

// The body is copied first, because the constructor takes it. The captured-variable set is not
// carried over: the copy starts with an empty one, and its use count starts at zero. The suffixes
// build on each other, so the second copy of an anonymous function ends in "_copy2" and the first
// copy of that one in "_copy2_copy1".
ASTNodeRef FunctionDefinition::clone(CloneMap& clone_map)
{
	const ASTNodeRef body_copy = body.nonNull() ? body->clone(clone_map) : ASTNodeRef();
	FunctionDefinition* def = new FunctionDefinition(location, order_num, sig.name, args, body_copy, declared_return_type, built_in_func_impl);
	// A copy of an anonymous function (made when the body holding it is inlined) may capture other variables than
	// the original (an argument that became a constant): its LLVM function and closure types, found by name, get
	// names of their own.
	if(is_anon_func)
		def->copy_suffix = copy_suffix + "_copy" + std::to_string(++copies_made);
	def->captured_types = captured_types;
	def->is_anon_func = is_anon_func;
	def->is_used_as_value = is_used_as_value;
	return recordClone(clone_map, this, def);
}

void FunctionDefinition::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	const TypeRef ret = returnType();
	// The node's address is printed too, which tells apart definitions with the same signature,
	// such as clones.
	s << "FunctionDef (" << toHexString((uint64_t)this) << "): " << sig.toString() << " " << (ret.nonNull() ? ret->toString() : "[Unknown ret type]");
	if(declared_return_type.nonNull())
		s << " (Declared ret type: " << declared_return_type->toString() << ")";
	s << "\n";
	if(built_in_func_impl.nonNull())
	{
		printMargin(depth + 1, s);
		s << "Built in Implementation.\n";
	}
	else if(body.nonNull())
		body->print(depth + 1, s);
	else
	{
		printMargin(depth + 1, s);
		s << "Null body.\n";
	}
}

// A named function f with a float argument x and a declared float return gives "def f(float x)
// float : " followed by its body; an anonymous one starts with a backslash in place of "def f".
// Without a declared return type, that part is left out.
std::string FunctionDefinition::sourceString() const
{
	std::string s = is_anon_func ? "\\" : "def " + sig.name;
	if(isGenericFunction())
		s += "<" + joinNames(generic_type_param_names, ", ") + ">";
	s += "(";
	for(size_t i = 0; i < args.size(); ++i)
	{
		if(i > 0)
			s += ", ";
		s += args[i].type->toString() + " " + args[i].name;
	}
	s += ") ";
	if(declared_return_type.nonNull())
		s += declared_return_type->toString() + " ";
	s += ": ";
	s += body.nonNull() ? body->sourceString() : " [NULL BODY]";
	return s;
}

// ---- captured variables, passes and interpreter ----

namespace
{

// Tells whether two variable nodes refer to the same thing, by comparing what they are bound to
// and not their names. An unbound variable matches nothing, not even itself, so callers must have
// bound variables for a meaningful answer.
bool sameBinding(const Variable& a, const Variable& b)
{
	if(a.binding_type != b.binding_type || a.binding_type == UnboundVariable)
		return false;
	switch(a.binding_type)
	{
	case LetVariable: return a.bound_let_node == b.bound_let_node && a.let_var_index == b.let_var_index;
	case ArgumentVariable: return a.bound_function == b.bound_function && a.arg_index == b.arg_index;
	case BoundToGlobalDefVariable: return a.bound_function == b.bound_function;
	case BoundToNamedConstant: return a.bound_named_constant == b.bound_named_constant;
	default: return false;
	}
}

} // namespace

// The set is ordered by pointer value, which can change from run to run, so the list is sorted by
// source position to give captured values a steady order. With x at 10, y at 14 and x again at 20,
// the result is x at 10, then y. Code that stores captured values and code that reads them by
// index both depend on this order.
std::vector<Variable*> FunctionDefinition::getCapturedVars() const
{
	std::vector<Variable*> sorted(captured_vars.begin(), captured_vars.end());
	std::stable_sort(sorted.begin(), sorted.end(), [](const Variable* x, const Variable* y) { return x->location.char_index < y->location.char_index; });
	std::vector<Variable*> unique;
	for(Variable* v : sorted)
	{
		bool seen = false;
		for(const Variable* u : unique)
			seen = seen || sameBinding(*u, *v);
		if(!seen)
			unique.push_back(v);
	}
	return unique;
}

// Compares bindings, not node addresses, so any use of a captured variable finds its slot,
// including a use that getCapturedVars dropped as a duplicate.
size_t FunctionDefinition::capturedVarIndex(const Variable& var) const
{
	const std::vector<Variable*> vars = getCapturedVars();
	for(size_t i = 0; i < vars.size(); ++i)
		if(sameBinding(*vars[i], var))
			return i;
	return 0;
}

// Runs one pass over this definition: setup by pass kind, then the body, then the work that needs
// the body's results. An empty stack means that the walk starts here and not in an enclosing
// function. Generic definitions are skipped by every pass.
void FunctionDefinition::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	if(isGenericFunction())
		return;
	if(is_anon_func && stack.empty() && context.pass_kind != PassKind_RemapClonedReferences)
		return; // Reached only from inside the function that contains it.

	// TypeCheck: the context gathers what the closures made inside this definition capture; the enclosing
	// definition's gathering waits here meanwhile.
	TypeRefSet enclosing_captured_types;
	switch(context.pass_kind)
	{
	case PassKind_TypeCheck:
		if(stack.empty())
			context.captured_types.clear();
		// The local set is empty, so the swap both saves the enclosing definition's types and
		// gives this body an empty set to fill. The matching swap after the body puts the saved
		// types back.
		enclosing_captured_types.swap(context.captured_types);
		break;
	case PassKind_CollectUsedLets:
		// Only the outermost definition clears these, since nested functions add to the same sets
		// during its walk.
		if(stack.empty())
		{
			context.used_set.clear();
			context.worklist.clear();
			context.walked_set.clear();
		}
		break;
	case PassKind_CountArgumentUses:
		for(FunctionArg& arg : args)
			arg.use_count = 0;
		break;
	case PassKind_Unbind:
		// Both directions of the link are cleared together: erasing only one would leave the
		// variables and this definition disagreeing about what is captured.
		for(Variable* var : captured_vars)
			var->capturing_defs.erase(this);
		captured_vars.clear();
		break;
	default: break;
	}

	// This definition is on both stacks before binderEntered is called and stays there until
	// binderLeaving returns, so both calls see the same stack. The pops at the end must mirror
	// these pushes.
	context.func_def_stack.push_back(this);
	stack.push_back(this);
	context.binderEntered(stack);
	if(body.nonNull())
		body->traverse(context, stack);

	if(context.pass_kind != PassKind_RemapClonedReferences)
		switch(context.pass_kind)
		{
		case PassKind_SubstituteArguments:
			order_num = context.call_site_order_num;
			break;
		case PassKind_TypeCheck:
			if(body.nonNull() && declared_return_type.nonNull())
			{
				const TypeRef t = body->type();
				if(t.isNull())
					throw ExceptionWithPosition("Type error for function '" + sig.toString() + "': Computed return type [Unknown] is not equal to the declared return type '" +
						declared_return_type->toString() + "'.", errorContext(*this));
				if(typesDiffer(*t, *declared_return_type))
					throw ExceptionWithPosition("Type error for function '" + sig.toString() + "': Computed return type '" + withoutAddressSpaces(t->toString()) +
						"' is not equal to the declared return type '" + declared_return_type->toString() + "'.", errorContext(*this));
			}
			// Every definition, named or anonymous and at any depth, keeps its own set; an anonymous one hands it
			// on to the definition around it, with the types of the values it captures itself.
			captured_types = context.captured_types;
			context.captured_types.swap(enclosing_captured_types);
			if(is_anon_func)
			{
				context.captured_types.insert(captured_types.begin(), captured_types.end());
				for(const Variable* var : captured_vars)
				{
					const TypeRef t = var->type();
					if(t.nonNull())
						context.captured_types.insert(t);
				}
			}
			break;
		case PassKind_Bind:
			if(built_in_func_impl.nonNull() && context.function_table != nullptr)
				built_in_func_impl->linkInFunctions(*context.function_table);
			break;
		case PassKind_PromoteLiterals:
			// Only a declared float or double return type reaches into the body here; with any
			// other type, or none, the body is left as it is.
			if(body.nonNull() && declared_return_type.nonNull())
			{
				if(declared_return_type->kind == Type::FloatKind)
					promoteNodeToFloat(body, context);
				else if(declared_return_type->kind == Type::DoubleKind)
					promoteNodeToDouble(body, context);
			}
			break;
		case PassKind_ConstantFold:
			can_constant_fold = foldChildIfConstant(body, context, stack);
			break;
		case PassKind_CollectUsedDefinitions:
			if(is_anon_func)
				context.used_set.insert(this);
			if(built_in_func_impl.nonNull())
				built_in_func_impl->deadFunctionEliminationTraverse(context, stack);
			break;
		case PassKind_CollectUsedLets:
			// Walking one node may queue others, so the loop runs until the list is empty, and
			// walked_set keeps a node queued twice from being walked again. An anonymous function
			// leaves its queued nodes for the named definition around it.
			if(!is_anon_func)
				while(!context.worklist.empty())
				{
					ASTNode* node = context.worklist.back();
					context.worklist.pop_back();
					if(context.walked_set.count(node))
						continue;
					context.walked_set.insert(node);
					node->traverse(context, stack);
				}
			break;
		case PassKind_CollectAnonFunctions:
			// This runs after the body's walk, so a function nested in another anonymous function
			// enters the table before the one that holds it.
			if(is_anon_func && context.function_table != nullptr)
				context.function_table->anon_func_defs.push_back(FunctionDefinitionRef(this));
			break;
		default: break;
		}

	context.binderLeaving(stack);
	stack.pop_back();
	context.func_def_stack.pop_back();
}

// Captured values are gathered in the order of getCapturedVars, so field i belongs to captured
// variable i. When capture_vars is off, the function value gets an empty structure.
ValueRef FunctionDefinition::exec(InterpreterState& state)
{
	std::vector<ValueRef> values;
	if(state.capture_vars)
		for(Variable* var : getCapturedVars())
		{
			// Captured from a closure further out: read the running closure's captured values.
			const FunctionDefinition* outer = nullptr;
			bool past_this = false;
			// Searches outwards from the back of the list. With enclosing lambdas A, B, C and this
			// being B, C is passed over, B sets the flag, and only A can then be chosen, if it
			// captures the variable too. The flag is set after the test, so this definition never
			// picks itself.
			for(int i = (int)var->enclosing_lambdas.size() - 1; i >= 0; --i)
			{
				if(past_this && var->enclosing_lambdas[i]->captured_vars.count(var))
				{
					outer = var->enclosing_lambdas[i];
					break;
				}
				if(var->enclosing_lambdas[i] == this)
					past_this = true;
			}
			if(outer != nullptr)
			{
				if(state.argument_stack.empty())
					throw ExceptionWithPosition("out of bounds", errorContext(*var));
				// The running closure's captured values are expected on top of the argument stack,
				// and the index must come from the outer definition's list, as its order can
				// differ from this one's.
				const StructureValue* captured = checkedCast<StructureValue>(state.argument_stack.back());
				const size_t index = outer->capturedVarIndex(*var);
				if(index >= captured->fields.size())
					throw ExceptionWithPosition("out of bounds", errorContext(*var));
				values.push_back(captured->fields[index]);
			}
			else if(var->binding_type == ArgumentVariable)
			{
				if(state.func_args_start.empty() || state.func_args_start.back() + var->arg_index >= state.argument_stack.size())
					throw ExceptionWithPosition("out of bounds", errorContext(*var));
				values.push_back(state.argument_stack[state.func_args_start.back() + var->arg_index]);
			}
			else if(var->binding_type == LetVariable)
			{
				// The let's expression is evaluated again here to get its value. A let with
				// several variables yields a tuple, from which let_var_index picks the element.
				const ValueRef v = var->bound_let_node->exec(state);
				values.push_back(var->bound_let_node->vars.size() == 1 ? v : checkedCast<TupleValue>(v)->e.at(var->let_var_index));
			}
			else
				throw BaseException("internal error 136");
		}
	return new FunctionValue(this, new StructureValue(values));
}

// The caller must have placed the arguments on the state's stack already. A built-in takes
// precedence over a body, and a body over an external function.
ValueRef FunctionDefinition::invoke(InterpreterState& state)
{
	ValueRef result;
	if(built_in_func_impl.nonNull())
		result = built_in_func_impl->invoke(state);
	else if(body.nonNull())
		result = body->exec(state);
	else if(external_function.nonNull() && external_function->interpreted_func != nullptr)
	{
		// A function value naming an external: evaluate it through its interpreter form.
		std::vector<ValueRef> arg_values;
		for(size_t i = 0; i < args.size(); ++i)
			arg_values.push_back(state.getArg(i));
		return external_function->interpreted_func(arg_values);
	}
	else
		throw ExceptionWithPosition("Function " + sig.toString() + " cannot be evaluated at compile time.", errorContext(*this));

	if(declared_return_type.nonNull() && body.nonNull())
	{
		const TypeRef t = body->type();
		// A body whose type is unknown passes this check; only a known type that differs from the
		// declared one is an error.
		if(t.nonNull() && typesDiffer(*t, *declared_return_type))
			throw ExceptionWithPosition("Returned object has invalid type.", errorContext(*this));
	}
	return result;
}

// An external function without a known bound raises an error and does not count as free, while a
// definition with nothing to run costs 0.
uint64_t FunctionDefinition::getTimeBound(GetTimeBoundParams& params) const
{
	if(built_in_func_impl.nonNull())
		return built_in_func_impl->getTimeBound(params);
	if(external_function.nonNull())
	{
		if(external_function->time_bound == ExternalFunction::UNKNOWN_BOUND)
			throw ExceptionWithPosition("Could not bound time for external function " + external_function->sig.toString(), errorContext(*this));
		return external_function->time_bound;
	}
	return body.nonNull() ? body->getTimeBound(params) : 0;
}

GetSpaceBoundResults FunctionDefinition::getSpaceBound(GetSpaceBoundParams& params) const
{
	if(external_function.nonNull())
	{
		if(external_function->stack_size_bound == ExternalFunction::UNKNOWN_BOUND || external_function->heap_size_bound == ExternalFunction::UNKNOWN_BOUND)
			throw ExceptionWithPosition("Could not bound space for external function " + external_function->sig.toString(), errorContext(*this));
		return GetSpaceBoundResults(external_function->stack_size_bound, external_function->heap_size_bound);
	}
	// All ones means the frame size is not known yet, and it counts as 0. Adding it as it stands
	// would wrap around.
	const uint64_t frame = stack_frame_size == ~(uint64_t)0 ? 0 : stack_frame_size;
	GetSpaceBoundResults r;
	if(built_in_func_impl.nonNull())
		r = built_in_func_impl->getSpaceBound(params);
	else if(body.nonNull())
		r = body->getSpaceBound(params);
	// With a frame of 32 and a body needing 16 bytes of stack, the bound is 16 + 32 + 8 = 56. The
	// heap bound passes through unchanged, and external functions have returned above with their
	// own figures.
	r.stack_space += frame + 8; // The return address.
	return r;
}

// An external function has no body to measure, so it gets a fixed 100; an empty definition counts
// as 1.
size_t FunctionDefinition::getCodeComplexity() const
{
	if(built_in_func_impl.nonNull())
		return built_in_func_impl->getCodeComplexity();
	if(external_function.nonNull())
		return 100;
	return body.nonNull() ? body->getCodeComplexity() : 1;
}

} // namespace Virel
