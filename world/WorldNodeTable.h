#pragma once

#include "world/WorldNode.h"

namespace Nebulith
{

/// A list of single-precision floats (type id 16, element `table`). Never animated; no OpenCL form.
class WorldNodeTable : public WorldNode
{
public:
	explicit WorldNodeTable(const std::string& name_ = std::string());
	WorldNodeTable(const std::string& name_, const std::vector<float>& values_);
	~WorldNodeTable();

	static const int32_t TYPE_ID = WORLD_NODE_TABLE_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	/// Reads the text of the first child element called values. Throws Lumerin::Exception when that element is
	/// missing or its text holds something other than numbers.
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	/// The values as shortest float texts separated by single blanks.
	std::string valuesText() const;
	/// Replaces the values by the numbers of the text (white space separated; "NaN", "Inf" and "-Inf" too).
	/// On a text that is not a number list it throws Lumerin::Exception, keeping the numbers read before.
	void parseValues(const std::string& text);

	/// Writes a table element holding the given values text; shared by both table kinds and the curves.
	static void writeTableElement(std::ostream& stream, uint32_t depth, const std::string& name,
		const std::string& values_text);
	/// The values child's text of a table element; throws Lumerin::Exception when there is no values child.
	static std::string readValuesText(const TiXmlElement& elem, const TiXmlElement*& values_elem_out);

	std::vector<float> values;
};

typedef Reference<WorldNodeTable> WorldNodeTableRef;

} // namespace Nebulith
