/*
 * Implements the call node of the syntax tree from binding to evaluation. A call reaches its
 * callee either through a fixed target definition or through an expression that yields a function
 * value, and most methods branch on which of the two is present. traverse() drives the compile
 * passes: it visits the children first, then binds, inlines, checks or folds the call itself.
 * Binding must come before the passes that need the target, since an unbound call has no type,
 * bounds or domain checks of its own. exec() interprets the call on the argument stack shared
 * through the interpreter state, and the passes reuse it to evaluate constant arguments.
 */
#include "lang/vm/FunctionExpression.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/ConstantFolding.h"
#include "lang/ast/IntArithmetic.h"
#include "lang/ast/IntervalSet.h"
#include "lang/ast/LLVMEmitParams.h"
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
#include "lang/vm/MapFoldBuiltInFuncs.h"
#include "lang/vm/MathExternals.h"
#include "lang/vm/VectorBuiltInFuncs.h"
#include <algorithm>
#include <limits>

#include "lang/ast/Variable.h"
#include "lang/vm/FunctionDefinition.h"

namespace Virel
{

FunctionExpression::FunctionExpression(const SourceLocation& loc)
	: ASTNode(FunctionExpressionType, loc), static_target_function(nullptr), proven_defined(false) {}

FunctionExpression::FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0)
	: ASTNode(FunctionExpressionType, loc), argument_expressions({ arg0 }), static_function_name(name), static_target_function(nullptr),
	  proven_defined(false) {}

FunctionExpression::FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0, const ASTNodeRef& arg1)
	: ASTNode(FunctionExpressionType, loc), argument_expressions({ arg0, arg1 }), static_function_name(name), static_target_function(nullptr),
	  proven_defined(false) {}

// The fixed target takes precedence over the callee expression. A null result means that the type
// isn't known yet, which bindFunction() treats as a reason to wait; a callee known not to be a
// function throws.
TypeRef FunctionExpression::type() const
{
	if(static_target_function != nullptr)
		return static_target_function->returnType();
	if(get_func_expr.isNull())
		return TypeRef();
	const TypeRef callee_type = get_func_expr->type();
	if(callee_type.isNull())
		return TypeRef();
	if(callee_type->kind != Type::FunctionKind)
		throw ExceptionWithPosition("expression does not have function type.", errorContext(*this));
	return static_cast<const Function&>(*callee_type).return_type;
}

// Children are matched by address, and the first match alone is replaced. A pointer that is no
// child of this call changes nothing.
void FunctionExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(get_func_expr.getPointer() == old_child)
	{
		get_func_expr = new_child;
		return;
	}
	for(ASTNodeRef& arg : argument_expressions)
		if(arg.getPointer() == old_child)
		{
			arg = new_child;
			return;
		}
}

// The target is carried over, so the copy stays bound to the same definition. The domain proof is
// not: the copy starts out unproven, because an index proven in one place may be out of range in
// another.
ASTNodeRef FunctionExpression::clone(CloneMap& clone_map)
{
	FunctionExpression* call = new FunctionExpression(location);
	ASTNodeRef call_ref(call); // Frees the copy if cloning a child throws.
	if(get_func_expr.nonNull())
		call->get_func_expr = get_func_expr->clone(clone_map);
	for(const ASTNodeRef& arg : argument_expressions)
		call->argument_expressions.push_back(arg->clone(clone_map));
	call->static_function_name = static_function_name;
	call->static_target_function = static_target_function;
	// Records which node replaced which, so that other parts of the copied tree can be pointed at
	// the copies.
	clone_map[this] = call;
	return call_ref;
}

void FunctionExpression::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "FunctionExpr, ";
	if(!static_function_name.empty())
		s << "static_function_name: " << static_function_name;
	if(get_func_expr.nonNull())
	{
		s << "get_func_expr: \n";
		get_func_expr->print(depth + 1, s);
	}
	if(static_target_function != nullptr)
		s << "; target: " << static_target_function->sig.toString() << "\n";
	for(const ASTNodeRef& arg : argument_expressions)
		arg->print(depth + 1, s);
}

// A callee that is neither a name nor a plain variable is put in parentheses, so that the text
// still reads as a call of the whole expression.
std::string FunctionExpression::sourceString() const
{
	std::string callee;
	if(!static_function_name.empty())
		callee = static_function_name;
	else if(get_func_expr.nonNull() && get_func_expr->node_type == VariableType)
		callee = static_cast<const Variable&>(*get_func_expr).name;
	else if(get_func_expr.nonNull())
		callee = "(" + get_func_expr->sourceString() + ")";
	return callee + "(" + joinSourceStrings(argument_expressions) + ")";
}

// A call through a function value isn't constant, even with constant arguments, because no fixed
// target says what would run.
bool FunctionExpression::isConstant() const
{
	if(static_target_function == nullptr)
		return false;
	for(const ASTNodeRef& arg : argument_expressions)
		if(!arg->isConstant())
			return false;
	return true;
}

// The flag matters just for "elem", the one target whose result here depends on the index proof.
// It is set after checkDomains() returns without throwing.
bool FunctionExpression::isProvenDefined() const
{
	if(static_target_function != nullptr && static_target_function->sig.name == "elem")
		return proven_defined;
	return true;
}

