#pragma once

#include "utils/RefCounted.h"
#include "utils/Reference.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class TiXmlElement;

namespace Nebulith
{

class WorldNode;
class WorldNodeList;
class OpenCLSourceBuilder;
struct AnimationContext;
struct XMLReadContext;
struct XMLWriteContext;

typedef Reference<WorldNode> WorldNodeRef;

/// Polymorphic, reference-counted base of every node of a world. Code tells kinds apart by `getType` (the ids
/// below are part of the program's logic) and then treats the node as that class.
class WorldNode : public RefCounted
{
public:
	explicit WorldNode(const std::string& name_ = std::string());
	/// Releases what the node holds; never touches the parent.
	virtual ~WorldNode();

	virtual int32_t getType() const = 0;
	/// Appends this node, then (for a container) the subtree of each child in child order. The pointers own
	/// nothing.
	virtual void getSubtree(std::vector<WorldNode*>& nodes_out) = 0;
	/// Deep copy with a null parent; an empty handle for the kinds that are never cloned.
	virtual WorldNodeRef clone() const = 0;
	/// Fills the node from its element; throws Lumerin::Exception on malformed content.
	virtual void readXML(const TiXmlElement& elem, XMLReadContext& context) = 0;
	/// Writes the node's element indented by depth tabs, its children at depth + 1.
	virtual void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const = 0;
	/// Returns the OpenCL C text that stands for the node (an expression, or the name of a function that it
	/// appended to the builder). Allocates the same slots and numbers whether the builder emits text or not.
	virtual std::string emitOpenCLCode(OpenCLSourceBuilder& builder);
	/// Lets time curves drop knots beyond the animation length when the animation wraps (length in seconds).
	virtual void trimAnimation(bool wrap, double length);
	/// Brings the node up to date after the animation settings or the time changed (curves rebuild tables).
	virtual void updateAnimation(const AnimationContext& context) = 0;

	/// The kind's name for the node's own type id; also the prefix of the OpenCL function names it emits.
	std::string typeName() const;
	/// The kind's name for a type id; "Unknown" for an id outside the table.
	static std::string typeNameForId(int32_t type_id);

	/// Position of the node in this node's getSubtree sequence (pointer comparison), -1 when absent.
	int32_t subtreeIndexOf(const WorldNode* node);

	void setName(const std::string& new_name) { name = new_name; }

	/// " name=\"<escaped name>\"", also for an empty name; writers that omit it test the name themselves.
	std::string nameAttributeText() const;

	WorldNode* parent; // The list (for an IFS, the root) holding this node, or null. Owns nothing.
	std::string name;      // UTF-8.
};

// Type ids. 9 ("metadata") and 12 ("shader") are reserved names without a class.
const int32_t WORLD_NODE_ROOT_TYPE = 0;
const int32_t WORLD_NODE_CAMERA_TYPE = 1;
const int32_t WORLD_NODE_COLOURING_TYPE = 2;
const int32_t WORLD_NODE_LIST_TYPE = 3;
const int32_t WORLD_NODE_CURVE_TYPE = 4;
const int32_t WORLD_NODE_VEC2_CURVE_TYPE = 5;
const int32_t WORLD_NODE_IFS_TYPE = 6;
const int32_t WORLD_NODE_IMAGING_TYPE = 7;
const int32_t WORLD_NODE_ITERATOR_TYPE = 8;
const int32_t WORLD_NODE_METADATA_TYPE = 9;
const int32_t WORLD_NODE_FLAM3_VARIATION_TYPE = 10;
const int32_t WORLD_NODE_FLAM3_TRANSFORM_TYPE = 11;
const int32_t WORLD_NODE_SHADER_TYPE = 12;
const int32_t WORLD_NODE_INT_TYPE = 13;
const int32_t WORLD_NODE_BOOL_TYPE = 14;
const int32_t WORLD_NODE_STRING_TYPE = 15;
const int32_t WORLD_NODE_TABLE_TYPE = 16;
const int32_t WORLD_NODE_VEC2_TABLE_TYPE = 17;
const int32_t WORLD_NODE_VEC2_TYPE = 18;
const int32_t WORLD_NODE_VEC4_TYPE = 19;
const int32_t WORLD_NODE_REAL_TYPE = 20;
const int32_t WORLD_NODE_AFFINE2_TYPE = 21;
const int32_t WORLD_NODE_TRANSFORM_DEF_TYPE = 22;
const int32_t WORLD_NODE_WEIGHTS_SELECTOR_TYPE = 23;
const int32_t WORLD_NODE_FLAM3_SHADER_TYPE = 24;

} // namespace Nebulith
