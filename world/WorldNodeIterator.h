#pragma once

#include "world/WorldNodeFlam3Shader.h"
#include "world/WorldNodeFlam3Transform.h"
#include "world/WorldNodeWeightsSelector.h"

namespace Nebulith
{

/// One iterator of an IFS (type id 8, element `iterator`): the transform it applies, the shader that colours
/// its points, the selector that picks the next iterator, and a time scale.
class WorldNodeIterator : public WorldNode
{
public:
	/// Transform, shader and selector empty for the creator to add; time_scale 1.
	explicit WorldNodeIterator(const std::string& name_ = std::string());
	~WorldNodeIterator();

	static constexpr int32_t TYPE_ID = WORLD_NODE_ITERATOR_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, then the subtrees of the transform, the shader, the selector and time_scale.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// Children by tag. Throws Lumerin::Exception naming a missing flam3_transform, flam3_shader or
	/// weights_selector element.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	WorldNodeFlam3TransformRef transform;
	WorldNodeFlam3ShaderRef shader;
	WorldNodeWeightsSelectorRef weights_selector;
	WorldNodeRealRef time_scale;
};

typedef Reference<WorldNodeIterator> WorldNodeIteratorRef;

} // namespace Nebulith
