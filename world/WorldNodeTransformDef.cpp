/*
 * Loads one transform definition from XML: its name, two parameter lists, two optional function
 * texts and two random number counts. readXML must take the name first, since the note given to a
 * like-named input parameter depends on it. The constructor creates both lists and both counts,
 * and readXML replaces them only with new nodes, so the methods here use them without null checks.
 */
#include "world/WorldNodeTransformDef.h"

#include "utils/Exception.h"
#include "world/WorldNames.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

// Every child element of the list element, whatever its tag, becomes a real parameter of the list.
WorldNodeListRef readParamList(const TiXmlElement& list_elem, const std::string& list_name,
	const std::string& def_name, bool final_scale_rule, XMLReadContext& context)
{
	WorldNodeListRef list = new WorldNodeList(list_name);
	for(const TiXmlElement* e = list_elem.FirstChildElement(); e; e = e->NextSiblingElement())
	{
		WorldNodeRealRef param = new WorldNodeReal();
		param->readXML(*e, context);
		checkPlainIdentifier(param->name, "parameter name");
		// A parameter named like its definition gets a default note: in a definition named swirl,
		// an input parameter swirl without notes gets "Final scale", while one with notes keeps
		// them.
		if(final_scale_rule && param->name == def_name && param->notes.empty())
			param->notes = "Final scale";
		list->addChild(param);
	}
	return list;
}

} // namespace

WorldNodeTransformDef::WorldNodeTransformDef()
	: input_params(new WorldNodeList("input_params")),
	  internal_params(new WorldNodeList("internal_params")),
	  num_unit_randoms(new WorldNodeInt("num_unit_randoms", 0)),
	  num_gauss_randoms(new WorldNodeInt("num_gauss_randoms", 0))
{
}

WorldNodeTransformDef::~WorldNodeTransformDef() {}

void WorldNodeTransformDef::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	// The function texts and the random counts are not reported, so a walk over the subtree does
	// not meet them.
	nodes_out.push_back(this);
	input_params->getSubtree(nodes_out);
	internal_params->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeTransformDef::clone() const { return WorldNodeRef(); }

void WorldNodeTransformDef::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);
	// A definition without a name can never be named by a variation (variation names are identifiers).
	if(!name.empty())
		checkPlainIdentifier(name, "transform name");

	// An absent list element leaves the current list in place, which on a fresh node is the
	// constructor's empty one.
	if(const TiXmlElement* e = findChildElement(&elem, "node", "input_params"))
		input_params = readParamList(*e, "input_params", name, /*final_scale_rule=*/true, context);
	if(const TiXmlElement* e = findChildElement(&elem, "node", "internal_params"))
		internal_params = readParamList(*e, "internal_params", name, /*final_scale_rule=*/false, context);

	if(const TiXmlElement* e = findChildElement(&elem, "string", "virel_init_function"))
	{
		virel_init_function = new WorldNodeString("virel_init_function", std::string());
		virel_init_function->readXML(*e, context);
	}
	if(const TiXmlElement* e = findChildElement(&elem, "string", "virel_eval_function"))
	{
		virel_eval_function = new WorldNodeString("virel_eval_function", std::string());
		virel_eval_function->readXML(*e, context);
	}

	// Fresh zero nodes are made before the lookup, so a missing element means a count of 0 and
	// nothing carries over from an earlier read.
	num_unit_randoms = new WorldNodeInt("num_unit_randoms", 0);
	if(const TiXmlElement* e = findChildElement(&elem, "int", "num_unit_randoms"))
		num_unit_randoms->readXML(*e, context);
	num_gauss_randoms = new WorldNodeInt("num_gauss_randoms", 0);
	if(const TiXmlElement* e = findChildElement(&elem, "int", "num_gauss_randoms"))
		num_gauss_randoms->readXML(*e, context);
	if(num_unit_randoms->value < 0 || num_gauss_randoms->value < 0)
		throw Lumerin::Exception("Negative random number count in transform '" + name + "'" + elementLocationText(elem) + ".");
}

void WorldNodeTransformDef::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const {}

void WorldNodeTransformDef::updateAnimation(const AnimationContext& context) {}

WorldNodeRealRef WorldNodeTransformDef::findInputParam(const std::string& param_name) const
{
	// The downcast relies on readParamList, which adds nothing but reals. Duplicate names are not
	// rejected on reading, so list order decides which one is found.
	for(const WorldNodeRef& child : input_params->children)
		if(child->name == param_name)
			return child.downcast<WorldNodeReal>();
	return WorldNodeRealRef();
}

} // namespace Nebulith
