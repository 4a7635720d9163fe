/*
 * Implements the conditional node, whose value is that of the one branch its condition selects.
 * The interpreter runs just that branch, and this is what lets a condition guard its then-branch
 * against a bad division or index. traverse() may first promote the branches to the enclosing
 * function's declared return type, then visits the three children and applies the pass to the node
 * itself. Type checking makes both branches agree, constant folding works on all three children,
 * and the SimplifyIf pass puts the chosen branch in the node's place once the condition is a
 * literal.
 */
#include "lang/ast/IfExpression.h"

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

IfExpression::IfExpression(const ASTNodeRef& condition_, const ASTNodeRef& then_expr_, const ASTNodeRef& else_expr_, const SourceLocation& loc)
	: ASTNode(IfExpressionType, loc), condition(condition_), then_expr(then_expr_), else_expr(else_expr_) {}

// Speaks for both branches only because the TypeCheck pass rejects an else-branch of another type.
TypeRef IfExpression::type() const { return then_expr->type(); }

void IfExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	// Children are matched by identity and the first match alone is replaced. A node that is not a
	// child changes nothing.
	if(condition.getPointer() == old_child)
		condition = new_child;
	else if(then_expr.getPointer() == old_child)
		then_expr = new_child;
	else if(else_expr.getPointer() == old_child)
		else_expr = new_child;
}

ASTNodeRef IfExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef else_copy = else_expr->clone(clone_map);
	const ASTNodeRef then_copy = then_expr->clone(clone_map);
	const ASTNodeRef condition_copy = condition->clone(clone_map);
	return recordClone(clone_map, this, new IfExpression(condition_copy, then_copy, else_copy, location));
}

void IfExpression::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "if\n";
	condition->print(depth + 1, s);
	printMargin(depth, s);
	s << "then\n";
	then_expr->print(depth + 1, s);
	printMargin(depth, s);
	s << "else\n";
	else_expr->print(depth + 1, s);
}

std::string IfExpression::sourceString() const
{
	return "if " + condition->sourceString() + " then " + then_expr->sourceString() + " else " + else_expr->sourceString();
}

// All three must be constant, even though a constant condition would already decide which branch
// counts.
bool IfExpression::isConstant() const { return condition->isConstant() && then_expr->isConstant() && else_expr->isConstant(); }

// ---- passes and interpreter ----

ValueRef IfExpression::exec(InterpreterState& state)
{
	const ValueRef c = condition->exec(state);
	// The other branch is never evaluated, so "if x != 0 then 10 / x else 0" does not divide when
	// x is 0.
	return checkedCast<BoolValue>(c)->value ? then_expr->exec(state) : else_expr->exec(state);
}

void IfExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// This must run before the push below, while the top of the stack is still the parent. It
	// applies just when the if is directly under a function definition, as in a function declared
	// to return float whose body is "if b then 1 else 2". Without a declared return type the
	// branches are left alone.
	if(context.pass_kind == PassKind_PromoteLiterals && !stack.empty() && stack.back()->node_type == FunctionDefinitionType)
	{
		const TypeRef ret = static_cast<const FunctionDefinition*>(stack.back())->declared_return_type;
		if(ret.nonNull() && ret->kind == Type::FloatKind)
		{
			promoteIfBranchToFloat(then_expr, context);
			promoteIfBranchToFloat(else_expr, context);
		}
		else if(ret.nonNull() && ret->kind == Type::DoubleKind)
		{
			promoteIfBranchToDouble(then_expr, context);
			promoteIfBranchToDouble(else_expr, context);
		}
	}

	stack.push_back(this);
	condition->traverse(context, stack);
	then_expr->traverse(context, stack);
	else_expr->traverse(context, stack);

	switch(context.pass_kind)
	{
	case PassKind_TypeCheck:
	{
		const TypeRef tc = condition->type();
		const TypeRef tt = then_expr->type();
		const TypeRef te = else_expr->type();
		if(tc.isNull() || tt.isNull() || te.isNull())
			throw ExceptionWithPosition("Unknown type.", errorContext(*condition));
		if(tc->kind != Type::BoolKind)
			throw ExceptionWithPosition("First argument to if expression must have bool type.", errorContext(*condition));
		// type() reports the then-branch's type alone, so a differing else-branch would go
		// unnoticed by the parent nodes.
		if(typesDiffer(*tt, *te))
			throw ExceptionWithPosition("Second and third arguments to if expression must have same type.", errorContext(*then_expr));
		break;
	}
	case PassKind_ConstantFold:
	{
		// The results are stored first so that all three children get folded; chaining the calls
		// with && would stop at the first one that is not constant.
		const bool fc = foldChildIfConstant(condition, context, stack);
		const bool ft = foldChildIfConstant(then_expr, context, stack);
		const bool fe = foldChildIfConstant(else_expr, context, stack);
		can_constant_fold = fc && ft && fe;
		break;
	}
	case PassKind_SimplifyIf:
		if(condition->node_type == BoolLiteralType)
		{
			// The local reference keeps the chosen branch alive while the parent lets go of this
			// node. The branch has already been through this pass, because the children are
			// traversed first. After the replacement no member of this node may be used; only the
			// stack is touched.
			const ASTNodeRef chosen = static_cast<const BoolLiteral&>(*condition).value ? then_expr : else_expr;
			replaceNodeInParent(context, stack, this, chosen);
		}
		break;
	default: break;
	}
	stack.pop_back();
}

uint64_t IfExpression::getTimeBound(GetTimeBoundParams& params) const
{
	const uint64_t c = condition->getTimeBound(params);
	const uint64_t t = then_expr->getTimeBound(params);
	const uint64_t e = else_expr->getTimeBound(params);
	// Just one branch runs, so the dearer one counts, plus 1 for the choice: costs of 3, 10 and 4
	// give 3 + 1 + 10 = 14.
	return c + 1 + std::max(t, e);
}

GetSpaceBoundResults IfExpression::getSpaceBound(GetSpaceBoundParams& params) const
{
	// Unlike the time bound, this adds up both branches, which gives an upper limit whichever one
	// runs.
	GetSpaceBoundResults r = condition->getSpaceBound(params);
	r += then_expr->getSpaceBound(params);
	r += else_expr->getSpaceBound(params);
	return r;
}

size_t IfExpression::getCodeComplexity() const
{
	return condition->getCodeComplexity() + then_expr->getCodeComplexity() + else_expr->getCodeComplexity();
}

} // namespace Virel
