#pragma once

#include "world/CurveSplineTable.h"
#include "world/WorldNode.h"

namespace Nebulith
{

/// A two-component curve (type id 5, element `vec2_curve`) animating a vec2 parameter. It wraps whenever the
/// animation context wraps.
class WorldNodeVec2Curve : public WorldNode
{
public:
	explicit WorldNodeVec2Curve(const std::string& name_ = std::string());
	~WorldNodeVec2Curve();

	static const int32_t TYPE_ID = WORLD_NODE_VEC2_CURVE_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	/// Copies name and knots; the copy's table is empty until its next updateAnimation.
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	/// With wrap set, erases the knots later than the first knot's time plus length.
	void trimAnimation(bool wrap, double length) override;
	void updateAnimation(const AnimationContext& context) override;

	/// The value at time t from the table that the last updateAnimation built.
	Vec2f evaluate(float t, bool wrap_anim) const { return evalVec2Curve(table, t, wrap_anim); }

	// Knot editing. None of these rebuilds the table.

	/// Knot i gets times[i] and values[i] (new knots start with tensions 0); then the first and the last knot
	/// get tensions 1. Does not sort.
	void setKnots(const std::vector<float>& times, const std::vector<Vec2f>& values);
	int findKnot(float time, Vec2f value) const;
	/// Replaces the value of the knot at exactly this time (false) or inserts a new knot in time order (true).
	bool setKnot(float time, Vec2f value);
	bool removeKnot(int index);
	void sortKnots();
	/// Moves knot index to the time and sets its x or y; re-sorts and returns its new position, -1 for an
	/// index outside the list.
	int moveKnot(int index, bool x_component, float time, float value);

	std::vector<Vec2CurveKnot> knots; // Ascending time order.
	Vec2CurveSplineTable table;
};

typedef Reference<WorldNodeVec2Curve> WorldNodeVec2CurveRef;

} // namespace Nebulith
