#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

/// a / b. Never proven defined: the CheckDomains pass demands proofs for int divisors.
class DivExpression : public ASTNode
{
public:
	DivExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	/// CheckDomains: an int divisor must be proven non-zero.
	void checkDivisorNonZero(std::vector<ASTNode*>& stack);
	/// CheckDomains: a signed division must be proven not to be the type's minimum divided by -1.
	void checkDivisionOverflow(std::vector<ASTNode*>& stack);

	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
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
