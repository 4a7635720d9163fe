#pragma once

#include <emmintrin.h>

namespace Virel
{
namespace FastMath
{

/// FastMath::sin of both lanes, each lane exactly its bits: the same operations in the same order, two at a time.
/// A pair with a lane beyond the fast routes (|x| >= 51400, infinities, NaN, or within 2^-40 of a multiple of pi/128
/// past pi/4) goes through the scalar function. Compiled code calls hostSinPair's form for two independent sines
/// (SinePairing.h).
__m128d sinPair(__m128d x);

/// sinPair in the AVX encoding, with fewer instructions (three operands); only for processors with AVX.
__m128d sinPairAvx(__m128d x);

typedef __m128d (*SinPairFunction)(__m128d);

/// sinPairAvx where the processor has AVX, else sinPair.
SinPairFunction hostSinPair();

/// FastMath::sincos of both lanes, each lane exactly its bits, the same way as sinPair. For two sine-and-cosine
/// pairs of independent angles.
void sinCosPair(__m128d x, __m128d* s, __m128d* c);
/// sinCosPair in the AVX encoding; only for processors with AVX.
void sinCosPairAvx(__m128d x, __m128d* s, __m128d* c);

typedef void (*SinCosPairFunction)(__m128d, __m128d*, __m128d*);

/// sinCosPairAvx where the processor has AVX, else sinCosPair.
SinCosPairFunction hostSinCosPair();

} // namespace FastMath
} // namespace Virel
