#pragma once

#include "world/WorldNodeString.h"

namespace Nebulith
{

class WorldNodeTransformDef;

/// One use of a transform definition inside a flam3 transform (type id 10, element `flam3_variation`): the
/// definition's name and the values of its input parameters, entry k for the definition's k-th input.
class WorldNodeFlam3Variation : public WorldNode
{
public:
	/// No variation_name node and no parameters.
	explicit WorldNodeFlam3Variation(const std::string& name_ = std::string());
	~WorldNodeFlam3Variation();

	static constexpr int32_t TYPE_ID = WORLD_NODE_FLAM3_VARIATION_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, variation_name, then each parameter's subtree.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// Appends to the parameters already present. The definition name and the parameter names must be plain
	/// identifiers (they go into generated source); otherwise, and without a `string` child, it throws
	/// Lumerin::Exception.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Writes the init and eval functions (and the Virel functions behind them) into the builder and returns
	/// the eval function's name; the empty text, after a line on standard output, when the registry has no
	/// definition of that name. Throws Lumerin::Exception when there are fewer parameters than the definition
	/// has inputs.
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	/// Forwards to every parameter; variation_name is not visited.
	void updateAnimation(const AnimationContext& context) override;

	/// The definition's name, empty without variation_name.
	const std::string& variationName() const;

	WorldNodeStringRef variation_name; // Named "variation_name" by every creator.
	std::vector<WorldNodeRef> params;  // In practice reals, in the definition's input order.
};

typedef Reference<WorldNodeFlam3Variation> WorldNodeFlam3VariationRef;

} // namespace Nebulith
