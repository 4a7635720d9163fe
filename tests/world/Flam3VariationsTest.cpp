// The 99 flam3 variations of the shipped library, compiled by the Virel compiler from the source that the variation
// emitter writes (native code and the interpreter), against double-precision references written from the published
// flam3 3.1.1 formulas. One row per
// variation: its parameter names in order, its number of uniform draws, parameter sets and the reference.

#include "lang/frontend/BaseException.h"
#include "lang/frontend/Value.h"
#include "lang/vm/InterpreterState.h"
#include "lang/vm/MathExternals.h"
#include "lang/vm/VirtualMachine.h"
#include "render/opencl/OpenCLBuffer.h"
#include "render/opencl/OpenCLCommandQueue.h"
#include "render/opencl/OpenCLContext.h"
#include "render/opencl/OpenCLKernel.h"
#include "render/opencl/OpenCLProgram.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/Exception.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeFlam3Variation.h"
#include "world/WorldNodeReal.h"
#include "world/WorldNodeString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

struct V2
{
	double x, y;
};

const double PI = 3.14159265358979323846;
// Added to denominators that can reach 0. A reference has to use it in the same places as the
// definition it checks, because near the origin it decides the result: 1 / (0 + EPS) is 1e10.
const double EPS = 1e-10;

// A C (int) cast of a double as x86-64 performs it: truncation, and INT_MIN when the value does not fit.
double castInt32(double v)
{
	// The bounds are those of the truncated value: -2147483648.5 still truncates to INT_MIN and
	// fits. The test is negated so that NaN, for which both comparisons are false, also gives
	// INT_MIN.
	if(!(v > -2147483649.0 && v < 2147483648.0))
		return -2147483648.0;
	return std::trunc(v);
}

double sq(double v) { return v * v; }

// The input point with its flam3 precalculations.
struct In
{
	// A reference reads the point from here and does not repeat these steps. The values depend on
	// the point alone, so one In serves any parameters and draws.
	double x, y, r2, r, theta, stheta, ctheta, phi;
	In(double x_, double y_) : x(x_), y(y_)
	{
		r2 = x * x + y * y;
		r = std::sqrt(r2);
		// The arguments are swapped on purpose: theta is measured from the y axis and phi from the
		// x axis. At (0, 1.3) theta is 0 and phi is PI / 2, so using one for the other turns and
		// mirrors the result.
		theta = std::atan2(x, y);
		// At the origin this is 0 / 0 and gives NaN. A reference that uses stheta or ctheta then
		// yields a bad point there, which the tests accept only if the compiled code gives a bad
		// point too.
		stheta = x / r;
		ctheta = y / r;
		phi = std::atan2(y, x);
	}
};

// Takes the point, the parameters as the row lists them with the weight at p[0], and the uniform
// draws. The arrays carry no length, so a reference may index only the parameters and draws that
// its row declares.
typedef std::function<V2(const In& in, const double* p, const double* u)> ReferenceFn;

// The tests use a row as the specification of one definition: its names and draw count are
// compared with the registry, and its reference gives the expected point for each parameter set.
struct Row
{
	const char* name;
	std::vector<const char*> inputs; // The weight first, then flam3's parameters in order.
	// A definition takes this many draws from the start of a draw set, so u[0] in the reference is
	// the first draw in the definition's own order.
	int unit_randoms;
	// Each set has one value per entry of inputs, in the same order. Several sets serve to reach
	// different branches, such as a zero size or a negative power.
	std::vector<std::vector<double>> parameter_sets;
	ReferenceFn ref;
};

V2 scaled(double k, double x, double y) { return {k * x, k * y}; }

double modulusOf(double v, double m)
{
	if(v > m)
		return -m + std::fmod(v + m, 2.0 * m);
	if(v < -m)
		return m - std::fmod(m - v, 2.0 * m);
	return v;
}

// The two branches mirror each other, so the sign of v carries over to the result. With w = 0.8, s
// = 0.5 and inside = 0.3, v = 0.3 gives 0.8 * (0.5831 - 0.09) = 0.394 and v = -0.3 gives -0.394. A
// v of exactly 0 takes the negative branch.
double separationOf(double w, double v, double s, double inside)
{
	const double h = std::sqrt(v * v + s * s);
	return v > 0.0 ? w * (h - v * inside) : -w * (h + v * inside);
}

// Shared by the three wedge variations. It finds the sector c that holds the angle, shrinks all
// angles by the part of the circle that the gaps take, and moves each sector on by c gaps. For
// count 3, angle 0.5 and a = PI / 2, c is floor(1.25) = 1 and b is 1.5708 * 0.7613 + 0.5 = 1.696.
V2 wedgeLike(double a, double rho, double angle, double count)
{
	const double c = std::floor((count * a + PI) / (2.0 * PI));
	const double b = a * (1.0 - angle * count / (2.0 * PI)) + c * angle;
	return {rho * std::cos(b), rho * std::sin(b)};
}

