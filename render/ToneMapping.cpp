/*
 * Turns the film's accumulated cells into 8-bit pixels, one tile at a time. Each cell is scaled by
 * the logarithm of its density, goes through gamma, vibrancy and highlight handling, and then
 * through the colour curves and the background blend. Without supersampling one cell becomes one
 * pixel; otherwise shaded cells are kept in a ring of rows and a weighted sum of them gives the
 * pixel. Threads share the histogram and the target, but each needs its own scratch.
 */
#include "render/ToneMapping.h"

#include "render/Histogram.h"
#include "utils/Bitmap.h"
#include "world/CurveSplineTable.h"

#include <algorithm>
#include <emmintrin.h>
#include <cmath>
#include <cstdint>
#include <limits>

ToneMapParams ToneMapParams::make(double brightness, double gamma, double gamma_linear_threshold, double vibrancy,
	bool use_highlight_power, double highlight_power, const double background[3], bool apply_bg_before_curves)
{
	ToneMapParams p;
	p.k1 = float(brightness * 3.0);
	p.g = float(1.0 / gamma);
	p.thr = float(gamma_linear_threshold);
	// Raised to the already rounded float exponent, the one gammaWithLinearThreshold uses, so that
	// the two parts of the gamma curve meet at the threshold.
	p.fp = float(std::pow(gamma_linear_threshold, double(p.g)));
	p.vib = float(vibrancy);
	p.hp = use_highlight_power ? float(highlight_power) : -1.0f;
	for(int i = 0; i < 3; ++i)
		p.bg[i] = float(background[i]);
	p.bg_first = apply_bg_before_curves;
	// Curves start as the identity; a caller that wants some sets the pointers afterwards.
	p.overall = p.red = p.green = p.blue = p.alpha = nullptr;
	return p;
}

float SplineToneCurve::eval(float x) const
{
	return Nebulith::evalRealCurve(*table, x, false);
}

ToneMapTarget ToneMapTarget::of(Bitmap& bitmap)
{
	return ToneMapTarget{ bitmap.getData(), bitmap.getWidth(), bitmap.getHeight(), bitmap.getBytesPerPixel() };
}

float gammaWithLinearThreshold(float x, float g, float thr, float fp)
{
	// Written as a negated test so that NaN also gives 0. A threshold of 0 never reaches the
	// division below, because each positive x is then at or above it.
	if(!(x > 0.0f))
		return 0.0f;
	if(x >= thr)
		return std::pow(x, g);
	const float inv_thr = 1.0f / thr;
	// The weight t moves from the straight line x * fp / thr at 0 to the power curve at thr. With
	// g = 0.5, thr = 0.04 and fp = 0.2, x = 0.01 gives t = 0.25 and 0.1 * 0.25 + 0.75 * 0.01 * 5 =
	// 0.0625.
	const float t = x * inv_thr;
	return std::pow(x, g) * t + (1.0f - t) * x * (inv_thr * fp);
}

float toneMapCell(const float c[4], float g, float vib, float hp, float thr, float fp, float rgb[3])
{
	const float a = c[3];
	if(!(a > 0.0f))
	{
		rgb[0] = rgb[1] = rgb[2] = 0.0f;
		return 0.0f;
	}

	const float ga = gammaWithLinearThreshold(a, g, thr, fp);
	const float ls = ga * vib / a;
	const float alpha = std::min(std::max(ga, 0.0f), 1.0f);

	// A black cell keeps its alpha but leaves here, since its largest channel is 0 and would be
	// divided by below.
	if(ls == 0.0f || std::isnan(ls) || (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f))
	{
		rgb[0] = rgb[1] = rgb[2] = 0.0f;
		return alpha;
	}

	float m = c[0];
	if(m < c[1])
		m = c[1];
	if(m < c[2])
		m = c[2];
	const float inv_m = 1.0f / m;

	if(hp > 0.0f && m * ls > 1.0f)
	{
		const float k = std::pow(inv_m / ls, hp);
		for(int i = 0; i < 3; ++i)
			rgb[i] = m - (m - c[i] * inv_m) * k;
	}
	else
	{
		// j mixes two scalings of a cell that is too bright: 1 multiplies by ls, 0 divides by the
		// largest channel. For c = (2, 1, 0) and ls = 1, hp = -1 gives (2, 1, 0) and hp = 0 gives
		// (1, 0.5, 0). Cells within range take plain ls.
		const float j = (m * ls > 1.0f) ? std::min(-hp, 1.0f) : 1.0f;
		for(int i = 0; i < 3; ++i)
			rgb[i] = ((1.0f - j) * inv_m + j * ls) * c[i];
	}

	if(vib != 1.0f)
		for(int i = 0; i < 3; ++i)
			rgb[i] += std::pow(c[i], g) * (1.0f - vib);

	// The colour leaves here divided by alpha, so that shadeCell's rgb * a + background * (1 - a)
	// weights it by alpha just once.
	if(alpha > 0.0f)
	{
		const float inv_alpha = 1.0f / alpha;
		for(int i = 0; i < 3; ++i)
			rgb[i] = rgb[i] * inv_alpha;
	}
	else
		rgb[0] = rgb[1] = rgb[2] = 0.0f;

	return alpha;
}

