/*
 * Keeps one whole number as a named leaf of the world tree that can be copied, read from XML and
 * written back.
 */
#pragma once

#include "world/WorldNode.h"

namespace Nebulith
{

/// A signed 32-bit parameter (type id 13, element `int`): counts and sizes.
class WorldNodeInt : public WorldNode
{
public:
	WorldNodeInt(const std::string& name_, int32_t value_);
	~WorldNodeInt();

	static const int32_t TYPE_ID = WORLD_NODE_INT_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	// Set directly, by the constructor or by readXML; no range is enforced on these paths.
	int32_t value;
};

typedef Reference<WorldNodeInt> WorldNodeIntRef;

} // namespace Nebulith
