#include "world/WorldNodePath.h"

#include <algorithm>

namespace Nebulith
{

namespace
{

struct Child
{
	WorldNode* node;
	std::vector<WorldNode*> subtree;
};

// The direct children of the node with their subtrees: the subtree of each child follows the previous one's in
// the node's own getSubtree sequence.
std::vector<Child> directChildren(WorldNode& node)
{
	std::vector<WorldNode*> all;
	node.getSubtree(all);
	std::vector<Child> children;
	for(size_t i = 1; i < all.size();)
	{
		Child child{ all[i], {} };
		child.node->getSubtree(child.subtree);
		i += std::max<size_t>(1, child.subtree.size());
		children.push_back(std::move(child));
	}
	return children;
}

} // namespace

bool findWorldNodePath(WorldNode& top, const WorldNode* node, WorldNodePath& path_out)
{
	path_out.clear();
	WorldNode* current = &top;
	while(current != node)
	{
		bool found = false;
		const std::vector<Child> children = directChildren(*current);
		for(size_t k = 0; k < children.size() && !found; ++k)
			for(const WorldNode* n : children[k].subtree)
				if(n == node)
				{
					path_out.push_back({ k, children[k].node->name, children[k].node->getType(), children.size() });
					current = children[k].node;
					found = true;
					break;
				}
		if(!found)
		{
			path_out.clear();
			return false;
		}
	}
	return node != nullptr;
}

WorldNode* worldNodeAtPath(WorldNode& top, const WorldNodePath& path)
{
	WorldNode* current = &top;
	for(const WorldNodePathStep& step : path)
	{
		const std::vector<Child> children = directChildren(*current);
		const auto matches = [&](const WorldNode* n) { return n->name == step.name && n->getType() == step.type; };
		WorldNode* next = nullptr;
		if(step.index < children.size() && matches(children[step.index].node))
			next = children[step.index].node;
		else if(step.index < children.size() && children.size() == step.siblings &&
			children[step.index].node->getType() == step.type)
			next = children[step.index].node; // renamed in place
		else
			for(const Child& child : children)
				if(matches(child.node))
				{
					if(next)
						return nullptr; // Two of that name: neither is known to be the one meant.
					next = child.node;
				}
		if(!next)
			return nullptr;
		current = next;
	}
	return current;
}

} // namespace Nebulith
