#pragma once

#include <cstdint>

/// Cellular ("crackle") pattern natives of generated transform code, and the simplex noise of the older one.
/// Pure functions of their arguments and constant tables, never throwing, called from JIT frames on every render
/// thread. A non-finite input, a cell size of 0 or a cell index too large for an int gives the point (NaN, NaN).
namespace Nebulith
{

struct CracklePoint
{
	double x, y;
};

/// Three-dimensional simplex noise (Gustavson's formulation) over the fixed tables, in about [-1, 1]. NaN when a
/// lattice coordinate does not fit an int.
double simplexNoise3(double x, double y, double z) noexcept;

/// The increasing piecewise map of [0, 1] onto [0, 1] that spreads the radius of crackle_internal (single precision).
float crackleRadialMap(float u) noexcept;

/// Index (0 .. 8) of the point nearest to p; the lower index on equal distances.
int crackleNearestPoint(const CracklePoint points[9], CracklePoint p) noexcept;

/// How close p lies to the edge of the cell of point 4 against its eight neighbours: 1 on the bisector towards
/// the nearest neighbour, smaller inside; a neighbour coinciding with the centre gives 1.
double crackleEdgeMetric(const CracklePoint points[9], CracklePoint p) noexcept;

/// crackle_old_internal(a0 .. a9): cell points jittered by simplex noise. result receives (x, y).
void crackleOldNative(double* result, double a0, double a1, double a2, double a3, double a4, double a5, double a6,
	double a7, double a8, double a9) noexcept;

/// crackle_internal(a0 .. a7): cell points jittered through hashed lookup tables. result receives (x, y).
void crackleNative(double* result, double a0, double a1, double a2, double a3, double a4, double a5, double a6,
	double a7) noexcept;

} // namespace Nebulith
