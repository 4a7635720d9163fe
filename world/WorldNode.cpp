/*
 * Supplies the shared part of all node kinds: default behaviour for code emission and trimming,
 * the type name table and the subtree search. Kinds without OpenCL text or time curves can leave
 * those two defaults in place.
 */
#include "world/WorldNode.h"

#include "world/WorldXML.h"

namespace Nebulith
{

WorldNode::WorldNode(const std::string& name_) : parent(nullptr), name(name_) {}

WorldNode::~WorldNode() {}

std::string WorldNode::emitOpenCLCode(OpenCLSourceBuilder& builder) { return std::string(); }

void WorldNode::trimAnimation(bool wrap, double length) {}

std::string WorldNode::typeName() const { return typeNameForId(getType()); }

std::string WorldNode::typeNameForId(int32_t type_id)
{
	// Indexed by type id, so the order must match the WORLD_NODE_*_TYPE constants; id 21 gives
	// "affine2". Ids 12 and 24 both give "shader".
	static const char* const names[] = {
		"root", "camera", "colouring", "node", "curve", "vec2_curve", "IFS", "imaging", "iterator", "metadata",
		"flam3_variation", "flam3_transform", "shader", "int", "bool", "string", "table", "vec2_table", "vec2",
		"vec4", "real", "affine2", "transform_def", "weights_selector", "shader"};
	const int32_t num_names = (int32_t)(sizeof(names) / sizeof(names[0]));
	if(type_id < 0 || type_id >= num_names)
		return "Unknown";
	return names[type_id];
}

int32_t WorldNode::subtreeIndexOf(const WorldNode* node)
{
	// The index depends on the current tree, so adding or removing nodes can make a stored one
	// stale.
	std::vector<WorldNode*> nodes;
	getSubtree(nodes);
	for(size_t i = 0; i < nodes.size(); ++i)
		if(nodes[i] == node)
			return (int32_t)i;
	return -1;
}

std::string WorldNode::nameAttributeText() const { return " name=\"" + escapeXMLText(name) + "\""; }

} // namespace Nebulith
