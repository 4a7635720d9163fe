#pragma once

#include "world/WorldNodeInt.h"
#include "world/WorldNodeList.h"
#include "world/WorldNodeReal.h"
#include "world/WorldNodeString.h"

namespace Nebulith
{

/// One kind of variation, read from the transform library (type id 22, element `transform_def`): its user
/// parameters with defaults and ranges, the internal values its init text computes, and the Virel init and eval
/// texts. The node's name is the definition's name. Definitions are never cloned nor written into world files.
class WorldNodeTransformDef : public WorldNode
{
public:
	/// Empty name, empty parameter lists, no texts, both random counts 0.
	WorldNodeTransformDef();
	~WorldNodeTransformDef();

	static constexpr int32_t TYPE_ID = WORLD_NODE_TRANSFORM_DEF_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, then input_params' subtree, then internal_params'.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	/// An empty handle: definitions are shared, never copied.
	WorldNodeRef clone() const override;
	/// Throws Lumerin::Exception for a definition or parameter name that is not a plain identifier (an absent
	/// definition name stays empty), and for malformed parameter values.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	/// Writes nothing.
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	/// The first input parameter whose name equals the text byte for byte; empty when none.
	WorldNodeRealRef findInputParam(const std::string& param_name) const;

	/// The value of num_unit_randoms / num_gauss_randoms.
	int32_t numUnitRandoms() const { return num_unit_randoms->value; }
	int32_t numGaussRandoms() const { return num_gauss_randoms->value; }

	WorldNodeListRef input_params;    // Real parameters: name, default value, range, notes. Always present.
	WorldNodeListRef internal_params; // Reals naming the init result's fields, in field order. Always present.
	WorldNodeStringRef virel_init_function; // Empty when the library gives none.
	WorldNodeStringRef virel_eval_function; // Empty when the library gives none.
	WorldNodeIntRef num_unit_randoms;  // Always present.
	WorldNodeIntRef num_gauss_randoms; // Always present.
};

typedef Reference<WorldNodeTransformDef> WorldNodeTransformDefRef;

} // namespace Nebulith
