/*
 * Fills three knot arrays in one pass of random draws, then moves them into curve nodes and
 * attaches the finished colouring to the destination.
 */
#include "world/RandomPalette.h"

#include "utils/Exception.h"
#include "utils/PCG32.h"
#include "utils/StringUtils.h"
#include "world/WorldNodeColouring.h"
#include "world/WorldNodeIFS.h"

#include <vector>

namespace Nebulith
{

namespace
{

WorldNodeCurveRef makeCurve(const std::string& name, std::vector<CurveKnot>& knots)
{
	WorldNodeCurveRef curve = new WorldNodeCurve(name);
	// The swap avoids a copy and leaves the caller's vector with what the new curve held.
	curve->knots.swap(knots);
	return curve;
}

} // namespace

void randomisePalette(WorldNodeIFSRef template_ifs, WorldNodeIFSRef dest, int32_t num_colour_nodes, PCG32& rng)
{
	if(dest.isNull())
		return;
	if(num_colour_nodes < 2)
		throw Lumerin::Exception("A random palette needs at least two colour nodes (got " +
			int32ToString(num_colour_nodes) + ").");

	const size_t n = (size_t)num_colour_nodes;
	std::vector<CurveKnot> hue(n), saturation(n), value(n);
	// Five knots give a step of 0.25 and times 0, 0.25, 0.5, 0.75 and 1.
	const float step = 1.0f / float(num_colour_nodes - 1);
	for(size_t i = 0; i < n; ++i)
	{
		// Separate statements fix the order of the draws, so one generator state gives one
		// palette.
		const double u1 = rng.unitRandom();
		const double u2 = rng.unitRandom();
		const double u3 = rng.unitRandom();
		const double u4 = rng.unitRandom();
		const double u5 = rng.unitRandom();
		const float t = float(i) * step;
		hue[i].time = saturation[i].time = value[i].time = t;
		hue[i].value = (float)u1;
		saturation[i].value = (float)u2 * 0.6f + 0.3f;
		// Mostly bright colours, sometimes values below zero that darken the palette.
		const float f = u3 >= 0.15 ? 0.9f : -0.8f;
		// Bright knots run from 0.4 up to about 1.48, dark ones from 0.4 down to about -0.56.
		value[i].value = (float)(u4 * u5) * f * 1.2f + 0.4f;
	}

	WorldNodeColouringRef colouring = new WorldNodeColouring("Colouring");
	colouring->hue = makeCurve("hue", hue);
	colouring->saturation = makeCurve("saturation", saturation);
	colouring->value = makeCurve("value", value);
	dest->colouring = colouring;
}

} // namespace Nebulith