// The table is built at the first call and shared by all tests. A row's index is also its place in
// the list of compiled definitions and its case number in the OpenCL kernel, so these have to walk
// the rows in the same order.
const std::vector<Row>& rows()
{
	static const std::vector<Row> table = {
		{"linear", {"linear"}, 0, {{0.8}}, [](const In& i, const double* p, const double*) { return scaled(p[0], i.x, i.y); }},
		{"sinusoidal", {"sinusoidal"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0], std::sin(i.x), std::sin(i.y)); }},
		{"spherical", {"spherical"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0] / (i.r2 + EPS), i.x, i.y); }},
		{"swirl", {"swirl"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double s = std::sin(i.r2), c = std::cos(i.r2);
				return scaled(p[0], i.x * s - i.y * c, i.x * c + i.y * s);
			}},
		{"horseshoe", {"horseshoe"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0] / (i.r + EPS), (i.x - i.y) * (i.x + i.y), 2.0 * i.x * i.y);
			}},
		{"polar", {"polar"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0], i.theta / PI, i.r - 1.0); }},
		{"handkerchief", {"handkerchief"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0] * i.r, std::sin(i.theta + i.r), std::cos(i.theta - i.r));
			}},
		{"heart", {"heart"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double a = i.r * i.theta;
				return scaled(p[0] * i.r, std::sin(a), -std::cos(a));
			}},
		{"disc", {"disc"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0] * i.theta / PI, std::sin(PI * i.r), std::cos(PI * i.r));
			}},
		{"spiral", {"spiral"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				// EPS enters only rho. ctheta and stheta divide by the plain radius, so the origin
				// still gives NaN.
				const double rho = i.r + EPS;
				return scaled(p[0] / rho, i.ctheta + std::sin(rho), i.stheta - std::cos(rho));
			}},
		{"hyperbolic", {"hyperbolic"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double rho = i.r + EPS;
				return scaled(p[0], i.stheta / rho, i.ctheta * rho);
			}},
		{"diamond", {"diamond"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], i.stheta * std::cos(i.r), i.ctheta * std::sin(i.r));
			}},
		{"ex", {"ex"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double m0 = i.r * std::pow(std::sin(i.theta + i.r), 3.0);
				const double m1 = i.r * std::pow(std::cos(i.theta - i.r), 3.0);
				return scaled(p[0], m0 + m1, m0 - m1);
			}},
		{"julia", {"julia"}, 1, {{0.8}},
			[](const In& i, const double* p, const double* u) {
				// flam3 takes one random bit; here it is the upper half of a uniform draw.
				const double a = i.theta / 2.0 + (u[0] >= 0.5 ? PI : 0.0);
				return scaled(p[0] * std::sqrt(i.r), std::cos(a), std::sin(a));
			}},
		{"bent", {"bent"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], i.x < 0 ? 2.0 * i.x : i.x, i.y < 0 ? i.y / 2.0 : i.y);
			}},
		{"waves", {"waves", "waves_c10", "waves_c11", "waves_c20", "waves_c21"}, 0, {{0.8, 0.3, -0.6, 0.45, -0.2}, {0.8, 0, 1, 0, 0}},
			[](const In& i, const double* p, const double*) {
				// The second parameter set has both lengths 0, so kx and ky become 1 / EPS = 1e10
				// and the sines get arguments such as 3e9 at x = 0.3. The result stays finite, but
				// a small difference in the argument would show at once.
				const double kx = 1.0 / (sq(p[3]) + EPS), ky = 1.0 / (sq(p[4]) + EPS);
				return scaled(p[0], i.x + p[1] * std::sin(i.y * kx), i.y + p[2] * std::sin(i.x * ky));
			}},
		{"fisheye", {"fisheye"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(2.0 * p[0] / (i.r + 1.0), i.y, i.x); }},
		{"popcorn", {"popcorn", "popcorn_c20", "popcorn_c21"}, 0, {{0.8, 0.3, -0.45}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], i.x + p[1] * std::sin(std::tan(3.0 * i.y)), i.y + p[2] * std::sin(std::tan(3.0 * i.x)));
			}},
		{"exponential", {"exponential"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0] * std::exp(i.x - 1.0), std::cos(PI * i.y), std::sin(PI * i.y));
			}},
		{"power", {"power"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0] * std::pow(i.r, i.stheta), i.ctheta, i.stheta);
			}},
		{"cosine", {"cosine"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], std::cos(PI * i.x) * std::cosh(i.y), -std::sin(PI * i.x) * std::sinh(i.y));
			}},
		{"rings", {"rings", "rings_c20"}, 0, {{0.8, 0.55}},
			[](const In& i, const double* p, const double*) {
				// The ring width is 2 * d. For 0.55, d is 0.3025, and a radius of 1.3 gives
				// fmod(1.6025, 0.605) - 0.3025 + 1.3 * 0.6975 = 0.997.
				const double d = sq(p[1]) + EPS;
				const double k = std::fmod(i.r + d, 2.0 * d) - d + i.r * (1.0 - d);
				return scaled(p[0] * k, i.ctheta, i.stheta);
			}},
		{"fan", {"fan", "fan_c20", "fan_c21"}, 0, {{0.8, 0.6, 0.25}, {0.8, 0.9, -2.0}},
			[](const In& i, const double* p, const double*) {
				// fmod keeps the sign of its first argument, so a negative theta + p[2] is not
				// wrapped into the positive range and takes the theta + h branch. In the second
				// set theta - 2 is at most 1.14, below h = 1.27, so that branch is taken at every
				// point.
				const double t = PI * (sq(p[1]) + EPS), h = t / 2.0;
				const double a = std::fmod(i.theta + p[2], t) > h ? i.theta - h : i.theta + h;
				return scaled(p[0] * i.r, std::cos(a), std::sin(a));
			}},
		{"blob", {"blob", "blob_low", "blob_high", "blob_waves"}, 0, {{0.8, 0.2, 1.3, 3}},
			[](const In& i, const double* p, const double*) {
				// The sine from -1 to 1 is mapped to the range from blob_low to blob_high, here
				// 0.2 to 1.3, and scales the radius.
				const double k = i.r * (p[1] + (p[2] - p[1]) * (0.5 + 0.5 * std::sin(p[3] * i.theta)));
				return scaled(p[0] * k, i.stheta, i.ctheta);
			}},
		{"pdj", {"pdj", "pdj_a", "pdj_b", "pdj_c", "pdj_d"}, 0, {{0.8, 1.1, -0.7, 0.4, 2.3}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], std::sin(p[1] * i.y) - std::cos(p[2] * i.x), std::sin(p[3] * i.x) - std::cos(p[4] * i.y));
			}},
		{"fan2", {"fan2", "fan2_x", "fan2_y"}, 0, {{0.8, 0.7, 0.35}, {0.8, 0, 0}},
			[](const In& i, const double* p, const double*) {
				// Unlike fan, the remainder comes from an int cast, and the cast can overflow.
				// With fan2_x = 0, t is about 3.14e-10, so s = 1 gives a quotient of 3.2e9.
				// castInt32 turns that into INT_MIN, and m becomes 1 + 0.675 and not a small
				// remainder. fmod would give another branch for some points.
				const double t = PI * (sq(p[1]) + EPS), h = t / 2.0, s = i.theta + p[2];
				const double m = s - t * castInt32(s / t);
				const double a = m > h ? i.theta - h : i.theta + h;
				return scaled(p[0] * i.r, std::sin(a), std::cos(a));
			}},
		{"rings2", {"rings2", "rings2_val"}, 0, {{0.8, 0.4}, {0.8, 0}},
			[](const In& i, const double* p, const double*) {
				// With val = 0.4, d is 0.16 and a radius of 1.3 gives 1.3 * 1.84 - 0.32 * 4 =
				// 1.112. With val = 0 the quotient is 6.5e9, the cast gives INT_MIN, and k becomes
				// about 2.6 + 0.43, so this set depends on the overflow rule of castInt32.
				const double d = sq(p[1]) + EPS;
				const double k = i.r * (2.0 - d) - 2.0 * d * castInt32((i.r + d) / (2.0 * d));
				return scaled(p[0] * k, i.stheta, i.ctheta);
			}},
		{"eyefish", {"eyefish"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(2.0 * p[0] / (i.r + 1.0), i.x, i.y); }},
		{"bubble", {"bubble"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0] / (i.r2 / 4.0 + 1.0), i.x, i.y); }},
		{"cylinder", {"cylinder"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0], std::sin(i.x), i.y); }},
		{"perspective", {"perspective", "perspective_angle", "perspective_dist"}, 0, {{0.8, 0.6, 2.5}},
			[](const In& i, const double* p, const double*) {
				// The angle parameter counts quarter turns: 0.6 means 0.6 * PI / 2.
				const double vsin = std::sin(p[1] * PI / 2.0), vfcos = p[2] * std::cos(p[1] * PI / 2.0);
				const double t = 1.0 / (p[2] - i.y * vsin);
				return scaled(p[0], p[2] * i.x * t, vfcos * i.y * t);
			}},
		{"noise", {"noise"}, 2, {{0.8}},
			[](const In& i, const double* p, const double* u) {
				const double a = 2.0 * PI * u[0], k = p[0] * u[1];
				return V2{i.x * k * std::cos(a), i.y * k * std::sin(a)};
			}},
		{"julian", {"julian", "julian_power", "julian_dist"}, 1, {{0.8, 3, 0.7}, {0.8, -2.5, 1.3}},
			[](const In& i, const double* p, const double* u) {
				// Picks one of the branches of the root by truncation. With power 3 the draw 0.9
				// gives trunc(2.7) = 2. A power of -2.5 uses its absolute value for the choice and
				// gives trunc(2.25) = 2, but keeps its sign in the angle and the exponent.
				const double t = castInt32(std::fabs(p[1]) * u[0]);
				const double a = (i.phi + 2.0 * PI * t) / p[1];
				// The exponent is halved because the base is the squared radius: r2 to the power
				// dist / power / 2 equals r to the power dist / power.
				return scaled(p[0] * std::pow(i.r2, p[2] / p[1] / 2.0), std::cos(a), std::sin(a));
			}},
		{"juliascope", {"juliascope", "juliascope_power", "juliascope_dist"}, 1, {{0.8, 3, 0.7}, {0.8, -2.5, 1.3}},
			[](const In& i, const double* p, const double* u) {
				const double t = castInt32(std::fabs(p[1]) * u[0]);
				// The parity of the chosen branch decides the sign of phi: an even t keeps it and
				// an odd t mirrors it. The cast to an integer is needed because & does not take a
				// double.
				const bool even = ((int64_t)t & 1) == 0;
				const double a = (2.0 * PI * t + (even ? i.phi : -i.phi)) / p[1];
				return scaled(p[0] * std::pow(i.r2, p[2] / p[1] / 2.0), std::cos(a), std::sin(a));
			}},
		{"blur", {"blur"}, 2, {{0.8}},
			[](const In&, const double* p, const double* u) {
				const double a = 2.0 * PI * u[0];
				return scaled(p[0] * u[1], std::cos(a), std::sin(a));
			}},
		{"gaussian_blur", {"gaussian_blur"}, 5, {{0.8}},
			[](const In&, const double* p, const double* u) {
				const double a = 2.0 * PI * u[0];
				// The sum of four uniform draws lies between 0 and 4, so subtracting 2 centres it
				// on 0. The angle takes the first draw here, while pre_blur takes its angle last,
				// and each reference has to keep the order of its definition.
				return scaled(p[0] * (u[1] + u[2] + u[3] + u[4] - 2.0), std::cos(a), std::sin(a));
			}},
		{"radial_blur", {"radial_blur", "radial_blur_angle"}, 4, {{0.8, 0.4}},
			[](const In& i, const double* p, const double* u) {
				// The angle parameter splits the blur between turning and zooming: 0 gives pure
				// zoom and 1 gives pure spin. The four draws form one offset g that both parts
				// share.
				const double spin = std::sin(p[1] * PI / 2.0), zoom = std::cos(p[1] * PI / 2.0);
				const double g = p[0] * (u[0] + u[1] + u[2] + u[3] - 2.0);
				const double a = i.phi + spin * g;
				return V2{i.r * std::cos(a) + (zoom * g - 1.0) * i.x, i.r * std::sin(a) + (zoom * g - 1.0) * i.y};
			}},
		{"pie", {"pie", "pie_slices", "pie_rotation", "pie_thickness"}, 3, {{0.8, 5, 0.3, 0.4}},
			[](const In&, const double* p, const double* u) {
				// Adding 0.5 before the truncation rounds to the nearest slice. With 5 slices the
				// draw 0.2 gives trunc(1.5) = 1, and 0.9 gives 5, which is a full turn and
				// therefore the same direction as slice 0.
				const double s = castInt32(u[0] * p[1] + 0.5);
				const double a = p[2] + 2.0 * PI * (s + u[1] * p[3]) / p[1];
				return scaled(p[0] * u[2], std::cos(a), std::sin(a));
			}},
		{"ngon", {"ngon", "ngon_sides", "ngon_power", "ngon_circle", "ngon_corners"}, 0, {{0.8, 5, 3, 1, 2}, {0.8, 7, 1.5, 0.8, 0.3}},
			[](const In& i, const double* p, const double*) {
				const double rf = std::pow(i.r2, p[2] / 2.0), b = 2.0 * PI / p[1];
				// The angle is folded into one side of the polygon and then centred on it. With 5
				// sides b is 1.2566, so phi = 1 stays 1 after the floor, lies beyond b / 2 = 0.628
				// and becomes -0.2566. The floor also brings a negative phi into the range from 0
				// to b.
				double psi = i.phi - b * std::floor(i.phi / b);
				if(psi > b / 2.0)
					psi -= b;
				const double amp = (p[4] * (1.0 / (std::cos(psi) + EPS) - 1.0) + p[3]) / (rf + EPS);
				return scaled(p[0] * amp, i.x, i.y);
			}},
		{"curl", {"curl", "curl_c1", "curl_c2"}, 0, {{0.8, 0.6, 0.25}},
			[](const In& i, const double* p, const double*) {
				// The point as a complex number z is divided by 1 + c1 * z + c2 * z * z. re and im
				// are the parts of that divisor, and the division is done by multiplying with its
				// conjugate and dividing by its squared length.
				const double re = 1.0 + p[1] * i.x + p[2] * (i.x * i.x - i.y * i.y), im = p[1] * i.y + 2.0 * p[2] * i.x * i.y;
				return scaled(p[0] / (re * re + im * im), i.x * re + i.y * im, i.y * re - i.x * im);
			}},
		{"rectangles", {"rectangles", "rectangles_x", "rectangles_y"}, 0, {{0.8, 0.4, 0}, {0.8, 0, 0.5}, {0.8, 0.3, 0.7}},
			[](const In& i, const double* p, const double*) {
				// Reflects v at the centre of its cell: with s = 0.4, v = 0.3 lies in the cell
				// from 0 to 0.4 and becomes 0.1. A size of 0 would divide by 0, so that axis is
				// passed through, and the first two sets test this for each axis.
				auto axis = [](double v, double s) { return s == 0.0 ? v : (2.0 * std::floor(v / s) + 1.0) * s - v; };
				return scaled(p[0], axis(i.x, p[1]), axis(i.y, p[2]));
			}},
		{"arch", {"arch"}, 1, {{0.8}},
			[](const In&, const double* p, const double* u) {
				const double a = u[0] * p[0] * PI;
				return V2{p[0] * std::sin(a), p[0] * sq(std::sin(a)) / std::cos(a)};
			}},
		{"tangent", {"tangent"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0], std::sin(i.x) / std::cos(i.y), std::tan(i.y)); }},
		{"square", {"square"}, 2, {{0.8}},
			[](const In&, const double* p, const double* u) { return scaled(p[0], u[0] - 0.5, u[1] - 0.5); }},
		{"rays", {"rays"}, 1, {{0.8}},
			[](const In& i, const double* p, const double* u) {
				const double a = p[0] * u[0] * PI;
				return scaled(p[0] * std::tan(a) * p[0] / (i.r2 + EPS), std::cos(i.x), std::sin(i.y));
			}},
		{"blade", {"blade"}, 1, {{0.8}},
			[](const In& i, const double* p, const double* u) {
				const double t = u[0] * p[0] * i.r;
				return scaled(p[0] * i.x, std::cos(t) + std::sin(t), std::cos(t) - std::sin(t));
			}},
		{"secant2", {"secant2"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double c = std::cos(p[0] * i.r);
				// The shift by 1 depends on the sign of the cosine, so both branches start from 0:
				// 1 / c - 1 is never negative for a positive cosine, and 1 / c + 1 is never
				// positive for a negative one.
				return V2{p[0] * i.x, c < 0 ? p[0] * (1.0 / c + 1.0) : p[0] * (1.0 / c - 1.0)};
			}},
		{"twintrian", {"twintrian"}, 1, {{0.8}},
			[](const In& i, const double* p, const double* u) {
				const double t = u[0] * p[0] * i.r, s = std::sin(t);
				double d = std::log10(s * s) + std::cos(t);
				// At the origin s is 0 and log10 gives minus infinity. It has to be replaced
				// before the multiplication by x, because 0 times infinity is NaN while 0 times
				// -30 is an ordinary 0.
				if(std::isnan(d) || std::fabs(d) > 1e10)
					d = -30.0;
				return scaled(p[0] * i.x, d, d - PI * s);
			}},
		{"cross", {"cross"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double s = i.x * i.x - i.y * i.y;
				// EPS stands under the root and keeps the diagonals finite, where s is 0: the
				// factor there is sqrt(1e10) = 1e5 times the weight.
				return scaled(p[0] * std::sqrt(1.0 / (s * s + EPS)), i.x, i.y);
			}},
		{"disc2", {"disc2", "disc2_rot", "disc2_twist"}, 0, {{0.8, 0.7, 1.3}, {0.8, 0.5, 7.5}, {0.8, 0.5, -7.0}},
			[](const In& i, const double* p, const double*) {
				const double twist = p[2];
				double sa = std::sin(twist), ca = std::cos(twist) - 1.0;
				// A twist of more than one full turn scales both offsets. The second set, 7.5,
				// gives a factor of 1 + 7.5 - 6.283 = 2.217, and the third, -7.0, gives 1 - 7.0 +
				// 6.283 = 0.283. The first set takes neither branch.
				if(twist > 2.0 * PI)
				{
					sa *= 1.0 + twist - 2.0 * PI;
					ca *= 1.0 + twist - 2.0 * PI;
				}
				if(twist < -2.0 * PI)
				{
					sa *= 1.0 + twist + 2.0 * PI;
					ca *= 1.0 + twist + 2.0 * PI;
				}
				const double t = p[1] * PI * (i.x + i.y);
				return scaled(p[0] * i.theta / PI, std::sin(t) + ca, std::cos(t) + sa);
			}},
		{"super_shape", {"super_shape", "super_shape_rnd", "super_shape_m", "super_shape_n1", "super_shape_n2", "super_shape_n3", "super_shape_holes"}, 1,
			{{0.8, 0.3, 5, 2, 1.5, 0.8, 0.1}, {0.8, 1.7, 4, 1, 1, 1, 0}},
			[](const In& i, const double* p, const double* u) {
				const double rnd = std::min(std::max(p[1], 0.0), 1.0); // flam3 clamps it when parsing
				const double a = p[2] / 4.0 * i.phi + PI / 4.0;
				const double t1 = std::pow(std::fabs(std::cos(a)), p[4]), t2 = std::pow(std::fabs(std::sin(a)), p[5]);
				// Blends a random radius with the real one. The second set has rnd = 1.7, which is
				// clamped to 1, so rho is the draw alone; without the clamp the radius would enter
				// with the factor -0.7.
				const double rho = rnd * u[0] + (1.0 - rnd) * i.r;
				return scaled(p[0] * (rho - p[6]) * std::pow(t1 + t2, -1.0 / p[3]) / i.r, i.x, i.y);
			}},
		{"flower", {"flower", "flower_petals", "flower_holes"}, 1, {{0.8, 3, 0.2}},
			[](const In& i, const double* p, const double* u) {
				return scaled(p[0] * (u[0] - p[2]) * std::cos(p[1] * i.phi) / i.r, i.x, i.y);
			}},
		{"conic", {"conic", "conic_eccentricity", "conic_holes"}, 1, {{0.8, 0.6, 0.1}},
			[](const In& i, const double* p, const double* u) {
				// The cosine of phi, measured from the x axis. It is not ctheta, which is y / r.
				const double e = p[1], ct = i.x / i.r;
				return scaled(p[0] * (u[0] - p[2]) * e / (1.0 + e * ct) / i.r, i.x, i.y);
			}},
		{"parabola", {"parabola", "parabola_height", "parabola_width"}, 2, {{0.8, 1.2, 0.7}},
			[](const In& i, const double* p, const double* u) {
				return V2{p[1] * p[0] * sq(std::sin(i.r)) * u[0], p[2] * p[0] * std::cos(i.r) * u[1]};
			}},
		{"bent2", {"bent2", "bent2_x", "bent2_y"}, 0, {{0.8, 0.4, 1.7}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], i.x < 0 ? i.x * p[1] : i.x, i.y < 0 ? i.y * p[2] : i.y);
			}},
		{"bipolar", {"bipolar", "bipolar_shift"}, 0, {{0.8, 0.6}, {0.8, 2.3}, {0.8, -1.7}},
			[](const In& i, const double* p, const double*) {
				const double t = i.r2 + 1.0;
				// The shift can push the angle out of the range from -PI / 2 to PI / 2, and the
				// branches below wrap it back by whole multiples of PI. For shift 2.3 an angle of
				// -4 becomes 1.5708 - fmod(5.5708, 3.1416) = -0.858, which is -4 + PI. The shifts
				// 2.3 and -1.7 test both directions.
				double v = 0.5 * std::atan2(2.0 * i.y, i.r2 - 1.0) - PI / 2.0 * p[1];
				if(v > PI / 2.0)
					v = -PI / 2.0 + std::fmod(v + PI / 2.0, PI);
				else if(v < -PI / 2.0)
					v = PI / 2.0 - std::fmod(PI / 2.0 - v, PI);
				// t + 2x and t - 2x are the squared distances to (-1, 0) and (1, 0), since t is x
				// * x + y * y + 1. The logarithm is therefore 0 on the y axis.
				return V2{p[0] / (2.0 * PI) * std::log((t + 2.0 * i.x) / (t - 2.0 * i.x)), 2.0 * p[0] / PI * v};
			}},
		{"boarders", {"boarders"}, 1, {{0.8}},
			[](const In& i, const double* p, const double* u) {
				// Splits the point into the nearest integer cell and an offset from its centre. A
				// draw of at least 0.75 halves the offset; a smaller one also moves the point by
				// 0.25 along the axis with the larger offset. At integer points such as the origin
				// both offsets are 0, so the second case computes 0 / 0 and yields a bad point.
				const double rx = std::rint(i.x), ry = std::rint(i.y), ox = i.x - rx, oy = i.y - ry;
				V2 q;
				if(u[0] >= 0.75)
					q = {ox / 2.0 + rx, oy / 2.0 + ry};
				else if(std::fabs(ox) >= std::fabs(oy))
					q = ox >= 0 ? V2{ox / 2.0 + rx + 0.25, oy / 2.0 + ry + 0.25 * oy / ox} : V2{ox / 2.0 + rx - 0.25, oy / 2.0 + ry - 0.25 * oy / ox};
				else
					q = oy >= 0 ? V2{ox / 2.0 + rx + 0.25 * ox / oy, oy / 2.0 + ry + 0.25} : V2{ox / 2.0 + rx - 0.25 * ox / oy, oy / 2.0 + ry - 0.25};
				return scaled(p[0], q.x, q.y);
			}},
		{"butterfly", {"butterfly"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double k = p[0] * 4.0 / std::sqrt(3.0 * PI) * std::sqrt(std::fabs(i.x * i.y) / (EPS + i.x * i.x + 4.0 * i.y * i.y));
				return scaled(k, i.x, 2.0 * i.y);
			}},
		{"cell", {"cell", "cell_size"}, 0, {{0.8, 0.6}},
			[](const In& i, const double* p, const double*) {
				const double s = p[1];
				const double ci = std::floor(i.x / s), cj = std::floor(i.y / s);
				const double dx = i.x - ci * s, dy = i.y - cj * s;
				// Spreads the cells so that none overlap: the cells 0, 1, 2 go to 0, 2, 4, and the
				// cells -1, -2, -3 go to 1, 3, 5. The even places belong to the non-negative cells
				// and the odd ones to the negative cells.
				const double ii = ci >= 0 ? 2.0 * ci : -(2.0 * ci + 1.0), jj = cj >= 0 ? 2.0 * cj : -(2.0 * cj + 1.0);
				return V2{p[0] * (dx + ii * s), -p[0] * (dy + jj * s)};
			}},
		{"cpow", {"cpow", "cpow_r", "cpow_i", "cpow_power"}, 1, {{0.8, 1.3, 0.4, 3}},
			[](const In& i, const double* p, const double* u) {
				// Works on the complex logarithm of the point: l is ln(r), taken as half the
				// logarithm of r2, and phi is the imaginary part. The floor picks one of
				// cpow_power branches, so 3 with a draw of 0.9 gives branch 2.
				const double l = 0.5 * std::log(i.r2), vc = p[1] / p[3], vd = p[2] / p[3];
				const double a = vc * i.phi + vd * l + 2.0 * PI / p[3] * std::floor(p[3] * u[0]);
				return scaled(p[0] * std::exp(vc * l - vd * i.phi), std::cos(a), std::sin(a));
			}},
		{"curve", {"curve", "curve_xamp", "curve_yamp", "curve_xlength", "curve_ylength"}, 0, {{0.8, 0.3, -0.5, 1.2, 0.0}},
			[](const In& i, const double* p, const double*) {
				// The lower limit avoids a division by 0 when a length is 0, as in this set's last
				// value. The bump then shrinks to the axis itself: at x = 0 the exponential is 1,
				// while at x = -1e-9 it is already exp(-100).
				const double lx = std::max(sq(p[3]), 1e-20), ly = std::max(sq(p[4]), 1e-20);
				return scaled(p[0], i.x + p[1] * std::exp(-i.y * i.y / lx), i.y + p[2] * std::exp(-i.x * i.x / ly));
			}},
		{"edisc", {"edisc"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				// a and b are the distances to (-1, 0) and (1, 0). Their mean xm is at least 1
				// apart from rounding, which is what the root of xm - 1 and the acos below rely
				// on.
				const double t = i.r2 + 1.0, a = std::sqrt(t + 2.0 * i.x), b = std::sqrt(t - 2.0 * i.x), xm = (a + b) / 2.0;
				const double a1 = std::log(xm + std::sqrt(xm - 1.0)), a2 = -std::acos(i.x / xm);
				const double s = i.y > 0 ? -std::sin(a1) : std::sin(a1);
				return scaled(p[0] / 11.57034632, std::cosh(a2) * std::cos(a1), std::sinh(a2) * s);
			}},
		{"elliptic", {"elliptic"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double t = i.r2 + 1.0, xm = 0.5 * (std::sqrt(t + 2.0 * i.x) + std::sqrt(t - 2.0 * i.x));
				// Both roots have arguments that are 0 on parts of the x axis, where rounding can
				// make them slightly negative. Without the clamp such a point would become NaN.
				const double a = i.x / xm, b = std::sqrt(std::max(0.0, 1.0 - a * a)), s = std::sqrt(std::max(0.0, xm - 1.0));
				const double k = 2.0 * p[0] / PI;
				return V2{k * std::atan2(a, b), (i.y > 0 ? k : -k) * std::log(xm + s)};
			}},
		{"escher", {"escher", "escher_beta"}, 0, {{0.8, 0.7}},
			[](const In& i, const double* p, const double*) {
				const double l = 0.5 * std::log(i.r2), vc = 0.5 * (1.0 + std::cos(p[1])), vd = 0.5 * std::sin(p[1]);
				const double n = vc * i.phi + vd * l;
				return scaled(p[0] * std::exp(vc * l - vd * i.phi), std::cos(n), std::sin(n));
			}},
		{"foci", {"foci"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				// e is half of exp(x) and f is half of exp(-x), so e + f is cosh(x) and e - f is
				// sinh(x) from a single exponential.
				const double e = 0.5 * std::exp(i.x), f = 1.0 / (4.0 * e);
				return scaled(p[0] / (e + f - std::cos(i.y)), e - f, std::sin(i.y));
			}},
		{"lazysusan", {"lazysusan", "lazysusan_space", "lazysusan_twist", "lazysusan_spin", "lazysusan_x", "lazysusan_y"}, 0,
			{{0.8, 0.3, 0.6, 0.9, 0.2, -0.1}},
			[](const In& i, const double* p, const double*) {
				const double w = p[0], lx = p[4], ly = p[5];
				// The centre is at (lx, -ly), so ly is added to y here and subtracted again in
				// both results. Within the distance w the point is turned, and the twist fades to
				// 0 at the edge. Farther out it is only moved along its ray.
				const double u = i.x - lx, v = i.y + ly, rho = std::sqrt(u * u + v * v);
				if(rho < w)
				{
					const double a = std::atan2(v, u) + p[3] + p[2] * (w - rho);
					return V2{w * rho * std::cos(a) + lx, w * rho * std::sin(a) - ly};
				}
				const double k = w * (1.0 + p[1] / rho);
				return V2{k * u + lx, k * v - ly};
			}},
		{"loonie", {"loonie"}, 0, {{0.9}},
			[](const In& i, const double* p, const double*) {
				const double w2 = p[0] * p[0];
				// At the origin the root is infinite and its product with 0 is NaN, so the
				// expected point is bad there. Outside the radius w the point is only scaled.
				return i.r2 < w2 ? scaled(p[0] * std::sqrt(w2 / i.r2 - 1.0), i.x, i.y) : scaled(p[0], i.x, i.y);
			}},
		{"pre_blur", {"pre_blur"}, 5, {{0.8}},
			[](const In& i, const double* p, const double* u) {
				const double g = p[0] * (u[0] + u[1] + u[2] + u[3] - 2.0), a = 2.0 * PI * u[4];
				// The result is the shifted input point and is not multiplied by the weight, which
				// only sets the size of the shift.
				return V2{i.x + g * std::cos(a), i.y + g * std::sin(a)};
			}},
		{"modulus", {"modulus", "modulus_x", "modulus_y"}, 0, {{0.8, 0.6, 0.35}, {0.8, 0, 0}},
			[](const In& i, const double* p, const double*) { return scaled(p[0], modulusOf(i.x, p[1]), modulusOf(i.y, p[2])); }},
		{"oscilloscope", {"oscilloscope", "oscilloscope_separation", "oscilloscope_frequency", "oscilloscope_amplitude", "oscilloscope_damping"}, 0,
			{{0.8, 1, PI, 1, 0}, {0.8, 0.5, 1.3, 0.7, 0.4}},
			[](const In& i, const double* p, const double*) {
				const double f = 2.0 * PI * p[2];
				const double t = p[4] == 0.0 ? p[3] * std::cos(f * i.x) + p[1] : p[3] * std::exp(-std::fabs(i.x) * p[4]) * std::cos(f * i.x) + p[1];
				// Points between the curve and its mirror image have their y flipped. With a
				// damping of 0 the exponential would be 1, so both forms of t agree there.
				return std::fabs(i.y) <= t ? scaled(p[0], i.x, -i.y) : scaled(p[0], i.x, i.y);
			}},
		{"polar2", {"polar2"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0] / PI, i.theta, 0.5 * std::log(i.r2)); }},
		{"popcorn2", {"popcorn2", "popcorn2_x", "popcorn2_y", "popcorn2_c"}, 0, {{0.8, 0.3, -0.4, 1.7}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], i.x + p[1] * std::sin(std::tan(p[3] * i.y)), i.y + p[2] * std::sin(std::tan(p[3] * i.x)));
			}},
		{"scry", {"scry"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(1.0 / (i.r * (i.r2 + 1.0 / (p[0] + EPS))), i.x, i.y); }},
		{"separation", {"separation", "separation_x", "separation_xinside", "separation_y", "separation_yinside"}, 0,
			{{0.8, 0.5, 0.3, 0.7, -0.2}},
			[](const In& i, const double* p, const double*) {
				return V2{separationOf(p[0], i.x, p[1], p[2]), separationOf(p[0], i.y, p[3], p[4])};
			}},
		{"split", {"split", "split_xsize", "split_ysize"}, 0, {{0.8, 0.6, 1.3}},
			[](const In& i, const double* p, const double*) {
				// The signs cross over: the y coordinate with split_ysize decides the sign of x,
				// and the x coordinate with split_xsize decides the sign of y.
				return V2{std::cos(PI * i.y * p[2]) >= 0 ? p[0] * i.x : -p[0] * i.x, std::cos(PI * i.x * p[1]) >= 0 ? p[0] * i.y : -p[0] * i.y};
			}},
		{"splits", {"splits", "splits_x", "splits_y"}, 0, {{0.8, 0.25, -0.4}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], i.x >= 0 ? i.x + p[1] : i.x - p[1], i.y >= 0 ? i.y + p[2] : i.y - p[2]);
			}},
		{"stripes", {"stripes", "stripes_space", "stripes_warp"}, 0, {{0.8, 0.3, 0.6}},
			[](const In& i, const double* p, const double*) {
				// floor(x + 0.5) is the nearest integer, also for negative values: -1.2 gives n =
				// -1 and o = -0.2. The offset from the stripe's centre is then narrowed and bends
				// y by its square.
				const double n = std::floor(i.x + 0.5), o = i.x - n;
				return scaled(p[0], o * (1.0 - p[1]) + n, i.y + o * o * p[2]);
			}},
		{"wedge", {"wedge", "wedge_angle", "wedge_hole", "wedge_count", "wedge_swirl"}, 0, {{0.8, 0.5, 0.2, 3, 0.4}},
			[](const In& i, const double* p, const double*) { return wedgeLike(i.phi + p[4] * i.r, p[0] * (i.r + p[2]), p[1], p[3]); }},
		{"wedge_julia", {"wedge_julia", "wedge_julia_angle", "wedge_julia_count", "wedge_julia_power", "wedge_julia_dist"}, 1,
			{{0.8, 0.4, 2, 3, 0.6}, {0.8, 0.4, 2, -2, 0.6}},
			[](const In& i, const double* p, const double* u) {
				const double t = castInt32(std::fabs(p[3]) * u[0]);
				const double a = (i.phi + 2.0 * PI * t) / p[3];
				return wedgeLike(a, p[0] * std::pow(i.r2, p[4] / p[3] / 2.0), p[1], p[2]);
			}},
		{"wedge_sph", {"wedge_sph", "wedge_sph_angle", "wedge_sph_hole", "wedge_sph_count", "wedge_sph_swirl"}, 0, {{0.8, 0.5, 0.2, 3, 0.4}},
			[](const In& i, const double* p, const double*) {
				const double q = 1.0 / (i.r + EPS);
				return wedgeLike(i.phi + p[4] * q, p[0] * (q + p[2]), p[1], p[3]);
			}},
		{"whorl", {"whorl", "whorl_inside", "whorl_outside"}, 0, {{0.9, 0.6, -0.3}},
			[](const In& i, const double* p, const double*) {
				const double w = p[0];
				// The divisor w - r is positive inside the radius w and negative outside it, and
				// its size shrinks towards the edge, so the turn grows without limit there from
				// both sides.
				const double a = i.r < w ? i.phi + p[1] / (w - i.r) : i.phi + p[2] / (w - i.r);
				return scaled(w * i.r, std::cos(a), std::sin(a));
			}},
		{"waves2", {"waves2", "waves2_scalex", "waves2_scaley", "waves2_freqx", "waves2_freqy"}, 0, {{0.8, 0.3, -0.2, 2, 5}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], i.x + p[1] * std::sin(i.y * p[3]), i.y + p[2] * std::sin(i.x * p[4]));
			}},
		{"exp", {"exp"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0] * std::exp(i.x), std::cos(i.y), std::sin(i.y)); }},
		{"log", {"log_"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) { return scaled(p[0], 0.5 * std::log(i.r2), i.phi); }},
		{"sin", {"sin"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], std::sin(i.x) * std::cosh(i.y), std::cos(i.x) * std::sinh(i.y));
			}},
		{"cos", {"cos"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], std::cos(i.x) * std::cosh(i.y), -std::sin(i.x) * std::sinh(i.y));
			}},
		{"tan", {"tan"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				// tan and sec share this divisor, and csc and cot use the difference of cosh and
				// cos. That difference is 0 at the origin, where csc and cot therefore expect a
				// bad point.
				const double d = std::cos(2.0 * i.x) + std::cosh(2.0 * i.y);
				return scaled(p[0] / d, std::sin(2.0 * i.x), std::sinh(2.0 * i.y));
			}},
		{"sec", {"sec"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double d = std::cos(2.0 * i.x) + std::cosh(2.0 * i.y);
				return scaled(2.0 * p[0] / d, std::cos(i.x) * std::cosh(i.y), std::sin(i.x) * std::sinh(i.y));
			}},
		{"csc", {"csc"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double d = std::cosh(2.0 * i.y) - std::cos(2.0 * i.x);
				return scaled(2.0 * p[0] / d, std::sin(i.x) * std::cosh(i.y), -std::cos(i.x) * std::sinh(i.y));
			}},
		{"cot", {"cot"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double d = std::cosh(2.0 * i.y) - std::cos(2.0 * i.x);
				return scaled(p[0] / d, std::sin(2.0 * i.x), -std::sinh(2.0 * i.y));
			}},
		{"sinh", {"sinh"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], std::sinh(i.x) * std::cos(i.y), std::cosh(i.x) * std::sin(i.y));
			}},
		{"cosh", {"cosh"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				return scaled(p[0], std::cosh(i.x) * std::cos(i.y), std::sinh(i.x) * std::sin(i.y));
			}},
		{"tanh", {"tanh"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				// In the hyperbolic functions x and y change places in the divisor: here x goes
				// into cosh and y into cos.
				const double d = std::cos(2.0 * i.y) + std::cosh(2.0 * i.x);
				return scaled(p[0] / d, std::sinh(2.0 * i.x), std::sin(2.0 * i.y));
			}},
		{"sech", {"sech"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double d = std::cos(2.0 * i.y) + std::cosh(2.0 * i.x);
				return scaled(2.0 * p[0] / d, std::cos(i.y) * std::cosh(i.x), -std::sin(i.y) * std::sinh(i.x));
			}},
		{"csch", {"csch"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double d = std::cosh(2.0 * i.x) - std::cos(2.0 * i.y);
				return scaled(2.0 * p[0] / d, std::sinh(i.x) * std::cos(i.y), -std::cosh(i.x) * std::sin(i.y));
			}},
		{"coth", {"coth"}, 0, {{0.8}},
			[](const In& i, const double* p, const double*) {
				const double d = std::cosh(2.0 * i.x) - std::cos(2.0 * i.y);
				return scaled(p[0] / d, std::sinh(2.0 * i.x), std::sin(2.0 * i.y));
			}},
		{"auger", {"auger", "auger_freq", "auger_weight", "auger_sym", "auger_scale"}, 0, {{0.8, 1.5, 0.6, 0.7, 1.2}},
			[](const In& i, const double* p, const double*) {
				const double s = std::sin(p[1] * i.x), t = std::sin(p[1] * i.y);
				const double qy = i.y + p[2] * (p[4] * s / 2.0 + std::fabs(i.y) * s);
				const double qx = i.x + p[2] * (p[4] * t / 2.0 + std::fabs(i.x) * t);
				// auger_sym blends only the x coordinate between the old and the displaced value:
				// 0 keeps x and 1 takes qx. y takes the displacement in full.
				return scaled(p[0], i.x + p[3] * (qx - i.x), qy);
			}},
		{"flux", {"flux", "flux_spread"}, 0, {{0.8, 0.3}},
			[](const In& i, const double* p, const double*) {
				const double w = p[0], xp = i.x + w, xm = i.x - w;
				// xp and xm measure from the points (-w, 0) and (w, 0). The two inner roots are
				// the distances to them, and the outer root is taken of their ratio.
				const double k = w * (2.0 + p[1]) * std::sqrt(std::sqrt(i.y * i.y + xp * xp) / std::sqrt(i.y * i.y + xm * xm));
				const double a = (std::atan2(i.y, xm) - std::atan2(i.y, xp)) / 2.0;
				return scaled(k, std::cos(a), std::sin(a));
			}},
		{"mobius", {"mobius", "Re_A", "Im_A", "Re_B", "Im_B", "Re_C", "Im_C", "Re_D", "Im_D"}, 0, {{0.8, 0.5, 0.2, -0.3, 0.1, 0.4, -0.6, 1.1, 0.3}},
			[](const In& i, const double* p, const double*) {
				// Computes (A * z + B) / (C * z + D) for the complex point z: u is the numerator
				// and v the denominator. The result multiplies u with the conjugate of v and
				// divides by the squared length of v.
				const double ur = p[1] * i.x - p[2] * i.y + p[3], ui = p[1] * i.y + p[2] * i.x + p[4];
				const double vr = p[5] * i.x - p[6] * i.y + p[7], vi = p[5] * i.y + p[6] * i.x + p[8];
				return scaled(p[0] / (vr * vr + vi * vi), ur * vr + ui * vi, ui * vr - ur * vi);
			}},
	};
	return table;
}

