#pragma once

#include "world/WorldNodeAffine2.h"
#include "world/WorldNodeFlam3Variation.h"
#include "world/WorldNodeList.h"

namespace Nebulith
{

/// The whole map of one iterator (type id 11, element `flam3_transform`): pre affine, chain of pre variations,
/// sum of the main variations, chain of post variations, optional post affine.
class WorldNodeFlam3Transform : public WorldNode
{
public:
	/// No name, an unnamed identity pre affine, no post affine, three empty lists. For readers and clone.
	WorldNodeFlam3Transform();
	/// The name, an identity pre affine named "Pre affine", no post affine, three empty lists.
	explicit WorldNodeFlam3Transform(const std::string& name_);
	~WorldNodeFlam3Transform();

	static constexpr int32_t TYPE_ID = WORLD_NODE_FLAM3_TRANSFORM_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, the pre affine, the post affine when present, then pre_transforms, transforms, post_transforms.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// Throws Lumerin::Exception when the element has no `affine2` child.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Appends the function applying the whole chain to a point (after the functions of the affines and
	/// variations) and returns its name.
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	void updateAnimation(const AnimationContext& context) override;

	WorldNodeAffine2Ref pre_affine;   // Always present.
	WorldNodeAffine2Ref post_affine;  // Empty unless the transform has one.
	WorldNodeListRef pre_transforms;  // Variations, always present.
	WorldNodeListRef transforms;      // Variations, always present; their results are summed.
	WorldNodeListRef post_transforms; // Variations, always present.
};

typedef Reference<WorldNodeFlam3Transform> WorldNodeFlam3TransformRef;

} // namespace Nebulith
