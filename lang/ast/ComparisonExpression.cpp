#include "lang/ast/ComparisonExpression.h"

#include "lang/ast/ArithmeticExpressions.h"

namespace Virel
{

ComparisonExpression::ComparisonExpression(const TokenRef& token_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(ComparisonExpressionType, loc), token(token_), a(left_), b(right_) {}

TypeRef ComparisonExpression::type() const { return new Bool(); }

void ComparisonExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef ComparisonExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new ComparisonExpression(token, left, right, location));
}

void ComparisonExpression::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Comparison, token = '" << tokenName((int)token->type) << "'\n";
	a->print(depth + 1, s);
	b->print(depth + 1, s);
}

std::string ComparisonExpression::getOperatorText() const
{
	switch(token->type)
	{
	case LEFT_ANGLE_BRACKET_TOKEN: return " < ";
	case RIGHT_ANGLE_BRACKET_TOKEN: return " > ";
	case LESS_EQUAL_TOKEN: return " <= ";
	case GREATER_EQUAL_TOKEN: return " >= ";
	case DOUBLE_EQUALS_TOKEN: return " == ";
	case NOT_EQUALS_TOKEN: return " != ";
	default: throw BaseException("Internal error: invalid comparison token " + std::to_string(token->type) + ".");
	}
}

std::string ComparisonExpression::sourceString() const { return "(" + a->sourceString() + getOperatorText() + b->sourceString() + ")"; }

bool ComparisonExpression::isConstant() const { return a->isConstant() && b->isConstant(); }

} // namespace Virel
