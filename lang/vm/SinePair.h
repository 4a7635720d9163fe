#pragma once

#include <emmintrin.h>

namespace Virel
{
namespace FastMath
{

/// FastMath::sin of both lanes, each lane exactly its bits: the same operations in the same order, two at a time.
/// A pair with a lane beyond the fast routes (|x| >= 51400, infinities, NaN, or within 2^-40 of a multiple of pi/128
/// past pi/4) goes through the scalar function. Compiled code calls it for two independent sines (SinePairing.h).
__m128d sinPair(__m128d x);

} // namespace FastMath
} // namespace Virel
