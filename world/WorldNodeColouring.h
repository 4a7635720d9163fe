#pragma once

#include "world/WorldNodeCurve.h"
#include "world/WorldNodeTable.h"

namespace Nebulith
{

/// The palette of an IFS (type id 2, element `colouring`): hue, saturation and value curves over the colour
/// coordinate (hue in turns), or a table of RGB triples, which then alone defines the palette. The fields are
/// known by position; their names play no part.
class WorldNodeColouring : public WorldNode
{
public:
	/// All four fields empty.
	explicit WorldNodeColouring(const std::string& name_ = std::string());
	~WorldNodeColouring();

	static constexpr int32_t TYPE_ID = WORLD_NODE_COLOURING_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, then each present field in field order.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// The first `curve` child and the next two sibling elements are the three curves; the first `table`
	/// child is the palette table. Throws Lumerin::Exception naming the missing curve when fewer than three
	/// elements follow from the first curve on, before any curve field changes.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	/// Writes no name attribute.
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Rebuilds the tables of the present curves.
	void updateAnimation(const AnimationContext& context) override;

	WorldNodeCurveRef hue;        // Values 0 to 1, in turns.
	WorldNodeCurveRef saturation;
	WorldNodeCurveRef value;
	WorldNodeTableRef table;      // RGB triples.
};

typedef Reference<WorldNodeColouring> WorldNodeColouringRef;

} // namespace Nebulith
