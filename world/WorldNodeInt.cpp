/*
 * Reads, writes and copies a leaf of the world tree that holds one whole number. Reading strips
 * the white space around the element's text and converts the rest, writing produces the same
 * element form, and the animation step leaves the number alone.
 */
#include "world/WorldNodeInt.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeInt::WorldNodeInt(const std::string& name_, int32_t value_) : WorldNode(name_), value(value_) {}

WorldNodeInt::~WorldNodeInt() {}

void WorldNodeInt::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeInt::clone() const { return new WorldNodeInt(name, value); }

void WorldNodeInt::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);
	// An element without text converts the empty text, which fails with the conversion's message.
	std::string text;
	getElementText(elem, text);
	// A bad text leaves as Lumerin::Exception with the converter's message. The old value then
	// stays, because the assignment comes after the conversion, but the name has already been
	// read.
	try
	{
		value = stringToInt(stripWhitespace(text));
	}
	catch(const StringUtilsExcep& e)
	{
		throw Lumerin::Exception(e.what());
	}
}

void WorldNodeInt::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<int" << nameAttributeText() << ">" << toString(value) << "</int>\n";
}

void WorldNodeInt::updateAnimation(const AnimationContext& context) {}

} // namespace Nebulith
