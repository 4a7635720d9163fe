/*
 * Builds the world tree from its XML element and writes it back. Reading settles the format
 * version first and puts it in the shared context, so it is there when the IFS elements are read.
 * Listing and animation go through the IFS nodes in order and pass over the version node.
 */
#include "world/WorldNodeRoot.h"

#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeRoot::WorldNodeRoot() : WorldNode("World"), format_version(new WorldNodeInt("format_version", 2)) {}

WorldNodeRoot::~WorldNodeRoot() {}

void WorldNodeRoot::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	for(const WorldNodeIFSRef& ifs : ifs_list)
		ifs->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeRoot::clone() const { return WorldNodeRef(); }

void WorldNodeRoot::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	if(const TiXmlElement* e = findChildElement(&elem, "int", "format_version"))
	{
		format_version = new WorldNodeInt("format_version", 2);
		format_version->readXML(*e, context);
		context.format_version = format_version->value;
	}
	else
	{
		// The context gets 0 while the node holds 2, so a document without a version is read as
		// version 0 but written back with 2.
		format_version = new WorldNodeInt("format_version", 2);
		context.format_version = 0;
	}

	// The writer writes every IFS, so every IFS element is read; a world that has none may come from before
	// the element's rename.
	const char* tag = elem.FirstChildElement("IFS") ? "IFS" : "flam3_IFS";
	// An IFS is added only once its reading has succeeded; if one throws, those before it are
	// already in the list.
	for(const TiXmlElement* e = elem.FirstChildElement(tag); e; e = e->NextSiblingElement(tag))
	{
		WorldNodeIFSRef ifs = new WorldNodeIFS();
		ifs->readXML(*e, context);
		addIFS(ifs);
	}
}

void WorldNodeRoot::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<world" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	format_version->writeXML(stream, depth + 1, context);
	for(size_t i = 0; i < ifs_list.size(); ++i)
	{
		ifs_list[i]->writeXML(stream, depth + 1, context);
		// The empty line goes between elements only: three IFS nodes give two of them.
		if(i + 1 < ifs_list.size())
			stream << "\n";
	}
	writeIndent(stream, depth);
	stream << "</world>\n";
}

void WorldNodeRoot::updateAnimation(const AnimationContext& context)
{
	for(const WorldNodeIFSRef& ifs : ifs_list)
		ifs->updateAnimation(context);
}

void WorldNodeRoot::addIFS(const WorldNodeIFSRef& ifs)
{
	ifs_list.push_back(ifs);
	ifs->parent = this;
}

} // namespace Nebulith