// Counts this call and its arguments, not the callee's body, so the figure measures the size of
// the code as written at this place.
size_t FunctionExpression::getCodeComplexity() const
{
	size_t sum = 1;
	for(const ASTNodeRef& arg : argument_expressions)
		sum += arg->getCodeComplexity();
	return sum;
}

// ---- binding, passes, interpreter, inlining, domain proofs and bounds ----

namespace
{

const int MAX_CALL_DEPTH = 1000;

// The callee definition behind a call through a let-bound or global-function variable, or null.
FunctionDefinition* calleeOfExpression(ASTNode* e)
{
	// Follows a chain of lets to its source: if g is bound to f and f to a lambda, a call of g
	// finds the lambda. Arguments and other run-time values lead to null.
	while(e != nullptr && e->node_type == VariableType && static_cast<Variable*>(e)->binding_type == LetVariable)
		e = static_cast<Variable*>(e)->bound_let_node->value.getPointer();
	if(e == nullptr)
		return nullptr;
	if(e->node_type == FunctionDefinitionType)
		return static_cast<FunctionDefinition*>(e);
	if(e->node_type == VariableType && static_cast<Variable*>(e)->binding_type == BoundToGlobalDefVariable)
		return static_cast<Variable*>(e)->bound_function;
	return nullptr;
}

// Runs the interpreter on a fresh state with no arguments on its stack, so the node must not
// depend on enclosing arguments. Evaluation errors pass to the caller as exceptions.
ValueRef evalConstant(ASTNode& node, bool capture_vars = true)
{
	InterpreterState state;
	state.capture_vars = capture_vars;
	return node.exec(state);
}

// Gives the smallest order number among the enclosing constant and functions, which bounds the
// definitions a call may refer to. Inside constant 7 and functions 5 and 9, the limit is 5. With
// nothing enclosing, the large default lets the lookup see everything below it.
int32_t orderLimitOf(const PassContext& context)
{
	int32_t limit = context.named_constant != nullptr ? context.named_constant->order_num : 1000000000;
	for(const FunctionDefinition* def : context.func_def_stack)
		if(def->order_num < limit)
			limit = def->order_num;
	return limit;
}

} // namespace

// Tells whether a name means something nearer than a global function, walking from the innermost
// node outwards. traverse() asks this before it turns a callee variable into a function name;
// without it, a local function value would be bypassed in favour of a global of the same name.
bool isLocallyBoundName(const std::string& name, const PassContext& context, const std::vector<ASTNode*>& stack)
{
	for(int i = (int)stack.size() - 1; i >= 0; --i)
	{
		const ASTNode* node = stack[i];
		if(node->node_type == FunctionDefinitionType)
		{
			// An argument hides a global function only if it has function type itself; an int
			// argument with the same name leaves the global callable.
			for(const FunctionDefinition::FunctionArg& arg : static_cast<const FunctionDefinition*>(node)->args)
				if(arg.name == name && arg.type.nonNull() && arg.type->kind == Type::FunctionKind)
					return true;
		}
		else if(node->node_type == LetBlockType)
		{
			const LetBlock* block = static_cast<const LetBlock*>(node);
			// The next node on the stack shows where in the let block we are. Inside a clause,
			// just the clauses before it are visible, so the loop stops there; in the body no
			// clause matches and all are searched.
			const ASTNode* above = (i + 1 < (int)stack.size()) ? stack[i + 1] : nullptr;
			for(const LetNodeRef& clause : block->lets)
			{
				if(clause.getPointer() == above)
					break;
				for(const LetNodeVar& var : clause->vars)
					if(var.name == name)
						return true;
			}
		}
	}
	if(context.function_table != nullptr)
	{
		const auto it = context.function_table->named_constants.find(name);
		if(it != context.function_table->named_constants.end())
		{
			// A named constant counts only if it was defined before the constant being processed
			// and before the enclosing functions, so a later definition can't capture the name.
			const int32_t order = it->second->order_num;
			const bool before_constant = context.named_constant == nullptr || order < context.named_constant->order_num;
			return before_constant && Variable::definedBeforeEnclosingFunctions(context.func_def_stack, order);
		}
	}
	return false;
}

// Second attempt at binding: retypes the qualifying int literals as float or double and looks the
// function up again. For f(2, x) with x a float, f(float, float) can be found this way. If the
// lookup fails the call is left as it was, so the other real type can be tried from the same
// start.
void FunctionExpression::tryBindIntLiterals(FunctionTable& table, const std::vector<TypeRef>& arg_types, int32_t order_limit, bool as_double)
{
	// A literal qualifies if its value passes the round-trip check for the chosen type, so an
	// integer that would lose precision keeps its int type.
	const auto qualifies = [as_double](const ASTNode& arg) {
		if(arg.node_type != IntLiteralType)
			return false;
		const int64_t v = static_cast<const IntLiteral&>(arg).value;
		return as_double ? survivesDoubleRoundTrip(v) : survivesFloatRoundTrip(v);
	};
	std::vector<TypeRef> types = arg_types;
	bool any = false;
	for(size_t i = 0; i < argument_expressions.size(); ++i)
		if(qualifies(*argument_expressions[i]))
		{
			types[i] = as_double ? TypeRef(new Double()) : TypeRef(new Float());
			any = true;
		}
	if(!any)
		return;
	const FunctionDefinitionRef def = table.findOrMakeFunction(FunctionSignature(static_function_name, types), location, order_limit);
	if(def.isNull())
		return;
	static_target_function = def.getPointer();
	// The literal nodes are replaced after the lookup has succeeded, so that the arguments' types
	// match the signature of the chosen target.
	for(ASTNodeRef& arg : argument_expressions)
		if(qualifies(*arg))
		{
			const IntLiteral& lit = static_cast<const IntLiteral&>(*arg);
			arg = as_double ? ASTNodeRef(new DoubleLiteral((double)lit.value, lit.location)) : ASTNodeRef(new FloatLiteral((float)lit.value, lit.location));
		}
}

