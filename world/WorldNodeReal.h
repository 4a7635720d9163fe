#pragma once

#include "world/WorldNodeCurve.h"

namespace Nebulith
{

/// A real-valued, animatable parameter (type id 20, element `real`). With a val_curve the curve, not `value`,
/// gives the value over time. minval, maxval, demoval and notes describe a parameter definition; they are read
/// from attributes but never written.
class WorldNodeReal : public WorldNode
{
public:
	WorldNodeReal();
	WorldNodeReal(const std::string& name_, double value_);
	~WorldNodeReal();

	static const int32_t TYPE_ID = WORLD_NODE_REAL_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// The expression for the value inside a kernel function: a call of the curve's function, or a new
	/// static_float_data slot holding the value as a float.
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	void trimAnimation(bool wrap, double length) override;
	void updateAnimation(const AnimationContext& context) override;

	/// Sets the value at time t (seconds). With a curve, sets its knot at t; without one, a time other than 0
	/// creates val_curve from (0, value) to (t, v). Returns true when a curve or a knot was added.
	bool setValueAtTime(double v, double t);

	/// The value at time t: the val_curve's table (wrapping when wrap_anim and the curve is a time curve), or
	/// `value`.
	double valueAtTime(float t, bool wrap_anim) const;

	double value;
	WorldNodeCurveRef val_curve; // Empty unless animated.
	double minval;
	double maxval;
	double demoval;
	std::string notes;
};

typedef Reference<WorldNodeReal> WorldNodeRealRef;

} // namespace Nebulith
