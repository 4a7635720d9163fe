#include "render/SplineNatives.h"

#include "world/CurveSplineTable.h"

#include <cmath>

namespace Nebulith
{

namespace
{

// Folds t into [T0, Tn-1] when wrapping; the period is taken in single precision, as the world's own tables
// are. Returns false when t is answered by an end value (end_out: 0 for the first knot, 1 for the last).
bool foldSplineTime(const double* times, uint32_t n, bool wrap, double& t, int& end_out)
{
	const double t0 = times[0];
	const double tl = times[n - 1];
	// Without a span to repeat over, wrapping would divide by zero: the ends hold.
	const bool can_wrap = wrap && tl > t0;
	if(t <= t0)
	{
		if(!can_wrap)
		{
			end_out = 0;
			return false;
		}
		t = (double)floatPosMod((float)(t - t0), (float)(tl - t0)) + t0;
	}
	if(t >= tl)
	{
		if(!can_wrap)
		{
			end_out = 1;
			return false;
		}
		t = (double)floatPosMod((float)(t - t0), (float)(tl - t0)) + t0;
	}
	return true;
}

// The first index with times[i] > t, clamped to [1, n - 1] so that NaN times and times rounding onto the last
// knot stay inside the table. n >= 2.
uint32_t segmentEnd(const double* times, uint32_t n, double t)
{
	uint32_t lo = 0, hi = n;
	while(lo < hi)
	{
		const uint32_t mid = lo + (hi - lo) / 2;
		if(times[mid] > t)
			hi = mid;
		else
			lo = mid + 1;
	}
	if(lo < 1)
		return 1;
	return lo > n - 1 ? n - 1 : lo;
}

struct HermiteWeights
{
	double h00, h10, h01, h11; // Left value, left tangent (times h), right value, right tangent (times h).
};

HermiteWeights hermiteWeights(double u, double h)
{
	const double u2 = u * u;
	const double u3 = u2 * u;
	return HermiteWeights{ 2 * u3 - 3 * u2 + 1, (u3 - 2 * u2 + u) * h, 3 * u2 - 2 * u3, (u3 - u2) * h };
}

struct Complex
{
	double re, im;
};

Complex mul(Complex a, Complex b) { return Complex{ a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re }; }

Complex complexLog(Complex z) { return Complex{ 0.5 * std::log(z.re * z.re + z.im * z.im), std::atan2(z.im, z.re) }; }

// gamma + ln z + sum over n >= 1 of z^n / (n n!), the sum stopped before the first term of squared modulus below
// the threshold, and after n = 63 at the latest.
Complex eiSeries(Complex z, double gamma, double threshold)
{
	Complex sum = z;
	Complex term = z;
	for(int n = 2; n <= 63; ++n)
	{
		term = mul(term, z);
		term.re /= n;
		term.im /= n;
		const Complex c{ term.re / n, term.im / n };
		if(c.re * c.re + c.im * c.im < threshold)
			break;
		sum.re += c.re;
		sum.im += c.im;
	}
	const Complex ln = complexLog(z);
	return Complex{ gamma + ln.re + sum.re, ln.im + sum.im };
}

} // namespace

double realSplineEvalNative(double t, uint8_t wrap, int32_t count, int32_t offset, const double* data) noexcept
{
	const uint32_t n = (uint32_t)count;
	if(n == 0)
		return 0.0;
	const double* times = data + (uint32_t)offset;
	const double* v = times + n;
	if(n == 1)
		return v[0];

	int end;
	if(!foldSplineTime(times, n, (wrap & 1) != 0, t, end))
		return end == 0 ? v[0] : v[3 * (n - 1)];

	const uint32_t i = segmentEnd(times, n, t);
	const double h = times[i] - times[i - 1];
	const double* a = v + 3 * (i - 1);
	const double* b = v + 3 * i;
	if(!(h > 0))
		return a[0];
	const HermiteWeights w = hermiteWeights((t - times[i - 1]) / h, h);
	return w.h00 * a[0] + w.h10 * a[2] + w.h01 * b[0] + w.h11 * b[1];
}

void vec2SplineEvalNative(double* result, double t, uint8_t wrap, int32_t count, int32_t offset, const double* data) noexcept
{
	const uint32_t n = (uint32_t)count;
	if(n == 0)
	{
		result[0] = result[1] = 0.0;
		return;
	}
	const double* times = data + (uint32_t)offset;
	const double* v = times + n;
	int end = 0;
	if(n == 1 || !foldSplineTime(times, n, (wrap & 1) != 0, t, end))
	{
		const double* k = end == 0 ? v : v + 6 * (n - 1);
		result[0] = k[0];
		result[1] = k[1];
		return;
	}

	const uint32_t i = segmentEnd(times, n, t);
	const double h = times[i] - times[i - 1];
	const double* a = v + 6 * (i - 1);
	const double* b = v + 6 * i;
	if(!(h > 0))
	{
		result[0] = a[0];
		result[1] = a[1];
		return;
	}
	const HermiteWeights w = hermiteWeights((t - times[i - 1]) / h, h);
	result[0] = w.h00 * a[0] + w.h10 * a[4] + w.h01 * b[0] + w.h11 * b[2];
	result[1] = w.h00 * a[1] + w.h10 * a[5] + w.h01 * b[1] + w.h11 * b[3];
}

void eiSeriesNative(double* result, const double* z, double s) noexcept
{
	// The Euler-Mascheroni constant as a float widened, and 1e-20: the pattern of existing worlds depends on both.
	const Complex e = eiSeries(Complex{ z[0], z[1] }, 0.5772156715393066, 1e-20);
	result[0] = s * e.re;
	result[1] = s * e.im;
}

void liSeriesNative(double* result, const double* z, double s) noexcept
{
	const Complex w = complexLog(Complex{ z[0], z[1] });
	const Complex e = eiSeries(w, 0.5772156649015329, (double)1e-10f);
	result[0] = s * e.re;
	result[1] = s * e.im;
}

} // namespace Nebulith
