// World text (clipboard and undo form) through the world loader, with flame elements going to the flam3 importer;
// a world that loads is written back to text and loaded again.

#include "FuzzSupport.h"

#include "utils/Exception.h"
#include "world/Flam3Import.h"
#include "world/WorldDocument.h"

#include <tinyxml.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::set<std::string> known = Nebulith::flam3KnownXformAttributes();
	const Nebulith::Flam3DocumentImporter importer = [](const TiXmlDocument& doc, Nebulith::WorldNodeRootRef& root_out) {
		Nebulith::Flam3ImportResult result;
		if(!Nebulith::importFlam3(result, doc, FuzzSupport::library(), known))
			return false;
		root_out = result.root;
		return true;
	};
	try
	{
		Nebulith::WorldNodeRootRef root = Nebulith::loadWorldFromText(FuzzSupport::text(data, size), importer);
		if(root.nonNull())
			Nebulith::loadWorldFromText(Nebulith::worldToText(*root), importer);
	}
	catch(const Lumerin::Exception&)
	{
	}
	return 0;
}
