/*
 * Resolves a name in the syntax tree to what it stands for and serves its type, value and rewrites
 * through that link. A variable starts unbound. The Bind pass searches the enclosing arguments and
 * let clauses from the inside outwards, then the function table, and records the outcome in
 * binding_type with the matching pointer and index. Type queries, execution and later passes
 * switch on binding_type, so binding has to come first. A name found outside a function definition
 * is also a capture: variable and definition then refer to each other, and the destructor removes
 * the definition's side.
 */
#include "lang/ast/Variable.h"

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

#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/vm/FunctionDefinition.h"
#include "utils/StringUtils.h"

namespace Virel
{

// The two indexes start at -1, which is no valid position, and the three pointers start null.
// Which of them has a meaning is told by binding_type alone.
Variable::Variable(const std::string& name_, const SourceLocation& loc)
	: ASTNode(VariableType, loc), name(name_), binding_type(UnboundVariable), bound_function(nullptr), bound_let_node(nullptr),
	  bound_named_constant(nullptr), arg_index(-1), let_var_index(-1)
{}

Variable::~Variable()
{
	// The definitions keep plain pointers to the variables they capture, so a destroyed variable
	// has to take itself out. Every definition still listed in capturing_defs must be alive at
	// this point.
	for(FunctionDefinition* def : capturing_defs)
		def->captured_vars.erase(this);
}

// The type is looked up through the binding at each call and not stored, so it follows changes to
// the definition or clause. An unbound variable gives a null type.
TypeRef Variable::type() const
{
	switch(binding_type)
	{
	case BoundToGlobalDefVariable:
		return bound_function->type();
	case BoundToNamedConstant:
		return bound_named_constant->type();
	case ArgumentVariable:
		return bound_function->args[arg_index].type;
	case LetVariable:
	{
		const TypeRef let_type = bound_let_node->type();
		// With a single name the variable stands for the whole value, even when that value is a
		// tuple. Only a clause with several names takes the tuple apart.
		if(bound_let_node->vars.size() == 1)
			return let_type;
		if(let_type.nonNull() && let_type->kind == Type::TupleTypeKind)
		{
			const TupleType& tuple = static_cast<const TupleType&>(*let_type);
			// An index outside the tuple gives a null type instead of an error, as does a clause
			// value that is not a tuple.
			if(let_var_index >= 0 && (size_t)let_var_index < tuple.component_types.size())
				return tuple.component_types[let_var_index];
		}
		return TypeRef();
	}
	default:
		return TypeRef();
	}
}

// A variable is as constant as the value it is bound to. Arguments, functions used as values and
// unbound names count as not constant.
bool Variable::isConstant() const
{
	switch(binding_type)
	{
	case LetVariable: return bound_let_node->value->isConstant();
	case BoundToNamedConstant: return bound_named_constant->isConstant();
	default: return false;
	}
}

// The copy keeps pointing at the original clause or definition. When that target was copied too,
// the RemapClonedReferences pass moves the link to the new node, using the pairs recorded in
// clone_map.
ASTNodeRef Variable::clone(CloneMap& clone_map)
{
	Variable* v = new Variable(name, location);
	v->binding_type = binding_type;
	v->bound_function = bound_function;
	v->bound_let_node = bound_let_node;
	v->bound_named_constant = bound_named_constant;
	v->arg_index = arg_index;
	v->let_var_index = let_var_index;
	v->enclosing_lambdas = enclosing_lambdas;
	return recordClone(clone_map, this, v);
}

void Variable::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	// The node's own address is printed beside the addresses of its targets, so that links can be
	// matched up within one dump.
	s << "Var '" << name << "' (" << toHexString((uint64_t)this) << "), free: " << boolToString(isCaptured()) << ", ";
	switch(binding_type)
	{
	case LetVariable:
		s << "bound to let node: " << toHexString((uint64_t)bound_let_node) << ", let_var_index=" << let_var_index << "\n";
		break;
	case ArgumentVariable:
		s << "bound to arg, function: " << toHexString((uint64_t)bound_function) << " (" << bound_function->sig.name << "), index=" << arg_index << "\n";
		break;
	case BoundToGlobalDefVariable:
		s << "bound to global function: " << toHexString((uint64_t)bound_function) << " (" << bound_function->sig.name << ")\n";
		break;
	case BoundToNamedConstant:
		s << "bound to named constant: " << toHexString((uint64_t)bound_named_constant) << "\n";
		break;
	default:
		s << "unbound\n";
	}
}