void FunctionExpression::bindFunction(FunctionTable& table, PassContext& context)
{
	// Returning early for a bound call also keeps the use count right: later Bind passes don't
	// count the same call again.
	if(static_function_name.empty() || static_target_function != nullptr)
		return;
	std::vector<TypeRef> arg_types;
	for(const ASTNodeRef& arg : argument_expressions)
	{
		const TypeRef t = arg->type();
		if(t.isNull())
			return; // A later Bind pass tries again.
		arg_types.push_back(t);
	}
	// The exact argument types are tried first, so an overload that takes ints wins over
	// converting the literals.
	const int32_t order_limit = orderLimitOf(context);
	const FunctionDefinitionRef def = table.findOrMakeFunction(FunctionSignature(static_function_name, arg_types), location, order_limit);
	static_target_function = def.getPointer();
	if(static_target_function == nullptr)
	{
		// The table decides which real type is tried first. This settles the choice when both a
		// float and a double overload would accept the literals.
		const bool double_first = table.int_literal_to_double_first;
		tryBindIntLiterals(table, arg_types, order_limit, double_first);
		if(static_target_function == nullptr)
			tryBindIntLiterals(table, arg_types, order_limit, !double_first);
	}
	if(static_target_function != nullptr)
		static_target_function->num_uses++;
}

// Some built-ins need a compile-time argument as part of their definition: a shuffle mask, the
// function of a map or fold, or a tuple index. This evaluates it and stores it on the target's
// implementation, not on the call. The call must be bound before this runs.
void FunctionExpression::setUpBuiltInForCall()
{
	FunctionDefinition& def = *static_target_function;
	if(def.sig.name.compare(0, 7, "shuffle") == 0 && def.built_in_func_impl.nonNull() && def.built_in_func_impl->builtin_kind == BuiltInFunc::ShuffleKind &&
		argument_expressions.size() == 2)
	{
		if(!argument_expressions[1]->isConstant())
			throw ExceptionWithPosition("Second arg to shuffle must be constant", errorContext(*this));
		std::vector<int32_t> mask;
		try
		{
			const ValueRef mask_value = evalConstant(*argument_expressions[1]);
			for(const ValueRef& e : checkedCast<VectorValue>(mask_value)->e)
			{
				// This exception is caught just below too, so the user sees it with the prefix
				// about the failed second argument.
				if(e.isNull() || e->value_kind != Value::IntValueKind)
					throw ExceptionWithPosition("Element in shuffle mask was not an integer.", errorContext(*this));
				mask.push_back((int32_t)static_cast<const IntValue&>(*e).value);
			}
		}
		catch(ExceptionWithPosition& e)
		{
			throw ExceptionWithPosition("Failed to eval second arg of shuffle: " + e.what(), errorContext(*this));
		}
		// Checked here, so that a bad mask is refused whether or not native code is built.
		const uint32_t width = static_cast<const VectorType&>(*def.args[0].type).num_elems;
		// Valid mask entries run from 0 to the vector's width less one: for a width of 4, 3 is
		// accepted and 4 is refused.
		for(const int32_t m : mask)
			if(m < 0 || (uint32_t)m >= width)
				throw ExceptionWithPosition("Shuffle mask index " + std::to_string(m) + " out of bounds: ", errorContext(*this));
		static_cast<ShuffleBuiltInFunc&>(*def.built_in_func_impl).mask = mask;
	}
	else if(def.built_in_func_impl.nonNull() && (def.built_in_func_impl->builtin_kind == BuiltInFunc::ArrayMapKind ||
		def.built_in_func_impl->builtin_kind == BuiltInFunc::ArrayFoldKind) && !argument_expressions.empty())
	{
		const bool is_fold = def.built_in_func_impl->builtin_kind == BuiltInFunc::ArrayFoldKind;
		ValueRef f;
		try
		{
			// Only the definition is wanted: captured values do not exist at compile time.
			f = evalConstant(*argument_expressions[0], /*capture_vars=*/false);
		}
		catch(ExceptionWithPosition& e)
		{
			throw ExceptionWithPosition(std::string(is_fold ? "Failed to eval first arg of fold " : "Failed to eval first arg of map ") + e.what(), errorContext(*this));
		}
		// The function is stored as a pointer to its definition; the value that led to it is
		// dropped when this method returns.
		FunctionDefinition* func = checkedCast<FunctionValue>(f)->func_def;
		if(is_fold)
			static_cast<ArrayFoldBuiltInFunc&>(*def.built_in_func_impl).func = func;
		else
			static_cast<ArrayMapBuiltInFunc&>(*def.built_in_func_impl).func = func;
	}
	else if(def.sig.name == "elem" && !def.args.empty() && def.args[0].type->kind == Type::TupleTypeKind && def.built_in_func_impl.nonNull() &&
		def.built_in_func_impl->builtin_kind == BuiltInFunc::GetTupleElementKind && argument_expressions.size() == 2)
	{
		if(!argument_expressions[1]->isConstant())
			throw ExceptionWithPosition("Second arg to elem(tuple, i) must be constant", errorContext(*this));
		ValueRef index_value;
		try
		{
			index_value = evalConstant(*argument_expressions[1]);
		}
		catch(ExceptionWithPosition& e)
		{
			throw ExceptionWithPosition("Failed to eval second arg of elem(tuple, i): " + e.what(), errorContext(*this));
		}
		const int64_t i = checkedCast<IntValue>(index_value)->value;
		const TupleType& tuple = static_cast<const TupleType&>(*def.args[0].type);
		if(i < 0 || (uint64_t)i >= tuple.component_types.size())
			throw ExceptionWithPosition("Second argument to tuple elem() function is out of range.", errorContext(*this));
		static_cast<GetTupleElementBuiltInFunc&>(*def.built_in_func_impl).index = (uint32_t)i;
		// The result type of a tuple access depends on the value of the index, so it can be set
		// just now: for a tuple of int and float, index 1 makes the call a float, and index 2 has
		// been refused above.
		def.declared_return_type = tuple.component_types[i];
	}
}

