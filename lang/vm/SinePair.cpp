#include "lang/vm/SinePair.h"

#include "lang/vm/FastMath.h"

namespace Virel
{
namespace FastMath
{
namespace
{

using namespace SinRoutes;

/// The constants, each in both lanes.
struct Constants
{
	__m128d sign_bit;
	__m128d fast_limit;
	__m128d pi_over_4;
	__m128d tiny_limit;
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
};

const Constants constants = {
	{ -0.0, -0.0 },
	{ fast_limit, fast_limit },
	{ pi_over_4, pi_over_4 },
	{ 0x1p-26, 0x1p-26 },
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

__m128d scalarSines(__m128d x)
{
	return _mm_set_pd(sin(_mm_cvtsd_f64(_mm_unpackhi_pd(x, x))), sin(_mm_cvtsd_f64(x)));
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

/// sin for |x| <= pi/4: below 2^-26 x itself (also for -0, which the polynomial would make +0), else the kernel.
__attribute__((always_inline)) inline __m128d smallSines(const Constants& k, __m128d x, __m128d magnitude)
{
	return select(_mm_cmplt_pd(magnitude, k.tiny_limit), x, kernelSinNoTail(k, x));
}

/// The body of both encodings.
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

	// The reduction by pi/128 of sinCosReduced. t holds n = fn in its low bits (two's complement).
	const __m128d t = add(mul(x, k.k128_over_pi), k.round_shift);
	const __m128d fn = sub(t, k.round_shift);
	const __m128d r0 = sub(x, mul(fn, k.pi128_1));
	const __m128d w = mul(fn, k.pi128_2);
	const __m128d r = sub(r0, w);
	const __m128d bb = sub(r, r0);
	const __m128d r_tail = sub(sub(sub(r0, sub(r, bb)), add(w, bb)), mul(fn, k.pi128_3));
	const __m128d near_multiple = _mm_cmplt_pd(_mm_andnot_pd(k.sign_bit, r), k.near_limit);
	if(_mm_movemask_pd(_mm_andnot_pd(small, near_multiple)) != 0)
		return scalarSines(x);

	const __m128i n = _mm_castpd_si128(t);
	const int j0 = _mm_cvtsi128_si32(n) & 255;
	const int j1 = _mm_extract_epi16(n, 4) & 255;
	const __m128d sin0 = _mm_loadu_pd(sin_table[j0]);
	const __m128d sin1 = _mm_loadu_pd(sin_table[j1]);
	const __m128d cos0 = _mm_loadu_pd(sin_table[(j0 + 64) & 255]);
	const __m128d cos1 = _mm_loadu_pd(sin_table[(j1 + 64) & 255]);
	const __m128d s_hi = _mm_unpacklo_pd(sin0, sin1);
	const __m128d s_lo = _mm_unpackhi_pd(sin0, sin1);
	const __m128d c_hi = _mm_unpacklo_pd(cos0, cos1);
	const __m128d c_lo = _mm_unpackhi_pd(cos0, cos1);
	const __m128d z = mul(r, r);
	const __m128d z2 = mul(z, z);
	const __m128d sin_rest = mul(mul(r, z), add(add(k.minus_sixth, mul(z, k.one_120th)), mul(z2, k.minus_one_5040th)));
	const __m128d cos_rest = mul(z, add(add(k.minus_half, mul(z, k.one_24th)), mul(z2, k.minus_one_720th)));
	const __m128d sin_small = add(add(add(s_lo, mul(c_lo, r)), mul(c_hi, add(sin_rest, r_tail))), mul(s_hi, cos_rest));
	const __m128d table_result = add(s_hi, add(mul(c_hi, r), sin_small));
	if(small_lanes == 0)
		return table_result;
	return select(small, smallSines(k, x, magnitude), table_result);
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

SinPairFunction hostSinPair()
{
	return __builtin_cpu_supports("avx") ? &sinPairAvx : &sinPair;
}

} // namespace FastMath
} // namespace Virel
