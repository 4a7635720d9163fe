#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

/// A top-level [type] name = expression definition. The value must be constant.
class NamedConstant : public ASTNode
{
public:
	NamedConstant(const TypeRef& declared_type_, const std::string& name_, const ASTNodeRef& value_expr_, const SourceLocation& loc, int32_t order_num_);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	/// The declared type when there is one, else the value's type.
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	void replaceChild(ASTNode* old_child, ASTNodeRef new_child) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override { return value_expr->isConstant(); }
	bool isProvenDefined() const override { return true; }
	size_t getCodeComplexity() const override { return value_expr->getCodeComplexity(); }

	TypeRef declared_type; // Null when the source gives none.
	std::string name;
	ASTNodeRef value_expr;
	int32_t order_num; // Definition order, shared with function definitions; lower is earlier.
};

typedef Reference<NamedConstant> NamedConstantRef;

} // namespace Virel
