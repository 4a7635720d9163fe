#pragma once

#include "world/TransformRegistry.h"
#include "world/WorldNodeIFS.h"

#include <QString>

#include <vector>

/// The resource folder of the example worlds.
QString exampleWorldsFolder();

/// Every IFS of every world file of the folder (by default the examples), in the folder's order, each named
/// after its file, read and checked against the transform library as a world file is. A file that fails is
/// reported on standard output and skipped.
std::vector<Nebulith::WorldNodeIFSRef> loadExampleWorlds(const Nebulith::TransformRegistry& registry,
	const QString& folder = exampleWorldsFolder());
