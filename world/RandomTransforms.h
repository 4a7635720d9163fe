#pragma once

#include "world/TransformRegistry.h"
#include "world/WorldNodeAffine2.h"
#include "world/WorldNodeFlam3Transform.h"
#include "world/WorldNodeFlam3Variation.h"

#include <string>

class PCG32;

namespace Nebulith
{

class WorldNodeIFS;
typedef Reference<WorldNodeIFS> WorldNodeIFSRef;

// Transform generators of the random worlds. Every draw comes from the caller's generator in a fixed order, so one
// generator state gives one result; the order is part of each function's contract.

/// A definition drawn uniformly from the registry's file order, drawing again whenever "crackle_old" comes up.
/// Throws Lumerin::Exception "The transform library holds no transform definition to draw from." (without drawing)
/// when the registry holds no definition other than "crackle_old".
WorldNodeTransformDefRef pickRandomTransformDef(PCG32& rng, TransformRegistryRef registry);

/// A clone of the definition's real parameter with a value from the unit draw u: within max(|v|, 1) of the
/// default v when the range has no lower bound, from the lower bound up by that much when it has no upper bound,
/// else across the range.
WorldNodeRealRef makeRandomisedParam(const WorldNodeReal& def_param, double u);

/// "Pre affine" with the x axis at a random angle, the y axis leaning from the perpendicular by up to one radian,
/// unit lengths and an offset in [-0.8, 0.8)^2. Four draws.
WorldNodeAffine2Ref makeRandomPreAffine(PCG32& rng);
/// The same with the y axis leaning by up to pi radians, for the preset transforms. Four draws.
WorldNodeAffine2Ref makeRandomPresetPreAffine(PCG32& rng);

/// A transform named "Transform" with a random pre affine and one variation of a random definition whose real
/// inputs get random values (one draw each, in the definition's order).
WorldNodeRef makeRandomTransform(PCG32& rng, TransformRegistryRef registry);

/// The four complex coefficients of (A z + B) / (C z + D).
struct MoebiusCoefs
{
	double re[4]; // A, B, C, D.
	double im[4];
};

/// (D, -B, -C, A), the inverse map up to a common factor.
MoebiusCoefs inverseMoebius(const MoebiusCoefs& m);

/// The pair of Moebius maps given to the first two preset iterators, from five draws.
void makeMoebiusGeneratorPair(PCG32& rng, MoebiusCoefs& g0_out, MoebiusCoefs& g1_out);

/// A variation of the definition "mobius" with the given node name: "mobius" = 1 and "Re_A", "Im_A" to "Re_D",
/// "Im_D".
WorldNodeFlam3VariationRef makeMoebiusVariation(const std::string& display_name, const MoebiusCoefs& m);

/// The node names of every variation of every flam3 transform of the iterators (pre, main, then post
/// variations), joined with ", ". Empty for an empty handle.
std::string makeWorldNameFromVariations(WorldNodeIFSRef ifs);

/// Gives every iterator of the destination a makeRandomTransform and names the world after its variations. The
/// template is not read.
void randomiseAllTransforms(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, TransformRegistryRef registry);

/// Gives every iterator of the destination a preset transform: the first two a pair of Moebius maps, the others a
/// random Moebius map, a random choice of variation presets and the inverse map; then names the world after the
/// variations. The template is not read.
void randomisePresetTransforms(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng);

/// One random change of the destination: delete an iterator, add iterators or replace one iterator's transform;
/// then names the world after its variations. The template is not read.
void randomiseTransforms(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, PCG32& rng, TransformRegistryRef registry);

} // namespace Nebulith
