#pragma once

#include "utils/Exception.h"
#include "world/WorldNode.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace WorldTest
{

/// Parses the text and returns its root element; the document owns it.
inline const TiXmlElement& parseRoot(TiXmlDocument& doc, const std::string& text)
{
	Nebulith::parseXMLText(doc, text, "test");
	const TiXmlElement* root = doc.RootElement();
	if(!root)
		throw std::runtime_error("no root element in test text");
	return *root;
}

/// Lets the node read the root element of the text.
inline void readNode(Nebulith::WorldNode& node, const std::string& text)
{
	TiXmlDocument doc;
	Nebulith::XMLReadContext context;
	node.readXML(parseRoot(doc, text), context);
}

inline std::string writeNode(const Nebulith::WorldNode& node, uint32_t depth = 0)
{
	std::ostringstream stream;
	Nebulith::XMLWriteContext context;
	node.writeXML(stream, depth, &context);
	return stream.str();
}

/// The message of the Lumerin::Exception that f throws, or "<no exception>".
template <class F>
std::string thrownMessage(F&& f)
{
	try
	{
		f();
	}
	catch(const Lumerin::Exception& e)
	{
		return e.what();
	}
	return "<no exception>";
}

/// The message of reading the text into the node.
inline std::string readError(Nebulith::WorldNode& node, const std::string& text)
{
	return thrownMessage([&]() { readNode(node, text); });
}

/// A file below tests/data/world, byte for byte.
inline std::string readDataFile(const std::string& name)
{
	const std::string path = std::string(NEBULITH_TEST_DATA_DIR) + "/world/" + name;
	std::ifstream file(path, std::ios::binary);
	if(!file)
		throw std::runtime_error("cannot open " + path);
	std::ostringstream s;
	s << file.rdbuf();
	return s.str();
}

} // namespace WorldTest