// Ordinary points, points at and near 0, near the axes, and at large radii.
const V2 POINTS[] = {{0.3, -0.7}, {-1.2, 0.45}, {2.5, 1.7}, {-0.05, -0.9}, {0.62, 0.38}, {1e-7, -2e-7}, {0.0, 0.0}, {0.8, 1e-9},
	{-1e-9, -0.6}, {0.0, 1.3}, {-1.4, 0.0}, {150.0, -230.0}, {-1000.0, 400.0}};

// Two sets of uniform draws, so that both sides of every draw-dependent branch are taken.
const double DRAWS[2][5] = {{0.2, 0.55, 0.8, 0.35, 0.65}, {0.9, 0.05, 0.45, 0.7, 0.15}};

// flam3 replaces a point that is NaN or beyond 1e10 in either coordinate by a random one.
bool isBad(double x, double y)
{
	// The comparison is negated so that NaN, which fails both tests, counts as bad as well as
	// infinite and very large values. Exactly 1e10 is still good.
	auto bad = [](double v) { return !(v >= -1e10 && v <= 1e10); };
	return bad(x) || bad(y);
}

// The relative part covers large results and the absolute part results near 0. At 1000 the limit
// is about 1e-6, while an expected 0 accepts 1e-12. A NaN makes the comparison false and does not
// pass.
bool closeTo(double got, double want) { return std::fabs(got - want) <= 1e-9 * std::max(std::fabs(got), std::fabs(want)) + 1e-12; }