// Leaves by throwing on every path. An argument of unknown type is reported first, with its
// position counted from 1, because without that type no signature can be shown. Otherwise the
// message lists the functions that share the name.
void FunctionExpression::reportUnboundCall(PassContext& context)
{
	std::vector<TypeRef> arg_types;
	for(size_t i = 0; i < argument_expressions.size(); ++i)
	{
		const TypeRef t = argument_expressions[i]->type();
		if(t.isNull())
			throw ExceptionWithPosition("Failed to find function '" + static_function_name + "', argument " + std::to_string(i + 1) + " had unknown type.",
				errorContext(*this));
		arg_types.push_back(t);
	}
	std::string msg = "Failed to find function '" + withoutAddressSpaces(FunctionSignature(static_function_name, arg_types).toString()) + "'.";
	std::vector<FunctionDefinitionRef> candidates;
	if(context.function_table != nullptr)
		context.function_table->findCandidates(static_function_name, candidates);
	if(!candidates.empty())
	{
		msg += "\nOther functions with the same name: \n";
		for(const FunctionDefinitionRef& c : candidates)
			msg += c->sig.toString() + "\n";
	}
	throw ExceptionWithPosition(msg, errorContext(*this));
}

namespace
{

// TypeCheck: a call whose result may hold a closure may hand back a closure that captured any of its arguments, so
// the enclosing definition counts their types among its captured types.
void noteArgumentsCapturable(const FunctionExpression& call, PassContext& context)
{
	const TypeRef result = call.type();
	if(result.isNull() || !mayHoldClosure(*result))
		return;
	for(const ASTNodeRef& arg : call.argument_expressions)
	{
		const TypeRef t = arg->type();
		if(t.nonNull())
			context.captured_types.insert(t);
	}
}

} // namespace

void FunctionExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// Settles how the callee is found before the children are visited. A free name becomes a
	// static function name for bindFunction() to look up, and a variable already bound to a global
	// definition becomes the target directly. In both cases the callee expression is dropped, so
	// the rest of the pass sees a static call.
	if(context.pass_kind == PassKind_Bind && get_func_expr.nonNull() && get_func_expr->node_type == VariableType)
	{
		Variable& var = static_cast<Variable&>(*get_func_expr);
		if(var.binding_type == UnboundVariable && !isLocallyBoundName(var.name, context, stack))
		{
			static_function_name = var.name;
			get_func_expr = ASTNodeRef();
		}
		else if(static_target_function == nullptr && var.binding_type == BoundToGlobalDefVariable)
		{
			static_target_function = var.bound_function;
			get_func_expr = ASTNodeRef();
		}
	}

	stack.push_back(this);
	if(get_func_expr.nonNull())
		get_func_expr->traverse(context, stack);
	// The arguments come before the call itself, because binding needs their types and inlining
	// works on arguments that are already processed.
	for(size_t i = 0; i < argument_expressions.size(); ++i)
	{
		const ASTNodeRef arg = argument_expressions[i]; // The walk may replace it in the vector.
		arg->traverse(context, stack);
	}

	switch(context.pass_kind)
	{
	// Inlining swaps the top stack entry for the node that took this call's place, so the pop at
	// the end still removes one matching entry.
	case PassKind_InlineCalls:
		inlineCall(context, stack);
		break;
	case PassKind_Bind:
		// Inside a generic function the argument types aren't settled, so the lookup is skipped
		// there.
		if(context.function_table != nullptr && (context.func_def_stack.empty() || !context.func_def_stack.back()->isGenericFunction()))
			bindFunction(*context.function_table, context);
		// Runs in each Bind pass for a bound call, whether the target was found now or earlier.
		if(static_target_function != nullptr)
			setUpBuiltInForCall();
		// Failure is reported only when the pass asks for it; earlier Bind passes may leave calls
		// open until more types are known.
		if(context.check_bindings && get_func_expr.isNull() && static_target_function == nullptr)
			reportUnboundCall(context);
		break;
	case PassKind_CheckDomains:
		checkDomains(stack);
		// Reached only if checkDomains() didn't throw, so the flag stands for a completed proof.
		proven_defined = true;
		break;
	case PassKind_TypeCheck:
		// A static target was chosen by its argument types, so just calls through a function value
		// need their argument count and types compared here.
		if(get_func_expr.nonNull())
		{
			const TypeRef t = get_func_expr->type();
			if(t.isNull() || t->kind != Type::FunctionKind)
				throw ExceptionWithPosition("expression did not have function type.", errorContext(*get_func_expr));
			const Function& func_type = static_cast<const Function&>(*t);
			if(func_type.arg_types.size() != argument_expressions.size())
				throw ExceptionWithPosition("Incorrect number of arguments for function.", errorContext(*get_func_expr));
			for(size_t i = 0; i < argument_expressions.size(); ++i)
			{
				const TypeRef at = argument_expressions[i]->type();
				if(at.isNull() || typesDiffer(*at, *func_type.arg_types[i]))
					throw ExceptionWithPosition("Invalid type for argument: argument type was " + (at.nonNull() ? at->toString() : std::string("[Unknown]")) +
						", expected type " + func_type.arg_types[i]->toString() + ".", errorContext(*get_func_expr));
			}
		}
		noteArgumentsCapturable(*this, context);
		break;
	case PassKind_ConstantFold:
		// A callee that is computed may differ from run to run, so such a call is not offered for
		// folding.
		if(get_func_expr.nonNull())
			can_constant_fold = false;
		else
		{
			bool all = true;
			// The fold call stands to the left of the &&, so the remaining arguments are still
			// folded after one turns out not to be constant.
			for(ASTNodeRef& arg : argument_expressions)
				all = foldChildIfConstant(arg, context, stack) && all;
			can_constant_fold = all && static_target_function != nullptr;
		}
		break;
	case PassKind_CollectUsedDefinitions:
		if(static_target_function != nullptr)
			markNodeUsed(context, static_target_function);
		break;
	case PassKind_CountFunctionCalls:
	{
		// Calls through let-bound functions are counted for the definition behind them.
		// inlineCall() finds its callee in the same way, so the counts it reads match.
		FunctionDefinition* callee = static_target_function != nullptr ? static_target_function : calleeOfExpression(get_func_expr.getPointer());
		if(callee != nullptr)
			context.call_counts[callee]++;
		break;
	}
	default: break;
	}
	stack.pop_back();
}

