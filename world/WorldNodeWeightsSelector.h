#pragma once

#include "world/WorldNodeList.h"
#include "world/WorldNodeReal.h"

namespace Nebulith
{

/// The weights with which the next iterator is chosen (type id 23, element `weights_selector`): the weight of
/// going from iterator i to iterator j is entry j of i's per_iterator_weights times j's base_weight. Entries
/// match iterators by position only.
class WorldNodeWeightsSelector : public WorldNode
{
public:
	/// base_weight 1; per_iterator_weights left empty (null) for the creator to add.
	explicit WorldNodeWeightsSelector(const std::string& name_ = std::string());
	~WorldNodeWeightsSelector();

	static constexpr int32_t TYPE_ID = WORLD_NODE_WEIGHTS_SELECTOR_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, base_weight and per_iterator_weights' subtree, each when present.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// The first `real` child, whatever its name, is base_weight; the list always exists afterwards.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	WorldNodeRealRef base_weight;
	WorldNodeListRef per_iterator_weights; // Reals, one per iterator of the IFS in iterator order.
};

typedef Reference<WorldNodeWeightsSelector> WorldNodeWeightsSelectorRef;

} // namespace Nebulith
