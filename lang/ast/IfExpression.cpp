#include "lang/ast/IfExpression.h"

namespace Virel
{

IfExpression::IfExpression(const ASTNodeRef& condition_, const ASTNodeRef& then_expr_, const ASTNodeRef& else_expr_, const SourceLocation& loc)
	: ASTNode(IfExpressionType, loc), condition(condition_), then_expr(then_expr_), else_expr(else_expr_) {}

TypeRef IfExpression::type() const { return then_expr->type(); }

void IfExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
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

bool IfExpression::isConstant() const { return condition->isConstant() && then_expr->isConstant() && else_expr->isConstant(); }

} // namespace Virel
