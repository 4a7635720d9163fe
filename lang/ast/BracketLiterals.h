#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

class FunctionDefinition;

// Bracket literals: [e0, e1, ...] followed by a suffix, a (array), va (varray), v (vector) or t (tuple).
// After a, va and v a repeat count may follow: the literal then holds exactly one explicit element, repeated.
// The constructors check their arguments and throw ExceptionWithPosition at the literal.

class ArrayLiteral : public ASTNode
{
public:
	ArrayLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc, bool has_int_suffix_, int32_t int_suffix_);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;

	/// array<first element type, N> in the "__constant" address space; null while the first element's type is.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	/// The file-scope definition of a named constant whose value is this literal.
	std::string emitOpenCLCodeForNamedConstant(OpenCLEmitParams& params, const std::string& name);
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;

	/// int_suffix with a count, else the number of elements.
	size_t numElementsInValue() const { return has_int_suffix ? (size_t)int_suffix : elements.size(); }

	std::vector<ASTNodeRef> elements; // Never empty.
	bool has_int_suffix;
	int32_t int_suffix; // Repeat count; meaningful only with has_int_suffix.
};

class VArrayLiteral : public ASTNode
{
public:
	VArrayLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc, bool has_int_suffix_, int32_t int_suffix_);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;

	/// varray<first element type>; null while the first element's type is.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;

	size_t numElementsInValue() const { return has_int_suffix ? (size_t)int_suffix : elements.size(); }

	std::vector<ASTNodeRef> elements;
	bool has_int_suffix;
	int32_t int_suffix;
	FunctionDefinition* make_varray_func; // The makeVArray built-in for large repeated literals; not owned.
	bool heap_allocated; // Set by LLVM emission.
};

class VectorLiteral : public ASTNode
{
public:
	VectorLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc, bool has_int_suffix_, int32_t int_suffix_);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;

	/// vector<element type, N>; int elements beside a double (or float) element give a double (float) vector.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;

	size_t numElementsInValue() const { return has_int_suffix ? (size_t)int_suffix : elements.size(); }

	std::vector<ASTNodeRef> elements;
	bool has_int_suffix;
	int32_t int_suffix;
};

class TupleLiteral : public ASTNode
{
public:
	TupleLiteral(const std::vector<ASTNodeRef>& elems, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override;

	/// tuple<element types>; null while any element's type is.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;

	std::vector<ASTNodeRef> elements;
};

} // namespace Virel
