/*
 * Loads, saves, copies and animates a whole fractal by handing each task to its child nodes, and
 * does the work that needs several of them at once. The order counts most when reading: the legacy
 * camera conversion needs the image width, the weights check needs the full iterator list, and the
 * closing animation update needs the wrap and length settings. Optional settings stay null when
 * absent and the walks over the children skip them, while clone and getTransforms rely on the
 * iterators list being there.
 */
#include "world/WorldNodeIFS.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/AnimationContext.h"
#include "world/WorldNames.h"
#include "world/WorldNodeInt.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

// Null stays null, so a setting that is absent here is absent in the copy too.
template <class T>
Reference<T> cloneIfPresent(const Reference<T>& node)
{
	return node.nonNull() ? node->clone().template downcast<T>() : Reference<T>();
}

// The element of the first child node with this value; throws when there is none or it is not an element.
const TiXmlElement& requireFirstChild(const TiXmlElement& elem, const char* value)
{
	const TiXmlNode* node = elem.FirstChild(value);
	if(!node || !node->ToElement())
		throw Lumerin::Exception(missingElementMessage(std::string(value) + " element", elem));
	return *node->ToElement();
}

// An animation setting given as a real element or, in older files, as an int element.
void readRealOrInt(const TiXmlElement& elem, const std::string& param_name, XMLReadContext& context, WorldNodeRealRef& field)
{
	// The real form wins when both exist. With neither, the field keeps what it held.
	if(const TiXmlElement* e = findChildElement(&elem, "real", param_name))
	{
		field = new WorldNodeReal(param_name, 0.0);
		field->readXML(*e, context);
	}
	else if(const TiXmlElement* e = findChildElement(&elem, "int", param_name))
	{
		// A temporary node parses the int and its value is widened, so users of the field meet one
		// type: an int of 10 becomes the real 10.0.
		WorldNodeInt int_node(param_name, 0);
		int_node.readXML(*e, context);
		field = new WorldNodeReal(param_name, (double)int_node.value);
	}
}

} // namespace

WorldNodeIFS::WorldNodeIFS() : iterators(new WorldNodeList("iterators")) {}

WorldNodeIFS::~WorldNodeIFS() {}

// The casts give the initializer list a single element type. The pointers handed out are not
// owning, so the tree must outlive their use.
void WorldNodeIFS::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	for(WorldNode* child : { (WorldNode*)imaging.getPointer(), (WorldNode*)anim_length.getPointer(), (WorldNode*)anim_fps.getPointer(),
			(WorldNode*)anim_exposure_time.getPointer(), (WorldNode*)anim_exposure_shape.getPointer(), (WorldNode*)wrap_anim.getPointer(),
			(WorldNode*)camera.getPointer(), (WorldNode*)iterators.getPointer(), (WorldNode*)colouring.getPointer() })
		if(child)
			child->getSubtree(nodes_out);
}

// A field added to the class must be added here as well, or copies lose it without notice.
WorldNodeRef WorldNodeIFS::clone() const
{
	Reference<WorldNodeIFS> copy = new WorldNodeIFS();
	copy->name = name;
	copy->imaging = cloneIfPresent(imaging);
	copy->anim_length = cloneIfPresent(anim_length);
	copy->anim_fps = cloneIfPresent(anim_fps);
	copy->anim_exposure_time = cloneIfPresent(anim_exposure_time);
	copy->anim_exposure_shape = cloneIfPresent(anim_exposure_shape);
	copy->wrap_anim = cloneIfPresent(wrap_anim);
	copy->camera = cloneIfPresent(camera);
	copy->iterators = iterators->clone().downcast<WorldNodeList>();
	copy->colouring = cloneIfPresent(colouring);
	return copy;
}

