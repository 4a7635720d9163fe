/*
 * Declares the tree nodes for the boolean operators && and || and for prefix minus and !. The
 * nodes hold their operands through ASTNodeRef, and passes may exchange them through replaceChild.
 * The methods use the operands without a null test, so a node must be built with valid ones.
 */
#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

// The node stores the code as a plain uint32_t, so the compiler does not check its range.
// Evaluation tests only for BOOLEAN_OR and treats other values as AND.
enum BinaryBooleanOp : uint32_t
{
	BOOLEAN_AND = 0,
	BOOLEAN_OR = 1
};

/// a && b, a || b. Both operands are always evaluated.
class BinaryBooleanExpr : public ASTNode
{
public:
	BinaryBooleanExpr(uint32_t op_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	/// The left operand's type.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;
	// Holds whatever the operands are; they are not asked.
	bool isProvenDefined() const override { return true; }
	size_t getCodeComplexity() const override;

	// Set at construction and handed on to clones.
	uint32_t op; // BinaryBooleanOp
	ASTNodeRef a; // left
	ASTNodeRef b; // right
};

/// Prefix -x.
class UnaryMinusExpression : public ASTNode
{
public:
	UnaryMinusExpression(const ASTNodeRef& expr_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	// The operand's type, so negating an int vector gives the same vector type; null while that
	// type is unknown.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;
	// Answers for the negation alone, without asking the operand.
	bool isProvenDefined() const override { return true; }
	size_t getCodeComplexity() const override;

	// The operand. The bind pass shares it with the op_unary_minus call when it is a structure.
	ASTNodeRef expr;
};

/// Prefix !x.
class LogicalNegationExpr : public ASTNode
{
public:
	LogicalNegationExpr(const ASTNodeRef& expr_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	// The operand's type, which the type check requires to be bool.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;
	bool isProvenDefined() const override { return true; }
	size_t getCodeComplexity() const override;

	// The operand; constant folding receives this reference itself and not a copy.
	ASTNodeRef expr;
};

} // namespace Virel
