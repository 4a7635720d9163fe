/*
 * Gives each constant of a program a place in the syntax tree and lets it answer the same
 * questions as any other ASTNode: its value, type, text, generated code and cost. The answers come
 * from the public value field set at construction, together with width and signedness for
 * integers. Cost figures are fixed numbers except for strings, where they follow the length and
 * where LLVM emission placed the object. Only IntLiteral overrides traverse, because it alone has
 * a rule to check between its value and its type.
 */
#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

// The six scalar literal nodes: leaves that hold one constant each. Made with can_constant_fold set.

class FloatLiteral : public ASTNode
{
public:
	// Both the number and its location are fixed here. The location is what error messages about
	// this node point at, and clone passes it on to the copy.
	FloatLiteral(float value_, const SourceLocation& loc);

	ValueRef exec(InterpreterState& state) override;
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	// True without looking at anything else, since a literal has no children that could depend on
	// an argument.
	bool isConstant() const override { return true; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(4, 0); }
	size_t getCodeComplexity() const override { return 1; }

	// Can be infinite or NaN as well as finite, so code that prints it as OpenCL text has to
	// handle those cases first.
	float value;
};

// The double counterpart of FloatLiteral. It is a separate class so that type() and the emitted
// text keep double precision instead of passing through a float.
class DoubleLiteral : public ASTNode
{
public:
	DoubleLiteral(double value_, const SourceLocation& loc);

	ValueRef exec(InterpreterState& state) override;
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	bool isConstant() const override { return true; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	// 8 is the size of a double in bytes, where FloatLiteral reports 4.
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(8, 0); }
	size_t getCodeComplexity() const override { return 1; }

	double value;
};

/// The value is kept as a signed 64-bit number whatever the width and signedness, which only change how it
/// is typed, printed and emitted.
class IntLiteral : public ASTNode
{
public:
	// The value is not checked against the width here. A literal that does not fit can exist until
	// the TypeCheck pass reaches it.
	IntLiteral(int64_t value_, uint32_t num_bits_, bool is_signed_, const SourceLocation& loc);
	/// TypeCheck: the value must fit its type.
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;

	ValueRef exec(InterpreterState& state) override;
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	bool isConstant() const override { return true; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }
	size_t getCodeComplexity() const override { return 1; }

	// For unsigned types the bits count and not the sign: the largest unsigned 64-bit number is
	// held as -1 and cast back to uint64_t when OpenCL text is written.
	int64_t value;
	uint32_t num_bits; // 16, 32 or 64.
	// Decides the type and also the spelling: unsigned values carry a u in both source and OpenCL
	// text.
	bool is_signed;
	bool promotable; // False for the value of a folded expression: it keeps the type the expression had.
};

// Source text and OpenCL text are the same for this node, as both languages spell the two values
// alike.
class BoolLiteral : public ASTNode
{
public:
	BoolLiteral(bool value_, const SourceLocation& loc);

	ValueRef exec(InterpreterState& state) override;
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	bool isConstant() const override { return true; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(1, 0); }
	size_t getCodeComplexity() const override { return 1; }

	bool value;
};

// The one literal whose cost depends on its content. Its space bound also depends on state that
// LLVM emission leaves in the node.
class StringLiteral : public ASTNode
{
public:
	StringLiteral(const std::string& value_, const SourceLocation& loc);

	ValueRef exec(InterpreterState& state) override;
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	/// Strings have no OpenCL form: refused.
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	bool isConstant() const override { return true; }
	// Counts bytes and not characters: a two-byte UTF-8 character adds 2, and an empty string
	// costs 0.
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return value.size(); }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;
	size_t getCodeComplexity() const override { return 1; }

	std::string value; // UTF-8
	// False after construction and after clone, so a copy reports no space until it has been
	// emitted itself.
	bool heap_allocated; // Set by LLVM emission when the string object is made on the heap.
};

// Holds its character as a string, because one character can take up to four bytes in UTF-8. The
// constructor does not check that there is exactly one.
class CharLiteral : public ASTNode
{
public:
	CharLiteral(const std::string& value_, const SourceLocation& loc);

	ValueRef exec(InterpreterState& state) override;
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	// The quoted source form is used unchanged as the OpenCL text.
	std::string emitOpenCLCode(OpenCLEmitParams& params) override { return sourceString(); }
	bool isConstant() const override { return true; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(1, 0); }
	size_t getCodeComplexity() const override { return 1; }

	std::string value; // The UTF-8 bytes of one character.
};

} // namespace Virel