uint8_t channelToByte(float v)
{
	// trunc(v x 256) as int32, where NaN and out-of-range values give the lowest int32, which clamps to 0.
	const float scaled = v * 256.0f;
	int32_t n;
	// Converting a float outside the int32 range is undefined in C++, so the range is tested
	// first; NaN fails both comparisons. In range, 0.5 gives 128, and 1.0 gives 256, which is
	// clamped to 255.
	if(scaled >= -2147483648.0f && scaled < 2147483648.0f)
		n = int32_t(scaled);
	else
		n = std::numeric_limits<int32_t>::min();
	if(n >= 255)
		return 255;
	if(n > 0)
		return uint8_t(n);
	return 0;
}

namespace
{

inline float applyCurve(const ToneCurve* curve, float x)
{
	return curve ? curve->eval(x) : x;
}

inline float channelCurve(const ToneMapParams& p, const ToneCurve* channel, float x)
{
	return applyCurve(channel, applyCurve(p.overall, x));
}

// Scales a cell by its log density, tone-maps it and applies the colour step, giving the RGBA to write or filter.
inline void shadeCell(const float cell[4], float k1, float k2, const ToneMapParams& p, bool keep_alpha, float out[4])
{
	const float density = cell[3];
	float s = 1.0f;
	// An empty cell keeps the factor 1, which avoids 0 / 0. With k1 = 3, k2 = 0.01 and density 100
	// the factor is 3 * ln 2 / 100, about 0.0208, and the scaled density about 2.08.
	if(density != 0.0f && !std::isnan(density))
		s = std::log(k2 * density + 1.0f) * k1 / density;
	const float c[4] = { cell[0] * s, cell[1] * s, cell[2] * s, cell[3] * s };

	float rgb[3];
	const float a = toneMapCell(c, p.g, p.vib, p.hp, p.thr, p.fp, rgb);

	if(!p.bg_first)
	{
		out[0] = channelCurve(p, p.red, rgb[0]);
		out[1] = channelCurve(p, p.green, rgb[1]);
		out[2] = channelCurve(p, p.blue, rgb[2]);
		if(keep_alpha)
			out[3] = a;
		else
		{
			for(int i = 0; i < 3; ++i)
				out[i] = out[i] * a + p.bg[i] * (1.0f - a);
			out[3] = 1.0f;
		}
	}
	else if(!keep_alpha)
	{
		// Here the curves act on the blended colour, so they change the background as well; in the
		// branch above it is added after them and stays as given.
		out[0] = channelCurve(p, p.red, rgb[0] * a + p.bg[0] * (1.0f - a));
		out[1] = channelCurve(p, p.green, rgb[1] * a + p.bg[1] * (1.0f - a));
		out[2] = channelCurve(p, p.blue, rgb[2] * a + p.bg[2] * (1.0f - a));
		out[3] = 1.0f;
	}
	else
	{
		out[0] = channelCurve(p, p.red, rgb[0]);
		out[1] = channelCurve(p, p.green, rgb[1]);
		out[2] = channelCurve(p, p.blue, rgb[2]);
		out[3] = channelCurve(p, p.alpha, a);
	}
}

// Reads a cell that other threads may be adding into (state 4).
inline void loadCell(const HistogramCell& cell, float out[4])
{
	// Each float is read whole, but the four may come from different moments of a running render.
	for(int i = 0; i < 4; ++i)
		__atomic_load(&cell.v[i], &out[i], __ATOMIC_RELAXED);
}

inline void writePixel(const ToneMapTarget& t, int x, int y, const float rgba[4])
{
	uint8_t* p = t.data + (size_t(y) * t.width + size_t(x)) * t.bytes_per_pixel;
	p[0] = channelToByte(rgba[2]);
	p[1] = channelToByte(rgba[1]);
	p[2] = channelToByte(rgba[0]);
	p[3] = channelToByte(rgba[3]);
}

} // namespace

