#pragma once

#include "render/AlignedBuffer.h"

#include <cstddef>
#include <cstdint>

class Bitmap;
class Histogram;
namespace Nebulith
{
struct RealCurveEntry;
template <class Entry> struct CurveSplineTable;
}

/// One colour curve of the imaging (overall or a channel curve), evaluated without wrapping.
class ToneCurve
{
public:
	virtual ~ToneCurve() {}
	virtual float eval(float x) const = 0;
};

/// A colour curve given by its spline table (borrowed; it must outlive the tone mapping that uses it).
class SplineToneCurve : public ToneCurve
{
public:
	explicit SplineToneCurve(const Nebulith::CurveSplineTable<Nebulith::RealCurveEntry>& table_) : table(&table_) {}
	float eval(float x) const override;

private:
	const Nebulith::CurveSplineTable<Nebulith::RealCurveEntry>* table;
};

/// The per-render tone-mapping values, in the precision the tone mapper computes with. Curves are borrowed; a
/// null curve is the identity.
struct ToneMapParams
{
	float k1;  // brightness x 3
	float g;   // 1 / gamma
	float thr; // end of the linear region of the gamma curve
	float fp;  // thr^g
	float vib; // vibrancy
	float hp;  // highlight power, -1 when highlight power is off
	float bg[3];
	bool bg_first; // blend the background before the curves
	const ToneCurve* overall;
	const ToneCurve* red;
	const ToneCurve* green;
	const ToneCurve* blue;
	const ToneCurve* alpha;

	/// The values from the imaging's parameters (background: red, green, blue; its alpha is not used).
	static ToneMapParams make(double brightness, double gamma, double gamma_linear_threshold, double vibrancy,
		bool use_highlight_power, double highlight_power, const double background[3], bool apply_bg_before_curves);
};

/// Where tone-mapped pixels go: 8-bit pixels in the order blue, green, red, alpha, pixel (x, y) at byte
/// (y x width + x) x bytes_per_pixel. A Bitmap provides exactly this.
struct ToneMapTarget
{
	uint8_t* data;
	size_t width;
	size_t height;
	size_t bytes_per_pixel;

	static ToneMapTarget of(Bitmap& bitmap);
};

/// A thread's scratch for the tone-mapped cells of the window rows that one filtered output row reads; grows to the
/// size it is asked for.
class ToneMapScratch
{
public:
	struct alignas(16) Rgba
	{
		float v[4];
	};

	/// Storage for at least num_cells cells (contents undefined).
	Rgba* reserve(size_t num_cells)
	{
		if(cells.size() < num_cells)
			cells.resize(num_cells);
		return cells.data();
	}

	size_t capacity() const { return cells.size(); }

private:
	AlignedBuffer<Rgba, 16> cells;
};

/// The gamma curve x^g with a linear blend below thr (fp = thr^g); 0 for x <= 0 or NaN.
float gammaWithLinearThreshold(float x, float g, float thr, float fp);

/// Tone-maps one scaled cell c (red, green, blue, density) to rgb and returns its alpha.
float toneMapCell(const float c[4], float g, float vib, float hp, float thr, float fp, float rgb[3]);

/// A channel value to its byte: trunc(v x 256) clamped to 0..255, with NaN and values outside the int32 range
/// giving 0.
uint8_t channelToByte(float v);

/// Takes the next tile from the histogram's counter and tone-maps it; false when no tile is left.
bool toneMapNextTile(Histogram& histogram, const ToneMapTarget& output, ToneMapScratch& scratch, bool keep_alpha,
	const ToneMapParams& params);
bool toneMapNextTile(Histogram& histogram, Bitmap& output, ToneMapScratch& scratch, bool keep_alpha,
	const ToneMapParams& params);
