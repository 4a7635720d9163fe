#pragma once

#include "world/CurveSplineTable.h"
#include "world/WorldNode.h"

namespace Nebulith
{

/// A list of float pairs (type id 17). Written with the element tag `table`, like the float table.
class WorldNodeVec2Table : public WorldNode
{
public:
	explicit WorldNodeVec2Table(const std::string& name_ = std::string());
	~WorldNodeVec2Table();

	static const int32_t TYPE_ID = WORLD_NODE_VEC2_TABLE_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	/// x0 y0 x1 y1 ... as shortest float texts separated by single blanks.
	std::string valuesText() const;
	/// Replaces the values by the pairs of the text. A text that is not a number list, or holds an odd count
	/// of numbers, throws Lumerin::Exception, keeping the complete pairs read before.
	void parseValues(const std::string& text);

	std::vector<Vec2f> values;
};

typedef Reference<WorldNodeVec2Table> WorldNodeVec2TableRef;

} // namespace Nebulith