void WorldNodeIFS::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	// Read into a local first, so that a missing or malformed element throws with the former
	// imaging still in place. Camera and colouring are read the same way.
	WorldNodeImagingRef new_imaging = new WorldNodeImaging();
	new_imaging->readXML(requireFirstChild(elem, "imaging"), context);
	imaging = new_imaging;

	readRealOrInt(elem, "anim_length", context, anim_length);
	readRealOrInt(elem, "anim_fps", context, anim_fps);
	if(const TiXmlElement* e = findChildElement(&elem, "real", "anim_exposure_time"))
	{
		anim_exposure_time = new WorldNodeReal("anim_exposure_time", 0.0);
		anim_exposure_time->readXML(*e, context);
	}
	if(const TiXmlElement* e = findChildElement(&elem, "string", "anim_exposure_shape"))
	{
		anim_exposure_shape = new WorldNodeString("anim_exposure_shape", std::string());
		anim_exposure_shape->readXML(*e, context);
	}
	if(const TiXmlElement* e = findChildElement(&elem, "bool", "wrap_anim"))
	{
		wrap_anim = new WorldNodeBool("wrap_anim", false);
		wrap_anim->readXML(*e, context);
	}

	WorldNodeCameraRef new_camera = new WorldNodeCamera();
	new_camera->readXML(requireFirstChild(elem, "camera"), context);
	// The value -1.0 marks a camera without a legacy scale. Otherwise the image width is divided
	// by the scale: a width of 1000 and a scale of 500 give a sensor_width of 2. This is why
	// imaging has to be read before the camera.
	if(new_camera->legacy_scale != -1.0)
		new_camera->sensor_width = new WorldNodeReal("sensor_width", (double)imaging->image_width->value / new_camera->legacy_scale);
	camera = new_camera;

	// A new list keeps a second read from appending to earlier iterators; without an iterators
	// element it stays empty.
	iterators = new WorldNodeList("iterators");
	if(const TiXmlElement* list_elem = findChildElement(&elem, "node", "iterators"))
	{
		// Counting comes first, so a file with too many iterators is refused before one is built.
		// From the first iterator element on, each sibling element counts whatever its tag, and
		// the reading loop below must walk in the same way for the limit to hold.
		const TiXmlNode* first = list_elem->FirstChild("iterator");
		size_t count = 0;
		for(const TiXmlElement* e = first ? first->ToElement() : nullptr; e; e = e->NextSiblingElement())
			if(++count > MAX_ITERATORS)
				throw Lumerin::Exception("Error: An IFS may have at most " + toString((uint64_t)MAX_ITERATORS) + " iterators" +
										 elementLocationText(*list_elem) + ".");
		// Kept in step with the children list, so that index i finds the element whose location
		// the weights error reports.
		std::vector<const TiXmlElement*> iterator_elems;
		for(const TiXmlElement* e = first ? first->ToElement() : nullptr; e; e = e->NextSiblingElement())
		{
			WorldNodeIteratorRef iterator = new WorldNodeIterator();
			iterator->readXML(*e, context);
			iterators->addChild(iterator);
			iterator_elems.push_back(e);
		}

		// The renderer reads one selection weight per iterator from every selector.
		const size_t n = iterators->numChildren();
		// This waits until all iterators are in, because n is their final number. With three
		// iterators, a selector with two entries throws, while one with four passes.
		for(size_t i = 0; i < n; ++i)
		{
			const WorldNodeWeightsSelector& selector = *iterators->children[i].downcast<WorldNodeIterator>()->weights_selector;
			if(selector.per_iterator_weights->numChildren() < n)
				throw Lumerin::Exception("The weights_selector of iterator '" + iterators->children[i]->name + "' has " +
										 toString((uint64_t)selector.per_iterator_weights->numChildren()) +
										 " per_iterator_weights entries for " + toString((uint64_t)n) + " iterators" +
										 elementLocationText(*iterator_elems[i]) + ".");
		}
	}

	WorldNodeColouringRef new_colouring = new WorldNodeColouring();
	new_colouring->readXML(requireFirstChild(elem, "colouring"), context);
	colouring = new_colouring;

	// This comes last because the context is built from wrap_anim and anim_length, and the
	// children must be in place to receive it.
	updateAnimation(makeAnimationContext(0.f));
}

void WorldNodeIFS::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<IFS" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	for(const WorldNode* child : { (const WorldNode*)imaging.getPointer(), (const WorldNode*)anim_length.getPointer(),
			(const WorldNode*)anim_fps.getPointer(), (const WorldNode*)anim_exposure_time.getPointer(),
			(const WorldNode*)anim_exposure_shape.getPointer(), (const WorldNode*)wrap_anim.getPointer(),
			(const WorldNode*)camera.getPointer(), (const WorldNode*)iterators.getPointer(), (const WorldNode*)colouring.getPointer() })
		if(child)
			child->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</IFS>\n";
}

// The animation settings are not visited: they are the source of the context, not subject to it.
void WorldNodeIFS::updateAnimation(const AnimationContext& context)
{
	for(WorldNode* child : { (WorldNode*)imaging.getPointer(), (WorldNode*)camera.getPointer(), (WorldNode*)iterators.getPointer(),
			(WorldNode*)colouring.getPointer() })
		if(child)
			child->updateAnimation(context);
}

// Entry i belongs to iterator i, and a viewing transform, if there is one, is the extra entry at
// the end. The pointers are not owning and go stale when the tree drops the nodes.
std::vector<WorldNodeFlam3Transform*> WorldNodeIFS::getTransforms() const
{
	std::vector<WorldNodeFlam3Transform*> transforms;
	for(const WorldNodeRef& child : iterators->children)
		transforms.push_back(child.downcast<WorldNodeIterator>()->transform.getPointer());
	if(camera.nonNull() && camera->viewing_transform.nonNull())
		transforms.push_back(camera->viewing_transform.getPointer());
	return transforms;
}

void WorldNodeIFS::setWrapAnim(bool wrap, double length)
{
	if(wrap_anim.isNull())
		wrap_anim = new WorldNodeBool("wrap_anim", wrap);
	wrap_anim->value = wrap;

	// The walk starts after wrap_anim exists, so a newly made node is included. The length is only
	// passed on; anim_length keeps its own value.
	std::vector<WorldNode*> nodes;
	getSubtree(nodes);
	for(WorldNode* node : nodes)
		node->trimAnimation(wrap, length);
}

// The result is a snapshot, so a new one is needed after wrap_anim or anim_length changes.
AnimationContext WorldNodeIFS::makeAnimationContext(float time) const
{
	AnimationContext context;
	context.time = time;
	context.wrap_anim = wrap_anim.nonNull() && wrap_anim->value;
	context.anim_length = anim_length.nonNull() ? (float)anim_length->value : 0.f;
	return context;
}

} // namespace Nebulith
