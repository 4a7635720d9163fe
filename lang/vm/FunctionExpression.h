#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

class FunctionDefinition;
class FunctionTable;

/// A call: by name (f(a, b), the postfix forms a.field and a[i], operator overloads) or of any expression
/// whose value is a function.
class FunctionExpression : public ASTNode
{
public:
	explicit FunctionExpression(const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	/// Binds a call by name through the function table, with the int-literal retries.
	void bindFunction(FunctionTable& table, PassContext& context);
	/// Retries the binding with every qualifying int literal argument read as a double (or float).
	void tryBindIntLiterals(FunctionTable& table, const std::vector<TypeRef>& arg_types, int32_t order_limit, bool as_double);
	/// Per-call data of the bound built-in (the element index of elem on a tuple).
	void setUpBuiltInForCall();
	[[noreturn]] void reportUnboundCall(PassContext& context);
	/// InlineCalls: replaces the call by a copy of the callee's body.
	void inlineCall(PassContext& context, std::vector<ASTNode*>& stack);
	/// CheckDomains: element accesses and narrowing conversions must be proven safe.
	void checkDomains(std::vector<ASTNode*>& stack);
	FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0);
	FunctionExpression(const SourceLocation& loc, const std::string& name, const ASTNodeRef& arg0, const ASTNodeRef& arg1);

	/// The target's return type; for a call of an expression, that expression's function type's return type.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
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

/// Whether a called name denotes a function value in scope (a function-typed argument, a let variable, a named
/// constant) rather than a global function.
bool isLocallyBoundName(const std::string& name, const PassContext& context, const std::vector<ASTNode*>& stack);

} // namespace Virel