// ---- passes and interpreter ----

bool Variable::definedBeforeEnclosingFunctions(const std::vector<FunctionDefinition*>& func_def_stack, int32_t order_num)
{
	// Order number -1 is exempt from the ordering rule and is visible everywhere.
	if(order_num == -1)
		return true;
	for(const FunctionDefinition* def : func_def_stack)
		if(order_num >= def->order_num)
			return false;
	return true;
}

namespace
{

// Binds the variable to the first clause before clause number `limit` that names it; false when none does.
bool bindInLetClauses(Variable& var, const LetBlock& block, size_t limit)
{
	size_t c, v;
	// findBinding fills c and v only on success, so they must not be read after a failed search.
	if(!block.findBinding(var.name, limit, c, v))
		return false;
	var.binding_type = LetVariable;
	var.bound_let_node = block.lets[c].getPointer();
	var.let_var_index = (int32_t)v;
	return true;
}

// Only these two node types introduce names that a local search can find. Everything else on the
// stack is passed over.
bool isBinder(const ASTNode& node) { return node.node_type == FunctionDefinitionType || node.node_type == LetBlockType; }

// The positions of the stack's let blocks and function definitions, innermost last: the ones the context keeps when
// they still stand where it says, else read from the stack again.
const std::vector<size_t>& binderPositions(PassContext& context, const std::vector<ASTNode*>& stack)
{
	std::vector<size_t>& positions = context.binder_positions;
	bool valid = context.binder_positions_known;
	// A kept position is trusted only while it still points at a binder on this stack. The test
	// cannot notice a binder that is absent from the list, so let blocks and definitions have to
	// report themselves through binderEntered and binderLeaving.
	for(size_t k = 0; valid && k < positions.size(); ++k)
		valid = positions[k] < stack.size() && isBinder(*stack[positions[k]]);
	if(!valid)
	{
		// Rebuilt from the bottom of the stack upwards, which puts the innermost binder last. For
		// a stack of definition, let block, clause and operator the positions are 0 and 1.
		positions.clear();
		for(size_t i = 0; i < stack.size(); ++i)
			if(isBinder(*stack[i]))
				positions.push_back(i);
		context.binder_positions_known = true;
	}
	return positions;
}

// Local search from binder number `start` (an index into the binder positions) outward; true when the variable
// was bound.
bool bindLocally(Variable& var, std::vector<ASTNode*>& stack, const std::vector<size_t>& binders, int start)
{
	// Going down in b means going outwards, so the nearest definition of a name hides those
	// further out.
	for(int b = start; b >= 0; --b)
	{
		const size_t i = binders[b];
		ASTNode* node = stack[i];
		if(node->node_type == FunctionDefinitionType)
		{
			FunctionDefinition* def = static_cast<FunctionDefinition*>(node);
			for(size_t a = 0; a < def->args.size(); ++a)
				if(def->args[a].name == var.name)
				{
					var.binding_type = ArgumentVariable;
					var.bound_function = def;
					var.arg_index = (int32_t)a;
					return true;
				}
			// Found further out: this definition captures the variable.
			if(b == 0 || !bindLocally(var, stack, binders, b - 1))
				return false;
			// Both directions are recorded: the definition learns what its closures must carry,
			// and the variable knows where to take itself out when it is destroyed.
			def->captured_vars.insert(&var);
			var.capturing_defs.insert(def);
			var.enclosing_lambdas.push_back(def); // Outer definitions appended first: outermost first.
			return true;
		}
		LetBlock* block = static_cast<LetBlock*>(node);
		// The stack entry directly above the block tells which of its children is being walked,
		// and so which clauses are visible.
		const ASTNode* above = (i + 1 < stack.size()) ? stack[i + 1] : nullptr;
		const size_t clause_index = block->clauseIndex(above);
		if(clause_index < block->lets.size())
		{
			// The use lies in that clause's value: earlier clauses only, and never the clause's own names.
			if(bindInLetClauses(var, *block, clause_index))
				return true;
			// Reached only when no earlier clause has the name. The search stops with an error
			// here and does not go outwards, so let x = x + 1 is refused even if an argument x
			// exists outside the block.
			for(const LetNodeVar& v : block->lets[clause_index]->vars)
				if(v.name == var.name)
					throw ExceptionWithPosition("Variable '" + var.name + "' is in a let expression with the same name", errorContext(var));
		}
		else if(bindInLetClauses(var, *block, block->lets.size()))
			return true;
	}
	return false;
}

} // namespace

