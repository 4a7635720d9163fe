/*
 * Stores one boolean and moves it through XML as the words "true" and "false". It is a leaf
 * without curves or OpenCL text, so beyond reading and writing it has little to do.
 */
#include "world/WorldNodeBool.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeBool::WorldNodeBool(const std::string& name_, bool value_) : WorldNode(name_), value(value_) {}

WorldNodeBool::~WorldNodeBool() {}

void WorldNodeBool::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeBool::clone() const { return new WorldNodeBool(name, value); }

void WorldNodeBool::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);
	std::string raw;
	if(!getElementText(elem, raw))
		throw Lumerin::Exception("Failed to return text child of boolean element.");
	// Surrounding white space is tolerated, but case matters: " true " is accepted, while "True"
	// and "1" throw and leave the value unchanged.
	const std::string text = stripWhitespace(raw);
	if(text == "true")
		value = true;
	else if(text == "false")
		value = false;
	else
		throw Lumerin::Exception("Invalid value for boolean element: '" + text + "'.");
}

void WorldNodeBool::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<bool";
	if(!name.empty())
		stream << nameAttributeText();
	stream << ">" << boolToString(value) << "</bool>\n";
}

// The value does not depend on time, yet the base class declares this method pure, so an empty
// body is needed.
void WorldNodeBool::updateAnimation(const AnimationContext& context) {}

} // namespace Nebulith
