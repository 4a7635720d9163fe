#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

/// The parse result of one source buffer: its top-level function definitions and named constants in order.
class BufferRoot : public ASTNode
{
public:
	explicit BufferRoot(const SourceLocation& loc) : ASTNode(BufferRootType, loc) {}
	/// Clears the stack first: every walk of a buffer starts afresh.
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;

	/// Throws BaseException "root has no type.".
	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	/// Throws BaseException "BufferRoot::clone()".
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override;
	bool isConstant() const override { return false; }
	bool isProvenDefined() const override { return true; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 0; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }
	size_t getCodeComplexity() const override { return 0; }

	std::vector<ASTNodeRef> top_level_defs; // FunctionDefinition and NamedConstant nodes.
};

typedef Reference<BufferRoot> BufferRootRef;

} // namespace Virel
