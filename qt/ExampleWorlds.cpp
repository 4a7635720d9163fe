/*
 * Turns the entries of a folder into parsed, checked worlds and gathers their IFS nodes in one
 * flat list. loadExampleWorlds registers the compiled-in resource first, then runs loadExample on
 * each entry inside an error catcher, so that a failing entry costs only its own nodes.
 */
#include "qt/ExampleWorlds.h"

#include "qt/CaughtErrors.h"
#include "qt/WorldCheck.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/QtUtils.h"
#include "world/WorldDocument.h"

#include <QDir>
#include <QFile>


using namespace Nebulith;

// Q_INIT_RESOURCE has to be expanded outside any namespace, hence this separate global function.
static void initExampleWorldResources()
{
	Q_INIT_RESOURCE(ExampleWorlds);
}

QString exampleWorldsFolder()
{
	return ":/examples/dist/shared/examples/";
}

namespace
{

// Resource files are not on disk, so the world is read from the file's bytes.
WorldNodeRootRef loadExample(const QString& path, const TransformRegistry& registry)
{
	if(!path.endsWith(".nebx", Qt::CaseInsensitive))
		throw Lumerin::Exception("Error: unrecognised file format.");
	QFile file(path);
	if(!file.open(QIODevice::ReadOnly))
		throw Lumerin::Exception("Failed to open file '" + fromQString(path) + "' for reading.");
	const QByteArray bytes = file.readAll();
	WorldNodeRootRef root = loadWorldFromText(std::string(bytes.constData(), size_t(bytes.size())));
	checkWorld(*root, registry);
	return root;
}

} // namespace

std::vector<WorldNodeIFSRef> loadExampleWorlds(const TransformRegistry& registry, const QString& folder_path)
{
	initExampleWorldResources();
	std::vector<WorldNodeIFSRef> worlds;
	const QString folder = folder_path.endsWith('/') ? folder_path : folder_path + '/';
	// AllEntries lists subfolders too; one without the .nebx ending fails the extension test in
	// loadExample and is reported like a bad file.
	for(const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted))
	{
		std::string error;
		WorldNodeRootRef root;
		if(runCatchingWorldErrors([&] { root = loadExample(folder + entry, registry); }, error))
		{
			for(const WorldNodeIFSRef& ifs : root->ifs_list)
			{
				ifs->setName(fromQString(entry));
				// The returned references keep the IFS alive after root is released at the end of
				// this pass, so a parent pointer left set would dangle.
				ifs->parent = nullptr; // the root goes
				worlds.push_back(ifs);
			}
			continue;
		}
		consolePrint("Failed to load example world '" + fromQString(entry) + "': " + error);
	}
	return worlds;
}
