/*
 * Evaluates two cellular warps, along with the gradient noise that jitters one of them. Both
 * natives turn their arguments into a polar point p, jitter a 3 x 3 block of cell points near it,
 * pick the nearest as the centre, and measure how far p has moved towards its neighbours. That
 * measure, raised to a power, rescales the offset of p from the centre. The older native rebuilds
 * its block around the nearest point first, while the newer one keeps its single block. No state
 * is kept between calls.
 */
#include "render/CrackleNoise.h"

#include "render/CrackleNoiseTables.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace Nebulith
{

namespace
{

const double TWO_PI = 6.283185307179586;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Cell and lattice indices stay within +-2^30, so that neighbours (+-1) and sums of three need no wider type.
const double INDEX_LIMIT = 1073741824.0;

// floor(v) as an int; false for NaN and for values beyond the index limit.
bool floorToIndex(double v, int32_t& out)
{
	// The range test has to come before the cast, since converting a double that an int cannot
	// hold is undefined.
	const double f = std::floor(v);
	if(!(f >= -INDEX_LIMIT && f <= INDEX_LIMIT))
		return false;
	out = (int32_t)f;
	return true;
}

bool allFinite(std::initializer_list<double> values)
{
	for(double v : values)
		if(!std::isfinite(v))
			return false;
	return true;
}

void writeNaN(double* result)
{
	result[0] = NaN;
	result[1] = NaN;
}

double sq(double v) { return v * v; }

// Below bound, the map is (sqrt(a - (c - u) * b) - d) * e. With b and e both negative, the root
// shrinks as u grows while the result rises.
struct RadialPiece
{
	float bound, c, b, a, d, e;
};

// Bounds must ascend for the search to work, and adjacent pieces must agree where they meet: at u
// = 0.20925808 the first two both give about 0.1.
const RadialPiece radial_pieces[8] = {
	{ 0.20925808f, 0.f, -0.84548724f, 4.467804f, 2.113718f, -2.3655f },
	{ 0.4100613f, -0.004227436f, -2.5364616f, 4.8323765f, 2.1982667f, -0.7885f },
	{ 0.59184104f, -0.029592052f, -5.072923f, 6.011877f, 2.4519129f, -0.39425f },
	{ 0.7979286f, -0.10568590f, -8.454872f, 8.756896f, 2.9592052f, -0.23655f },
	{ 0.9184105f, -0.020080321f, -6.763898f, 6.6498795f, 2.578736f, -0.2956875f },
	{ 0.97928554f, 0.20820123f, -4.227436f, 3.3043878f, 1.8177975f, -0.4731f },
	{ 0.9940816f, 0.45237795f, -2.5364616f, 1.3811591f, 1.1752272f, -0.7885f },
	{ std::numeric_limits<float>::infinity(), 0.6980403f, -1.2078389f, 0.36471868f, 0.60391945f, -1.65585f },
};

// The nine cell points of the older crackle around the centre cell; false when a noise value is undefined.
bool oldCellPoints(int32_t cx, int32_t cy, double z, double cs, double amplitude, CracklePoint points[9])
{
	for(int32_t i = 0; i < 3; ++i)
		for(int32_t j = 0; j < 3; ++j)
		{
			// Noise is sampled at absolute cell coordinates, so a cell keeps the same point
			// whichever centre the block is built around.
			const double X = (double)(cx - 1 + i);
			const double Y = (double)(cy - 1 + j);
			const double nx = simplexNoise3(2.5 * X, 2.5 * Y, z);
			const double ny = simplexNoise3(2.5 * Y + 30.2, 2.5 * X - 12.1, z + 19.8);
			if(std::isnan(nx) || std::isnan(ny))
				return false;
			points[3 * i + j] = CracklePoint{ (nx * amplitude + X) * cs, (ny * amplitude + Y) * cs };
		}
	return true;
}

} // namespace

double simplexNoise3(double x, double y, double z) noexcept
{
	using namespace CrackleNoiseTables;
	const double s = (x + y + z) * (1.0 / 3.0);
	int32_t i, j, k;
	if(!floorToIndex(x + s, i) || !floorToIndex(y + s, j) || !floorToIndex(z + s, k))
		return NaN;
	// Summed as doubles, because three indices of 2^30 add up to 3221225472, more than int32_t
	// holds.
	const double t = ((double)i + (double)j + (double)k) * (1.0 / 6.0);
	const double x0 = x - (i - t), y0 = y - (j - t), z0 = z - (k - t);

	int i1, j1, k1, i2, j2, k2;
	// Ranks the offsets to choose the path through the simplex: the largest axis steps first, then
	// the second. Offsets (0.5, 0.2, 0.1) step to (1, 0, 0), then (1, 1, 0).
	if(x0 >= y0)
	{
		if(y0 >= z0)      { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
		else if(x0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 0; k2 = 1; }
		else              { i1 = 0; j1 = 0; k1 = 1; i2 = 1; j2 = 0; k2 = 1; }
	}
	else
	{
		if(y0 < z0)       { i1 = 0; j1 = 0; k1 = 1; i2 = 0; j2 = 1; k2 = 1; }
		else if(x0 < z0)  { i1 = 0; j1 = 1; k1 = 0; i2 = 0; j2 = 1; k2 = 1; }
		else              { i1 = 0; j1 = 1; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
	}

	const double corners[4][3] = {
		{ x0, y0, z0 },
		{ x0 - i1 + 1.0 / 6.0, y0 - j1 + 1.0 / 6.0, z0 - k1 + 1.0 / 6.0 },
		{ x0 - i2 + 1.0 / 3.0, y0 - j2 + 1.0 / 3.0, z0 - k2 + 1.0 / 3.0 },
		{ x0 - 1.0 + 0.5, y0 - 1.0 + 0.5, z0 - 1.0 + 0.5 },
	};
	// Masking the unsigned value wraps negative indices too, so -1 becomes 1023. The largest
	// lookup is then 1023 + 1 + 1023 = 2047, the last table entry.
	const uint32_t ii = (uint32_t)i & 1023, jj = (uint32_t)j & 1023, kk = (uint32_t)k & 1023;
	const uint32_t g[4] = {
		simplex_perm[ii + simplex_perm[jj + simplex_perm[kk]]],
		simplex_perm[ii + i1 + simplex_perm[jj + j1 + simplex_perm[kk + k1]]],
		simplex_perm[ii + i2 + simplex_perm[jj + j2 + simplex_perm[kk + k2]]],
		simplex_perm[ii + 1 + simplex_perm[jj + 1 + simplex_perm[kk + 1]]],
	};

	double sum = 0.0;
	for(int c = 0; c < 4; ++c)
	{
		const double* p = corners[c];
		const double q = 0.6 - p[0] * p[0] - p[1] * p[1] - p[2] * p[2];
		// The fourth power below would lose the sign of q, so corners beyond the falloff radius
		// must be dropped here.
		if(q > 0)
		{
			const double* grad = simplex_gradients[g[c]];
			sum += (q * q) * (q * q) * (grad[0] * p[0] + grad[1] * p[1] + grad[2] * p[2]);
		}
	}
	return 32.0 * sum;
}

float crackleRadialMap(float u) noexcept
{
	int r = 0;
	// Stopping at 7 keeps a NaN, which fails every comparison, inside the table; it then comes out
	// of the root as NaN.
	while(r < 7 && !(radial_pieces[r].bound > u))
		++r;
	const RadialPiece& p = radial_pieces[r];
	return (std::sqrt(p.a - (p.c - u) * p.b) - p.d) * p.e;
}

int crackleNearestPoint(const CracklePoint points[9], CracklePoint p) noexcept
{
	int best = 0;
	double best_d2 = sq(points[0].x - p.x) + sq(points[0].y - p.y);
	for(int i = 1; i < 9; ++i)
	{
		const double d2 = sq(points[i].x - p.x) + sq(points[i].y - p.y);
		if(d2 < best_d2)
		{
			best = i;
			best_d2 = d2;
		}
	}
	return best;
}

double crackleEdgeMetric(const CracklePoint points[9], CracklePoint p) noexcept
{
	const CracklePoint c = points[4];
	double e = -1e100;
	for(int i = 0; i < 9; ++i)
	{
		if(i == 4)
			continue;
		const double dx = points[i].x - c.x, dy = points[i].y - c.y;
		// Projects p onto the line to the neighbour, in units of half its length: with c at (0, 0)
		// and a neighbour at (2, 0), p = (0.5, 0) gives 0.5. Coinciding points would divide 0 by
		// 0.
		const double v = (dx == 0 && dy == 0) ? 1.0 : 2 * ((p.x - c.x) * dx + (p.y - c.y) * dy) / (dx * dx + dy * dy);
		if(v > e)
			e = v;
	}
	return e;
}

void crackleOldNative(double* result, double a0, double a1, double a2, double a3, double a4, double a5, double a6,
	double a7, double a8, double a9) noexcept
{
	if(!allFinite({ a0, a1, a2, a3, a4, a5, a6, a7, a8, a9 }) || a5 == 0)
		return writeNaN(result);

	const double theta = a3 * TWO_PI;
	// The mean of a0 and a1, shifted by up to 0.125 either way while a2 is in [0, 1].
	const double r = (a0 + a1) * 0.5 + (a2 - 0.5) * 0.25;
	const CracklePoint p{ r * std::sin(theta), r * std::cos(theta) };

	const double cs = a5;
	int32_t cx, cy;
	if(!floorToIndex(p.x * (1 / cs), cx) || !floorToIndex(p.y * (1 / cs), cy))
		return writeNaN(result);
	const double z = a9 * 2.5;

	CracklePoint points[9];
	if(!oldCellPoints(cx, cy, z, cs, a7, points))
		return writeNaN(result);
	const int k = crackleNearestPoint(points, p);
	// Index 3 * i + j splits back into column and row: k = 5 moves the cell by 0 columns and +1
	// row. The block is then rebuilt because crackleEdgeMetric takes point 4 as the centre.
	cx += k / 3 - 1;
	cy += k % 3 - 1;
	if(!oldCellPoints(cx, cy, z, cs, a7, points))
		return writeNaN(result);

	const double e = crackleEdgeMetric(points, p);
	const CracklePoint c = points[4];
	// The tiny term avoids dividing by zero at e = 0 and is lost in rounding at ordinary sizes.
	// With e = 0.25, a6 = 0.5 and a8 = 1 the offset doubles.
	const double f = std::pow(e + 1e-100, a6) * a8 / (e + 1e-100);
	result[0] = ((p.x - c.x) * f + c.x) * a4;
	result[1] = ((p.y - c.y) * f + c.y) * a4;
}

void crackleNative(double* result, double a0, double a1, double a2, double a3, double a4, double a5, double a6,
	double a7) noexcept
{
	using namespace CrackleNoiseTables;
	if(!allFinite({ a0, a1, a2, a3, a4, a5, a6, a7 }) || a3 == 0)
		return writeNaN(result);

	// A negative a0 gives NaN here, which floorToIndex rejects below.
	const double r = (double)crackleRadialMap((float)std::sqrt(a0));
	const double theta = a1 * TWO_PI;
	const CracklePoint p{ r * std::sin(theta), r * std::cos(theta) };

	const double cs = a3;
	int32_t cx, cy;
	// Unjittered points lie at (X + 1) * cs, so the half shift centres the block on the closest
	// one: 2.3 cells gives index 1, whose point is at 2 cells.
	if(!floorToIndex(p.x * (1 / cs) - 0.5, cx) || !floorToIndex(p.y * (1 / cs) - 0.5, cy))
		return writeNaN(result);
	// Bounding a7 first keeps both the cast and layer + 1 within an int. The cast drops the
	// fraction towards zero.
	if(!(std::fabs(a7) < INDEX_LIMIT))
		return writeNaN(result);
	const int32_t layer = (int32_t)a7;
	const uint8_t hz0 = hash_z[(uint32_t)layer & 255];
	const uint8_t hz1 = hash_z[(uint32_t)(layer + 1) & 255];

	CracklePoint points[9];
	for(int32_t i = 0; i < 3; ++i)
		for(int32_t j = 0; j < 3; ++j)
		{
			const int32_t X = cx - 1 + i;
			const int32_t Y = cy - 1 + j;
			const uint8_t hx = hash_x[(uint32_t)X & 255];
			const uint8_t hy = hash_y[(uint32_t)Y & 255];
			// The XOR of three bytes stays within 0 .. 255, and the jitter repeats every 256
			// cells. The y jitter uses the next layer's hash, so it equals the x jitter of the
			// same cell one layer up.
			const float jx = jitter[hx ^ hz0 ^ hy] - 0.5f;
			const float jy = jitter[hx ^ hz1 ^ hy] - 0.5f;
			points[3 * i + j] = CracklePoint{ ((double)jx * a5 + (double)((float)X + 0.5f) + 0.5) * cs,
				((double)jy * a5 + (double)((float)Y + 0.5f) + 0.5) * cs };
		}

	const int k = crackleNearestPoint(points, p);
	const CracklePoint c = points[k];
	// Moved far away after c is copied, so the loop needs no skip: the centre itself would give 0
	// / 0, whereas this distant point gives a value near zero.
	points[k] = CracklePoint{ 1e10, 1e10 };

	double e = -1e10;
	for(int i = 0; i < 9; ++i)
	{
		const double dx = points[i].x - c.x, dy = points[i].y - c.y;
		const double v = 2 * ((p.x - c.x) * dx + (p.y - c.y) * dy) / (dx * dx + dy * dy);
		if(v > e)
			e = v;
	}

	// Only the base of the power is rounded to single precision; the divisor stays double. At e =
	// 0 the base becomes 0, so a positive a4 gives f = 0 and the result is c * a2.
	const double f = std::pow((double)(float)(e + 1e-100), a4) * a6 / (e + 1e-100);
	result[0] = ((p.x - c.x) * f + c.x) * a2;
	result[1] = ((p.y - c.y) * f + c.y) * a2;
}

} // namespace Nebulith
