#include "lang/vm/SinePair.h"

#include "lang/vm/FastMath.h"

namespace Virel
{
namespace FastMath
{
namespace
{

using namespace SinCosRoutes;

/// The constants, each in both lanes.
struct Constants
{
	__m128d sign_bit;
	__m128d fast_limit;
	__m128d pi_over_4;
	__m128d tiny_limit;
	__m128d cos_tiny_limit;
	__m128d near_limit;
	__m128d k128_over_pi;
	__m128d round_shift;
	__m128d pi128_1;
	__m128d pi128_2;
	__m128d pi128_3;
	__m128d s1;
	__m128d s2;
	__m128d s3;
	__m128d s4;
	__m128d s5;
	__m128d s6;
	__m128d minus_sixth;
	__m128d one_120th;
	__m128d minus_one_5040th;
	__m128d minus_half;
	__m128d one_24th;
	__m128d minus_one_720th;
	__m128d c1, c2, c3, c4, c5, c6;
	__m128d half, one;
};

const Constants constants = {
	{ -0.0, -0.0 },
	{ fast_limit, fast_limit },
	{ pi_over_4, pi_over_4 },
	{ 0x1p-26, 0x1p-26 },
	{ 0x1p-27, 0x1p-27 },
	{ 0x1p-40, 0x1p-40 },
	{ k128_over_pi, k128_over_pi },
	{ round_shift, round_shift },
	{ pi128_1, pi128_1 },
	{ pi128_2, pi128_2 },
	{ pi128_3, pi128_3 },
	{ s1, s1 },
	{ s2, s2 },
	{ s3, s3 },
	{ s4, s4 },
	{ s5, s5 },
	{ s6, s6 },
	{ -1.0 / 6, -1.0 / 6 },
	{ 1.0 / 120, 1.0 / 120 },
	{ -1.0 / 5040, -1.0 / 5040 },
	{ -1.0 / 2, -1.0 / 2 },
	{ 1.0 / 24, 1.0 / 24 },
	{ -1.0 / 720, -1.0 / 720 },
	{ c1, c1 },
	{ c2, c2 },
	{ c3, c3 },
	{ c4, c4 },
	{ c5, c5 },
	{ c6, c6 },
	{ 0.5, 0.5 },
	{ 1.0, 1.0 },
};

/// The constants through a pointer whose target the compiler cannot see: so they are memory operands, where GCC
/// would make a load and a shuffle of every constant vector of two equal lanes.
__attribute__((always_inline)) inline const Constants& opaqueConstants()
{
	const Constants* k = &constants;
	asm("" : "+r"(k));
	return *k;
}

__attribute__((always_inline)) inline __m128d add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
__attribute__((always_inline)) inline __m128d sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
__attribute__((always_inline)) inline __m128d mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
/// a where the mask is set, else b.
__attribute__((always_inline)) inline __m128d select(__m128d mask, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

double lane1(__m128d x) { return _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)); }

/// Both lanes through the scalar functions.
__m128d scalarSines(__m128d x)
{
	return _mm_set_pd(FastMath::sin(lane1(x)), FastMath::sin(_mm_cvtsd_f64(x)));
}

void scalarSinCos(__m128d x, __m128d* s, __m128d* c)
{
	double sine0, cosine0, sine1, cosine1;
	FastMath::sincos(_mm_cvtsd_f64(x), &sine0, &cosine0);
	FastMath::sincos(lane1(x), &sine1, &cosine1);
	*s = _mm_set_pd(sine1, sine0);
	*c = _mm_set_pd(cosine1, cosine0);
}

/// kernelSinNoTail of FastMath.cpp.
__attribute__((always_inline)) inline __m128d kernelSinNoTail(const Constants& k, __m128d x)
{
	const __m128d z = mul(x, x);
	const __m128d z2 = mul(z, z);
	const __m128d v = mul(z, x);
	const __m128d r = add(add(k.s2, mul(z, k.s3)), mul(z2, add(add(k.s4, mul(z, k.s5)), mul(z2, k.s6))));
	return add(x, mul(v, add(k.s1, mul(z, r))));
}

/// kernelCos of FastMath.cpp with a zero tail.
__attribute__((always_inline)) inline __m128d kernelCosNoTail(const Constants& k, __m128d x)
{
	const __m128d z = mul(x, x);
	const __m128d w = mul(z, z);
	const __m128d r = add(mul(z, add(add(k.c1, mul(z, k.c2)), mul(w, k.c3))), mul(mul(w, w), add(add(k.c4, mul(z, k.c5)), mul(w, k.c6))));
	const __m128d hz = mul(k.half, z);
	const __m128d one_minus_hz = sub(k.one, hz);
	return add(one_minus_hz, add(sub(sub(k.one, one_minus_hz), hz), sub(mul(z, r), mul(x, _mm_setzero_pd()))));
}

/// sin for |x| <= pi/4: below 2^-26 x itself (also for -0, which the polynomial would make +0), else the kernel.
__attribute__((always_inline)) inline __m128d smallSines(const Constants& k, __m128d x, __m128d magnitude)
{
	return select(_mm_cmplt_pd(magnitude, k.tiny_limit), x, kernelSinNoTail(k, x));
}

/// cos for |x| <= pi/4: below 2^-27 one, else the kernel.
__attribute__((always_inline)) inline __m128d smallCosines(const Constants& k, __m128d x, __m128d magnitude)
{
	return select(_mm_cmplt_pd(magnitude, k.cos_tiny_limit), k.one, kernelCosNoTail(k, x));
}

/// The reduction by pi/128 of sinCosReduced in FastMath.cpp and the table's entries for it.
struct Reduced
{
	__m128d r, r_tail, s_hi, s_lo, c_hi, c_lo;
	__m128d sin_rest, cos_rest;
};

/// False when a lane that is not small lies within 2^-40 of a multiple of pi/128, where the scalar function takes
/// its accurate route.
__attribute__((always_inline)) inline bool reduce(const Constants& k, __m128d x, __m128d small, Reduced& out)
{
	// t holds n = fn in its low bits (two's complement).
	const __m128d t = add(mul(x, k.k128_over_pi), k.round_shift);
	const __m128d fn = sub(t, k.round_shift);
	const __m128d r0 = sub(x, mul(fn, k.pi128_1));
	const __m128d w = mul(fn, k.pi128_2);
	const __m128d r = sub(r0, w);
	const __m128d bb = sub(r, r0);
	out.r = r;
	out.r_tail = sub(sub(sub(r0, sub(r, bb)), add(w, bb)), mul(fn, k.pi128_3));
	const __m128d near_multiple = _mm_cmplt_pd(_mm_andnot_pd(k.sign_bit, r), k.near_limit);
	if(_mm_movemask_pd(_mm_andnot_pd(small, near_multiple)) != 0)
		return false;

	const __m128i n = _mm_castpd_si128(t);
	const int j0 = _mm_cvtsi128_si32(n) & 255;
	const int j1 = _mm_extract_epi16(n, 4) & 255;
	const __m128d sin0 = _mm_loadu_pd(sin_table[j0]);
	const __m128d sin1 = _mm_loadu_pd(sin_table[j1]);
	const __m128d cos0 = _mm_loadu_pd(sin_table[(j0 + 64) & 255]);
	const __m128d cos1 = _mm_loadu_pd(sin_table[(j1 + 64) & 255]);
	out.s_hi = _mm_unpacklo_pd(sin0, sin1);
	out.s_lo = _mm_unpackhi_pd(sin0, sin1);
	out.c_hi = _mm_unpacklo_pd(cos0, cos1);
	out.c_lo = _mm_unpackhi_pd(cos0, cos1);
	const __m128d z = mul(r, r);
	const __m128d z2 = mul(z, z);
	out.sin_rest = mul(mul(r, z), add(add(k.minus_sixth, mul(z, k.one_120th)), mul(z2, k.minus_one_5040th)));
	out.cos_rest = mul(z, add(add(k.minus_half, mul(z, k.one_24th)), mul(z2, k.minus_one_720th)));
	return true;
}

__attribute__((always_inline)) inline __m128d reducedSine(const Reduced& v)
{
	const __m128d sin_small = add(add(add(v.s_lo, mul(v.c_lo, v.r)), mul(v.c_hi, add(v.sin_rest, v.r_tail))), mul(v.s_hi, v.cos_rest));
	return add(v.s_hi, add(mul(v.c_hi, v.r), sin_small));
}

__attribute__((always_inline)) inline __m128d reducedCosine(const Reduced& v)
{
	const __m128d cos_small = add(sub(sub(v.c_lo, mul(v.s_lo, v.r)), mul(v.s_hi, add(v.sin_rest, v.r_tail))), mul(v.c_hi, v.cos_rest));
	return add(v.c_hi, sub(cos_small, mul(v.s_hi, v.r)));
}

/// The body of both encodings of sinPair.
__attribute__((always_inline)) inline __m128d sinPairBody(__m128d x)
{
	const Constants& k = opaqueConstants();
	const __m128d magnitude = _mm_andnot_pd(k.sign_bit, x);
	// Ordered comparisons: false for NaN.
	if(_mm_movemask_pd(_mm_cmplt_pd(magnitude, k.fast_limit)) != 3)
		return scalarSines(x);
	const __m128d small = _mm_cmple_pd(magnitude, k.pi_over_4);
	const int small_lanes = _mm_movemask_pd(small);
	if(small_lanes == 3)
		return smallSines(k, x, magnitude);
	Reduced reduced;
	if(!reduce(k, x, small, reduced))
		return scalarSines(x);
	const __m128d reduced_sine = reducedSine(reduced);
	if(small_lanes == 0)
		return reduced_sine;
	return select(small, smallSines(k, x, magnitude), reduced_sine);
}

/// The body of both encodings of sinCosPair.
__attribute__((always_inline)) inline void sinCosPairBody(__m128d x, __m128d* s, __m128d* c)
{
	const Constants& k = opaqueConstants();
	const __m128d magnitude = _mm_andnot_pd(k.sign_bit, x);
	if(_mm_movemask_pd(_mm_cmplt_pd(magnitude, k.fast_limit)) != 3)
	{
		scalarSinCos(x, s, c);
		return;
	}
	const __m128d small = _mm_cmple_pd(magnitude, k.pi_over_4);
	const int small_lanes = _mm_movemask_pd(small);
	if(small_lanes == 3)
	{
		*s = smallSines(k, x, magnitude);
		*c = smallCosines(k, x, magnitude);
		return;
	}
	Reduced reduced;
	if(!reduce(k, x, small, reduced))
	{
		scalarSinCos(x, s, c);
		return;
	}
	const __m128d reduced_sine = reducedSine(reduced);
	const __m128d reduced_cosine = reducedCosine(reduced);
	if(small_lanes == 0)
	{
		*s = reduced_sine;
		*c = reduced_cosine;
		return;
	}
	*s = select(small, smallSines(k, x, magnitude), reduced_sine);
	*c = select(small, smallCosines(k, x, magnitude), reduced_cosine);
}

} // namespace

__m128d sinPair(__m128d x)
{
	return sinPairBody(x);
}

__attribute__((target("avx"))) __m128d sinPairAvx(__m128d x)
{
	return sinPairBody(x);
}

void sinCosPair(__m128d x, __m128d* s, __m128d* c)
{
	sinCosPairBody(x, s, c);
}

__attribute__((target("avx"))) void sinCosPairAvx(__m128d x, __m128d* s, __m128d* c)
{
	sinCosPairBody(x, s, c);
}

SinCosPairFunction hostSinCosPair()
{
	return __builtin_cpu_supports("avx") ? &sinCosPairAvx : &sinCosPair;
}

SinPairFunction hostSinPair()
{
	return __builtin_cpu_supports("avx") ? &sinPairAvx : &sinPair;
}

} // namespace FastMath
} // namespace Virel
