#pragma once

#include "world/TransformRegistry.h"
#include "world/WorldNodeFlam3Variation.h"
#include "world/WorldNodeList.h"
#include "world/WorldNodeRoot.h"

/// Checks and completes every variation instance of a world read from a file against the transform library:
/// "pre_gaussian" becomes "gaussian", a missing real parameter is added with its definition's default at its
/// definition's position (parameters are positional), and an unknown transform type throws
/// Lumerin::Exception "World file used unknown transform '<name>'".
void checkWorld(Nebulith::WorldNodeRoot& world, const Nebulith::TransformRegistry& registry);

/// The step for one list of variations.
void checkVariationList(Nebulith::WorldNodeList& list, const Nebulith::TransformRegistry& registry);

/// The step for one variation.
void checkVariation(Nebulith::WorldNodeFlam3Variation& variation, const Nebulith::TransformRegistry& registry);
