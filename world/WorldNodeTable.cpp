/*
 * Stores a flat list of floats and moves it between memory and a table element whose values child
 * holds the numbers as text. Reading runs from readValuesText to parseValues, writing from
 * valuesText to writeTableElement. The two static XML helpers fix the element's layout in one
 * place, so other node kinds that call them read and write the same form.
 */
#include "world/WorldNodeTable.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeTable::WorldNodeTable(const std::string& name_) : WorldNode(name_) {}

WorldNodeTable::WorldNodeTable(const std::string& name_, const std::vector<float>& values_) : WorldNode(name_), values(values_) {}

WorldNodeTable::~WorldNodeTable() {}

void WorldNodeTable::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeTable::clone() const { return new WorldNodeTable(name, values); }

void WorldNodeTable::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);
	// readValuesText sets this or throws, so the handler below can dereference it. That call sits
	// outside the try because its own message already carries a location.
	const TiXmlElement* values_elem = nullptr;
	const std::string text = readValuesText(elem, values_elem);
	try
	{
		parseValues(text);
	}
	catch(const Lumerin::Exception& e)
	{
		throw Lumerin::Exception(e.what() + elementLocationText(*values_elem));
	}
}

void WorldNodeTable::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeTableElement(stream, depth, name, valuesText());
}

void WorldNodeTable::updateAnimation(const AnimationContext& context) {}

std::string WorldNodeTable::valuesText() const
{
	std::string s;
	for(size_t i = 0; i < values.size(); ++i)
	{
		if(i > 0)
			s += ' ';
		s += toString(values[i]);
	}
	return s;
}

void WorldNodeTable::parseValues(const std::string& text)
{
	TextCursor cursor(text);
	cursor.skipWhitespace();
	// Cleared before the loop, so blank text gives an empty list, and "1 2 x" throws with 1 and 2
	// already stored.
	values.clear();
	while(!cursor.atEnd())
	{
		double x;
		if(!parseWorldNumber(cursor, x))
		{
			std::string_view word;
			cursor.parseNonWhitespace(word);
			throw Lumerin::Exception("Failed to parse table value from '" + std::string(word) + "'.");
		}
		cursor.skipWhitespace();
		values.push_back((float)x);
	}
}

void WorldNodeTable::writeTableElement(std::ostream& stream, uint32_t depth, const std::string& name,
	const std::string& values_text)
{
	writeIndent(stream, depth);
	stream << "<table";
	if(!name.empty())
		stream << " name=\"" << escapeXMLText(name) << "\"";
	stream << ">\n";
	writeIndent(stream, depth + 1);
	// The text goes out unescaped, unlike the name, so callers must pass text free of markup
	// characters, as number lists are.
	stream << "<values>" << values_text << "</values>\n";
	writeIndent(stream, depth);
	stream << "</table>\n";
}

std::string WorldNodeTable::readValuesText(const TiXmlElement& elem, const TiXmlElement*& values_elem_out)
{
	values_elem_out = elem.FirstChildElement("values");
	if(!values_elem_out)
		throw Lumerin::Exception("Failed to find 'values' element of table" + elementLocationText(elem));
	std::string text;
	getElementText(*values_elem_out, text);
	return text;
}

} // namespace Nebulith
