#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

class FunctionDefinition;

/// A call: by name (f(a, b), the postfix forms a.field and a[i], operator overloads) or of any expression
/// whose value is a function.
class FunctionExpression : public ASTNode
{
public:
	explicit FunctionExpression(const SourceLocation& loc);
	FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0);
	FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0, const ASTNodeRef& arg1);

	/// The target's return type; for a call of an expression, that expression's function type's return type.
	TypeRef type() const override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;
	bool isProvenDefined() const override;
	size_t getCodeComplexity() const override;

	ASTNodeRef get_func_expr; // The callee expression; null for a call by name.
	std::vector<ASTNodeRef> argument_expressions;
	std::string static_function_name; // Empty for a call through get_func_expr.
	FunctionDefinition* static_target_function; // The bound definition; not owned.
	bool proven_defined; // Set by the CheckDomains pass.
};

typedef Reference<FunctionExpression> FunctionExpressionRef;

} // namespace Virel
