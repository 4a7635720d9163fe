#pragma once

#include "lang/ast/ASTNode.h"
#include <array>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Virel
{

class FunctionDefinition;
class FunctionTable;
class LetNode;
class NamedConstant;

/// What one walk over the trees does. 4 and 8 are unassigned.
enum PassKind : uint32_t
{
	PassKind_Bind = 0,
	PassKind_PromoteLiterals = 1,
	PassKind_TypeCheck = 2,
	PassKind_ConstantFold = 3,
	PassKind_CheckDomains = 5,
	PassKind_InlineCalls = 6,
	PassKind_SubstituteArguments = 7,
	PassKind_RemapClonedReferences = 9,
	PassKind_CollectUsedDefinitions = 10,
	PassKind_CollectUsedLets = 11,
	PassKind_RemoveUnusedLets = 12,
	PassKind_CountFunctionCalls = 13,
	PassKind_CountArgumentUses = 14,
	PassKind_CollectAnonFunctions = 15,
	PassKind_CollectNames = 16,
	PassKind_Unbind = 17,
	PassKind_SimplifyIf = 18
};

/// Nodes taken out of a tree during a pass. The first four live inline, so a pass that replaces a few nodes
/// does not allocate.
class ReplacedNodeList
{
public:
	ReplacedNodeList() : num_inline(0) {}

	void push_back(const ASTNodeRef& node)
	{
		if(num_inline < inline_nodes.size())
			inline_nodes[num_inline++] = node;
		else
			overflow.push_back(node);
	}
	size_t size() const { return num_inline + overflow.size(); }

private:
	std::array<ASTNodeRef, 4> inline_nodes;
	size_t num_inline;
	std::vector<ASTNodeRef> overflow;
};

/// The record handed to every traverse of one pass. Lives on the stack of whoever runs the pass and owns its
/// collections; the plain pointers in it own nothing.
class PassContext
{
public:
	explicit PassContext(PassKind pass_kind_, FunctionTable* function_table_ = nullptr)
		: function_table(function_table_), pass_kind(pass_kind_), tree_changed(false), named_constant(nullptr), inlined_func(nullptr),
		  call_site_order_num(0), check_bindings(false), binder_positions_known(false), names_in_use(nullptr) {}

	FunctionTable* function_table;
	PassKind pass_kind;
	bool tree_changed; // Set by every node that changes a tree during the pass.
	std::vector<FunctionDefinition*> func_def_stack; // Enclosing definitions, innermost last.
	NamedConstant* named_constant; // The named constant whose value is being walked, else null.

	// SubstituteArguments
	FunctionDefinition* inlined_func;
	std::vector<ASTNodeRef> inlined_args;
	std::vector<uint32_t> inlined_arg_uses_left; // Uses of each argument in the body not substituted yet.
	std::map<std::pair<LetNode*, int>, std::string> let_var_new_names;
	int32_t call_site_order_num;

	bool check_bindings; // Last Bind pass of loading: an unbound call is an error.
	// Bind: stack positions of the let blocks and function definitions being walked, innermost last, so that a
	// variable looks at those alone however deep the expression around it. Read from the stack at the first use;
	// afterwards each such node adds itself on entry and removes itself on leaving.
	std::vector<size_t> binder_positions;
	bool binder_positions_known;

	/// A let block or function definition has pushed itself onto the stack.
	void binderEntered(const std::vector<ASTNode*>& stack)
	{
		if(pass_kind == PassKind_Bind && binder_positions_known)
			binder_positions.push_back(stack.size() - 1);
	}
	/// It is about to pop itself.
	void binderLeaving(const std::vector<ASTNode*>& stack)
	{
		if(!binder_positions.empty() && binder_positions.back() == stack.size() - 1)
			binder_positions.pop_back();
	}
	// TypeCheck: types that closures made inside the definition being checked (the innermost) may carry out of it.
	TypeRefSet captured_types;
	CloneMap clone_map; // RemapClonedReferences

	// CollectUsedDefinitions and CollectUsedLets
	std::unordered_set<ASTNode*> used_set;
	std::vector<ASTNode*> worklist; // In used_set but not walked yet.
	std::unordered_set<ASTNode*> walked_set;

	std::map<FunctionDefinition*, uint32_t> call_counts; // CountFunctionCalls
	std::unordered_set<std::string>* names_in_use; // CollectNames; owned by whoever runs the pass.
	ReplacedNodeList replaced_nodes; // Kept alive until the context is destroyed.
};

/// Replaces `node` by `new_node` in its parent while the walk is inside `node`: sets tree_changed, keeps `node`
/// alive in replaced_nodes and calls the parent's replaceChild. The parent is the top of the stack, or the
/// entry below it when `node` pushed itself. The stack itself is not changed.
void replaceNodeInParent(PassContext& context, std::vector<ASTNode*>& stack, ASTNode* node, const ASTNodeRef& new_node);

/// Marks a node found in use (CollectUsedDefinitions, CollectUsedLets): into used_set, and onto the worklist
/// unless already walked.
void markNodeUsed(PassContext& context, ASTNode* node);

/// The Bind rewrite of an arithmetic operator whose operand is a structure or an array: the node is replaced
/// by a call of `func_name` (a, b), which is then bound in the same pass.
void rewriteBinaryOperatorToOverloadCall(ASTNode& node, ASTNodeRef& a, ASTNodeRef& b, const char* func_name, PassContext& context,
	std::vector<ASTNode*>& stack);

/// A copy of the subtree whose links to copied nodes (let clauses, definitions) point to the copies.
ASTNodeRef cloneSubtree(const ASTNodeRef& node);

} // namespace Virel