ValueRef FunctionExpression::exec(InterpreterState& state)
{
	// Each interpreted call in progress has one entry in this list, so its size is the current
	// depth. The limit stops runaway recursion before it exhausts the native stack.
	if(state.func_args_start.size() > (size_t)MAX_CALL_DEPTH)
		throw ExceptionWithPosition("Function call level too deep, aborting.", errorContext(*this));
	state.countStep(errorContext(*this));

	if(static_target_function != nullptr && static_target_function->external_function.nonNull())
	{
		const ExternalFunction& external = *static_target_function->external_function;
		const TypeRef ret = static_target_function->returnType();
		const std::vector<TypeRef>& params = static_target_function->sig.param_types;
		const auto all_of_kind = [&params](uint32_t kind) {
			for(const TypeRef& p : params)
				if(p->kind != kind)
					return false;
			return true;
		};
		// Native functions are called directly only for a few signatures: one or two floats to a
		// float, the same for doubles, or one float or double to a bool. The casts below rely on
		// this test, since calling through a mismatched function pointer type is undefined.
		const bool real_row = external.func != nullptr && ret.nonNull() && !params.empty() && params.size() <= 2;
		if(real_row && ((ret->kind == Type::FloatKind && all_of_kind(Type::FloatKind)) || (ret->kind == Type::DoubleKind && all_of_kind(Type::DoubleKind)) ||
			(ret->kind == Type::BoolKind && params.size() == 1 && (all_of_kind(Type::FloatKind) || all_of_kind(Type::DoubleKind)))))
		{
			if(argument_expressions.size() != params.size())
				throw ExceptionWithPosition("Invalid num args.", errorContext(*this));
			std::vector<ValueRef> v;
			for(const ASTNodeRef& arg : argument_expressions)
				v.push_back(arg->exec(state));
			// The parameters are known to share one kind at this point, so the first one decides
			// for both.
			if(params[0]->kind == Type::FloatKind)
			{
				const float x = checkedCast<FloatValue>(v[0])->value;
				if(ret->kind == Type::BoolKind)
					return new BoolValue(((bool (*)(float))external.func)(x));
				if(params.size() == 1)
					return new FloatValue(((float (*)(float))external.func)(x));
				return new FloatValue(((float (*)(float, float))external.func)(x, checkedCast<FloatValue>(v[1])->value));
			}
			const double x = checkedCast<DoubleValue>(v[0])->value;
			if(ret->kind == Type::BoolKind)
				return new BoolValue(((bool (*)(double))external.func)(x));
			if(params.size() == 1)
				return new DoubleValue(((double (*)(double))external.func)(x));
			return new DoubleValue(((double (*)(double, double))external.func)(x, checkedCast<DoubleValue>(v[1])->value));
		}
		// Other externals need an interpreted version that works on values; one without it can run
		// in native code only.
		if(external.interpreted_func == nullptr)
			throw ExceptionWithPosition("Function " + external.sig.toString() + " cannot be evaluated at compile time.", errorContext(*this));
		std::vector<ValueRef> v;
		for(const ASTNodeRef& arg : argument_expressions)
			v.push_back(arg->exec(state));
		// Strings are the values that externals make; a string that doubles at every step stops here.
		for(const ValueRef& a : v)
			if(a->value_kind == Value::StringValueKind)
				state.countMemory(static_cast<const StringValue&>(*a).value.size(), errorContext(*this));
		return external.interpreted_func(v);
	}

	FunctionDefinition* callee = static_target_function;
	ValueRef func_value;
	if(callee == nullptr && get_func_expr.nonNull())
	{
		// The function value is held in a local until the call ends, which keeps its captured
		// values alive while the callee runs.
		func_value = get_func_expr->exec(state);
		callee = checkedCast<FunctionValue>(func_value)->func_def;
	}
	if(callee == nullptr)
		throw ExceptionWithPosition("Function is not bound.", errorContext(*this));

	// All arguments are evaluated before any is pushed: while one is evaluated, the top of the argument stack
	// must still be the running closure's captured values.
	std::vector<ValueRef> arg_values;
	arg_values.reserve(argument_expressions.size());
	for(const ASTNodeRef& arg : argument_expressions)
		arg_values.push_back(arg->exec(state));
	// The callee's arguments begin at the old top of the stack. With 5 entries there and two
	// arguments plus captured values, the start is 5 and the stack grows to 8; after the call it
	// is cut back to 5.
	const size_t start = state.argument_stack.size();
	state.argument_stack.insert(state.argument_stack.end(), arg_values.begin(), arg_values.end());
	// An anonymous function gets its captured values as one extra entry after the arguments. The
	// entry is pushed even when nothing was captured, as an empty structure, so that the layout
	// stays the same.
	if(callee->is_anon_func)
	{
		const FunctionValue* fv = func_value.nonNull() ? static_cast<const FunctionValue*>(func_value.getPointer()) : nullptr;
		state.argument_stack.push_back(fv != nullptr && fv->captured_vars.nonNull() ? ValueRef(fv->captured_vars.getPointer())
			: ValueRef(new StructureValue(std::vector<ValueRef>())));
	}
	state.func_args_start.push_back(start);
	ValueRef result;
	try
	{
		result = callee->invoke(state);
	}
	catch(EvaluationLimitExcep& e)
	{
		// A limit error that already has a source position comes from deeper in the tree and is
		// passed on unchanged, so the innermost place is the one reported.
		if(e.position().buffer.nonNull())
			throw;
		throw EvaluationLimitExcep(e.what(), errorContext(*this)); // A built-in's loop ran out: report it at the call.
	}
	state.func_args_start.pop_back();
	state.argument_stack.resize(start);
	return result;
}