// Native calls of the compiled entry points: results are written through the first pointer, the vec2 point is passed
// by address and every real in a vector register, then on the stack, in order; extra trailing values are ignored.
typedef void (*InitFn)(double*, double, double, double, double, double, double, double, double, double, double, double, double);
// Both function types pass twelve reals, so a definition with more inputs, or with more internal
// values and draws together, cannot be called through them. The test asserts this limit before it
// makes a call.
typedef void (*EvalFn)(double*, const double*, double, double, double, double, double, double, double, double, double, double,
	double, double);

struct CompiledDefinition
{
	// The signatures are kept as indices into builder.virel_entry_sigs, because that vector grows
	// with each further variation and a reference into it could become invalid.
	const WorldNodeTransformDef* def = nullptr;
	size_t init_sig = 0, eval_sig = 0;
};

// The standard library, fmod as the CPU code generator defines it, and the emitted sources.
Virel::VMConstructionArgs programArgs(const OpenCLSourceBuilder& builder, bool real_is_double, bool native)
{
	Virel::VirtualMachine::init();
	Virel::VMConstructionArgs args;
	// Both settings have to agree with the precision given to the builder. Otherwise the literals
	// in the emitted text would have another type than its reals.
	args.real_is_double = real_is_double;
	args.floating_point_literals_default_to_double = real_is_double;
	// Native code is only needed where getJittedFunction is used. The type check, the interpreter
	// and the OpenCL output work without it.
	args.buildLLVMCode = native;
	Virel::registerMathExternals(args.external_functions);
	args.source_buffers.push_back(Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt"));
	args.source_buffers.push_back(new Virel::SourceBuffer("fmod buffer", "def fmod(real x, real y) real : _frem_(x, y)"));
	args.source_buffers.insert(args.source_buffers.end(), builder.virel_sources.begin(), builder.virel_sources.end());
	// The same signatures are used later to look up the definitions, so the builder must have
	// received all variations before this call.
	args.entry_point_sigs = builder.virel_entry_sigs;
	return args;
}

Virel::ValueRef interpret(Virel::VirtualMachine& vm, const Virel::FunctionSignature& sig, const std::vector<Virel::ValueRef>& args)
{
	const Virel::FunctionDefinitionRef def = vm.findDefinition(sig);
	// A missing definition is reported with its signature, because calling through a null
	// reference would end the whole test program.
	if(def.isNull())
		throw Virel::BaseException("no definition " + sig.toString());
	Virel::InterpreterState state;
	// The arguments are the whole stack of a fresh state, so the function's frame starts at index
	// 0. The order must be that of the signature, since nothing is matched by name.
	state.argument_stack = args;
	state.func_args_start.push_back(0);
	return def->invoke(state);
}

double doubleOf(const Virel::ValueRef& v)
{
	// The kind is tested before the static_cast, which checks nothing itself. A float here would
	// mean that the program was not built with double reals.
	if(v.isNull() || v->value_kind != Virel::Value::DoubleValueKind)
		throw Virel::BaseException("not a double: " + (v.isNull() ? std::string("null") : v->toString()));
	return static_cast<const Virel::DoubleValue&>(*v).value;
}

std::vector<double> interpretInit(Virel::VirtualMachine& vm, const Virel::FunctionSignature& sig, const std::vector<double>& inputs)
{
	std::vector<Virel::ValueRef> args;
	for(double v : inputs)
		args.push_back(new Virel::DoubleValue(v));
	const Virel::ValueRef result = interpret(vm, sig, args);
	std::vector<double> fields;
	// The fields come back in the order of the structure. The test passes them on to the eval
	// function in that order, just as it does with the internal values that the native init
	// writes.
	for(const Virel::ValueRef& f : static_cast<const Virel::StructureValue&>(*result).fields)
		fields.push_back(doubleOf(f));
	return fields;
}

V2 interpretEval(Virel::VirtualMachine& vm, const Virel::FunctionSignature& sig, const V2& point, const std::vector<double>& reals)
{
	// A vec2 is a structure with one field, a vector of two elements, so the point is wrapped
	// twice here and the result is unwrapped the same way below. Unlike the native call, the reals
	// that follow must be exactly those the function takes.
	std::vector<Virel::ValueRef> args = {new Virel::StructureValue(
		{new Virel::VectorValue({new Virel::DoubleValue(point.x), new Virel::DoubleValue(point.y)})})};
	for(double v : reals)
		args.push_back(new Virel::DoubleValue(v));
	const Virel::ValueRef result = interpret(vm, sig, args);
	const Virel::StructureValue& s = static_cast<const Virel::StructureValue&>(*result);
	const Virel::VectorValue& v = static_cast<const Virel::VectorValue&>(*s.fields.at(0));
	return {doubleOf(v.e.at(0)), doubleOf(v.e.at(1))};
}

} // namespace

