#pragma once

namespace Virel
{

/// Double-precision elementary functions for compiled transforms and the interpreter alike, so that both give the
/// same bits. Plain multiplications and additions without fused multiply-adds: the results do not depend on the
/// processor. Within about one unit in the last place of the C library's results over the ranges that renders see;
/// huge or special arguments (beyond the fast reduction, infinities, NaN) go to the C library.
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

} // namespace FastMath

} // namespace Virel
