#include "lang/ast/BitwiseExpression.h"

#include "lang/ast/ArithmeticExpressions.h"

namespace Virel
{

std::string bitwiseOpText(uint32_t op)
{
	switch(op)
	{
	case BITWISE_AND: return "&";
	case BITWISE_OR: return "|";
	case BITWISE_XOR: return "^";
	case BITWISE_LEFT_SHIFT: return "<<";
	case BITWISE_RIGHT_SHIFT: return ">>";
	default: return "";
	}
}

BinaryBitwiseExpression::BinaryBitwiseExpression(uint32_t op_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(BinaryBitwiseExpressionType, loc), op(op_), a(left_), b(right_) {}

TypeRef BinaryBitwiseExpression::type() const { return a->type(); }

void BinaryBitwiseExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef BinaryBitwiseExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new BinaryBitwiseExpression(op, left, right, location));
}

void BinaryBitwiseExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Binary Bitwise Expression", *a, *b); }

std::string BinaryBitwiseExpression::sourceString() const { return "(" + a->sourceString() + " " + bitwiseOpText(op) + " " + b->sourceString() + ")"; }

bool BinaryBitwiseExpression::isConstant() const { return a->isConstant() && b->isConstant(); }

} // namespace Virel
