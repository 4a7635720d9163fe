#pragma once

#include "lang/ast/ASTNode.h"
#include <set>

namespace Virel
{

class FunctionDefinition;
class LetNode;
class NamedConstant;

/// What a Variable refers to, decided in the Bind pass.
enum VariableBindingType : uint32_t
{
	UnboundVariable = 0,
	LetVariable = 1,
	ArgumentVariable = 2,
	BoundToGlobalDefVariable = 3,
	BoundToNamedConstant = 4
};

/// A use of a name in an expression.
class Variable : public ASTNode
{
public:
	/// Unbound; never fails.
	Variable(const std::string& name_, const SourceLocation& loc);
	ValueRef exec(InterpreterState& state) override;
	void traverse(PassContext& context, std::vector<ASTNode*>& stack) override;
	/// True when order_num is -1, the stack is empty, or order_num is below every enclosing definition's order.
	static bool definedBeforeEnclosingFunctions(const std::vector<FunctionDefinition*>& func_def_stack, int32_t order_num);
	/// Bind pass: the local scopes outward, then global functions and named constants; throws when nothing matches.
	void bind(PassContext& context, std::vector<ASTNode*>& stack);
	/// Leaves the captured-variable set of every definition that still holds this node.
	~Variable();

	TypeRef type() const override;
	llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr) override;
	std::string emitOpenCLCode(OpenCLEmitParams& params) override;
	ASTNodeRef clone(CloneMap& clone_map) override;
	void print(int depth, std::ostream& s) const override;
	std::string sourceString() const override { return name; }
	bool isConstant() const override;
	bool isProvenDefined() const override { return true; }
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }
	size_t getCodeComplexity() const override { return 1; }

	/// Captured when anonymous functions lie between the use and its binding.
	bool isCaptured() const { return !enclosing_lambdas.empty(); }

	std::string name;
	VariableBindingType binding_type;
	FunctionDefinition* bound_function; // Argument or global-function binding.
	LetNode* bound_let_node; // Let binding.
	NamedConstant* bound_named_constant; // Named-constant binding.
	int32_t arg_index; // -1 unless an argument binding.
	int32_t let_var_index; // Index within the let clause's variables; -1 unless a let binding.
	std::vector<FunctionDefinition*> enclosing_lambdas; // Outermost first.
	std::set<FunctionDefinition*> capturing_defs; // Definitions whose captured-variable sets hold this node.
};

} // namespace Virel
