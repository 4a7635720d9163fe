/*
 * Computes radial filter weights from an offset's distance to the centre. The cubic and
 * Mitchell-Netravali classes pass that distance to the free kernel functions, the first one
 * squared to save a root, while the Gaussian is computed in place. The results are not normalised
 * to a sum of 1.
 */
#include "render/PixelFilter.h"

#include <cmath>

double keysCubic(double r2)
{
	const double x2 = 9.0 * r2;
	if(x2 > 9.0)
		return 0.0;
	// x3 is x cubed for x = 3r. At r2 = 1/9, x is 1 and the last polynomial gives 16 - 28 + 12 =
	// 0.
	const double x3 = 27.0 * std::pow(r2, 1.5);
	const double x = 3.0 * std::sqrt(r2);
	if(x > 2.0)
		return x3 - 8.0 * x2 + 21.0 * x - 18.0;
	if(x > 1.0)
		return -7.0 * x3 + 36.0 * x2 - 59.0 * x + 30.0;
	return 16.0 * x3 - 28.0 * x2 + 12.0;
}

double mitchellNetravali(double r, double B, double C)
{
	const double t = std::fabs(2.0 * r);
	if(t > 2.0)
		return 0.0;
	const double t2 = t * t;
	const double t3 = t2 * t;
	if(t <= 1.0)
		return (12.0 - 9.0 * B - 6.0 * C) * t3 + (-18.0 + 12.0 * B + 6.0 * C) * t2 + (6.0 - 2.0 * B);
	return (-B - 6.0 * C) * t3 + (6.0 * B + 30.0 * C) * t2 + (-12.0 * B - 48.0 * C) * t + (8.0 * B + 24.0 * C);
}

double RadialCubicFilter::eval(double dx, double dy) const
{
	return keysCubic(dx * dx + dy * dy);
}

double TruncatedGaussianFilter::eval(double dx, double dy) const
{
	const double r2 = dx * dx + dy * dy;
	const double inv_w = 1.0 / width;
	const double exponent_factor = 1.0 / (-2.0 * (inv_w * inv_w)); // -w^2 / 2
	const double v = std::exp(r2 * exponent_factor) - std::exp(exponent_factor);
	return v > 0.0 ? v : 0.0;
}

double MitchellNetravaliFilter::eval(double dx, double dy) const
{
	return mitchellNetravali(std::sqrt(dx * dx + dy * dy), B, C);
}
