#pragma once

#include "world/WorldNodeReal.h"
#include "world/WorldNodeTable.h"

namespace Nebulith
{

/// How an iterator colours its points, in the manner of flam3 (type id 24, element `flam3_shader`, type name
/// "shader"): its colour on the palette, how fast a point's colour moves towards it, the splat opacity and
/// per-layer weights. The fields are known by position.
class WorldNodeFlam3Shader : public WorldNode
{
public:
	/// palette_index 0, blend_speed 0.5, opacity 1, layer_weights 1, 1, 1, 1.
	explicit WorldNodeFlam3Shader(const std::string& name_ = std::string());
	~WorldNodeFlam3Shader();

	static constexpr int32_t TYPE_ID = WORLD_NODE_FLAM3_SHADER_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, palette_index, blend_speed, opacity, layer_weights.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// The first three child elements, whatever their tags, are the reals; a fourth is the table. Throws
	/// Lumerin::Exception with fewer than three child elements.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	WorldNodeRealRef palette_index; // Coordinate on the palette.
	WorldNodeRealRef blend_speed;
	WorldNodeRealRef opacity;
	WorldNodeTableRef layer_weights;
};

typedef Reference<WorldNodeFlam3Shader> WorldNodeFlam3ShaderRef;

} // namespace Nebulith
