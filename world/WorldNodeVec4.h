#pragma once

#include "world/WorldNode.h"

namespace Nebulith
{

/// Four doubles (type id 19, element `vec4`), such as a colour with alpha. Never animated; no OpenCL form.
class WorldNodeVec4 : public WorldNode
{
public:
	WorldNodeVec4(const std::string& name_, double x, double y, double z, double w);
	~WorldNodeVec4();

	static const int32_t TYPE_ID = WORLD_NODE_VEC4_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	double values[4]; // In written order.
};

typedef Reference<WorldNodeVec4> WorldNodeVec4Ref;

} // namespace Nebulith
