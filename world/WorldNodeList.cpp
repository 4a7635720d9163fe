/*
 * Holds child nodes in order and passes listing, copying, writing, trimming and animation on to
 * them. Adding, removing and cloning also keep the children's parent links in step with the list,
 * which a direct change to the vector does not do.
 */
#include "world/WorldNodeList.h"

#include "world/WorldXML.h"

namespace Nebulith
{

WorldNodeList::WorldNodeList(const std::string& name_) : WorldNode(name_) {}

WorldNodeList::~WorldNodeList() {}

void WorldNodeList::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	for(const WorldNodeRef& child : children)
		child->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeList::clone() const
{
	Reference<WorldNodeList> copy = new WorldNodeList(name);
	copy->children.reserve(children.size());
	for(const WorldNodeRef& child : children)
	{
		// The kinds that are never cloned give an empty handle; a list holds no empty handles.
		WorldNodeRef child_copy = child->clone();
		if(child_copy.isNull())
			continue;
		// The copied child belongs to the new list, not to the one being cloned.
		child_copy->parent = copy.getPointer();
		copy->children.push_back(child_copy);
	}
	return copy;
}

void WorldNodeList::readXML(const TiXmlElement& elem, XMLReadContext& context) {}

void WorldNodeList::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<node";
	if(!name.empty())
		stream << nameAttributeText();
	stream << ">\n";
	for(const WorldNodeRef& child : children)
		child->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</node>\n";
}

void WorldNodeList::trimAnimation(bool wrap, double length)
{
	for(const WorldNodeRef& child : children)
		child->trimAnimation(wrap, length);
}

void WorldNodeList::updateAnimation(const AnimationContext& context)
{
	for(const WorldNodeRef& child : children)
		child->updateAnimation(context);
}

void WorldNodeList::addChild(const WorldNodeRef& child)
{
	children.push_back(child);
	child->parent = this;
}

void WorldNodeList::removeChild(const WorldNodeRef& child)
{
	// Keep the node alive until its parent link is settled: the argument may be an element of `children`.
	const WorldNodeRef node = child;
	// Nodes are compared by identity, not by name, and repeated entries all go: removing A from A,
	// B, A leaves only B.
	std::vector<WorldNodeRef> kept;
	kept.reserve(children.size());
	for(const WorldNodeRef& c : children)
		if(c.getPointer() != node.getPointer())
			kept.push_back(c);
	// The sizes differ only when something was removed. A parent link that points elsewhere is
	// left untouched.
	if(kept.size() != children.size() && node.nonNull() && node->parent == this)
		node->parent = nullptr;
	// After the swap `kept` holds the old handles, which are released on return, once the parent
	// link is settled.
	children.swap(kept);
}

} // namespace Nebulith
