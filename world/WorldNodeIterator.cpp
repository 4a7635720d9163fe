/*
 * Carries the four children of an iterator through copying, XML and animation. The subtree
 * listing, the writer and the animation update walk them in one order (transform, shader,
 * selector, time scale) and skip empty handles, so a half-built iterator can pass through them.
 * Reading is stricter: three of the children must be in the element, and only the time scale may
 * be left out.
 */
#include "world/WorldNodeIterator.h"

#include "utils/Exception.h"
#include "world/WorldNames.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

// Copies the node behind a handle, or gives an empty handle for an empty one. clone() returns a
// base handle, hence the downcast to the child's own type.
template <class T>
Reference<T> cloneIfPresent(const Reference<T>& node)
{
	return node.nonNull() ? node->clone().template downcast<T>() : Reference<T>();
}

// Returns a reference because a missing tag ends in the exception, so callers need no null check.
const TiXmlElement& requireChild(const TiXmlElement& elem, const char* tag)
{
	const TiXmlElement* child = elem.FirstChildElement(tag);
	if(!child)
		throw Lumerin::Exception(missingElementMessage(std::string(tag) + " element", elem));
	return *child;
}

} // namespace

WorldNodeIterator::WorldNodeIterator(const std::string& name_) : WorldNode(name_), time_scale(new WorldNodeReal("time_scale", 1.0)) {}

WorldNodeIterator::~WorldNodeIterator() {}

void WorldNodeIterator::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	// The casts give the braced list one element type, which the loop needs because the handles
	// refer to different classes.
	for(WorldNode* child : { (WorldNode*)transform.getPointer(), (WorldNode*)shader.getPointer(),
			(WorldNode*)weights_selector.getPointer(), (WorldNode*)time_scale.getPointer() })
		if(child)
			child->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeIterator::clone() const
{
	Reference<WorldNodeIterator> copy = new WorldNodeIterator(name);
	copy->transform = cloneIfPresent(transform);
	copy->shader = cloneIfPresent(shader);
	copy->weights_selector = cloneIfPresent(weights_selector);
	// The constructor has already given the copy a time scale of 1, which stays when this node has
	// none.
	if(time_scale.nonNull())
		copy->time_scale = time_scale->clone().downcast<WorldNodeReal>();
	return copy;
}

void WorldNodeIterator::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	// All three elements are looked up before any child is replaced, so a missing one leaves the
	// current children as they were.
	const TiXmlElement& transform_elem = requireChild(elem, "flam3_transform");
	const TiXmlElement& shader_elem = requireChild(elem, "flam3_shader");
	const TiXmlElement& selector_elem = requireChild(elem, "weights_selector");

	transform = new WorldNodeFlam3Transform();
	transform->readXML(transform_elem, context);
	shader = new WorldNodeFlam3Shader();
	shader->readXML(shader_elem, context);
	weights_selector = new WorldNodeWeightsSelector();
	weights_selector->readXML(selector_elem, context);

	// Without this element the present time scale stays, which is 1 on a newly built iterator.
	if(const TiXmlElement* e = findChildElement(&elem, "real", "time_scale"))
	{
		time_scale = new WorldNodeReal();
		time_scale->readXML(*e, context);
	}
}

void WorldNodeIterator::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<iterator" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	for(const WorldNode* child : { (const WorldNode*)transform.getPointer(), (const WorldNode*)shader.getPointer(),
			(const WorldNode*)weights_selector.getPointer(), (const WorldNode*)time_scale.getPointer() })
		if(child)
			child->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</iterator>\n";
}

void WorldNodeIterator::updateAnimation(const AnimationContext& context)
{
	for(WorldNode* child : { (WorldNode*)transform.getPointer(), (WorldNode*)shader.getPointer(),
			(WorldNode*)weights_selector.getPointer(), (WorldNode*)time_scale.getPointer() })
		if(child)
			child->updateAnimation(context);
}

} // namespace Nebulith