// Replaces the call with a copy of the callee's body in which the arguments stand for the
// parameters. The steps depend on their order: decide, put the copy in the tree, substitute the
// arguments, bind again, and then refresh the argument counts.
void FunctionExpression::inlineCall(PassContext& context, std::vector<ASTNode*>& stack)
{
	FunctionDefinition* f = static_target_function;
	bool direct_application = false;
	if(f == nullptr)
	{
		if(get_func_expr.isNull())
			return;
		direct_application = get_func_expr->node_type == FunctionDefinitionType;
		f = calleeOfExpression(get_func_expr.getPointer());
		if(f == nullptr)
			return;
	}
	// Externals and built-ins without a body have nothing to copy, and noinline is obeyed even for
	// a single call.
	if(f->noinline || f->external_function.nonNull() || f->body.isNull())
		return;

	// A callee that was not counted reads as 0, which the test below treats like a single call.
	const uint32_t n = context.call_counts[f];
	const bool small = f->getCodeComplexity() < 20;
	// Substitution repeats an argument wherever its parameter is used. Variables, simple literals
	// and inexpensive built-in calls may be repeated; something costlier is accepted only if the
	// parameter is used at most once.
	for(size_t i = 0; i < argument_expressions.size() && i < f->args.size(); ++i)
	{
		const ASTNode& arg = *argument_expressions[i];
		bool cheap = false;
		switch(arg.node_type)
		{
		case VariableType:
		case IntLiteralType:
		case FloatLiteralType:
		case DoubleLiteralType:
		case BoolLiteralType:
		case CharLiteralType: cheap = true; break;
		case FunctionExpressionType:
		{
			const FunctionExpression& call = static_cast<const FunctionExpression&>(arg);
			cheap = call.static_target_function != nullptr && call.static_target_function->built_in_func_impl.nonNull() &&
				!call.static_target_function->built_in_func_impl->callIsExpensive();
			break;
		}
		default: break;
		}
		if(!cheap && f->args[i].use_count > 1)
			return; // Would evaluate an expensive argument more than once.
	}
	// Inlining must not make the program much larger: it is done for a lambda applied on the spot,
	// for a callee with at most one call, or for a body of complexity below 20.
	if(!(direct_application || n <= 1 || small))
		return;

	// The copy leaves the callee's own body intact, since other calls may still need it.
	const ASTNodeRef new_body = cloneSubtree(f->body);
	replaceNodeInParent(context, stack, this, new_body); // Keeps this call alive until the pass ends.
	stack.back() = new_body.getPointer(); // The body stands where the call stood.

	PassContext subst(PassKind_SubstituteArguments, context.function_table);
	subst.inlined_func = f;
	subst.inlined_args = argument_expressions;
	for(size_t i = 0; i < argument_expressions.size(); ++i)
		subst.inlined_arg_uses_left.push_back(i < f->args.size() ? f->args[i].use_count : 0);
	subst.names_in_use = context.names_in_use;
	// The same minimum as in orderLimitOf(): the call site's limit goes along with the
	// substitution, because the body now stands among other definitions.
	subst.call_site_order_num = context.named_constant != nullptr ? context.named_constant->order_num : 1000000000;
	for(const FunctionDefinition* def : context.func_def_stack)
		subst.call_site_order_num = std::min(subst.call_site_order_num, def->order_num);
	new_body->traverse(subst, stack);
	// A body that was a bare use of an argument has replaced itself, in the parent and on the stack.
	const ASTNodeRef body(stack.back());

	// Rebind the copied body in its new place: below it on the stack is the call's parent.
	stack.pop_back();
	// Bindings in the copy reflect the place it came from, so they are removed first and then
	// found again under the functions and constant around the call.
	for(PassKind kind : { PassKind_Unbind, PassKind_Bind })
	{
		PassContext rebind(kind, context.function_table);
		rebind.func_def_stack = context.func_def_stack;
		rebind.named_constant = context.named_constant;
		body->traverse(rebind, stack);
	}
	stack.push_back(body.getPointer()); // Popped by the caller in place of this call's entry.

	// Each argument of a named function that uses every argument once stands in the body once, as it stood in the
	// call: the enclosing definition's argument counts are unchanged.
	bool counts_unchanged = !f->is_anon_func && argument_expressions.size() == f->args.size();
	for(size_t i = 0; counts_unchanged && i < f->args.size(); ++i)
		counts_unchanged = f->args[i].use_count == 1;
	if(!counts_unchanged && !context.func_def_stack.empty())
	{
		// The counts steer later inlining decisions, so they are taken again from the outermost
		// enclosing definition, which covers the nested lambdas inside it as well.
		PassContext count(PassKind_CountArgumentUses, context.function_table);
		std::vector<ASTNode*> count_stack;
		context.func_def_stack.front()->traverse(count, count_stack);
	}
	context.tree_changed = true;
}

