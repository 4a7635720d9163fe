/*
 * Reads, writes and copies a leaf of the world tree that holds text. The text is taken from the
 * element untrimmed and escaped on the way out, so that markup characters in it do not break the
 * document.
 */
#include "world/WorldNodeString.h"

#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeString::WorldNodeString(const std::string& name_, const std::string& value_) : WorldNode(name_), value(value_) {}

WorldNodeString::~WorldNodeString() {}

void WorldNodeString::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeString::clone() const { return new WorldNodeString(name, value); }

void WorldNodeString::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);
	// White space is kept as written (documents are parsed without condensing), so multi-line texts
	// read back unchanged.
	std::string text;
	// An element without text replaces any earlier value with an empty string, where an integer
	// node would throw.
	value = getElementText(elem, text) ? text : std::string();
}

void WorldNodeString::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<string";
	if(!name.empty())
		stream << nameAttributeText();
	stream << ">" << escapeXMLText(value) << "</string>\n";
}

void WorldNodeString::updateAnimation(const AnimationContext& context) {}

} // namespace Nebulith
