/*
 * Reads, writes, copies and animates a palette made of three curves, a table, or both; since a
 * field may be empty, the methods test it before use. Reading takes the curves by position and
 * writing keeps the same field order, which lets a written palette be read back. Curves that were
 * just read or cloned hold no spline tables until updateAnimation runs.
 */
#include "world/WorldNodeColouring.h"

#include "utils/Exception.h"
#include "world/WorldNames.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeColouring::WorldNodeColouring(const std::string& name_) : WorldNode(name_) {}

WorldNodeColouring::~WorldNodeColouring() {}

void WorldNodeColouring::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	// The casts give the braced list one element type, which the range-for needs to deduce it.
	for(WorldNode* field : { (WorldNode*)hue.getPointer(), (WorldNode*)saturation.getPointer(), (WorldNode*)value.getPointer(),
			(WorldNode*)table.getPointer() })
		if(field)
			field->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeColouring::clone() const
{
	// The children are cloned rather than shared, so editing a knot of the copy leaves this
	// palette unchanged.
	Reference<WorldNodeColouring> copy = new WorldNodeColouring(name);
	if(hue.nonNull())
		copy->hue = hue->clone().downcast<WorldNodeCurve>();
	if(saturation.nonNull())
		copy->saturation = saturation->clone().downcast<WorldNodeCurve>();
	if(value.nonNull())
		copy->value = value->clone().downcast<WorldNodeCurve>();
	if(table.nonNull())
		copy->table = table->clone().downcast<WorldNodeTable>();
	return copy;
}

void WorldNodeColouring::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	// A palette with only a table has no `curve` child, so this block is skipped and the curve
	// fields keep what they held.
	if(const TiXmlElement* first = elem.FirstChildElement("curve"))
	{
		// The two elements after the first curve, whatever their tags, are the saturation and value curves.
		const TiXmlElement* second = first->NextSiblingElement();
		if(!second)
			throw Lumerin::Exception(missingElementMessage("saturation curve element", elem));
		const TiXmlElement* third = second->NextSiblingElement();
		if(!third)
			throw Lumerin::Exception(missingElementMessage("value curve element", elem));
		const TiXmlElement* curve_elems[] = { first, second, third };
		WorldNodeCurveRef* fields[] = { &hue, &saturation, &value };
		for(int i = 0; i < 3; ++i)
		{
			// Parsed in a new node before the field is replaced, so a curve that fails to parse
			// leaves its own field as it was.
			WorldNodeCurveRef curve = new WorldNodeCurve();
			curve->readXML(*curve_elems[i], context);
			*fields[i] = curve;
		}
	}

	if(const TiXmlElement* table_elem = elem.FirstChildElement("table"))
	{
		table = new WorldNodeTable();
		table->readXML(*table_elem, context);
	}
}

void WorldNodeColouring::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<colouring>\n";
	for(const WorldNode* field : { (const WorldNode*)hue.getPointer(), (const WorldNode*)saturation.getPointer(),
			(const WorldNode*)value.getPointer(), (const WorldNode*)table.getPointer() })
		if(field)
			field->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</colouring>\n";
}

void WorldNodeColouring::updateAnimation(const AnimationContext& context)
{
	for(WorldNode* curve : { (WorldNode*)hue.getPointer(), (WorldNode*)saturation.getPointer(), (WorldNode*)value.getPointer() })
		if(curve)
			curve->updateAnimation(context);
}

} // namespace Nebulith
