#pragma once

#include <vector>

namespace Nebulith
{

/// A pair of single-precision floats.
struct Vec2f
{
	float x;
	float y;
};

/// One knot of a scalar curve. Tension 0 gives the centred tangent, 1 the one-sided tangent of that side.
struct CurveKnot
{
	float time = 0.f; // Seconds for animation curves, the colour coordinate for colour curves.
	float value = 0.f;
	float back_tension = 0.f; // Shapes the tangent arriving at the knot.
	float forw_tension = 0.f; // Shapes the tangent leaving the knot.
};

/// One knot of a two-component curve; both components share the time and the tensions.
struct Vec2CurveKnot
{
	float time = 0.f;
	float x = 0.f;
	float y = 0.f;
	float back_tension = 0.f;
	float forw_tension = 0.f;
};

/// A scalar table entry. Tangents are slopes per unit of time.
struct RealCurveEntry
{
	float value;
	float in_tangent;
	float out_tangent;
};

/// A vec2 table entry.
struct Vec2CurveEntry
{
	float x;
	float y;
	float in_tangent_x;
	float in_tangent_y;
	float out_tangent_x;
	float out_tangent_y;
};

/// The evaluation table of a Hermite spline: m ascending times and m entries. The device program receives
/// exactly this layout (m times, then the entries' floats), so the entry structs hold nothing but floats.
template <class Entry>
struct CurveSplineTable
{
	std::vector<float> times;
	std::vector<Entry> entries;
};

typedef CurveSplineTable<RealCurveEntry> RealCurveSplineTable;
typedef CurveSplineTable<Vec2CurveEntry> Vec2CurveSplineTable;

/// Positive remainder of x modulo the period y, in [0, y).
float floatPosMod(float x, float y);

/// Strict weak order of knot times in which NaN comes after every number, so that sorting knots read from a
/// file stays well defined.
bool knotTimeLess(float a, float b);

/// Rebuilds the table from the knots (sorted in a private copy; of knots sharing a time only the first in list
/// order counts). With wrap the spline closes over one period after the first time. A single distinct time
/// gives a one-entry table that evaluates to that knot's value. Returns false, leaving the table untouched,
/// only for an empty knot list.
bool buildRealCurveTable(RealCurveSplineTable& table, const std::vector<CurveKnot>& knots, bool wrap, float period);
bool buildVec2CurveTable(Vec2CurveSplineTable& table, const std::vector<Vec2CurveKnot>& knots, bool wrap, float period);

/// The curve's value at t; wrap must be the flag the table was built with. An empty table gives 0.
float evalRealCurve(const RealCurveSplineTable& table, float t, bool wrap);
Vec2f evalVec2Curve(const Vec2CurveSplineTable& table, float t, bool wrap);

} // namespace Nebulith