// Refuses calls whose arguments can't be shown to lie in the target's domain: indices for elem and
// update, the range for toInt32, and the divisor of an integer modulo. It returns normally when
// the proof succeeds or no rule applies, and throws otherwise.
void FunctionExpression::checkDomains(std::vector<ASTNode*>& stack)
{
	if(static_target_function == nullptr)
		return;
	if(static_target_function->external_function.nonNull() && isIntModExternal(*static_target_function->external_function) && argument_expressions.size() == 2)
		checkIntModDivisor(*argument_expressions[1], errorContext(*this));
	const std::string& name = static_target_function->sig.name;
	const size_t n = argument_expressions.size();
	const auto fail = [this](const std::string& msg) { throw ExceptionWithPosition(msg, errorContext(*this)); };
	const auto constant_int = [](ASTNode& node) { return checkedCast<IntValue>(evalConstant(node))->value; };
	// Proven when the index lies in [0, count) whatever its value at this point.
	const auto index_proven = [&](ASTNode& index, int64_t count, const std::string& constant_msg) {
		// With a count of 4, the constant 3 is proven, while 4 throws at once with its value in
		// the message. A non-constant index with the range 0 to 3 is proven; with 0 to 4 the
		// lambda returns false and the caller reports the failure.
		if(index.isConstant())
		{
			const int64_t v = constant_int(index);
			if(v >= 0 && v < count)
				return true;
			fail("Constant index with value " + std::to_string(v) + constant_msg);
		}
		const IntervalSet range = rangeOfIndexExpression(stack, index);
		// An empty range means that no value can reach this point, so there is nothing to go
		// wrong.
		return range.empty() || (range.lowest() >= 0 && range.highest() < count);
	};

	if(name == "elem" && n == 2)
	{
		const TypeRef tc = argument_expressions[0]->type();
		const TypeRef ti = argument_expressions[1]->type();
		if(tc.nonNull() && ti.nonNull())
		{
			if(tc->kind == Type::ArrayKind && ti->kind == Type::IntKind)
			{
				const Array& array_type = static_cast<const Array&>(*tc);
				if(index_proven(*argument_expressions[1], (int64_t)array_type.num_elems, " was out of bounds of array type " + tc->toString()))
					return;
			}
			// Gathering with a vector of indices is accepted just for a literal vector whose
			// elements are int literals, each of them within the array.
			if(tc->kind == Type::ArrayKind && ti->kind == Type::VectorTypeKind && argument_expressions[1]->isConstant() &&
				argument_expressions[1]->node_type == VectorLiteralType)
			{
				const int64_t count = (int64_t)static_cast<const Array&>(*tc).num_elems;
				bool all = true;
				for(const ASTNodeRef& e : static_cast<const VectorLiteral&>(*argument_expressions[1]).elements)
					all = all && e->node_type == IntLiteralType && static_cast<const IntLiteral&>(*e).value >= 0 && static_cast<const IntLiteral&>(*e).value < count;
				if(all)
					return;
			}
			if(tc->kind == Type::VectorTypeKind && ti->kind == Type::IntKind)
				if(index_proven(*argument_expressions[1], (int64_t)static_cast<const VectorType&>(*tc).num_elems, " was out of bounds of vector type " + tc->toString()))
					return;
			if(tc->kind == Type::TupleTypeKind && ti->kind == Type::IntKind)
				return; // Checked when the call was bound.
			if(tc->kind == Type::VArrayKind && ti->kind == Type::IntKind)
			{
				// The type of a varray doesn't carry its length, so the length has to come from a
				// literal. One step through a let or named constant is followed; a longer chain of
				// variables ends in the failure below.
				const ASTNode* c = argument_expressions[0].getPointer();
				if(c->node_type == VariableType)
				{
					const Variable& v = static_cast<const Variable&>(*c);
					if(v.binding_type == LetVariable)
						c = v.bound_let_node->value.getPointer();
					else if(v.binding_type == BoundToNamedConstant)
						c = v.bound_named_constant->value_expr.getPointer();
				}
				if(c->node_type == VArrayLiteralType)
				{
					const VArrayLiteral& lit = static_cast<const VArrayLiteral&>(*c);
					// The length is the int suffix if the literal has one, and otherwise the
					// number of elements written out.
					const int64_t count = lit.has_int_suffix ? lit.int_suffix : (int64_t)lit.elements.size();
					if(index_proven(*argument_expressions[1], count, " was out of bounds of varray"))
						return;
				}
			}
		}
		fail("Failed to prove elem() argument is in-bounds.");
	}
	else if(name == "update" && n == 3)
	{
		const TypeRef tc = argument_expressions[0]->type();
		const TypeRef ti = argument_expressions[1]->type();
		if(tc.nonNull() && ti.nonNull() && tc->kind == Type::ArrayKind && ti->kind == Type::IntKind &&
			index_proven(*argument_expressions[1], (int64_t)static_cast<const Array&>(*tc).num_elems, " was out of bounds of array type " + tc->toString()))
			return;
		fail("Failed to prove update() index argument is in-bounds.");
	}
	else if(name == "toInt32" && n == 1)
	{
		ASTNode& x = *argument_expressions[0];
		if(x.isConstant())
		{
			// Both ends of the 32-bit range are allowed: 2147483647 passes and 2147483648 throws.
			const int64_t v = constant_int(x);
			if(v < -2147483648LL || v > 2147483647LL)
				fail("Value " + std::to_string(v) + " was out of domain of toInt32().");
			return;
		}
		const IntervalSet range = rangeOfIndexExpression(stack, x);
		if(!range.empty() && (range.lowest() < -2147483648LL || range.highest() > 2147483647LL))
			fail("Failed to prove toInt32() argument is in-bounds.");
	}
}

