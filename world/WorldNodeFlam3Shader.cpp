/*
 * Stores the colouring parameters of an iterator as three animated reals and a weight table, and
 * reads, writes and copies them. The constructor creates the four child nodes, so the other
 * methods use them without null checks; code that assigns a field must keep it non-null. Children
 * are written in the order in which readXML takes them by position.
 */
#include "world/WorldNodeFlam3Shader.h"

#include "utils/Exception.h"
#include "world/WorldNames.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeFlam3Shader::WorldNodeFlam3Shader(const std::string& name_)
	: WorldNode(name_),
	  palette_index(new WorldNodeReal("palette_index", 0.0)),
	  blend_speed(new WorldNodeReal("blend_speed", 0.5)),
	  opacity(new WorldNodeReal("opacity", 1.0)),
	  layer_weights(new WorldNodeTable("layer_weights", { 1.f, 1.f, 1.f, 1.f }))
{
}

WorldNodeFlam3Shader::~WorldNodeFlam3Shader() {}

void WorldNodeFlam3Shader::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	palette_index->getSubtree(nodes_out);
	blend_speed->getSubtree(nodes_out);
	opacity->getSubtree(nodes_out);
	layer_weights->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeFlam3Shader::clone() const
{
	// The constructor's default children are replaced by clones right away, so the copy shares no
	// child with this node.
	Reference<WorldNodeFlam3Shader> copy = new WorldNodeFlam3Shader(name);
	copy->palette_index = palette_index->clone().downcast<WorldNodeReal>();
	copy->blend_speed = blend_speed->clone().downcast<WorldNodeReal>();
	copy->opacity = opacity->clone().downcast<WorldNodeReal>();
	copy->layer_weights = layer_weights->clone().downcast<WorldNodeTable>();
	return copy;
}

void WorldNodeFlam3Shader::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	// Once the children run out, the remaining entries are null. Testing e[2] therefore covers the
	// first three, and with two children the read throws before any parameter changes.
	const TiXmlElement* e[4];
	e[0] = elem.FirstChildElement();
	for(int i = 1; i < 4; ++i)
		e[i] = e[i - 1] ? e[i - 1]->NextSiblingElement() : nullptr;
	if(!e[2])
		throw Lumerin::Exception(missingElementMessage("palette_index, blend_speed or opacity element", elem));

	WorldNodeRealRef* reals[] = { &palette_index, &blend_speed, &opacity };
	for(int i = 0; i < 3; ++i)
	{
		// Each real is read into a new node first, so a failed read leaves that field's old node
		// in place.
		WorldNodeRealRef param = new WorldNodeReal();
		param->readXML(*e[i], context);
		*reals[i] = param;
	}
	// The weights are optional: without a fourth element the present table stays, which is 1, 1,
	// 1, 1 on a newly made node.
	if(e[3])
	{
		WorldNodeTableRef table = new WorldNodeTable();
		table->readXML(*e[3], context);
		layer_weights = table;
	}
}

void WorldNodeFlam3Shader::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<flam3_shader" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	palette_index->writeXML(stream, depth + 1, context);
	blend_speed->writeXML(stream, depth + 1, context);
	opacity->writeXML(stream, depth + 1, context);
	layer_weights->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</flam3_shader>\n";
}

void WorldNodeFlam3Shader::updateAnimation(const AnimationContext& context)
{
	// Only the three reals receive the context; layer_weights is not visited.
	palette_index->updateAnimation(context);
	blend_speed->updateAnimation(context);
	opacity->updateAnimation(context);
}

} // namespace Nebulith
