#pragma once

#include "world/WorldNodeIFS.h"
#include "world/WorldNodeInt.h"

namespace Nebulith
{

/// The top of every world (type id 0, element `world`): the world's IFS nodes and the file's format version.
/// Never cloned: copies of a world go through its XML text.
class WorldNodeRoot : public WorldNode
{
public:
	/// Named "World", no IFS, format_version 2.
	WorldNodeRoot();
	~WorldNodeRoot();

	static constexpr int32_t TYPE_ID = WORLD_NODE_ROOT_TYPE;
	int32_t getType() const override { return TYPE_ID; }
	/// This node, then each IFS's subtree (format_version is not listed).
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	/// An empty handle.
	WorldNodeRef clone() const override;
	/// Records the document's format version in the context (0 when it has none) and reads every IFS element
	/// (or, when there is none, every older flam3_IFS element), in document order.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	/// The IFS elements separated by an empty line.
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	/// Appends the IFS and makes the root its parent.
	void addIFS(const WorldNodeIFSRef& ifs);

	std::vector<WorldNodeIFSRef> ifs_list; // Each IFS's parent is the root.
	WorldNodeIntRef format_version;        // Named "format_version"; a loaded file's value is written back.
};

typedef Reference<WorldNodeRoot> WorldNodeRootRef;

} // namespace Nebulith