// The bound is the arguments' cost plus the callee's. The step counter is shared by the whole
// computation through params, so deeply nested or recursive calls end in an exception instead of
// running on.
uint64_t FunctionExpression::getTimeBound(GetTimeBoundParams& params) const
{
	if(++params.steps > params.max_bound_computation_steps)
		throw ExceptionWithPosition("Too many steps when computing time bound.", errorContext(*this));
	uint64_t s = 0;
	for(const ASTNodeRef& arg : argument_expressions)
		s += arg->getTimeBound(params);
	if(static_target_function == nullptr)
		throw ExceptionWithPosition("Unable to bound time of function expression.", errorContext(*this));
	// Making a varray costs as much as its length, which just the call site knows: a constant
	// count of 100 with arguments bounded by 3 gives 103.
	if(static_target_function->built_in_func_impl.nonNull() && static_target_function->built_in_func_impl->builtin_kind == BuiltInFunc::MakeVArrayKind &&
		argument_expressions.size() == 2 && argument_expressions[1]->isConstant())
		return (uint64_t)checkedCast<IntValue>(evalConstant(*argument_expressions[1]))->value + s;
	return static_target_function->getTimeBound(params) + s;
}

// Adds up stack and heap separately, for the arguments and then the callee, under the same kind of
// step limit as getTimeBound().
GetSpaceBoundResults FunctionExpression::getSpaceBound(GetSpaceBoundParams& params) const
{
	if(++params.steps > params.max_bound_computation_steps)
		throw ExceptionWithPosition("Too many steps when computing space bound.", errorContext(*this));
	GetSpaceBoundResults sum;
	for(const ASTNodeRef& arg : argument_expressions)
		sum += arg->getSpaceBound(params);
	if(static_target_function == nullptr)
		throw ExceptionWithPosition("Unable to bound space of function expression.", errorContext(*this));
	if(static_target_function->built_in_func_impl.nonNull() && static_target_function->built_in_func_impl->builtin_kind == BuiltInFunc::MakeVArrayKind &&
		argument_expressions.size() == 2 && argument_expressions[1]->isConstant())
	{
		const uint64_t count = (uint64_t)checkedCast<IntValue>(evalConstant(*argument_expressions[1]))->value;
		const TypeRef ret = static_target_function->returnType();
		const TypeRef elem = static_cast<const VArray&>(*ret).elem_type;
		// A heap-allocated element takes 8 bytes in the array, however large the object behind it
		// is. For 10 such elements the heap bound is 24 + 10 * 8 = 104 bytes on top of the
		// arguments' share.
		const uint64_t elem_size = elem->isHeapAllocated() ? 8 : elem->memSize();
		return GetSpaceBoundResults(sum.stack_space + 1024, sum.heap_space + 24 + count * elem_size);
	}
	GetSpaceBoundResults r = static_target_function->getSpaceBound(params);
	r += sum;
	return r;
}

} // namespace Virel
