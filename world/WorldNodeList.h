#pragma once

#include "world/WorldNode.h"

namespace Nebulith
{

/// The generic named container (type id 3, element `node`) of every variable-length collection of a world.
/// The owner of a list reads its element and adds the children; the list reads nothing itself.
class WorldNodeList : public WorldNode
{
public:
	explicit WorldNodeList(const std::string& name_ = std::string());
	~WorldNodeList();

	static const int32_t TYPE_ID = WORLD_NODE_LIST_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void trimAnimation(bool wrap, double length) override;
	void updateAnimation(const AnimationContext& context) override;

	/// Appends the child and makes this list its parent. Does not check whether it is already held somewhere.
	void addChild(const WorldNodeRef& child);
	/// Removes every element referring to the node (order of the rest kept) and clears the node's parent
	/// link when it points to this list. The argument may refer to an element of `children`.
	void removeChild(const WorldNodeRef& child);
	size_t numChildren() const { return children.size(); }

	std::vector<WorldNodeRef> children;
};

typedef Reference<WorldNodeList> WorldNodeListRef;

} // namespace Nebulith
