#pragma once

#include "world/CurveSplineTable.h"
#include "world/WorldNode.h"

namespace Nebulith
{

/// A scalar curve (type id 4, element `curve`): the animation of a real parameter over time (its child
/// val_curve) or a colour or tone curve. Owns its knots and the spline table built from them.
class WorldNodeCurve : public WorldNode
{
public:
	explicit WorldNodeCurve(const std::string& name_ = std::string(), bool time_curve_ = false);
	~WorldNodeCurve();

	static const int32_t TYPE_ID = WORLD_NODE_CURVE_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	/// Copies name, knots and time_curve; the copy's table is empty until its next updateAnimation.
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Appends a function evaluating the curve on the device and returns its name.
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	/// With wrap and time_curve set, erases the knots later than the first knot's time plus length.
	void trimAnimation(bool wrap, double length) override;
	/// Rebuilds the table with the effective wrap and the context's anim_length.
	void updateAnimation(const AnimationContext& context) override;

	/// The wrap flag with which this curve's table is built and evaluated.
	bool effectiveWrap(bool wrap_anim) const { return wrap_anim && time_curve; }
	/// The value at time t from the table that the last updateAnimation built.
	float evaluate(float t, bool wrap_anim) const { return evalRealCurve(table, t, effectiveWrap(wrap_anim)); }

	// Knot editing. None of these rebuilds the table.

	/// Five knots on the diagonal from (0, 0) to (1, 1); tensions 1 at both ends, 0 inside.
	void resetToIdentity();
	/// Position of the first knot with exactly this time and value, -1 when none.
	int findKnot(float time, float value) const;
	/// Replaces the value of the first knot at exactly this time (false), or inserts a new knot with
	/// tensions 0 in time order (true).
	bool setKnot(float time, float value);
	/// Stable sort by time.
	void sortKnots();
	/// Moves knot index to (time, value) and re-sorts; returns the knot's new position (findKnot of the new
	/// time and value). An index outside the list is returned unchanged and nothing happens.
	int moveKnot(int index, float time, float value);

	std::vector<CurveKnot> knots; // Ascending time order.
	RealCurveSplineTable table;
	bool time_curve; // Animates a parameter over time; only time curves wrap. Not stored in files.
};

typedef Reference<WorldNodeCurve> WorldNodeCurveRef;

/// Reads a curve element's first child, the knot-time table; throws "Curve had zero knots." when it is missing or
/// empty. Returns that child, after which the values table follows.
const TiXmlElement& readCurveKnotTimes(const TiXmlElement& elem, XMLReadContext& context, std::vector<float>& times_out);

/// Reads the optional tension tables that follow a curve's values table (back_tension, then forw_tension).
/// Returns false when there is none; a missing forw_tension table leaves forw_out zero. Throws
/// Lumerin::Exception "Expected table to be called '<name>'." or "<name> size was not same as knots size.".
bool readCurveTensions(const TiXmlElement& values_elem, size_t num_knots, XMLReadContext& context,
	std::vector<float>& back_out, std::vector<float>& forw_out);

} // namespace Nebulith
