#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

enum BitwiseOp : uint32_t
{
	BITWISE_AND = 0,
	BITWISE_OR = 1,
	BITWISE_XOR = 2,
	BITWISE_LEFT_SHIFT = 3,
	BITWISE_RIGHT_SHIFT = 4
};

/// "&", "|", "^", "<<", ">>" for the codes 0 to 4; empty for any other code.
std::string bitwiseOpText(uint32_t op);

/// a & b, a | b, a ^ b, a << b, a >> b on ints.
class BinaryBitwiseExpression : public ASTNode
{
public:
	BinaryBitwiseExpression(uint32_t op_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;

	/// The left operand's type.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;

	uint32_t op; // BitwiseOp
	ASTNodeRef a; // left
	ASTNodeRef b; // right
};

} // namespace Virel