// Emits every variation into one program and builds it without native code. A literal or call that
// only fits double would fail in the build, and the results themselves are not compared here.
TEST(Flam3VariationsTest, EveryVariationTypeChecksWithSinglePrecisionReals)
{
	// Devices without doubles run the texts with real = float and float literals.
	TransformRegistryRef registry = new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	OpenCLSourceBuilder builder(registry.getPointer(), false, false);
	for(const Row& row : rows())
	{
		const WorldNodeTransformDef* def = registry->find(row.name);
		ASSERT_NE(def, nullptr) << row.name;
		WorldNodeFlam3Variation v(def->name);
		v.variation_name = new WorldNodeString("variation_name", def->name);
		// The variation gets clones of the parameter nodes, so the definition in the registry,
		// which the other nodes refer to, keeps its own.
		for(const WorldNodeRef& p : def->input_params->children)
			v.params.push_back(p->clone());
		// Each call adds the variation's source and its entry signatures to the same builder, and
		// the program below is made from all of them together.
		v.emitOpenCLCode(builder);
	}
	try
	{
		Virel::VirtualMachine vm(programArgs(builder, false, false));
		for(const Virel::FunctionSignature& sig : builder.virel_entry_sigs)
			EXPECT_TRUE(vm.findDefinition(sig).nonNull()) << sig.toString();
	}
	catch(Virel::BaseException& e)
	{
		FAIL() << e.messageWithPosition();
	}
}

