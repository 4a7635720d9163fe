/*
 * Groups a base weight with a list of further weights and passes reading, writing, cloning and
 * animation on to both. The base weight exists from construction, while the list is absent until
 * readXML creates it, so the other methods test each handle before use. After readXML both are
 * present, with a base weight of 1 and an empty list when the elements are missing.
 */
#include "world/WorldNodeWeightsSelector.h"

#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeWeightsSelector::WorldNodeWeightsSelector(const std::string& name_)
	: WorldNode(name_), base_weight(new WorldNodeReal("base_weight", 1.0))
{
}

WorldNodeWeightsSelector::~WorldNodeWeightsSelector() {}

void WorldNodeWeightsSelector::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	if(base_weight.nonNull())
		base_weight->getSubtree(nodes_out);
	if(per_iterator_weights.nonNull())
		per_iterator_weights->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeWeightsSelector::clone() const
{
	Reference<WorldNodeWeightsSelector> copy = new WorldNodeWeightsSelector(name);
	// The constructor gives the copy a default base weight, so an empty handle has to be assigned
	// explicitly to carry over.
	copy->base_weight = base_weight.nonNull() ? base_weight->clone().downcast<WorldNodeReal>() : WorldNodeRealRef();
	if(per_iterator_weights.nonNull())
		copy->per_iterator_weights = per_iterator_weights->clone().downcast<WorldNodeList>();
	return copy;
}

void WorldNodeWeightsSelector::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	// The first real child is taken whatever its name. The listed weights are not mistaken for it,
	// because they sit one level deeper inside the node element.
	if(const TiXmlElement* e = elem.FirstChildElement("real"))
	{
		base_weight = new WorldNodeReal();
		base_weight->readXML(*e, context);
	}
	else
		base_weight = new WorldNodeReal("base_weight", 1.0);

	// A new list replaces the old one, so reading twice does not append to earlier weights.
	per_iterator_weights = new WorldNodeList("per_iterator_weights");
	if(const TiXmlElement* list_elem = findChildElement(&elem, "node", "per_iterator_weights"))
	{
		for(const TiXmlElement* e = list_elem->FirstChildElement("real"); e; e = e->NextSiblingElement())
		{
			WorldNodeRealRef weight = new WorldNodeReal();
			weight->readXML(*e, context);
			per_iterator_weights->addChild(weight);
		}
	}
}

void WorldNodeWeightsSelector::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<weights_selector" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	if(base_weight.nonNull())
		base_weight->writeXML(stream, depth + 1, context);
	if(per_iterator_weights.nonNull())
		per_iterator_weights->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</weights_selector>\n";
}

void WorldNodeWeightsSelector::updateAnimation(const AnimationContext& context)
{
	if(base_weight.nonNull())
		base_weight->updateAnimation(context);
	if(per_iterator_weights.nonNull())
		per_iterator_weights->updateAnimation(context);
}

} // namespace Nebulith
