#pragma once

#include "utils/Reference.h"

class PCG32;

namespace Nebulith
{

class WorldNodeIFS;
typedef Reference<WorldNodeIFS> WorldNodeIFSRef;

/// ((u1 u2) u3) x 8 + 1 from three draws: a selection weight in [1, 9), near 1 more often than not.
double randomWeight(PCG32& rng);

/// Gives each iterator of the destination a random palette index and blend speed (three draws per iterator),
/// with the opacity of the template's flam3 shader at the same position, or 1. Values are set at time t; an
/// iterator without a shader gets one named "Shader". An empty destination changes nothing and draws nothing.
void randomiseShaders(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, double t);

/// Gives each iterator of the destination N random per-iterator weights (N = the number of iterators; three
/// draws each, N x N weights in all), set at time t. A weight of exactly 0 without a curve stays 0. Missing
/// selectors ("Weights"), lists ("per_iterator_weights") and entries are created; entries beyond N are left alone.
/// The template is not read.
void randomiseSelectors(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, double t);

} // namespace Nebulith
