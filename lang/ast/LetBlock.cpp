/*
 * Represents let clauses and let blocks in the syntax tree, with their passes, interpretation,
 * printing and cost bounds. A block's exec runs just its body, and a clause's value is evaluated
 * when exec is called on that clause. Traversal renames or drops clauses first, then visits the
 * clauses and the body, and folds or replaces nodes last. Lookups by node or by name scan small
 * blocks and use a lazily built index for larger ones; since the clause list is public, each index
 * hit is compared with the live clauses before it is used.
 */
#include "lang/ast/LetBlock.h"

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

#include "utils/StringUtils.h"

namespace Virel
{

// LetNode

LetNode::LetNode(const std::vector<LetNodeVar>& vars_, const ASTNodeRef& value_, const SourceLocation& loc)
	: ASTNode(LetNodeType, loc), value(value_), vars(vars_), trace_printed(false) {}

TypeRef LetNode::type() const { return value->type(); }

// The value is the one child; a pointer that does not match it is ignored without an error.
void LetNode::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(value.getPointer() == old_child)
		value = new_child;
}

// The variables are copied by value, so renaming one in the copy leaves this clause's names alone.
ASTNodeRef LetNode::clone(CloneMap& clone_map)
{
	const ASTNodeRef value_copy = value->clone(clone_map);
	return recordClone(clone_map, this, new LetNode(vars, value_copy, location));
}

void LetNode::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Let node (" << toHexString((uint64_t)this) << "), var_name = '" << (vars.empty() ? std::string() : vars[0].name) << "'\n";
	value->print(depth + 1, s);
}

// Variables a and b with a value printed as v give "a, b = v"; declared types are left out.
std::string LetNode::sourceString() const
{
	std::string s;
	for(size_t i = 0; i < vars.size(); ++i)
	{
		if(i > 0)
			s += ", ";
		s += vars[i].name;
	}
	return s + " = " + value->sourceString();
}

// LetBlock

LetBlock::LetBlock(const ASTNodeRef& body_, const std::vector<LetNodeRef>& lets_, const SourceLocation& loc)
	: ASTNode(LetBlockType, loc), lets(lets_), expr(body_) {}

TypeRef LetBlock::type() const { return expr->type(); }

// Const because lookups call it; the index fields are mutable. If clauses 0 and 3 both bind x, x
// maps to (0, 0), which findBinding relies on when it applies its limit.
void LetBlock::rebuildBindIndex() const
{
	clause_positions.clear();
	first_bindings.clear();
	for(size_t c = 0; c < lets.size(); ++c)
	{
		clause_positions[lets[c].getPointer()] = c;
		for(size_t v = 0; v < lets[c]->vars.size(); ++v)
			first_bindings.emplace(lets[c]->vars[v].name, std::make_pair(c, v)); // Keeps the first.
	}
	bind_index_size = lets.size();
}

size_t LetBlock::clauseIndex(const ASTNode* node) const
{
	if(lets.size() <= INDEXED_CLAUSES)
	{
		for(size_t c = 0; c < lets.size(); ++c)
			if(lets[c].getPointer() == node)
				return c;
		return lets.size();
	}
	// Equal sizes ensure that every stored position is in range for lets. They do not show that a
	// clause was swapped for another, which the pointer comparison below detects.
	if(bind_index_size != lets.size())
		rebuildBindIndex();
	auto it = clause_positions.find(node);
	// Missing from the index is the normal answer for null and for the body, so these cause no
	// rebuild. Any other miss, or a position that now holds a different clause, does.
	const bool stale = it == clause_positions.end() ? node != nullptr && node != expr.getPointer() : lets[it->second].getPointer() != node;
	if(stale)
	{
		rebuildBindIndex();
		it = clause_positions.find(node);
	}
	return it == clause_positions.end() ? lets.size() : it->second;
}

bool LetBlock::findBinding(const std::string& name, size_t limit, size_t& clause_out, size_t& var_out) const
{
	if(lets.size() <= INDEXED_CLAUSES)
	{
		for(size_t c = 0; c < limit && c < lets.size(); ++c)
			for(size_t v = 0; v < lets[c]->vars.size(); ++v)
				if(lets[c]->vars[v].name == name)
				{
					clause_out = c;
					var_out = v;
					return true;
				}
		return false;
	}
	if(bind_index_size != lets.size())
		rebuildBindIndex();
	// A missing name is final here, with no rebuild as in clauseIndex, so a rename within this
	// class must be followed by invalidateBindIndex.
	const auto it = first_bindings.find(name);
	if(it == first_bindings.end())
		return false;
	const size_t c = it->second.first, v = it->second.second;
	if(v >= lets[c]->vars.size() || lets[c]->vars[v].name != name)
	{
		// Recurses at most once: after the rebuild, each entry agrees with the live clauses.
		rebuildBindIndex();
		return findBinding(name, limit, clause_out, var_out);
	}
	// The index holds the earliest binding, so when that one is at or past the limit no earlier
	// clause binds the name. With x in clauses 2 and 5, limit 2 finds nothing and limit 3 finds
	// clause 2.
	if(c >= limit)
		return false;
	clause_out = c;
	var_out = v;
	return true;
}