// Checks each row against its definition in the registry, compiles all definitions together, and
// then compares native code and interpreter with the reference for each parameter set, draw set
// and point. That makes 26 points per parameter set for each of the two.
TEST(Flam3VariationsTest, CompiledDefinitionsAgreeWithTheFlam3Formulas)
{
	TransformRegistryRef registry = new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	ASSERT_EQ(rows().size(), 99u);

	// One program of every definition, as the variation emitter writes it.
	OpenCLSourceBuilder builder(registry.getPointer(), true, false);
	std::vector<CompiledDefinition> compiled;
	std::set<std::string> names;
	for(const Row& row : rows())
	{
		SCOPED_TRACE(row.name);
		// Together with the count of 99 this makes sure that no variation is listed twice in place
		// of another one.
		EXPECT_TRUE(names.insert(row.name).second);
		CompiledDefinition c;
		c.def = registry->find(row.name);
		ASSERT_NE(c.def, nullptr);
		std::vector<std::string> inputs;
		for(const WorldNodeRef& p : c.def->input_params->children)
			inputs.push_back(p->name);
		// The order matters as well as the names, because the parameter sets are passed to the
		// init function by position.
		EXPECT_EQ(inputs, std::vector<std::string>(row.inputs.begin(), row.inputs.end()));
		EXPECT_EQ(c.def->numUnitRandoms(), row.unit_randoms);
		EXPECT_EQ(c.def->numGaussRandoms(), 0);
		ASSERT_LE(c.def->internal_params->children.size() + row.unit_randoms, 12u);
		ASSERT_LE(inputs.size(), 12u);

		WorldNodeFlam3Variation v(row.name);
		v.variation_name = new WorldNodeString("variation_name", row.name);
		for(const WorldNodeRef& p : c.def->input_params->children)
			v.params.push_back(p->clone());
		// The index is taken before the emitter runs. The emitter appends the init signature and
		// then the eval signature, and the assertion below checks that exactly two were added.
		c.init_sig = builder.virel_entry_sigs.size();
		c.eval_sig = c.init_sig + 1;
		v.emitOpenCLCode(builder);
		ASSERT_EQ(builder.virel_entry_sigs.size(), c.init_sig + 2);
		compiled.push_back(c);
	}

	// Native code, and the interpreter that constant folding also uses.
	Virel::VirtualMachineRef vm, interpreter;
	// Both machines are built from the same sources and differ only in whether native code is
	// made. FAIL leaves the test, so the loop below does not run with a machine that could not be
	// built.
	try
	{
		vm = new Virel::VirtualMachine(programArgs(builder, true, true));
		interpreter = new Virel::VirtualMachine(programArgs(builder, true, false));
	}
	catch(Virel::BaseException& e)
	{
		FAIL() << e.messageWithPosition();
	}

	for(size_t k = 0; k < rows().size(); ++k)
	{
		const Row& row = rows()[k];
		SCOPED_TRACE(row.name);
		// compiled has one entry per row in the same order, so the index k is valid for both.
		const Virel::FunctionSignature& init_sig = builder.virel_entry_sigs[compiled[k].init_sig];
		const Virel::FunctionSignature& eval_sig = builder.virel_entry_sigs[compiled[k].eval_sig];
		const InitFn init = reinterpret_cast<InitFn>(vm->getJittedFunction(init_sig));
		const EvalFn eval = reinterpret_cast<EvalFn>(vm->getJittedFunction(eval_sig));
		const size_t num_internals = compiled[k].def->internal_params->children.size();

		for(const std::vector<double>& set : row.parameter_sets)
		{
			ASSERT_EQ(set.size(), row.inputs.size());
			// Filled up with zeros to the twelve reals that the function type passes. The
			// reference gets the same array and reads only its own parameters.
			double p[12] = {};
			std::copy(set.begin(), set.end(), p);
			// Sixteen entries are enough for the internal values, which were asserted to be at
			// most twelve. The alignment suits code that moves two doubles as one 16-byte vector.
			alignas(16) double internals[16] = {};
			init(internals, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11]);
			// The interpreter gets the set without the zeros. The two init results are not
			// compared directly; a difference shows in the points computed from them.
			const std::vector<double> interpreted_internals = interpretInit(*interpreter, init_sig, set);
			ASSERT_EQ(interpreted_internals.size(), num_internals);

			for(const double* u : DRAWS)
				for(const V2& point : POINTS)
				{
					// The eval function's reals: the internal values, then the uniform draws.
					double a[12] = {};
					std::copy(internals, internals + num_internals, a);
					std::copy(u, u + row.unit_randoms, a + num_internals);
					alignas(16) double p_in[2] = {point.x, point.y};
					alignas(16) double native[2] = {};
					eval(native, p_in, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);

					// The interpreter goes on from its own internal values and not from the native
					// ones, so each of the two is tested through init and eval as a whole.
					std::vector<double> interpreted_args = interpreted_internals;
					interpreted_args.insert(interpreted_args.end(), u, u + row.unit_randoms);
					const V2 interpreted = interpretEval(*interpreter, eval_sig, point, interpreted_args);

					// The reference starts from the raw parameters and not from the internal
					// values. This way a mistake in the init function is found as well as one in
					// the eval function.
					const V2 want = row.ref(In(point.x, point.y), p, u);
					SCOPED_TRACE(testing::Message() << "point (" << point.x << ", " << point.y << "), parameters " << testing::PrintToString(set)
						<< ", draws " << u[0] << " " << u[1]);
					const V2 results[2] = {{native[0], native[1]}, interpreted};
					for(int b = 0; b < 2; ++b)
					{
						SCOPED_TRACE(b ? "interpreted" : "native");
						const V2& got = results[b];
						// For a bad point it is enough that the result is bad too. Which
						// coordinate is bad, and whether it is NaN, infinite or just too large,
						// may differ between the implementations.
						if(isBad(want.x, want.y))
							EXPECT_TRUE(isBad(got.x, got.y)) << "got (" << got.x << ", " << got.y << ")";
						else
						{
							EXPECT_PRED2(closeTo, got.x, want.x);
							EXPECT_PRED2(closeTo, got.y, want.y);
						}
					}
				}
		}
	}
}

