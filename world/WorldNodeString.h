/*
 * Keeps one text as a named leaf of the world tree that can be copied, read from XML and written
 * back, and that animation does not change.
 */
#pragma once

#include "world/WorldNode.h"

namespace Nebulith
{

/// A UTF-8 text parameter (type id 15, element `string`): names and source texts.
class WorldNodeString : public WorldNode
{
public:
	WorldNodeString(const std::string& name_, const std::string& value_);
	~WorldNodeString();

	static const int32_t TYPE_ID = WORLD_NODE_STRING_TYPE;

	int32_t getType() const override { return TYPE_ID; }
	void getSubtree(std::vector<WorldNode*>& nodes_out) override;
	WorldNodeRef clone() const override;
	void readXML(const TiXmlElement& elem, XMLReadContext& context) override;
	void writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const override;
	void updateAnimation(const AnimationContext& context) override;

	// Held unescaped; escaping is done only while writing.
	std::string value;
};

typedef Reference<WorldNodeString> WorldNodeStringRef;

} // namespace Nebulith
