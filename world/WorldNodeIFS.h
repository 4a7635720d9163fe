#pragma once

#include "utils/Mutex.h"
#include "world/WorldNodeBool.h"
#include "world/WorldNodeCamera.h"
#include "world/WorldNodeColouring.h"
#include "world/WorldNodeImaging.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodeList.h"
#include "world/WorldNodeReal.h"
#include "world/WorldNodeString.h"

namespace Nebulith
{

struct AnimationContext;

/// One fractal of a world (type id 6, element `IFS`; older files `flam3_IFS`): imaging, animation settings,
/// camera, iterators and colouring, and the lock under which editors change a live world.
class WorldNodeIFS : public WorldNode
{
public:
	/// Empty name, every field null except an empty iterators list. Creators add imaging, camera and
	/// colouring before the IFS is written, updated or rendered.
	WorldNodeIFS();
	~WorldNodeIFS();

	static constexpr int32_t TYPE_ID = WORLD_NODE_IFS_TYPE;
	/// Most iterators an IFS may have: every iterator holds one selection weight per iterator, so the weights table
	/// grows with the square of the count. Readers and importers refuse more.
	static constexpr size_t MAX_ITERATORS = 512;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, imaging, the present animation settings, camera, iterators, colouring.
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	/// A deep copy with its own lock.
	WorldNodeRef clone() const override;
	/// Reads every child, turns a legacy camera scale into sensor_width, then updates the subtree for time 0.
	/// Throws Lumerin::Exception naming a missing imaging, camera or colouring element.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	/// Passes the context to imaging, camera, iterators and colouring.
	void updateAnimation(const AnimationContext& context) override;

	/// The transform of every iterator in list order, then the camera's viewing transform when it has one.
	std::vector<WorldNodeFlam3Transform*> getTransforms() const;
	/// Creates wrap_anim when absent and sets it; then lets every node of the subtree trim its curves.
	void setWrapAnim(bool wrap, double length);
	/// {time, wrap_anim or false, anim_length narrowed to float or 0}.
	AnimationContext makeAnimationContext(float time) const;

	WorldNodeImagingRef imaging;
	WorldNodeRealRef anim_length;           // Seconds; optional.
	WorldNodeRealRef anim_fps;              // Optional.
	WorldNodeRealRef anim_exposure_time;    // Optional.
	WorldNodeStringRef anim_exposure_shape; // "uniform" or "triangular"; optional.
	WorldNodeBoolRef wrap_anim;             // Optional; absent means false.
	WorldNodeCameraRef camera;
	WorldNodeListRef iterators; // WorldNodeIterator nodes, always present.
	WorldNodeColouringRef colouring;

	/// Held by the editors around value changes of the live world and by the OpenCL source generation of a
	/// render thread's clone. Nothing in the world model takes it.
	Mutex lock;
};

typedef Reference<WorldNodeIFS> WorldNodeIFSRef;

} // namespace Nebulith
