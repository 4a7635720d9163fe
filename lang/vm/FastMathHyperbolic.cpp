#include "lang/vm/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

// sinh and cosh from e^a and e^-a together, Tang's table-driven method: a = (64m + j) ln2/64 + r with |r| <= ln2/128,
// e^a = 2^m 2^(j/64) e^r and e^-a = 2^m' 2^(j'/64) e^-r where -(64m + j) = 64m' + j'. e^r and e^-r share the even and
// odd parts of one polynomial, the table holds 2^(j/64) as a head and a tail, and the large terms are summed with
// their exact error, so that (e^a -/+ e^-a) / 2 rounds about once, without a division. Below 1/2 the Taylor series
// take over.

namespace Virel
{
namespace FastMath
{
namespace
{

/// The constants of the arithmetic below, which is written once for a double and for two lanes (T double or Lanes).
template<typename T>
struct Constants
{
	T round_shift; // 1.5 * 2^52: adding and subtracting it rounds to an integer
	T sixty_four_over_ln2;
	T ln2_over_64_hi; // 36 bits: k * ln2_over_64_hi is exact for k < 2^17
	T ln2_over_64_lo;
	T half, one;
	T series_floor, sum_limit; // 2^-26 and 709: the series from the one, the C library from the other
	T odd_factorials[8]; // 1/3!, 1/5!, ..., 1/17!
	T even_factorials[8]; // 1/2!, 1/4!, ..., 1/16!
};

constexpr Constants<double> scalar = { 6755399441055744.0, 0x1.71547652b82fep+6, 0x1.62e42fefa0000p-7, 0x1.cf79abc9e3b3ap-46,
	0.5, 1.0, 0x1p-26, 709.0,
	{ 1.0 / 6, 1.0 / 120, 1.0 / 5040, 1.0 / 362880, 1.0 / 39916800, 1.0 / 6227020800.0, 1.0 / 1307674368000.0,
		1.0 / 355687428096000.0 },
	{ 1.0 / 2, 1.0 / 24, 1.0 / 720, 1.0 / 40320, 1.0 / 3628800, 1.0 / 479001600.0, 1.0 / 87178291200.0,
		1.0 / 20922789888000.0 } };

/// 2^(j/64) = hi + lo, each rounded to nearest.
const double exp2_table[64][2] = {
	{ 0x1.0000000000000p+0, 0x0.0p+0 },
	{ 0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56 },
	{ 0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55 },
	{ 0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57 },
	{ 0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54 },
	{ 0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59 },
	{ 0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54 },
	{ 0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54 },
	{ 0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55 },
	{ 0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55 },
	{ 0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54 },
	{ 0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55 },
	{ 0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54 },
	{ 0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55 },
	{ 0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55 },
	{ 0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54 },
	{ 0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55 },
	{ 0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54 },
	{ 0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54 },
	{ 0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56 },
	{ 0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55 },
	{ 0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58 },
	{ 0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59 },
	{ 0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56 },
	{ 0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56 },
	{ 0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54 },
	{ 0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55 },
	{ 0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54 },
	{ 0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54 },
	{ 0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54 },
	{ 0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54 },
	{ 0x1.6623882552225p+0, -0x1.bb60987591c34p-54 },
	{ 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54 },
	{ 0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57 },
	{ 0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55 },
	{ 0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54 },
	{ 0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55 },
	{ 0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56 },
	{ 0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54 },
	{ 0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54 },
	{ 0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54 },
	{ 0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55 },
	{ 0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57 },
	{ 0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54 },
	{ 0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56 },
	{ 0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54 },
	{ 0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54 },
	{ 0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54 },
	{ 0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54 },
	{ 0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57 },
	{ 0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56 },
	{ 0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55 },
	{ 0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55 },
	{ 0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54 },
	{ 0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56 },
	{ 0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54 },
	{ 0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55 },
	{ 0x1.da9e603db3285p+0, 0x1.c2300696db532p-54 },
	{ 0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54 },
	{ 0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55 },
	{ 0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54 },
	{ 0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54 },
	{ 0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54 },
	{ 0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55 },
};

double powerOfTwo(int k)
{
	const uint64_t bits = uint64_t(k + 1023) << 52;
	double d;
	std::memcpy(&d, &bits, sizeof(d));
	return d;
}

/// The parts of e^a and e^-a that sinh and cosh share: 2^(k/64) e^r and 2^(-k/64) e^-r, halved, with a = k ln2/64 + r.
/// T is double, or Lanes for two arguments in the lanes of a register: the arithmetic below is written once for
/// both, so that each lane takes exactly the operations of the scalar function.
template<typename T>
struct HalfExpTerms
{
	T up, up_lo; // 2^(k/64) / 2, head and tail
	T down, down_lo; // 2^(-k/64) / 2, head and tail
	T r, r_tail;
	T even, odd; // e^r = 1 + r + even + odd
};

/// k = round(a 64/ln2), as a double.
template<typename T>
inline T roundedMultiple(T a, const Constants<T>& k)
{
	return (a * k.sixty_four_over_ln2 + k.round_shift) - k.round_shift;
}

/// r, r_tail, even and odd of the terms, for fk = roundedMultiple(a).
template<typename T>
inline void reducedTerms(T a, T fk, HalfExpTerms<T>& t, const Constants<T>& k)
{
	// a - k ln2/64 as a head and a tail; the first difference is exact (the two are close).
	const T r0 = a - fk * k.ln2_over_64_hi;
	const T r1 = -fk * k.ln2_over_64_lo;
	t.r = r0 + r1;
	t.r_tail = (r0 - t.r) + r1;
	// To r^6/6!: the rest is below 2^-64.
	const T z = t.r * t.r;
	t.even = z * k.even_factorials[0] + (z * z) * (k.even_factorials[1] + z * k.even_factorials[2]);
	t.odd = (t.r * z) * (k.odd_factorials[0] + z * k.odd_factorials[1]);
}

/// The terms of halfExpSum for 2^-27 <= a < 709.
inline HalfExpTerms<double> halfExpTerms(double a)
{
	HalfExpTerms<double> t;
	const double fk = roundedMultiple(a, scalar);
	const int k = int(fk);
	reducedTerms(a, fk, t, scalar);
	// A factor below 2^-1022 is taken as 2^-1022: its term is then below 2^-2000 of the other.
	const int minus_k = -k;
	const double scale_up = powerOfTwo((k >> 6) - 1);
	const double scale_down = powerOfTwo(std::max((minus_k >> 6) - 1, -1022));
	t.up = exp2_table[k & 63][0] * scale_up;
	t.up_lo = exp2_table[k & 63][1] * scale_up;
	t.down = exp2_table[minus_k & 63][0] * scale_down;
	t.down_lo = exp2_table[minus_k & 63][1] * scale_down;
	return t;
}

/// up e^r + sign down e^-r for sign +1 or -1 = big + diff (r + odd) + big even + the tails, where big and diff are
/// the sum and difference of the heads, with their exact errors. Negating down and down_lo is exact, so the sign
/// may be applied here as well as to the scale of the table entries.
template<typename T>
inline T halfExpSumOf(const HalfExpTerms<T>& t, double sign)
{
	const T up = t.up;
	const T down = sign * t.down;
	const T down_lo = sign * t.down_lo;
	const T big = up + down;
	const T big_part = big - down;
	const T big_err = (up - big_part) + (down - (big - big_part));
	const T diff = up - down;
	const T diff_part = diff + down;
	const T diff_err = (up - diff_part) - (down + (diff - diff_part));
	const T tails = (big_err + (t.up_lo + down_lo)) + ((t.up_lo - down_lo + diff_err) * t.r + diff * t.r_tail);
	return big + ((diff * (t.r + t.odd) + big * t.even) + tails);
}

/// halfExpSumOf for sign -1 (minus) and +1 (plus) at once, to the bit: since negating down is exact, the sum of the
/// heads of the one is the difference of the other, and so are their exact errors and the tails' parts.
template<typename T>
inline void halfExpSums(const HalfExpTerms<T>& t, T& minus, T& plus)
{
	const T up = t.up;
	const T down = t.down;
	const T big = up + down;
	const T big_part = big - down;
	const T big_err = (up - big_part) + (down - (big - big_part));
	const T diff = up - down;
	const T diff_part = diff + down;
	const T diff_err = (up - diff_part) - (down + (diff - diff_part));
	const T lo_sum = t.up_lo + t.down_lo;
	const T lo_diff = t.up_lo - t.down_lo;
	const T r_odd = t.r + t.odd;
	plus = big + ((diff * r_odd + big * t.even) + ((big_err + lo_sum) + ((lo_diff + diff_err) * t.r + diff * t.r_tail)));
	minus = diff + ((big * r_odd + diff * t.even) + ((diff_err + lo_diff) + ((lo_sum + big_err) * t.r + big * t.r_tail)));
}

/// (e^a + sign e^-a) / 2 for 2^-27 <= a < 709 and sign +1 or -1: cosh or sinh of a.
double halfExpSum(double a, double sign)
{
	return halfExpSumOf(halfExpTerms(a), sign);
}

/// sinh(x) for 2^-26 <= |x| < 1/2, z = x^2. There the large terms of the sum would cancel to a few ulps; the odd
/// Taylor series (to x^17 / 17!, the rest is below 2^-70) is exact, and a shorter chain.
template<typename T>
inline T sinhSeries(T x, T z, const Constants<T>& k)
{
	const T z2 = z * z;
	const T z4 = z2 * z2;
	const T* c = k.odd_factorials;
	return x + (x * z) * (((c[0] + z * c[1]) + z2 * (c[2] + z * c[3])) + z4 * ((c[4] + z * c[5]) + z2 * (c[6] + z * c[7])));
}

/// cosh(x) for 2^-27 <= |x| < 1/2, z = x^2: the even Taylor series to x^16 / 16! (the rest is below 2^-70), a shorter
/// chain than the sum.
template<typename T>
inline T coshSeries(T z, const Constants<T>& k)
{
	const T z2 = z * z;
	const T z4 = z2 * z2;
	const T* c = k.even_factorials;
	const T p = ((c[0] + z * c[1]) + z2 * (c[2] + z * c[3])) + z4 * ((c[4] + z * c[5]) + z2 * (c[6] + z * c[7]));
	return k.one + z * p;
}

// The two-lane form. The lanes' table entries are loaded one by one; the scales 2^(k/64 - 1) are made in the integer
// lanes.

/// Two doubles in the lanes of an SSE2 register: __m128d without its may_alias attribute, which a template argument
/// cannot carry.
typedef double Lanes __attribute__((vector_size(16)));

constexpr Lanes sign_bit = { -0.0, -0.0 };

constexpr Lanes splat(double c)
{
	return Lanes{ c, c };
}

constexpr Constants<Lanes> lanesOf(const Constants<double>& k)
{
	Constants<Lanes> l = { splat(k.round_shift), splat(k.sixty_four_over_ln2), splat(k.ln2_over_64_hi),
		splat(k.ln2_over_64_lo), splat(k.half), splat(k.one), splat(k.series_floor), splat(k.sum_limit), {}, {} };
	for(int i = 0; i < 8; ++i)
	{
		l.odd_factorials[i] = splat(k.odd_factorials[i]);
		l.even_factorials[i] = splat(k.even_factorials[i]);
	}
	return l;
}

/// The scalar constants in both lanes.
constexpr Constants<Lanes> lanes = lanesOf(scalar);

/// lanes, through a pointer that the compiler cannot see through: the constants are then operands in memory of the
/// arithmetic instead of doubles broadcast one by one (its choice for a constant of two equal lanes, two instructions
/// each without AVX, one with it).
[[gnu::always_inline]] inline const Constants<Lanes>& opaqueLaneConstants()
{
	const Constants<Lanes>* constants = &lanes;
	asm("" : "+r"(constants));
	return *constants;
}

/// The terms of both lanes, each as halfExpTerms of its lane, for lanes with 2^-27 <= a < 709.
inline HalfExpTerms<Lanes> halfExpTerms(Lanes a, const Constants<Lanes>& constants)
{
	HalfExpTerms<Lanes> t;
	const Lanes fk = roundedMultiple(a, constants);
	const __m128i k = _mm_cvttpd_epi32(fk); // k of lane 0 and 1 in the low two 32-bit lanes
	reducedTerms(a, fk, t, constants);
	const __m128i minus_k = _mm_sub_epi32(_mm_setzero_si128(), k);
	const int k0 = _mm_cvtsi128_si32(k);
	const int k1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1));
	const int m0 = -k0;
	const int m1 = -k1;
	// The biased exponents (k >> 6) - 1 + 1023 and max((-k >> 6) - 1, -1022) + 1023. Here 0 <= k < 2^16, so the
	// second lies in [-1, 1022]: the 16-bit maximum with 1 is the 32-bit one (the upper halves are 0 or all ones, and
	// come out 0).
	const __m128i bias = _mm_set1_epi32(1022);
	const __m128i up_exponent = _mm_add_epi32(_mm_srai_epi32(k, 6), bias);
	const __m128i down_exponent = _mm_max_epi16(_mm_add_epi32(_mm_srai_epi32(minus_k, 6), bias), _mm_set1_epi32(1));
	const __m128i zero = _mm_setzero_si128();
	const Lanes scale_up = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(up_exponent, zero), 52));
	const Lanes scale_down = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(down_exponent, zero), 52));
	const Lanes up0 = _mm_loadu_pd(exp2_table[k0 & 63]);
	const Lanes up1 = _mm_loadu_pd(exp2_table[k1 & 63]);
	const Lanes down0 = _mm_loadu_pd(exp2_table[m0 & 63]);
	const Lanes down1 = _mm_loadu_pd(exp2_table[m1 & 63]);
	t.up = _mm_unpacklo_pd(up0, up1) * scale_up;
	t.up_lo = _mm_unpackhi_pd(up0, up1) * scale_up;
	t.down = _mm_unpacklo_pd(down0, down1) * scale_down;
	t.down_lo = _mm_unpackhi_pd(down0, down1) * scale_down;
	return t;
}

