#include "world/TransformRegistry.h"

#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

TransformRegistry::TransformRegistry(const std::string& path)
{
	// World XML is parsed without white-space condensing (see parseXMLText); the library follows the same rule,
	// so its texts keep their line structure.
	TiXmlDocument doc;
	std::string text;
	try
	{
		text = FileUtils::readEntireFileTextMode(path);
	}
	catch(const FileUtils::FileUtilsExcep&)
	{
		// TinyXML's own wording and its position of a file that cannot be opened.
		throw Lumerin::Exception("XML parse error while parsing '" + path + "': Failed to open file, line 0, col 0");
	}
	parseXMLText(doc, text, path);

	const TiXmlElement* root = doc.RootElement();
	if(!root)
		return;

	XMLReadContext context;
	for(const TiXmlElement* e = root->FirstChildElement("transform_def"); e; e = e->NextSiblingElement())
	{
		WorldNodeTransformDefRef def = new WorldNodeTransformDef();
		def->readXML(*e, context);
		definitions_by_name[def->name] = def;
		definitions_in_file_order.push_back(def);
	}
}

TransformRegistry::~TransformRegistry() {}

const WorldNodeTransformDef* TransformRegistry::find(const std::string& def_name) const
{
	const auto it = definitions_by_name.find(def_name);
	return it == definitions_by_name.end() ? nullptr : it->second.getPointer();
}

} // namespace Nebulith