// Local names are tried first and hide global ones. After them come functions, then named
// constants. Each global candidate must also have been defined early enough for the place of use,
// otherwise it is skipped as if it did not exist.
void Variable::bind(PassContext& context, std::vector<ASTNode*>& stack)
{
	try
	{
		const std::vector<size_t>& binders = binderPositions(context, stack);
		if(bindLocally(*this, stack, binders, (int)binders.size() - 1))
			return;
	}
	catch(ExceptionWithPosition&)
	{
		// Already carries the position of the error, so it must pass unchanged and not be wrapped
		// by the handler below.
		throw;
	}
	catch(BaseException& e)
	{
		throw ExceptionWithPosition(e.what(), errorContext(*this));
	}

	if(context.function_table != nullptr)
	{
		// While the value of a named constant is walked, only definitions with a smaller order
		// number than the constant are visible. Elsewhere the limit is the largest int32_t and has
		// no practical effect.
		const int32_t order_limit = context.named_constant != nullptr ? context.named_constant->order_num : std::numeric_limits<int32_t>::max();
		std::vector<FunctionDefinitionRef> defs;
		context.function_table->findCandidates(name, defs);
		// A variable carries no argument types to choose an overload by, so two functions with the
		// same name are an error, even if a named constant of that name exists.
		if(defs.size() >= 2)
			throw ExceptionWithPosition("Ambiguous binding for variable '" + name + "': multiple functions with name.", errorContext(*this));
		if(defs.size() == 1)
		{
			FunctionDefinition* def = defs[0].getPointer();
			const bool before_constant = def->order_num == -1 || def->order_num < order_limit;
			// A generic function has no single type and cannot be used as a value. When one of
			// these tests fails, the search continues with the named constants.
			if(!def->isGenericFunction() && before_constant && definedBeforeEnclosingFunctions(context.func_def_stack, def->order_num))
			{
				binding_type = BoundToGlobalDefVariable;
				bound_function = def;
				// Marks the definition as reachable through a value and not only through direct
				// calls.
				def->is_used_as_value = true;
				return;
			}
		}
		const auto constant = context.function_table->named_constants.find(name);
		if(constant != context.function_table->named_constants.end())
		{
			NamedConstant* c = constant->second.getPointer();
			const bool before_constant = c->order_num == -1 || c->order_num < order_limit;
			if(before_constant && definedBeforeEnclosingFunctions(context.func_def_stack, c->order_num))
			{
				binding_type = BoundToNamedConstant;
				bound_named_constant = c;
				return;
			}
		}
	}
	throw ExceptionWithPosition("No such function, function argument, named constant or let definition '" + name + "'.", errorContext(*this));
}

