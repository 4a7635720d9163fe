/*
 * Turns an imaging node into the parameters and curves the tile tone mapper works with. The
 * constructor first reads every scalar setting, then builds five spline tables from the knots, and
 * throws at the first required part that is missing. Only after that does it fill the parameter
 * record and point it at its own curves. The toneMapNextTile overloads build such an object for
 * each call and pass its parameters on, the Bitmap one by way of a ToneMapTarget.
 */
#include "render/ImagingToneMap.h"

#include "render/RequiredNode.h"
#include "utils/Bitmap.h"
#include "world/WorldNodeImaging.h"

namespace
{

using namespace Nebulith;

double requiredReal(const WorldNodeRealRef& real, const char* name)
{
	return requiredNode(real, std::string("The imaging has no ") + name + ".").value;
}

bool optionalBool(const WorldNodeBoolRef& flag)
{
	return flag.nonNull() && flag->value;
}

// A curve's table, never wrapped; a curve without knots keeps the empty table, which evaluates to 0 as the
// world's own table does.
void buildToneCurveTable(RealCurveSplineTable& table, const WorldNodeCurveRef& curve, const std::string& name)
{
	buildRealCurveTable(table, requiredNode(curve, "The imaging has no " + name + " curve.").knots, false, 0.0f);
}

} // namespace

// The tables are declared before the curves, so they are already constructed, though still empty,
// when each curve is given its table here. The body fills them.
ImagingToneMap::ImagingToneMap(const WorldNodeImaging& imaging)
	: curves{ SplineToneCurve(tables[OVERALL]), SplineToneCurve(tables[RED]), SplineToneCurve(tables[GREEN]),
		  SplineToneCurve(tables[BLUE]), SplineToneCurve(tables[ALPHA]) }
{
	const double brightness = requiredReal(imaging.brightness, "brightness");
	const double gamma = requiredReal(imaging.flam3_gamma, "flam3_gamma");
	const double threshold = requiredReal(imaging.flam3_gamma_linear_threshold, "flam3_gamma_linear_threshold");
	const double vibrancy = requiredReal(imaging.flam3_vibrancy, "flam3_vibrancy");
	const bool use_highlight_power = optionalBool(imaging.flam3_use_highlight_power);
	const double highlight_power =
		use_highlight_power ? requiredReal(imaging.flam3_highlight_power, "flam3_highlight_power") : -1.0;
	const WorldNodeVec4& background =
		requiredNode(imaging.background_colour, "The imaging has no background_colour.");

	buildToneCurveTable(tables[OVERALL], imaging.overall_curve, "overall");
	// The diagonal of the row-major 4 x 4 channel-curve matrix.
	const int diagonal[4] = { 0, 5, 10, 15 };
	const char* channel_names[4] = { "red", "green", "blue", "alpha" };
	// The order RED, GREEN, BLUE, ALPHA of the enum must match diagonal and channel_names: c = 2
	// fills tables[BLUE] from matrix entry 10.
	for(int c = 0; c < 4; ++c)
		buildToneCurveTable(tables[RED + c], imaging.matrix_curves[diagonal[c]], channel_names[c]);

	tone_map_params = ToneMapParams::make(brightness, gamma, threshold, vibrancy, use_highlight_power,
		highlight_power, background.values, optionalBool(imaging.apply_bg_before_curves));
	tone_map_params.overall = &curves[OVERALL];
	tone_map_params.red = &curves[RED];
	tone_map_params.green = &curves[GREEN];
	tone_map_params.blue = &curves[BLUE];
	tone_map_params.alpha = &curves[ALPHA];
}

bool toneMapNextTile(Histogram& histogram, const ToneMapTarget& output, ToneMapScratch& scratch, bool keep_alpha,
	const WorldNodeImaging& imaging)
{
	// Has to outlive the inner call, because its parameters hold pointers to its curves.
	const ImagingToneMap tone_map(imaging);
	return toneMapNextTile(histogram, output, scratch, keep_alpha, tone_map.params());
}

bool toneMapNextTile(Histogram& histogram, Bitmap& output, ToneMapScratch& scratch, bool keep_alpha,
	const WorldNodeImaging& imaging)
{
	return toneMapNextTile(histogram, ToneMapTarget::of(output), scratch, keep_alpha, imaging);
}
