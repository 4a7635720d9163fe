/*
 * Stores float pairs and shares the float table's XML layout, calling that class for the element
 * itself. The pairs are written as one flat run of numbers, so the pairing is restored on reading:
 * parseValues takes two numbers per pair and rejects a leftover one. readXML adds the element's
 * location to a parse error.
 */
#include "world/WorldNodeVec2Table.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"
#include "world/WorldNodeTable.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

// Either returns true with x set or throws, so callers need not test the result.
bool parseNumberOrThrow(TextCursor& cursor, double& x)
{
	if(parseWorldNumber(cursor, x))
		return true;
	std::string_view word;
	cursor.parseNonWhitespace(word);
	throw Lumerin::Exception("Failed to parse table value from '" + std::string(word) + "'.");
}

} // namespace

WorldNodeVec2Table::WorldNodeVec2Table(const std::string& name_) : WorldNode(name_) {}

WorldNodeVec2Table::~WorldNodeVec2Table() {}

void WorldNodeVec2Table::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeVec2Table::clone() const
{
	Reference<WorldNodeVec2Table> copy = new WorldNodeVec2Table(name);
	copy->values = values;
	return copy;
}

void WorldNodeVec2Table::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);
	const TiXmlElement* values_elem = nullptr;
	const std::string text = WorldNodeTable::readValuesText(elem, values_elem);
	try
	{
		parseValues(text);
	}
	catch(const Lumerin::Exception& e)
	{
		throw Lumerin::Exception(e.what() + elementLocationText(*values_elem));
	}
}

void WorldNodeVec2Table::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	WorldNodeTable::writeTableElement(stream, depth, name, valuesText());
}

void WorldNodeVec2Table::updateAnimation(const AnimationContext& context) {}

std::string WorldNodeVec2Table::valuesText() const
{
	std::string s;
	for(size_t i = 0; i < values.size(); ++i)
	{
		if(i > 0)
			s += ' ';
		s += toString(values[i].x);
		s += ' ';
		s += toString(values[i].y);
	}
	return s;
}

void WorldNodeVec2Table::parseValues(const std::string& text)
{
	TextCursor cursor(text);
	cursor.skipWhitespace();
	values.clear();
	while(!cursor.atEnd())
	{
		double x, y;
		parseNumberOrThrow(cursor, x);
		cursor.skipWhitespace();
		// Blanks are skipped before this test, so trailing space does not hide a missing y. "1 2
		// 3" stores (1, 2), reads 3 as x and throws here.
		if(cursor.atEnd())
			throw Lumerin::Exception("Odd number of values in vec2 table.");
		parseNumberOrThrow(cursor, y);
		cursor.skipWhitespace();
		// Pushed after both halves have parsed, so the list holds complete pairs whenever a throw
		// ends the loop.
		values.push_back(Vec2f{(float)x, (float)y});
	}
}

} // namespace Nebulith
