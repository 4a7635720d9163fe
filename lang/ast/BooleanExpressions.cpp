#include "lang/ast/BooleanExpressions.h"

#include "lang/ast/ArithmeticExpressions.h"

namespace Virel
{

// BinaryBooleanExpr

BinaryBooleanExpr::BinaryBooleanExpr(uint32_t op_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(BinaryBooleanExprType, loc), op(op_), a(left_), b(right_) {}

TypeRef BinaryBooleanExpr::type() const { return a->type(); }

void BinaryBooleanExpr::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef BinaryBooleanExpr::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new BinaryBooleanExpr(op, left, right, location));
}

void BinaryBooleanExpr::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Binary boolean Expression " << (op == BOOLEAN_AND ? "AND" : (op == BOOLEAN_OR ? "OR" : "")) << "\n";
	a->print(depth + 1, s);
	b->print(depth + 1, s);
}

std::string BinaryBooleanExpr::sourceString() const { return "(" + a->sourceString() + (op == BOOLEAN_OR ? " || " : " && ") + b->sourceString() + ")"; }
bool BinaryBooleanExpr::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t BinaryBooleanExpr::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// UnaryMinusExpression

UnaryMinusExpression::UnaryMinusExpression(const ASTNodeRef& expr_, const SourceLocation& loc) : ASTNode(UnaryMinusExpressionType, loc), expr(expr_) {}

TypeRef UnaryMinusExpression::type() const { return expr->type(); }

void UnaryMinusExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(expr.getPointer() == old_child)
		expr = new_child;
}

ASTNodeRef UnaryMinusExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef operand = expr->clone(clone_map);
	return recordClone(clone_map, this, new UnaryMinusExpression(operand, location));
}

void UnaryMinusExpression::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Unary Minus Expression\n";
	expr->print(depth + 1, s);
}

std::string UnaryMinusExpression::sourceString() const { return "-" + expr->sourceString(); }
bool UnaryMinusExpression::isConstant() const { return expr->isConstant(); }
size_t UnaryMinusExpression::getCodeComplexity() const { return expr->getCodeComplexity() + 1; }

// LogicalNegationExpr

LogicalNegationExpr::LogicalNegationExpr(const ASTNodeRef& expr_, const SourceLocation& loc) : ASTNode(LogicalNegationExprType, loc), expr(expr_) {}

TypeRef LogicalNegationExpr::type() const { return expr->type(); }

void LogicalNegationExpr::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(expr.getPointer() == old_child)
		expr = new_child;
}

ASTNodeRef LogicalNegationExpr::clone(CloneMap& clone_map)
{
	const ASTNodeRef operand = expr->clone(clone_map);
	return recordClone(clone_map, this, new LogicalNegationExpr(operand, location));
}

void LogicalNegationExpr::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Logical negation Expression\n";
	expr->print(depth + 1, s);
}

std::string LogicalNegationExpr::sourceString() const { return "!" + expr->sourceString(); }
bool LogicalNegationExpr::isConstant() const { return expr->isConstant(); }
size_t LogicalNegationExpr::getCodeComplexity() const { return expr->getCodeComplexity() + 1; }

} // namespace Virel
