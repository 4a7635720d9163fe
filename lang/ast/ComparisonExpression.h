#pragma once

#include "lang/ast/ASTNode.h"
#include "lang/frontend/Token.h"

namespace Virel
{

/// a < b, a > b, a <= b, a >= b, a == b, a != b; the operator is the token's type id (25 to 30).
class ComparisonExpression : public ASTNode
{
public:
	ComparisonExpression(const TokenRef& token_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;
	/// op_lt ... op_neq for the operator; throws for another token.
	std::string getOverloadFuncName() const;

	/// Always bool.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;

	/// The operator as written between blanks, e.g. " <= ".
	std::string getOperatorText() const;

	TokenRef token;
	ASTNodeRef a; // left
	ASTNodeRef b; // right
};

} // namespace Virel
