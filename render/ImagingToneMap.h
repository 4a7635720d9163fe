#pragma once

#include "render/ToneMapping.h"
#include "world/CurveSplineTable.h"

namespace Nebulith
{
class WorldNodeImaging;
}

/// The tone-mapping settings of one imaging node: its brightness, gamma, linear threshold, vibrancy, highlight
/// power and background as ToneMapParams, and its overall, red, green, blue and alpha curves (channel-matrix
/// entries 0, 5, 10 and 15). The curves get spline tables of their own, built from the knots without wrapping, so
/// that a cloned world, whose curve tables stay empty until its next updateAnimation, maps like the original.
/// params() points into this object, which is therefore neither copied nor moved.
class ImagingToneMap
{
public:
	/// An absent flam3_use_highlight_power or apply_bg_before_curves counts as false; flam3_highlight_power is
	/// needed only when highlight power is on. Throws Lumerin::Exception "Error: The imaging has no <name>." for a
	/// missing parameter, or "... no <overall, red, green, blue or alpha> curve." for a missing curve.
	explicit ImagingToneMap(const Nebulith::WorldNodeImaging& imaging);
	ImagingToneMap(const ImagingToneMap&) = delete;
	ImagingToneMap& operator=(const ImagingToneMap&) = delete;

	const ToneMapParams& params() const { return tone_map_params; }

private:
	enum { OVERALL, RED, GREEN, BLUE, ALPHA, NUM_CURVES };
	Nebulith::RealCurveSplineTable tables[NUM_CURVES];
	SplineToneCurve curves[NUM_CURVES];
	ToneMapParams tone_map_params;
};

/// Takes the next tile from the histogram's counter and tone-maps it with the imaging's current settings; false
/// when no tile is left. The settings are read before a tile is taken, so an imaging that lacks a parameter throws
/// (as ImagingToneMap does) without using up a tile.
bool toneMapNextTile(Histogram& histogram, const ToneMapTarget& output, ToneMapScratch& scratch, bool keep_alpha,
	const Nebulith::WorldNodeImaging& imaging);
bool toneMapNextTile(Histogram& histogram, Bitmap& output, ToneMapScratch& scratch, bool keep_alpha,
	const Nebulith::WorldNodeImaging& imaging);
