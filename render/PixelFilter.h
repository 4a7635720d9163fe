#pragma once

/// A radial pixel filter. Offsets are normalised so that the outermost taps of the anti-aliasing table lie just
/// inside +-1; the radius is the filter's size in output pixels.
class PixelFilter
{
public:
	virtual ~PixelFilter() {}
	virtual double radius() const = 0;
	virtual double eval(double dx, double dy) const = 0;
};

/// Twelve times Keys' six-point cubic convolution kernel of x = 3r: 12 at the centre, zero crossings at x = 1, 2
/// and 3, negative lobes between x = 1 and 2; 0 beyond r = 1. Takes r squared.
double keysCubic(double r2);

/// Six times the Mitchell-Netravali filter of t = |2r| (0 beyond t = 2).
double mitchellNetravali(double r, double B, double C);

class RadialCubicFilter : public PixelFilter
{
public:
	explicit RadialCubicFilter(double radius_) : filter_radius(radius_) {}
	double radius() const override { return filter_radius; }
	double eval(double dx, double dy) const override;

	double filter_radius;
};

/// exp(-r^2 w^2 / 2) shifted down to reach 0 at r = 1 and clipped at 0.
class TruncatedGaussianFilter : public PixelFilter
{
public:
	explicit TruncatedGaussianFilter(double width_) : width(width_) {}
	double radius() const override { return width; }
	double eval(double dx, double dy) const override;

	double width;
};

class MitchellNetravaliFilter : public PixelFilter
{
public:
	MitchellNetravaliFilter(double B_, double C_, double radius_) : B(B_), C(C_), filter_radius(radius_) {}
	double radius() const override { return filter_radius; }
	double eval(double dx, double dy) const override;

	double B;
	double C;
	double filter_radius;
};
