#include "lang/ast/ArithmeticExpressions.h"

namespace Virel
{

namespace
{

bool isKindPair(const TypeRef& x, const TypeRef& y, uint32_t kind1, uint32_t kind2)
{
	return (x->kind == kind1 && y->kind == kind2) || (x->kind == kind2 && y->kind == kind1);
}

} // namespace

TypeRef additiveResultType(const ASTNode& left, const ASTNode& right)
{
	const TypeRef a = left.type();
	const TypeRef b = right.type();
	if(a.nonNull() && b.nonNull())
	{
		if(isKindPair(a, b, Type::FloatKind, Type::IntKind))
			return new Float();
		if(isKindPair(a, b, Type::DoubleKind, Type::IntKind))
			return new Double();
	}
	return a;
}

void replaceOperand(ASTNodeRef& a, ASTNodeRef& b, ASTNode* old_child, const ASTNodeRef& new_child)
{
	if(a.getPointer() == old_child)
		a = new_child;
	else if(b.getPointer() == old_child)
		b = new_child;
}

void printBinary(int depth, std::ostream& s, const char* title, const ASTNode& a, const ASTNode& b)
{
	printMargin(depth, s);
	s << title << "\n";
	a.print(depth + 1, s);
	b.print(depth + 1, s);
}

// AdditionExpression

AdditionExpression::AdditionExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(AdditionExpressionType, loc), a(left_), b(right_) {}

TypeRef AdditionExpression::type() const
{
	if(expr_type.isNull())
		expr_type = additiveResultType(*a, *b);
	return expr_type;
}

void AdditionExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef AdditionExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new AdditionExpression(left, right, location));
}

void AdditionExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Addition Expression", *a, *b); }
std::string AdditionExpression::sourceString() const { return "(" + a->sourceString() + " + " + b->sourceString() + ")"; }
bool AdditionExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t AdditionExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// SubtractionExpression

SubtractionExpression::SubtractionExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(SubtractionExpressionType, loc), a(left_), b(right_) {}

TypeRef SubtractionExpression::type() const
{
	if(expr_type.isNull())
		expr_type = additiveResultType(*a, *b);
	return expr_type;
}

void SubtractionExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef SubtractionExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new SubtractionExpression(left, right, location));
}

void SubtractionExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Subtraction Expression", *a, *b); }
std::string SubtractionExpression::sourceString() const { return "(" + a->sourceString() + " - " + b->sourceString() + ")"; }
bool SubtractionExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t SubtractionExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// MulExpression

MulExpression::MulExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(MulExpressionType, loc), a(left_), b(right_) {}

TypeRef MulExpression::type() const
{
	if(expr_type.isNull())
	{
		const TypeRef left = a->type();
		const TypeRef right = b->type();
		if(left.nonNull() && left->kind == Type::VectorTypeKind)
			expr_type = left;
		else if(right.nonNull() && right->kind == Type::VectorTypeKind)
			expr_type = right;
		else
			expr_type = additiveResultType(*a, *b);
	}
	return expr_type;
}

void MulExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef MulExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new MulExpression(left, right, location));
}

void MulExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Mul Expression", *a, *b); }
std::string MulExpression::sourceString() const { return "(" + a->sourceString() + " * " + b->sourceString() + ")"; }
bool MulExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t MulExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

} // namespace Virel