void LetBlock::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(expr.getPointer() == old_child)
		expr = new_child;
}

// Clauses are cloned before the body with the same map, so whatever they record there is present
// when the body is cloned. The copy starts without an index and builds it on its first large
// lookup.
ASTNodeRef LetBlock::clone(CloneMap& clone_map)
{
	std::vector<LetNodeRef> lets_copy;
	for(const LetNodeRef& let : lets)
		lets_copy.push_back(let->clone(clone_map).downcast<LetNode>());
	const ASTNodeRef body_copy = expr->clone(clone_map);
	return recordClone(clone_map, this, new LetBlock(body_copy, lets_copy, location));
}

void LetBlock::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Let Block.  (" << toHexString((uint64_t)this) << ") lets:\n";
	for(const LetNodeRef& let : lets)
		let->print(depth + 1, s);
	printMargin(depth, s);
	s << "in:\n";
	expr->print(depth + 1, s);
}

std::string LetBlock::sourceString() const
{
	std::string s = "let\n";
	for(const LetNodeRef& let : lets)
		s += "\t" + let->sourceString() + "\n";
	return s + "in\n\t" + expr->sourceString();
}

// A clause with a non-constant value makes the block non-constant even if the body does not use
// it.
bool LetBlock::isConstant() const
{
	for(const LetNodeRef& let : lets)
		if(!let->value->isConstant())
			return false;
	return expr->isConstant();
}

size_t LetBlock::getCodeComplexity() const
{
	size_t sum = 1 + expr->getCodeComplexity();
	for(const LetNodeRef& let : lets)
		sum += let->getCodeComplexity();
	return sum;
}

// ---- passes and interpreter ----

std::string makeFreshName(const std::string& name, const std::unordered_set<std::string>& names_in_use)
{
	for(int i = 0; i < 10; ++i)
	{
		const std::string candidate = name + "_" + std::to_string(i);
		if(names_in_use.count(candidate) == 0)
			return candidate;
	}
	// Starts at the set's size to skip past numbers probably taken: with x and x_0 to x_9 in use,
	// the set has 11 names and x_11 is tried first. The caller has to insert the result itself.
	for(size_t i = 0; i < 100; ++i)
	{
		const std::string candidate = name + "_" + std::to_string(names_in_use.size() + i);
		if(names_in_use.count(candidate) == 0)
			return candidate;
	}
	throw BaseException("Failed to find new name in a reasonable time.");
}

ValueRef LetNode::exec(InterpreterState& state)
{
	const ValueRef v = value->exec(state);
	// Prints once in the node's lifetime, however often the clause runs. A destructuring clause
	// shows its whole tuple beside the first variable's name, so vars must not be empty when
	// tracing.
	if(state.trace && !trace_printed && state.trace_stream != nullptr)
	{
		*state.trace_stream << indentString(state) << "    " << vars[0].name << " = " << (v.nonNull() ? v->toString() : std::string("null")) << "\n";
		trace_printed = true;
	}
	return v;
}

void LetNode::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(this);
	// The value is visited first, so the steps below work on a child that this pass has already
	// processed.
	value->traverse(context, stack);
	switch(context.pass_kind)
	{
	case PassKind_PromoteLiterals:
		promoteToDeclaredType(context);
		break;
	case PassKind_TypeCheck:
	{
		const TypeRef t = value->type();
		if(vars.size() == 1)
		{
			const TypeRef& d = vars[0].declared_type;
			// An unknown computed type is an error only when a type was declared.
			if(d.nonNull() && (t.isNull() || typesDiffer(*t, *d)))
				throw ExceptionWithPosition("Type error for let '" + vars[0].name + "': Computed return type '" + (t.nonNull() ? withoutAddressSpaces(t->toString()) : "[Unknown]") +
					"' is not equal to the declared return type '" + d->toString() + "'.", errorContext(*this));
			break;
		}
		if(t.isNull() || t->kind != Type::TupleTypeKind)
			throw ExceptionWithPosition("Type error for let with destructuring assignment.  Value expression must have tuple type.", errorContext(*this));
		const TupleType& tuple = static_cast<const TupleType&>(*t);
		if(tuple.component_types.size() != vars.size())
			throw ExceptionWithPosition("Number of let vars must equal num elements in tuple.", errorContext(*this));
		for(size_t i = 0; i < vars.size(); ++i)
			if(vars[i].declared_type.nonNull() && typesDiffer(*tuple.component_types[i], *vars[i].declared_type))
				throw ExceptionWithPosition("Type error for let '" + vars[i].name + "': Computed return type '" + withoutAddressSpaces(tuple.component_types[i]->toString()) +
					"' is not equal to the declared return type '" + vars[i].declared_type->toString() + "'.", errorContext(*this));
		break;
	}
	case PassKind_ConstantFold:
		// Folding may turn an expression into an int literal, so promotion has to run again
		// afterwards.
		can_constant_fold = foldChildIfConstant(value, context, stack);
		promoteToDeclaredType(context);
		break;
	case PassKind_CollectNames:
		if(context.names_in_use != nullptr)
			for(const LetNodeVar& var : vars)
				context.names_in_use->insert(var.name);
		break;
	default: break;
	}
	stack.pop_back();
}