/// Each lane of x with the sign of that lane of y; x has no sign bit set.
inline Lanes withSignOf(Lanes x, Lanes y)
{
	return _mm_or_pd(x, _mm_and_pd(y, sign_bit));
}

/// Not inlined: the two-lane entries call no function but end in a jump here, and so keep their spills in the red
/// zone without a stack frame.
[[gnu::noinline]] void scalarLanes(double x0, double x1, SinhCosh2* result)
{
	const SinhCosh s0 = sinhCosh(x0);
	const SinhCosh s1 = sinhCosh(x1);
	*result = SinhCosh2{ { s0.sinh, s1.sinh }, { s0.cosh, s1.cosh } };
}

/// sinhCosh2, inlined into one entry per instruction encoding. Both lanes on the series route take it in the lanes;
/// lanes on the sum's route, or one on each, take the sum in the lanes (and the series, selected by lane). Lanes
/// below 2^-26, from 709 on or NaN take the scalar function.
[[gnu::always_inline]] inline void sinhCosh2Lanes(double x0, double x1, SinhCosh2* result)
{
	const Constants<Lanes>& k = opaqueLaneConstants();
	const Lanes x = _mm_unpacklo_pd(_mm_set_sd(x0), _mm_set_sd(x1));
	const Lanes a = _mm_andnot_pd(sign_bit, x);
	const Lanes below_half = _mm_cmplt_pd(a, k.half);
	const int series_lanes = _mm_movemask_pd(_mm_and_pd(below_half, _mm_cmpge_pd(a, k.series_floor)));
	if(series_lanes == 3)
	{
		const Lanes z = a * a;
		_mm_storeu_pd(result->sinh, sinhSeries(x, z, k));
		_mm_storeu_pd(result->cosh, coshSeries(z, k));
		return;
	}
	const int sum_lanes = _mm_movemask_pd(_mm_andnot_pd(below_half, _mm_cmplt_pd(a, k.sum_limit)));
	if((sum_lanes | series_lanes) != 3)
		return scalarLanes(x0, x1, result);
	Lanes s, c;
	halfExpSums(halfExpTerms(a, k), s, c);
	s = withSignOf(s, x);
	if(sum_lanes != 3)
	{
		const Constants<Lanes>& series_k = opaqueLaneConstants(); // else loaded before the branch, and spilled
		const Lanes z = a * a;
		s = _mm_or_pd(_mm_and_pd(below_half, sinhSeries(x, z, series_k)), _mm_andnot_pd(below_half, s));
		c = _mm_or_pd(_mm_and_pd(below_half, coshSeries(z, series_k)), _mm_andnot_pd(below_half, c));
	}
	_mm_storeu_pd(result->sinh, s);
	_mm_storeu_pd(result->cosh, c);
}

