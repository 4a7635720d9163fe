/*
 * Declares the syntax-tree nodes for the three arithmetic operators, along with the helpers that
 * two-operand nodes share. The classes have the same shape: two owned operands and a cached result
 * type that follows from them. The passes reach the operands through traverse, which may replace
 * them, and the type is then worked out again on demand. The nodes do no conversion between
 * operand types when they are evaluated, so the passes have to settle the types first.
 */
#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

// a + b, a - b and a * b. Each caches its result type once asked (null answers are not cached).

class AdditionExpression : public ASTNode
{
public:
	// Both operands must be non-null, since the methods dereference them without a test. The
	// constructor works out no type, because the operands may not be bound yet.
	AdditionExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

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

	// The operands and the type cache are public under these names because one traversal template
	// reads and replaces them in all three classes.
	ASTNodeRef a; // left
	ASTNodeRef b; // right
	// Mutable so that the const type() can fill it. It is valid only as long as the operands keep
	// their types, which is why each traversal resets it.
	mutable TypeRef expr_type;
};

// Has the same typing and checking rules as addition; only the operation, the overload name and
// the texts differ.
class SubtractionExpression : public ASTNode
{
public:
	SubtractionExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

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

	ASTNodeRef a;
	ASTNodeRef b;
	mutable TypeRef expr_type;
};

/// Also multiplies a vector by a scalar of its element type, on either side.
class MulExpression : public ASTNode
{
public:
	MulExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	// A vector on either side decides the result, and the left one is taken if both are vectors.
	// Without a vector the additive rule applies.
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

	ASTNodeRef a;
	ASTNodeRef b;
	mutable TypeRef expr_type;
};

/// Additive result-type rule: a float/int pair gives float, a double/int pair double, else the left type.
TypeRef additiveResultType(const ASTNode& left, const ASTNode& right);

/// Shared pieces of two-operand nodes.
void replaceOperand(ASTNodeRef& a, ASTNodeRef& b, ASTNode* old_child, const ASTNodeRef& new_child);
// Writes the title at the given depth and both operands one level deeper, left before right.
void printBinary(int depth, std::ostream& s, const char* title, const ASTNode& a, const ASTNode& b);

} // namespace Virel
