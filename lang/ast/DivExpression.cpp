#include "lang/ast/DivExpression.h"

#include "lang/ast/ArithmeticExpressions.h"

namespace Virel
{

DivExpression::DivExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(DivExpressionType, loc), a(left_), b(right_) {}

TypeRef DivExpression::type() const
{
	if(expr_type.isNull())
		expr_type = additiveResultType(*a, *b);
	return expr_type;
}

void DivExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef DivExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new DivExpression(left, right, location));
}

void DivExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Div Expression", *a, *b); }
std::string DivExpression::sourceString() const { return "(" + a->sourceString() + " / " + b->sourceString() + ")"; }
bool DivExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t DivExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

} // namespace Virel