void Histogram::toneMapTile(const ToneMapTarget& output, ToneMapScratch& scratch, bool keep_alpha,
	const ToneMapParams& params, int x0, int x1, int y0, int y1) const
{
	// writePixel stores four bytes per pixel, so narrower targets are refused.
	if(!cells || output.bytes_per_pixel < 4)
		return;
	x0 = std::max(x0, 0);
	y0 = std::max(y0, 0);
	x1 = std::min({ x1, int(width), int(std::min<size_t>(output.width, size_t(INT32_MAX))) });
	y1 = std::min({ y1, int(height), int(std::min<size_t>(output.height, size_t(INT32_MAX))) });
	if(x0 >= x1 || y0 >= y1)
		return;

	const int wc = int(cellsWide());
	const int hc = int(cellsHigh());
	const float k1 = params.k1;
	// Twice the iterations roughly double a cell's density and halve k2, so brightness holds
	// steady as a render goes on.
	const float k2 = float(double(wc) * 0.0256 * double(hc) / getNumIterations());
	const int b2 = int(border / 2);
	const int aa = int(aa_level);

	if(aa <= 1)
	{
		for(int y = y0; y < y1; ++y)
			for(int x = x0; x < x1; ++x)
			{
				float cell[4];
				loadCell(cells[size_t(y + b2) * size_t(wc) + size_t(x + b2)], cell);
				float rgba[4];
				shadeCell(cell, k1, k2, params, keep_alpha, rgba);
				writePixel(output, x, y, rgba);
			}
		return;
	}

	const int h = aa / 2;
	const int hf = filter_size / 2 - 1;
	const int taps = 2 * hf + 1;

	// The cell columns that the tile's filter taps reach, inclusive, and the first row they reach. A wide filter may
	// reach past the histogram; cells out there are empty.
	const int wx0 = (x0 + b2) * aa + h - hf;
	const int wx1 = (x1 - 1 + b2) * aa + h + hf;
	const int wy0 = (y0 + b2) * aa + h - hf;
	const size_t ww = size_t(wx1 - wx0 + 1);

	// The shaded window rows live in a ring of one row per vertical tap: the rows an output row reads are the last
	// `taps` rows shaded.
	ToneMapScratch::Rgba* ring = scratch.reserve(ww * size_t(taps));
	const ToneMapScratch::Rgba* rows[2 * (MAX_FILTER_SIZE / 2) + 1];
	int next_row = wy0;
	const float* table = filter_table.data();
	for(int y = y0; y < y1; ++y)
	{
		const int cy = (y + b2) * aa + h;
		// Rows between the previous output row's taps and this one's are never read.
		next_row = std::max(next_row, cy - hf);
		for(; next_row <= cy + hf; ++next_row)
		{
			// Counted from wy0, because a window row can be negative and % would then give a
			// negative slot.
			ToneMapScratch::Rgba* row = ring + size_t((next_row - wy0) % taps) * ww;
			const bool row_inside = next_row >= 0 && next_row < hc;
			for(int cx = wx0; cx <= wx1; ++cx)
			{
				float cell[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
				if(row_inside && cx >= 0 && cx < wc)
					loadCell(cells[size_t(next_row) * size_t(wc) + size_t(cx)], cell);
				// Cells beyond the histogram are shaded too: without kept alpha they become
				// background, so image edges do not darken.
				shadeCell(cell, k1, k2, params, keep_alpha, row[cx - wx0].v);
			}
		}
		// Lists the ring's rows from top to bottom again, the order in which the weights are read.
		for(int dy = -hf; dy <= hf; ++dy)
			rows[dy + hf] = ring + size_t((cy + dy - wy0) % taps) * ww;

		for(int x = x0; x < x1; ++x)
		{
			const int cx = (x + b2) * aa + h;
			// Four channels at once; per channel the same multiplies and additions in the same order as scalar code.
			__m128 acc = _mm_setzero_ps();
			int i = 0;
			for(int dy = 0; dy < taps; ++dy)
			{
				const ToneMapScratch::Rgba* src = rows[dy] + size_t(cx - hf - wx0);
				// The aligned load depends on the 16-byte alignment of Rgba. The weights apply to
				// colours that are already tone-mapped, not to raw densities.
				for(int dx = 0; dx < taps; ++dx, ++i)
					acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(table[i]), _mm_load_ps(src[dx].v)));
			}
			float sum[4];
			_mm_storeu_ps(sum, acc);
			writePixel(output, x, y, sum);
		}
	}
}

bool toneMapNextTile(Histogram& histogram, const ToneMapTarget& output, ToneMapScratch& scratch, bool keep_alpha,
	const ToneMapParams& params)
{
	int k;
	if(!histogram.takeNextTile(k))
		return false;
	int x0, x1, y0, y1;
	histogram.tileBounds(k, x0, x1, y0, y1);
	histogram.toneMapTile(output, scratch, keep_alpha, params, x0, x1, y0, y1);
	return true;
}

void Histogram::toneMapTile(Bitmap& output, ToneMapScratch& scratch, bool keep_alpha, const ToneMapParams& params,
	int x0, int x1, int y0, int y1) const
{
	toneMapTile(ToneMapTarget::of(output), scratch, keep_alpha, params, x0, x1, y0, y1);
}

bool toneMapNextTile(Histogram& histogram, Bitmap& output, ToneMapScratch& scratch, bool keep_alpha,
	const ToneMapParams& params)
{
	return toneMapNextTile(histogram, ToneMapTarget::of(output), scratch, keep_alpha, params);
}