void Variable::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	switch(context.pass_kind)
	{
	case PassKind_Bind:
		// Bind can run several times. A variable bound by an earlier run keeps its target.
		if(binding_type == UnboundVariable)
			bind(context, stack);
		break;
	case PassKind_TypeCheck:
		if(binding_type == UnboundVariable)
			throw ExceptionWithPosition("No such function, function argument, named constant or let definition '" + name + "'.", errorContext(*this));
		break;
	case PassKind_ConstantFold:
		if(binding_type == LetVariable)
		{
			// The bound value itself is folded through the link, and the variable counts as
			// foldable only if that succeeded.
			can_constant_fold = foldChildIfConstant(bound_let_node->value, context, stack);
			bound_let_node->promoteToDeclaredType(context);
		}
		else if(binding_type == BoundToNamedConstant)
			can_constant_fold = foldChildIfConstant(bound_named_constant->value_expr, context, stack);
		break;
	case PassKind_SubstituteArguments:
		if(binding_type == ArgumentVariable && bound_function == context.inlined_func && arg_index >= 0 && (size_t)arg_index < context.inlined_args.size())
		{
			// The last use takes the call's own argument, which leaves the tree with the call; earlier ones take copies.
			bool last_use = true;
			if((size_t)arg_index < context.inlined_arg_uses_left.size())
			{
				// With two uses the counter goes from 2 to 1 and the first use takes a copy. The
				// second finds 1, takes the argument itself and leaves 0.
				uint32_t& left = context.inlined_arg_uses_left[arg_index];
				last_use = left <= 1;
				if(left > 0)
					--left;
			}
			// A node must not stand in two places of the tree, since a later rewrite of one use
			// would change the other.
			const ASTNodeRef replacement = last_use ? context.inlined_args[arg_index] : cloneSubtree(context.inlined_args[arg_index]);
			const bool on_top = !stack.empty() && stack.back() == this; // An inlined body that is just this use.
			replaceNodeInParent(context, stack, this, replacement);
			// The walker still has the replaced variable on top of the stack, so the entry is
			// switched to the node that now stands in the tree.
			if(on_top)
				stack.back() = replacement.getPointer();
		}
		else if(binding_type == LetVariable)
		{
			// Only the spelling changes. The link is a pointer and an index, so the binding holds
			// whatever the clause is called.
			const auto it = context.let_var_new_names.find(std::make_pair(bound_let_node, (int)let_var_index));
			if(it != context.let_var_new_names.end())
				name = it->second;
		}
		break;
	case PassKind_RemapClonedReferences:
		if(binding_type == LetVariable)
		{
			const auto it = context.clone_map.find(bound_let_node);
			// A target missing from the map was not part of the copied subtree, so the link to the
			// original stays right.
			if(it != context.clone_map.end())
				bound_let_node = static_cast<LetNode*>(it->second);
		}
		else if(binding_type == ArgumentVariable)
		{
			const auto it = context.clone_map.find(bound_function);
			if(it != context.clone_map.end())
				bound_function = static_cast<FunctionDefinition*>(it->second);
		}
		break;
	case PassKind_CollectUsedDefinitions:
		if(binding_type == BoundToGlobalDefVariable)
			markNodeUsed(context, bound_function);
		else if(binding_type == BoundToNamedConstant)
			markNodeUsed(context, bound_named_constant);
		break;
	case PassKind_CollectUsedLets:
		if(binding_type == LetVariable)
			markNodeUsed(context, bound_let_node);
		break;
	case PassKind_CountArgumentUses:
		if(binding_type == ArgumentVariable && arg_index >= 0 && (size_t)arg_index < bound_function->args.size())
			bound_function->args[arg_index].use_count++;
		break;
	case PassKind_CollectNames:
		if(context.names_in_use != nullptr)
			context.names_in_use->insert(name);
		break;
	case PassKind_Unbind:
		// Links to functions and named constants survive. Local ones are dropped, so that the next
		// Bind searches again in a tree whose clauses or arguments may have moved.
		if(binding_type != BoundToGlobalDefVariable && binding_type != BoundToNamedConstant)
		{
			binding_type = UnboundVariable;
			enclosing_lambdas.clear();
		}
		break;
	default:
		break;
	}
}

ValueRef Variable::exec(InterpreterState& state)
{
	if(isCaptured())
	{
		if(state.argument_stack.empty())
			throw ExceptionWithPosition("out of bounds", errorContext(*this));
		// The captured values are expected as the last thing pushed on the argument stack, packed
		// into one structure. The field number comes from the innermost enclosing definition,
		// which is the one running.
		const StructureValue* captured = checkedCast<StructureValue>(state.argument_stack.back());
		const size_t index = enclosing_lambdas.back()->capturedVarIndex(*this);
		if(index >= captured->fields.size())
			throw ExceptionWithPosition("out of bounds", errorContext(*this));
		return captured->fields[index];
	}
	switch(binding_type)
	{
	case LetVariable:
	{
		const ValueRef v = bound_let_node->exec(state);
		if(bound_let_node->vars.size() == 1)
			return v;
		const TupleValue* tuple = checkedCast<TupleValue>(v);
		if(let_var_index < 0 || (size_t)let_var_index >= tuple->e.size())
			throw ExceptionWithPosition("out of bounds", errorContext(*this));
		return tuple->e[let_var_index];
	}
	case ArgumentVariable:
		// Arguments are addressed from the start of the current call. With a start of 4 and
		// arg_index 1 the slot is 5, so the stack must hold at least 6 values.
		if(state.func_args_start.empty() || state.func_args_start.back() + arg_index >= state.argument_stack.size())
			throw ExceptionWithPosition("out of bounds", errorContext(*this));
		return state.argument_stack[state.func_args_start.back() + arg_index];
	case BoundToGlobalDefVariable:
		// A function found in the function table captures nothing, so it is paired with an empty
		// structure to have the same shape as a closure.
		return new FunctionValue(bound_function, new StructureValue(std::vector<ValueRef>()));
	case BoundToNamedConstant:
		return bound_named_constant->exec(state);
	default:
		return ValueRef();
	}
}

} // namespace Virel
