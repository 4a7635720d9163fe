#include "lang/ast/PassContext.h"

namespace Virel
{

void replaceNodeInParent(PassContext& context, std::vector<ASTNode*>& stack, ASTNode* node, const ASTNodeRef& new_node)
{
	context.tree_changed = true;
	context.replaced_nodes.push_back(ASTNodeRef(node));
	if(stack.empty())
		throw BaseException("Internal error: replaced node has no parent.");
	ASTNode* parent = stack.back();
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

} // namespace Virel