// Runs the definitions as OpenCL C. All cases go into one buffer, one kernel call computes them,
// and the results are compared afterwards with the same references and the same tolerance as the
// native code.
TEST(Flam3VariationsTest, OpenCLCodeOfTheDefinitionsAgreesWithTheFlam3Formulas)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	// Only the first device is considered. The comparison needs doubles, because the tolerance is
	// far below the precision of a float.
	if(!runtime || runtime->devices.empty() || !runtime->devices[0]->supports_doubles)
		GTEST_SKIP() << "no OpenCL device with double support";
	const OpenCLDeviceRef device = runtime->devices[0];

	// The emitted Virel of every variation as OpenCL C, and a kernel that runs one (variation, parameters, draws,
	// point) case per work item: the case's init function, then its eval function on the point.
	TransformRegistryRef registry = new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	OpenCLSourceBuilder builder(registry.getPointer(), true, false);
	// A case is a record of 24 doubles: the row index at 0, the point at 1 and 2, up to twelve
	// parameters from 3, and the draws from 15. The code that fills the input buffer below must
	// keep to the same layout, and the case numbers are the row indices.
	std::string kernel = "__kernel void evalCases(__global const double* in, __global double* out)\n{\n"
		"\tconst size_t i = get_global_id(0);\n\t__global const double* c = in + i * 24;\n\tvec2 p;\n\tp.v = (double2)(c[1], c[2]);\n"
		"\tvec2 q;\n\tswitch((int)c[0])\n\t{\n";
	for(size_t k = 0; k < rows().size(); ++k)
	{
		const WorldNodeTransformDef* def = registry->find(rows()[k].name);
		ASSERT_NE(def, nullptr);
		WorldNodeFlam3Variation v(def->name);
		v.variation_name = new WorldNodeString("variation_name", def->name);
		for(const WorldNodeRef& p : def->input_params->children)
			v.params.push_back(p->clone());
		const size_t s = builder.virel_entry_sigs.size();
		v.emitOpenCLCode(builder);
		ASSERT_EQ(builder.virel_entry_sigs.size(), s + 2);

		// c[3 ...]: the inputs, then c[15 ...]: the uniform draws.
		std::string init_args, eval_args = "&p";
		for(size_t j = 0; j < def->input_params->numChildren(); ++j)
			init_args += (j ? ", c[" : "c[") + std::to_string(3 + j) + "]";
		// The internal values are read by name from the structure that the init function returns,
		// in the order in which the eval function takes them.
		for(const WorldNodeRef& q : def->internal_params->children)
			eval_args += ", r." + q->name;
		for(int j = 0; j < def->numUnitRandoms(); ++j)
			eval_args += ", c[" + std::to_string(15 + j) + "]";
		// Writes one case that calls init, keeps its result in r and passes its fields to eval.
		// The braces give each case its own r, whose type differs from row to row.
		kernel += "\tcase " + std::to_string(k) + ":\n\t{\n\t\tconst " + def->name + "_init_result r = " +
			builder.virel_entry_sigs[s].symbolName() + "(" + init_args + ");\n\t\tq = " + builder.virel_entry_sigs[s + 1].symbolName() +
			"(" + eval_args + ");\n\t\tbreak;\n\t}\n";
	}
	kernel += "\t}\n\tout[i * 2] = q.v.x;\n\tout[i * 2 + 1] = q.v.y;\n}\n";

	std::string source;
	try
	{
		Virel::VirtualMachine vm(programArgs(builder, true, false));
		Virel::OpenCLCode code;
		vm.buildOpenCLCode(code, {});
		// OpenCL C needs a declaration before its use: doubles are enabled first, then come the
		// structures, the functions that use them and at last the kernel that calls the functions.
		source = "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\n" + code.struct_def_code + code.function_code + kernel;
	}
	catch(Virel::BaseException& e)
	{
		FAIL() << e.messageWithPosition();
	}

	// Indices that lead from a work item back to its row, parameter set, draw set and point, so
	// the expected value can be computed after the run.
	struct Case
	{
		size_t row, set, draws, point;
	};
	std::vector<Case> cases;
	std::vector<double> in;
	for(size_t k = 0; k < rows().size(); ++k)
		for(size_t s = 0; s < rows()[k].parameter_sets.size(); ++s)
			for(size_t d = 0; d < 2; ++d)
				for(size_t j = 0; j < sizeof(POINTS) / sizeof(POINTS[0]); ++j)
				{
					// cases and in grow together: case i takes the 24 doubles from in[24 * i], and
					// the kernel writes its result to out[2 * i] and out[2 * i + 1].
					cases.push_back({k, s, d, j});
					std::vector<double> c(24, 0.0);
					c[0] = (double)k;
					c[1] = POINTS[j].x;
					c[2] = POINTS[j].y;
					std::copy(rows()[k].parameter_sets[s].begin(), rows()[k].parameter_sets[s].end(), c.begin() + 3);
					// All five draws are copied for every row. The generated case reads only as
					// many as its definition takes.
					std::copy(DRAWS[d], DRAWS[d] + 5, c.begin() + 15);
					in.insert(in.end(), c.begin(), c.end());
				}

	std::vector<double> out(cases.size() * 2);
	// Declared outside the try block so that the build log can still be printed when the build
	// throws.
	std::string log;
	try
	{
		OpenCLContextRef context = new OpenCLContext(device->opencl_platform_id);
		OpenCLCommandQueueRef queue = new OpenCLCommandQueue(context, device->opencl_device_id);
		OpenCLProgramRef program = OpenCLProgram::buildFromSource(source, context, {device}, "", log);
		OpenCLKernelRef k = new OpenCLKernel(program, "evalCases", device->opencl_device_id);
		OpenCLBuffer in_buffer, out_buffer;
		in_buffer.allocFromHost(context, in.data(), in.size() * sizeof(double));
		out_buffer.alloc(context, out.size() * sizeof(double), CL_MEM_READ_WRITE);
		k->setKernelArgBuffer(0, in_buffer);
		k->setKernelArgBuffer(1, out_buffer);
		// One work item per case. The work-group size is left to the OpenCL runtime by the null
		// pointer in the call.
		const size_t global = cases.size();
		ASSERT_EQ(runtime->clEnqueueNDRangeKernel(queue->command_queue, k->kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
		// CL_TRUE makes the read blocking, so out holds the results before the comparison below
		// starts and before the buffers go out of scope.
		ASSERT_EQ(runtime->clEnqueueReadBuffer(queue->command_queue, out_buffer.opencl_mem, CL_TRUE, 0, out.size() * sizeof(double),
					  out.data(), 0, nullptr, nullptr),
			CL_SUCCESS);
	}
	catch(Lumerin::Exception& e)
	{
		FAIL() << "OpenCL build or run failed: " << e.what() << "\n" << log;
	}

	for(size_t i = 0; i < cases.size(); ++i)
	{
		const Case& c = cases[i];
		const Row& row = rows()[c.row];
		const V2& point = POINTS[c.point];
		// The parameters come straight from the row without any zeros behind them, so a reference
		// that read more than its row declares would run past the end of the vector.
		const V2 want = row.ref(In(point.x, point.y), row.parameter_sets[c.set].data(), DRAWS[c.draws]);
		SCOPED_TRACE(testing::Message() << row.name << " at (" << point.x << ", " << point.y << "), parameters "
			<< testing::PrintToString(row.parameter_sets[c.set]) << ", draws " << c.draws);
		if(isBad(want.x, want.y))
			EXPECT_TRUE(isBad(out[i * 2], out[i * 2 + 1])) << "got (" << out[i * 2] << ", " << out[i * 2 + 1] << ")";
		else
		{
			EXPECT_PRED2(closeTo, out[i * 2], want.x);
			EXPECT_PRED2(closeTo, out[i * 2 + 1], want.y);
		}
	}
}
