/*
 * Converts worlds to and from text and files. Saving runs from the node writers through
 * worldToText and worldFileText to one file write; loading parses the text into a TinyXML
 * document, picks the element to read and builds a new root through readRoot or the flam3
 * importer. Nothing is kept between calls, and a load returns either a complete root or throws.
 */
#include "world/WorldDocument.h"

#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

#include <sstream>
#include <vector>

namespace Nebulith
{

namespace
{

const char* const xml_declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// The first top-level element with this tag, or null; other kinds of node with that value are passed over.
const TiXmlElement* findTopLevelElement(const TiXmlDocument& doc, const char* tag)
{
	const TiXmlNode* node = doc.FirstChild(tag);
	return node ? node->ToElement() : nullptr;
}

// Whether a flame element stands anywhere in the document, below elements of any tag ("flames", "sequence",
// "pick"), as the flam3 importer finds them in files.
bool holdsFlameElement(const TiXmlDocument& doc)
{
	// An explicit stack replaces recursion, so deeply nested input cannot exhaust the call stack.
	std::vector<const TiXmlElement*> pending; // Next siblings still to visit.
	for(const TiXmlElement* e = doc.FirstChildElement(); e || !pending.empty();)
	{
		if(!e)
		{
			// The branch just followed has ended, so the walk resumes at the most recently saved
			// sibling.
			e = pending.back();
			pending.pop_back();
			continue;
		}
		if(e->ValueStr() == "flame")
			return true;
		// Saving the sibling before descending gives document order and leaves at most one saved
		// element per depth.
		if(const TiXmlElement* next = e->NextSiblingElement())
			pending.push_back(next);
		e = e->FirstChildElement();
	}
	return false;
}

WorldNodeRootRef readRoot(const TiXmlElement& elem)
{
	WorldNodeRootRef root = new WorldNodeRoot();
	XMLReadContext context;
	root->readXML(elem, context);
	return root;
}

} // namespace

std::string worldToText(const WorldNodeRoot& root)
{
	std::ostringstream stream;
	XMLWriteContext context;
	root.writeXML(stream, 0, &context);
	return stream.str();
}

std::string worldFileText(const WorldNodeRoot& root)
{
	const std::string text = std::string(xml_declaration) + "\n" + worldToText(root);
	std::string out;
	// The extra sixteenth covers the added carriage returns when lines average 16 bytes or more;
	// shorter lines merely cause a reallocation.
	out.reserve(text.size() + text.size() / 16);
	for(const char c : text)
	{
		// The writers end lines with a bare line feed, so "a\n" becomes "a\r\n" here.
		if(c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

void saveWorldFile(const WorldNodeRoot& root, const std::string& path)
{
	// The whole text is built before the file is touched, so a node writer that throws leaves the
	// old file as it was.
	const std::string bytes = worldFileText(root);
	try
	{
		FileUtils::writeEntireFileAtomically(path, bytes);
	}
	catch(const FileUtils::FileUtilsExcep& e)
	{
		throw Lumerin::Exception("Failed to save world to '" + path + "': " + e.what());
	}
}

WorldNodeRootRef loadWorldFile(const std::string& path, const Flam3DocumentImporter& import_flam3)
{
	std::string text;
	try
	{
		// One byte beyond the limit is enough for the parse to refuse the file.
		text = FileUtils::readEntireFileTextMode(path, MAX_XML_TEXT_BYTES + 1);
	}
	catch(const FileUtils::FileUtilsExcep&)
	{
		throw Lumerin::Exception("Failed to open file '" + path + "' for reading.");
	}

	// The extension is tested after reading, so a path that cannot be opened reports that error
	// even if its extension is also unknown.
	const bool is_flame = hasExtension(path, "flame");
	if(!is_flame && !hasExtension(path, "nebx"))
		throw Lumerin::Exception("Error: unrecognised file format.");

	TiXmlDocument doc;
	if(is_flame)
	{
		const std::string failed = "Error: Failed to load flam3 XML from \"" + path + "\".";
		std::string parse_error;
		if(!parseXMLTextOrDescribe(doc, text, parse_error))
			throw Lumerin::Exception(failed + " XML parse error: " + parse_error);
		// Well-formed XML can still lack an element, for instance when it holds just comments; the
		// importer never sees such a document.
		if(!doc.FirstChildElement())
			throw Lumerin::Exception(failed + " Invalid XML file (document doesn't contain a single element).");
		WorldNodeRootRef root;
		// The default importer is an empty std::function, and calling one would throw
		// std::bad_function_call, hence the test before the call. A true result with a null root
		// also counts as failure.
		if(!import_flam3 || !import_flam3(doc, root) || root.isNull())
			throw Lumerin::Exception(failed);
		return root;
	}
	parseXMLText(doc, text, path);

	const TiXmlElement* world_elem = findTopLevelElement(doc, "world");
	if(!world_elem)
		throw Lumerin::Exception("Error: Failed to find world element.");
	return readRoot(*world_elem);
}

WorldNodeRootRef loadWorldFromText(const std::string& text, const Flam3DocumentImporter& import_flam3)
{
	const std::string none_found = "Failed to find world, IFS, or flame element.";
	TiXmlDocument doc;
	std::string parse_error;
	if(!parseXMLTextOrDescribe(doc, text, parse_error))
		throw Lumerin::Exception(none_found + " XML parse error: " + parse_error);

	// The order of the tests sets the precedence: text with both a top-level world and an IFS
	// loads the world and ignores the IFS.
	if(const TiXmlElement* world_elem = findTopLevelElement(doc, "world"))
		return readRoot(*world_elem);

	if(const TiXmlElement* ifs_elem = findTopLevelElement(doc, "IFS"))
	{
		// Callers expect a root, so a lone IFS is wrapped in a new one.
		WorldNodeRootRef root = new WorldNodeRoot();
		WorldNodeIFSRef ifs = new WorldNodeIFS();
		XMLReadContext context;
		ifs->readXML(*ifs_elem, context);
		root->addIFS(ifs);
		return root;
	}

	if(holdsFlameElement(doc))
	{
		WorldNodeRootRef root;
		if(!import_flam3 || !import_flam3(doc, root) || root.isNull())
			throw Lumerin::Exception("Error: Failed to load flam3 XML from clipboard text.");
		return root;
	}

	throw Lumerin::Exception(none_found);
}

} // namespace Nebulith
