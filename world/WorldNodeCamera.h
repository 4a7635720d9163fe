#pragma once

#include "world/WorldNodeFlam3Transform.h"
#include "world/WorldNodeReal.h"
#include "world/WorldNodeVec2.h"

namespace Nebulith
{

/// The view of an IFS onto the plane (type id 1, element `camera`): the world point at the image centre, the
/// rotation in degrees, the width of the visible region in world units, and an optional viewing transform.
class WorldNodeCamera : public WorldNode
{
public:
	/// Null parameters, no viewing transform, no legacy scale. Creators set all three parameters.
	explicit WorldNodeCamera(const std::string& name_ = std::string());
	~WorldNodeCamera();

	static constexpr int32_t TYPE_ID = WORLD_NODE_CAMERA_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, pos, rotate, sensor_width and, when present, the viewing transform.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// Reads also the older forms: a vec4 pos, a vec2 rotate and a real scale (kept in legacy_scale, leaving
	/// sensor_width to the IFS reader). Throws Lumerin::Exception naming the missing child element.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Appends getCameraVectors and applyCameraTransform; returns "applyCameraTransform".
	std::string emitOpenCLCode(OpenCLSourceBuilder& builder) override;
	void updateAnimation(const AnimationContext& context) override;

	WorldNodeVec2Ref pos;          // World point at the image centre.
	WorldNodeRealRef rotate;       // Degrees.
	WorldNodeRealRef sensor_width; // World units; the height follows from the image's aspect ratio.
	double legacy_scale;           // -1 for none; only the reader of an older file sets it.
	WorldNodeFlam3TransformRef viewing_transform; // Empty when the camera has none.
};

typedef Reference<WorldNodeCamera> WorldNodeCameraRef;

} // namespace Nebulith
