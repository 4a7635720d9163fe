#pragma once

#include "world/WorldNodeReal.h"
#include "world/WorldNodeVec2.h"

namespace Nebulith
{

/// The affine map of a transform (type id 21, element `affine2`): two axes in polar form (angles in degrees)
/// and an offset, each an animatable parameter. A point p goes to p.x * x_axis + p.y * y_axis + offset.
class WorldNodeAffine2 : public WorldNode
{
public:
	/// The identity map.
	explicit WorldNodeAffine2(const std::string& name_ = std::string());
	~WorldNodeAffine2();

	static const int32_t TYPE_ID = WORLD_NODE_AFFINE2_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// Reads the five parameters by position, strictly in field order.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Appends an init function computing the map into six dynamic_float_data slots and an eval function
	/// applying it; returns the eval function's name.
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	void trimAnimation(bool wrap, double length) override;
	void updateAnimation(const AnimationContext& context) override;

	// Always present.
	WorldNodeRealRef x_axis_angle;
	WorldNodeRealRef x_axis_length;
	WorldNodeRealRef y_axis_angle;
	WorldNodeRealRef y_axis_length;
	WorldNodeVec2Ref offset;
};

typedef Reference<WorldNodeAffine2> WorldNodeAffine2Ref;

/// One real parameter of an affine2 element, which must be a `real` element whose first attribute is name
/// with the expected value. elem may be null. Throws Lumerin::Exception otherwise.
WorldNodeRealRef readAffineReal(const TiXmlElement* elem, const std::string& expected_name, XMLReadContext& context);
/// The offset of an affine2 element: a `vec2` element whose first attribute is name="offset".
WorldNodeVec2Ref readAffineOffset(const TiXmlElement* elem, XMLReadContext& context);

} // namespace Nebulith
