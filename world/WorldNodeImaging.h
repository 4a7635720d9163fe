#pragma once

#include "world/WorldNodeBool.h"
#include "world/WorldNodeCurve.h"
#include "world/WorldNodeInt.h"
#include "world/WorldNodeReal.h"
#include "world/WorldNodeString.h"
#include "world/WorldNodeTable.h"
#include "world/WorldNodeVec4.h"

namespace Nebulith
{

/// How the histogram of one IFS becomes an image (type id 7, element `imaging`): size and supersampling,
/// filter, tone mapping, seventeen colour curves and the layer weights. The renderer reads the fields by name.
class WorldNodeImaging : public WorldNode
{
public:
	static constexpr int NUM_MATRIX_CURVES = 16; // 4 x 4, row-major: curve 4 * row + column.

	/// No scalar parameters; identity overall and diagonal curves, zero curves elsewhere, four layer weights
	/// of 1. Whoever builds an imaging node for a world adds the parameters.
	explicit WorldNodeImaging(const std::string& name_ = std::string());
	~WorldNodeImaging();

	static constexpr int32_t TYPE_ID = WORLD_NODE_IMAGING_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, the overall curve, then matrix curves 0 to 15. The parameters are not listed.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// Fills the optional parameters' defaults. Throws Lumerin::Exception naming a missing required element,
	/// for a curve whose name is neither "overall" nor 0 to 15, and the parameter readers' messages.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	/// Leaves out the curves that pass their default tests.
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Rebuilds the tables of the overall curve and the matrix curves.
	void updateAnimation(const AnimationContext& context) override;

	WorldNodeIntRef image_width;  // Pixels.
	WorldNodeIntRef image_height; // Pixels.
	WorldNodeIntRef image_aa_level; // Supersampling factor.
	WorldNodeIntRef image_layers;
	WorldNodeIntRef image_quality;
	WorldNodeStringRef antialiasing_mode; // "strong", "fine", "smooth" or "mitchell-netravali".
	WorldNodeRealRef mitchell_netravali_blur;  // Only where a user or an import set it.
	WorldNodeRealRef mitchell_netravali_ring;  // Likewise.
	WorldNodeRealRef mitchell_netravali_width; // Likewise.
	WorldNodeRealRef brightness;
	WorldNodeVec4Ref background_colour; // Red, green, blue, alpha.
	WorldNodeBoolRef apply_bg_before_curves;
	WorldNodeRealRef flam3_gamma;
	WorldNodeRealRef flam3_vibrancy;
	WorldNodeBoolRef flam3_use_highlight_power;
	WorldNodeRealRef flam3_highlight_power;
	WorldNodeRealRef flam3_gamma_linear_threshold;
	WorldNodeCurveRef overall_curve; // Always present.
	WorldNodeCurveRef matrix_curves[NUM_MATRIX_CURVES]; // Always present.
	WorldNodeTableRef layer_weights; // Always present.
};

typedef Reference<WorldNodeImaging> WorldNodeImagingRef;

/// Five knots on the diagonal, first forward and last backward tension 1: what the writer leaves out for the
/// overall and diagonal curves.
bool passesIdentityCurveTest(const WorldNodeCurve& curve);
/// Every knot's value 0 (also no knots): what the writer leaves out for an off-diagonal matrix curve.
bool passesZeroCurveTest(const WorldNodeCurve& curve);

} // namespace Nebulith
