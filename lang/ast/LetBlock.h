#pragma once

#include "lang/ast/ASTNode.h"

#include <string>
#include <unordered_map>

namespace Virel
{

/// One variable of a let clause.
struct LetNodeVar
{
	LetNodeVar() {}
	LetNodeVar(const std::string& name_, const TypeRef& declared_type_) : name(name_), declared_type(declared_type_) {}

	std::string name;
	TypeRef declared_type; // Null when the source gives none.
};

/// One clause of a let block: one variable, or several that take the elements of a tuple value.
class LetNode : public ASTNode
{
public:
	LetNode(const std::vector<LetNodeVar>& vars_, const ASTNodeRef& value_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	/// Promotes an int literal value to the declared float or double type. Done before any use of the value is
	/// folded, so that the declared type holds whatever the order of the passes.
	void promoteToDeclaredType(PassContext& context);
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	/// The value's type.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override { return value->isConstant(); }
	bool isProvenDefined() const override { return true; }
	size_t getCodeComplexity() const override { return value->getCodeComplexity(); }

	ASTNodeRef value;
	std::vector<LetNodeVar> vars; // In source order.
	bool trace_printed; // The interpreter trace has printed this clause once.
};

typedef Reference<LetNode> LetNodeRef;

/// name_0 ... name_9, then name_(set size + i), whichever first is not in use; the set is not changed.
std::string makeFreshName(const std::string& name, const std::unordered_set<std::string>& names_in_use);

/// let clauses in body.
class LetBlock : public ASTNode
{
public:
	LetBlock(const ASTNodeRef& body_, const std::vector<LetNodeRef>& lets_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	/// The body's type.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	/// Replaces the body only; clauses are never replaced this way.
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override;
	bool isProvenDefined() const override { return true; }
	size_t getCodeComplexity() const override;

	/// Position of the node among the clauses; lets.size() when it is not one of them.
	size_t clauseIndex(const ASTNode* node) const;
	/// The first clause before clause number `limit` that binds the name, and the variable's index in it.
	bool findBinding(const std::string& name, size_t limit, size_t& clause_out, size_t& var_out) const;

	std::vector<LetNodeRef> lets; // In source order.
	ASTNodeRef expr; // body

private:
	/// Blocks of more clauses than this look clauses and names up in an index instead of scanning them, so that
	/// binding every use in a block of n clauses costs about n rather than n * n.
	static const size_t INDEXED_CLAUSES = 32;
	void rebuildBindIndex() const;
	void invalidateBindIndex() { bind_index_size = 0; }

	mutable std::unordered_map<const ASTNode*, size_t> clause_positions;
	mutable std::unordered_map<std::string, std::pair<size_t, size_t>> first_bindings; // Name -> (clause, variable).
	mutable size_t bind_index_size = 0; // lets.size() when the index was built; 0 when it is out of date.
};

} // namespace Virel