void LetNode::promoteToDeclaredType(PassContext& context)
{
	// Destructuring clauses are left alone: their value is a tuple, not a single number.
	if(vars.size() != 1 || vars[0].declared_type.isNull())
		return;
	if(vars[0].declared_type->kind == Type::FloatKind)
		promoteNodeToFloat(value, context);
	else if(vars[0].declared_type->kind == Type::DoubleKind)
		promoteNodeToDouble(value, context);
}

uint64_t LetNode::getTimeBound(GetTimeBoundParams& params) const { return value->getTimeBound(params); }
GetSpaceBoundResults LetNode::getSpaceBound(GetSpaceBoundParams& params) const { return value->getSpaceBound(params); }

ValueRef LetBlock::exec(InterpreterState& state) { return expr->exec(state); }

void LetBlock::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(this);
	context.binderEntered(stack);
	// Renaming happens before any child is visited, so let_var_new_names is complete by then. With
	// x in use, a clause variable x becomes x_0; inserting that name makes a second clashing x
	// become x_1.
	if(context.pass_kind == PassKind_SubstituteArguments && context.names_in_use != nullptr)
	{
		for(const LetNodeRef& clause : lets)
			for(size_t v = 0; v < clause->vars.size(); ++v)
				if(context.names_in_use->count(clause->vars[v].name))
				{
					const std::string new_name = makeFreshName(clause->vars[v].name, *context.names_in_use);
					context.names_in_use->insert(new_name);
					clause->vars[v].name = new_name;
					invalidateBindIndex();
					context.let_var_new_names[std::make_pair(clause.getPointer(), (int)v)] = new_name;
				}
	}
	else if(context.pass_kind == PassKind_RemoveUnusedLets)
	{
		// Requires used_set to be filled already. Dropped clauses are not traversed below.
		std::vector<LetNodeRef> kept;
		for(const LetNodeRef& clause : lets)
			if(context.used_set.count(clause.getPointer()))
				kept.push_back(clause);
			else
				context.tree_changed = true;
		lets.swap(kept);
		invalidateBindIndex();
	}

	// While used lets are collected, a clause must not be visited merely because it is in the
	// block, so only the body is walked.
	if(context.pass_kind != PassKind_CollectUsedLets)
		for(size_t i = 0; i < lets.size(); ++i)
		{
			const LetNodeRef clause = lets[i];
			clause->traverse(context, stack);
		}
	expr->traverse(context, stack);

	if(context.pass_kind == PassKind_ConstantFold)
	{
		bool folds = foldChildIfConstant(expr, context, stack);
		// The fold call stands left of && so that it runs for every clause, even after one has
		// failed to fold.
		for(const LetNodeRef& clause : lets)
			folds = foldChildIfConstant(clause->value, context, stack) && folds;
		can_constant_fold = folds;
	}
	else if(context.pass_kind == PassKind_RemoveUnusedLets && lets.empty())
		replaceNodeInParent(context, stack, this, expr);
	// Pairs with binderEntered and must come before the pop, so that the block is still on top of
	// the stack.
	context.binderLeaving(stack);
	stack.pop_back();
}

// Each clause is counted once, whatever number of uses the body has.
uint64_t LetBlock::getTimeBound(GetTimeBoundParams& params) const
{
	uint64_t sum = expr->getTimeBound(params);
	for(const LetNodeRef& clause : lets)
		sum += clause->getTimeBound(params);
	return sum;
}

GetSpaceBoundResults LetBlock::getSpaceBound(GetSpaceBoundParams& params) const
{
	GetSpaceBoundResults r = expr->getSpaceBound(params);
	for(const LetNodeRef& clause : lets)
		r += clause->getSpaceBound(params);
	return r;
}

} // namespace Virel
