#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

/// if c then a else b, if(c, a, b) and c ? a : b. All three children are always present.
class IfExpression : public ASTNode
{
public:
	IfExpression(const ASTNodeRef& condition_, const ASTNodeRef& then_expr_, const ASTNodeRef& else_expr_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;

	/// The then-branch's type.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;
	bool isProvenDefined() const override { return false; }

	ASTNodeRef condition;
	ASTNodeRef then_expr;
	ASTNodeRef else_expr;
};

} // namespace Virel
