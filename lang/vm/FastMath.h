#pragma once

namespace Virel
{

/// Double-precision elementary functions for compiled transforms and the interpreter alike, so that both give the
/// same bits. Plain multiplications and additions without fused multiply-adds, so that the results do not depend on
/// the processor, except for exp, log and pow, which take fused multiply-adds where the processor has them (their
/// results then differ in the last place at some arguments). Within about one unit in the last place of the C
/// library's results over the ranges that renders see; huge or special arguments (beyond the fast reduction,
/// infinities, NaN) go to the C library.
namespace FastMath
{

double sin(double x);
double cos(double x);
/// Writes exactly sin(x) and cos(x) of the functions above; the form LLVM calls for a sine and cosine of one angle.
void sincos(double x, double* s, double* c);

double sinh(double x);
double cosh(double x);

struct SinhCosh
{
	double sinh;
	double cosh;
};
/// Exactly sinh(x) and cosh(x) of the functions above, for about the work of one of them. Returned by value, in two
/// registers: compiled code calls it as a function giving { double, double }.
SinhCosh sinhCosh(double x);

struct SinhCosh2
{
	double sinh[2];
	double cosh[2];
};
/// sinhCosh of two arguments at once, in the two lanes of SSE2 registers: lane i is exactly sinhCosh(x_i). The 32
/// bytes of the result go to memory anyway (the x86-64 ABI returns no more than two doubles in registers); taking
/// their address, the function calls nothing and needs no stack frame.
void sinhCosh2(double x0, double x1, SinhCosh2* result);
using SinhCosh2Function = void (*)(double x0, double x1, SinhCosh2* result);
/// sinhCosh2 in the AVX encoding (three-operand instructions, the same operations and bits) where the processor has
/// AVX, else sinhCosh2.
SinhCosh2Function hostSinhCosh2();

/// atan2 in one division, within 1.5 units in the last place (the C library's is within about half a unit).
double atan2(double y, double x);

/// exp, log and pow by table-driven reductions, within about half a unit in the last place (pow with y log x carried
/// in two doubles); results that overflow or underflow, or come near it, and pow's negative, zero and subnormal bases,
/// come from the C library. They call hostExpLog's forms.
double exp(double x);
double log(double x);
double pow(double x, double y);

struct ExpLogFunctions
{
	double (*exp)(double);
	double (*log)(double);
	double (*pow)(double, double);
};

/// SSE2 and AVX give the same bits (AVX has three-operand instructions); FMA fuses the multiply-adds, rounding once
/// where the others round twice, so that its bits differ from theirs in the last place at some arguments.
enum class ExpLogEncoding
{
	Sse2,
	Avx,
	Fma
};

/// The functions in the given encoding; Avx and Fma only for processors that have them.
const ExpLogFunctions& expLogFunctions(ExpLogEncoding encoding);
/// The FMA forms where the processor has FMA, else the AVX forms where it has AVX, else SSE2: chosen once, so that
/// compiled code and the interpreter take the same bits.
const ExpLogFunctions& hostExpLog();

/// The bounds of sin's and cos's routes, their coefficients and their table, shared with the two-lane forms
/// (SinePair.h), which must give the same bits.
namespace SinCosRoutes
{

constexpr double reduction_limit = 1.6470993291652855e+06; // From here on the C library's results.
constexpr double pi_over_4 = 7.85398163397448278999e-01; // Up to here the polynomial without reduction.
constexpr double fast_limit = 51400.0; // Up to here the reduction by pi/128 and the table.
constexpr double round_shift = 6755399441055744.0; // 1.5 * 2^52: adding and subtracting it rounds to an integer
constexpr double k128_over_pi = 0x1.45f306dc9c883p+5;
constexpr double pi128_1 = 0x1.921fb54400000p-6;
constexpr double pi128_2 = 0x1.0b4611a600000p-40;
constexpr double pi128_3 = 0x1.3198a2e037073p-75;

// fdlibm's minimax coefficients of sin on [-pi/4, pi/4].
constexpr double s1 = -1.66666666666666324348e-01;
constexpr double s2 = 8.33333333332248946124e-03;
constexpr double s3 = -1.98412698298579493134e-04;
constexpr double s4 = 2.75573137070700676789e-06;
constexpr double s5 = -2.50507602534068634195e-08;
constexpr double s6 = 1.58969099521155010221e-10;

// fdlibm's coefficients of cos on [-pi/4, pi/4] (its later, more accurate kernel).
constexpr double c1 = 4.16666666666666019037e-02;
constexpr double c2 = -1.38888888888741095749e-03;
constexpr double c3 = 2.48015872894767294178e-05;
constexpr double c4 = -2.75573143513906633035e-07;
constexpr double c5 = 2.08757232129817482790e-09;
constexpr double c6 = -1.13596475577881948265e-11;

/// sin(j pi/128) = hi + lo, each rounded to nearest; cos(j pi/128) is entry j + 64.
extern const double sin_table[256][2];

} // namespace SinCosRoutes

} // namespace FastMath

} // namespace Virel
