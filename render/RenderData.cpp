#include "render/RenderData.h"

#include "utils/HSVToRGB.h"

#include <cfloat>
#include <cmath>

RenderData::RenderData() : palette_size(0), num_iterators(0), has_final_xform(false), animated(false)
{
	background_colour[0] = 0.0f;
	background_colour[1] = 0.0f;
	background_colour[2] = 0.0f;
	background_colour[3] = 1.0f;
}

void RenderData::clear()
{
	num_iterators = 0;
	has_final_xform = false;
	selection_matrix.clear();
	palette.clear();
	palette_size = 0;
	iterator_colours.clear();
}

void RenderData::setDefaultPalette()
{
	palette.resize(2);
	for(size_t i = 0; i < 2; ++i)
		palette[i] = PaletteEntry{ { 0.0f, 0.0f, 0.0f, 1.0f } };
	palette_size = 1;
}

void RenderData::buildPaletteFromTable(const float* values, size_t num_values)
{
	const size_t n = num_values / 3;
	if(n == 0)
	{
		setDefaultPalette();
		return;
	}
	palette.resize(n + 1);
	for(size_t i = 0; i < n; ++i)
		palette[i] = PaletteEntry{ { values[3 * i], values[3 * i + 1], values[3 * i + 2], 1.0f } };
	palette[n] = palette[n - 1];
	palette_size = uint32_t(n);
}

void RenderData::buildPaletteFromHSV(size_t max_knots, const std::function<float(float)>& hue,
	const std::function<float(float)>& saturation, const std::function<float(float)>& value)
{
	if(max_knots == 0 || max_knots > (size_t(1) << 24))
	{
		setDefaultPalette();
		return;
	}
	const size_t n = 32 * max_knots;
	palette.resize(n + 1);
	const float inv_n = 1.0f / float(n);
	for(size_t i = 0; i <= n; ++i)
	{
		const float t = float(i) * inv_n;
		float rgb[3];
		hsvToRGB(hue(t) * 360.0f, saturation(t), value(t), rgb);
		palette[i] = PaletteEntry{ { rgb[0], rgb[1], rgb[2], 1.0f } };
	}
	palette_size = uint32_t(n);
}

void RenderData::buildIterators(const std::vector<IteratorColour>& colours, const SelectionWeights& weights)
{
	const size_t n = colours.size();
	num_iterators = uint32_t(n);
	iterator_colours.resize(n);
	selection_matrix.resize(n * n);
	if(n == 0)
		return;

	for(size_t i = 0; i < n; ++i)
		iterator_colours[i] = colours[i];

	std::vector<float> row_weights(n);
	for(size_t i = 0; i < n; ++i)
	{
		const std::vector<double>& w = weights.per_iterator_weights[i];
		for(size_t k = 0; k < n; ++k)
			row_weights[k] = selectionWeight(weights.base_weights[k], w[k]);
		buildCumulativeRow(row_weights, selection_matrix.data() + i * n);
	}
}

uint32_t RenderData::selectNext(uint32_t from, uint32_t r) const
{
	const uint32_t* row = selectionRow(from);
	uint32_t lo = 0;
	uint32_t hi = num_iterators - 1; // row[hi] = 0xFFFFFFFF >= r
	while(lo < hi)
	{
		const uint32_t mid = lo + (hi - lo) / 2;
		if(row[mid] >= r)
			hi = mid;
		else
			lo = mid + 1;
	}
	return lo;
}

float selectionWeight(double base_weight, double weight)
{
	const double b = base_weight > 0.0 ? base_weight : 0.0;
	const double w = weight > 0.0 ? weight : 0.0;
	const double product = b * w;
	return product < double(FLT_MAX) ? float(product) : FLT_MAX;
}

namespace
{

// The integer part of x as a threshold: the range check keeps the conversion defined for every double.
inline uint32_t thresholdFromDouble(double x)
{
	if(!(x > 0.0))
		return 0;
	if(x >= 4294967295.0)
		return 0xFFFFFFFFu;
	return uint32_t(int64_t(x));
}

} // namespace

void buildCumulativeRow(const std::vector<float>& weights, uint32_t* row)
{
	const size_t n = weights.size();
	if(n == 0)
		return;

	double sum = 0.0;
	for(float w : weights)
		sum += double(w);

	if(sum > 0.0 && std::isfinite(sum))
	{
		const double scale = 4294967295.0 / sum;
		double acc = 0.0;
		for(size_t k = 0; k + 1 < n; ++k)
		{
			acc += double(weights[k]);
			row[k] = thresholdFromDouble(scale * acc);
		}
	}
	else
	{
		// No usable weight: every iterator is equally likely.
		for(size_t k = 0; k + 1 < n; ++k)
			row[k] = thresholdFromDouble(4294967295.0 * double(k + 1) / double(n));
	}
	row[n - 1] = 0xFFFFFFFFu;
}