[[gnu::target("avx")]] void sinhCosh2Avx(double x0, double x1, SinhCosh2* result)
{
	sinhCosh2Lanes(x0, x1, result);
}

} // namespace

double sinh(double x)
{
	const double a = std::fabs(x);
	if(a < 0x1p-26)
		return x;
	if(!(a < 709.0))
		return std::sinh(x); // near overflow, infinite or NaN
	if(a < 0.5)
		return sinhSeries(x, a * a, scalar);
	return std::copysign(halfExpSum(a, -1.0), x);
}

double cosh(double x)
{
	const double a = std::fabs(x);
	if(a < 0x1p-27)
		return 1.0;
	if(a < 0.5)
		return coshSeries(a * a, scalar);
	if(!(a < 709.0))
		return std::cosh(x);
	return halfExpSum(a, 1.0);
}

SinhCosh sinhCosh(double x)
{
	const double a = std::fabs(x);
	if(a >= 0x1p-26 && a < 0.5)
	{
		const double z = a * a;
		return SinhCosh{ sinhSeries(x, z, scalar), coshSeries(z, scalar) };
	}
	// Below that, from 709 on and for NaN the two take routes of their own.
	if(!(a >= 0.5 && a < 709.0))
		return SinhCosh{ sinh(x), cosh(x) };
	double s, c;
	halfExpSums(halfExpTerms(a), s, c);
	return SinhCosh{ std::copysign(s, x), c };
}

void sinhCosh2(double x0, double x1, SinhCosh2* result)
{
	sinhCosh2Lanes(x0, x1, result);
}

SinhCosh2Function hostSinhCosh2()
{
	static const SinhCosh2Function function = __builtin_cpu_supports("avx") ? &sinhCosh2Avx : &sinhCosh2;
	return function;
}

} // namespace FastMath
} // namespace Virel
