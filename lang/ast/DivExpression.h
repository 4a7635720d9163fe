#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

/// a / b. Never proven defined: the CheckDomains pass demands proofs for int divisors.
class DivExpression : public ASTNode
{
public:
	DivExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);

	TypeRef type() const override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;
	bool isProvenDefined() const override { return false; }
	size_t getCodeComplexity() const override;

	ASTNodeRef a; // dividend
	ASTNodeRef b; // divisor
	mutable TypeRef expr_type;
};

} // namespace Virel
