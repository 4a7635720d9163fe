#pragma once

#include "world/WorldNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Nebulith
{

/// One step down from a node to one of its direct children (in getSubtree order): the child's position among
/// them, its name, its type id and how many direct children the node had.
struct WorldNodePathStep
{
	size_t index;
	std::string name;
	int32_t type;
	size_t siblings;
	bool operator==(const WorldNodePathStep& o) const
	{
		return index == o.index && name == o.name && type == o.type && siblings == o.siblings;
	}
};

/// Where a node lies below another, from the top node down; empty for the top node itself.
typedef std::vector<WorldNodePathStep> WorldNodePath;

/// The path from top to node; false (and an empty path) when node is not in top's subtree.
bool findWorldNodePath(WorldNode& top, const WorldNode* node, WorldNodePath& path_out);

/// The node the path leads to from top, or null. At each step the child at the step's position is taken when
/// its name and type match; else, when the node still has as many children as the step recorded (only a name
/// changed), the child at that position when its type matches; else the one child of that name and type, when
/// there is exactly one.
WorldNode* worldNodeAtPath(WorldNode& top, const WorldNodePath& path);

} // namespace Nebulith
