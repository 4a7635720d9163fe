#pragma once

#include "world/WorldNodeVec2Curve.h"

namespace Nebulith
{

/// A 2D point or vector parameter (type id 18, element `vec2`), animatable by a vec2_curve named val_curve.
class WorldNodeVec2 : public WorldNode
{
public:
	explicit WorldNodeVec2(const std::string& name_ = std::string(), double x_ = 0.0, double y_ = 0.0);
	~WorldNodeVec2();

	static const int32_t TYPE_ID = WORLD_NODE_VEC2_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	void trimAnimation(bool wrap, double length) override;
	void updateAnimation(const AnimationContext& context) override;

	/// Sets (vx, vy) at time t (seconds). With a curve, sets its knot at t; without one, a time other than 0
	/// creates val_curve from the current (x, y) at 0 to (vx, vy) at t. Returns true when a curve or a knot was
	/// added.
	bool setValueAtTime(double vx, double vy, float t);

	/// The value at time t: the val_curve's table (wrapping exactly when wrap_anim is set), or (x, y).
	void valueAtTime(float t, bool wrap_anim, double& x_out, double& y_out) const;

	double x;
	double y;
	WorldNodeVec2CurveRef val_curve; // Empty unless animated.
};

typedef Reference<WorldNodeVec2> WorldNodeVec2Ref;

} // namespace Nebulith
