// flam3 text through the XML parser and the flam3 importer.

#include "FuzzSupport.h"

#include "utils/Exception.h"
#include "world/Flam3Import.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::set<std::string> known = Nebulith::flam3KnownXformAttributes();
	// Lumerin::Exception is the expected way for the parser and the importer to refuse bad text,
	// so it ends the run normally; an exception of another type leaves the function and stops the
	// fuzzer.
	try
	{
		TiXmlDocument doc;
		Nebulith::parseXMLText(doc, FuzzSupport::text(data, size), "fuzz.flame");
		Nebulith::Flam3ImportResult result;
		Nebulith::importFlam3(result, doc, FuzzSupport::library(), known);
	}
	catch(const Lumerin::Exception&)
	{
	}
	return 0;
}
