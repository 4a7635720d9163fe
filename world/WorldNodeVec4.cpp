/*
 * Holds four constant doubles and converts them to and from the text of one vec4 element,
 * separated by blanks. No curve can drive them, so updateAnimation does nothing and clone copies
 * the four numbers directly.
 */
#include "world/WorldNodeVec4.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeVec4::WorldNodeVec4(const std::string& name_, double x, double y, double z, double w) : WorldNode(name_)
{
	values[0] = x;
	values[1] = y;
	values[2] = z;
	values[3] = w;
}

WorldNodeVec4::~WorldNodeVec4() {}

void WorldNodeVec4::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeVec4::clone() const { return new WorldNodeVec4(name, values[0], values[1], values[2], values[3]); }

void WorldNodeVec4::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	std::string raw;
	if(!getElementText(elem, raw))
		throw Lumerin::Exception("Failed to parse vec4 from elem." + elementLocationText(elem));
	const std::string text = stripWhitespace(raw);
	const std::string message = "Failed to parse vec4 from '" + text + "'." + elementLocationText(elem);

	TextCursor cursor(text);
	for(int i = 0; i < 4; ++i)
	{
		cursor.skipWhitespace();
		// Each number is parsed straight into its slot, so when the third of four fails the first
		// two are already replaced.
		if(!parseWorldNumber(cursor, values[i]))
			throw Lumerin::Exception(message);
	}
	cursor.skipWhitespace();
	// Exactly four numbers are accepted: "1 2 3" fails in the loop and "1 2 3 4 5" fails here.
	if(!cursor.atEnd())
		throw Lumerin::Exception(message);
}

void WorldNodeVec4::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<vec4";
	if(!name.empty())
		stream << nameAttributeText();
	stream << ">" << toString(values[0]) << " " << toString(values[1]) << " " << toString(values[2]) << " "
		   << toString(values[3]) << "</vec4>\n";
}

void WorldNodeVec4::updateAnimation(const AnimationContext& context) {}

} // namespace Nebulith
