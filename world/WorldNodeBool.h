/*
 * Declares the boolean node, a leaf that overrides what WorldNode leaves pure and inherits the
 * rest.
 */
#pragma once

#include "world/WorldNode.h"

namespace Nebulith
{

/// A switch (type id 14, element `bool`).
class WorldNodeBool : public WorldNode
{
public:
	// There is no default constructor, so a caller has to choose the initial value, even when
	// readXML is about to replace it.
	WorldNodeBool(const std::string& name_, bool value_);
	~WorldNodeBool();

	static const int32_t TYPE_ID = WORLD_NODE_BOOL_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	bool value;
};

typedef Reference<WorldNodeBool> WorldNodeBoolRef;

} // namespace Nebulith
