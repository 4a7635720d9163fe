#pragma once

#include <cstdint>

/// Natives called by generated transform code: curve tables read from input_real_data, and the complex
/// exponential- and logarithmic-integral series. Called from JIT frames on every render thread, so they are pure
/// and never throw. A vec2 result travels through the pointer passed first, a vec2 argument by pointer.
namespace Nebulith
{

/// Cubic Hermite evaluation of the scalar curve table data[offset ..]: count knot times, then per knot value,
/// incoming and outgoing tangent. Before the first and after the last knot the end values, unless wrap (its low
/// bit) repeats the curve over the span of the times. A count of 0 gives 0 and a count of 1 that knot's value.
double realSplineEvalNative(double t, uint8_t wrap, int32_t count, int32_t offset, const double* data) noexcept;

/// The same for a vec2 table: count times, then per knot x, y, incoming x, y, outgoing x, y.
void vec2SplineEvalNative(double* result, double t, uint8_t wrap, int32_t count, int32_t offset, const double* data) noexcept;

/// s * (gamma + ln z + sum of z^n / (n n!)), z = (z[0], z[1]) complex, gamma at single precision.
void eiSeriesNative(double* result, const double* z, double s) noexcept;

/// s * Ei(ln z) with the exact gamma and a coarser stopping threshold.
void liSeriesNative(double* result, const double* z, double s) noexcept;

} // namespace Nebulith
