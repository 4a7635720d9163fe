/*
 * Helpers for passes that change or copy the tree while walking it. Replacement works from the
 * stack of nodes being visited, and the operator rewrite builds on it; both leave their traces in
 * the shared context.
 */
#include "lang/ast/PassContext.h"

#include "lang/vm/FunctionExpression.h"

namespace Virel
{

void replaceNodeInParent(PassContext& context, std::vector<ASTNode*>& stack, ASTNode* node, const ASTNodeRef& new_node)
{
	context.tree_changed = true;
	// Holds a reference before the parent drops its own, so a node can replace itself in the
	// middle of its traverse.
	context.replaced_nodes.push_back(ASTNodeRef(node));
	if(stack.empty())
		throw BaseException("Internal error: replaced node has no parent.");
	ASTNode* parent = stack.back();
	// The node may have pushed itself already: with stack [F, N] and node N, the parent is F.
	if(parent == node)
	{
		if(stack.size() < 2)
			throw BaseException("Internal error: replaced node has no parent.");
		parent = stack[stack.size() - 2];
	}
	parent->replaceChild(node, new_node);
}

void markNodeUsed(PassContext& context, ASTNode* node)
{
	context.used_set.insert(node);
	if(context.walked_set.count(node) == 0)
		context.worklist.push_back(node);
}

void rewriteBinaryOperatorToOverloadCall(ASTNode& node, ASTNodeRef& a, ASTNodeRef& b, const char* func_name, PassContext& context,
	std::vector<ASTNode*>& stack)
{
	const TypeRef ta = a->type();
	const TypeRef tb = b->type();
	if(ta.isNull() || tb.isNull())
		return;
	const auto is_overloaded = [](const Type& t) { return t.kind == Type::StructureTypeKind || t.kind == Type::ArrayKind; };
	if(!is_overloaded(*ta) && !is_overloaded(*tb))
		return;
	const ASTNodeRef call = new FunctionExpression(node.location, func_name, a, b);
	replaceNodeInParent(context, stack, &node, call);
	// The new call missed the current pass, so it is walked now.
	call->traverse(context, stack);
}

ASTNodeRef cloneSubtree(const ASTNodeRef& node)
{
	PassContext context(PassKind_RemapClonedReferences);
	const ASTNodeRef copy = node->clone(context.clone_map);
	std::vector<ASTNode*> stack;
	// Runs after cloning with the same context, so the walk sees the finished clone_map.
	copy->traverse(context, stack);
	return copy;
}

} // namespace Virel
