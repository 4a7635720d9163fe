/*
 * Models a constant definition as a node that wraps one value expression and leaves most work to
 * it: evaluation, cost bounds and source text come from the value. The passes drive it through
 * traverse, which publishes the node in the context, walks the value first and then does its own
 * step for the pass in hand. The value can be swapped during that walk, by replaceChild or by
 * folding, so code after the walk reads value_expr afresh.
 */
#include "lang/ast/NamedConstant.h"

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

namespace Virel
{

NamedConstant::NamedConstant(const TypeRef& declared_type_, const std::string& name_, const ASTNodeRef& value_expr_, const SourceLocation& loc, int32_t order_num_)
	: ASTNode(NamedConstantType, loc), declared_type(declared_type_), name(name_), value_expr(value_expr_), order_num(order_num_) {}

// Stays null while there is no declared type and the value's own type is still unknown, so callers
// have to allow for that.
TypeRef NamedConstant::type() const { return declared_type.nonNull() ? declared_type : value_expr->type(); }

void NamedConstant::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	// Matches by pointer identity; a node that is not the current value is ignored without an
	// error.
	if(value_expr.getPointer() == old_child)
		value_expr = new_child;
}

ASTNodeRef NamedConstant::clone(CloneMap& clone_map)
{
	// The value is copied first, so its entries are in clone_map before this node's own. The
	// declared type is shared, not cloned.
	const ASTNodeRef value_copy = value_expr->clone(clone_map);
	return recordClone(clone_map, this, new NamedConstant(declared_type, name, value_copy, location, order_num));
}

void NamedConstant::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Named constant.  name='" << name << "'\n";
	printMargin(depth, s);
	value_expr->print(depth + 1, s);
}

std::string NamedConstant::sourceString() const { return name + " = " + value_expr->sourceString(); }

// ---- passes and interpreter ----

ValueRef NamedConstant::exec(InterpreterState& state) { return value_expr->exec(state); }

void NamedConstant::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// Lets nodes inside the value find the constant they belong to. It is reset to null at the end
	// rather than to an earlier value, so these walks must not nest.
	context.named_constant = this;
	stack.push_back(this);
	value_expr->traverse(context, stack);
	switch(context.pass_kind)
	{
	case PassKind_PromoteLiterals:
		// An integer literal under a declared float becomes a float here; the exact type
		// comparison in the type check would otherwise reject it. Other declared kinds are left
		// alone.
		if(declared_type.nonNull() && declared_type->kind == Type::FloatKind)
			promoteNodeToFloat(value_expr, context);
		break;
	case PassKind_TypeCheck:
	{
		if(!value_expr->isConstant())
			throw ExceptionWithPosition("Named constant value was not constant. ", errorContext(*this));
		// Asks the value rather than type(), which would return the declared type and so compare
		// it with itself.
		const TypeRef t = value_expr->type();
		if(t.isNull())
			throw ExceptionWithPosition("Failed to compute type for named constant. ", errorContext(*this));
		if(declared_type.nonNull() && typesDiffer(*t, *declared_type))
			throw ExceptionWithPosition("Type error for named constant '" + name + "': Computed return type '" + withoutAddressSpaces(t->toString()) +
				"' is not equal to the declared return type '" + declared_type->toString() + "'.", errorContext(*this));
		break;
	}
	case PassKind_ConstantFold: can_constant_fold = foldChildIfConstant(value_expr, context, stack); break;
	default: break;
	}
	stack.pop_back();
	context.named_constant = nullptr;
}

// exec evaluates the value anew on each call, so the bound is the value's whole bound with nothing
// added.
uint64_t NamedConstant::getTimeBound(GetTimeBoundParams& params) const { return value_expr->getTimeBound(params); }
GetSpaceBoundResults NamedConstant::getSpaceBound(GetSpaceBoundParams& params) const { return value_expr->getSpaceBound(params); }

} // namespace Virel
