/*
 * Flattens an IFS world into plain arrays for rendering: a palette, a colour record for each
 * iterator and a matrix of cumulative 32-bit selection thresholds. build() first gathers
 * everything from the world into local variables, so a missing or wrong node throws while the
 * previous data is still intact. Then it clears the object, fills the palette from a table, from
 * HSV curves or with black, and lets buildIterators turn the weights into matrix rows.
 */
#include "render/RenderData.h"

#include "render/RequiredNode.h"
#include "utils/HSVToRGB.h"
#include "utils/StringUtils.h"
#include "world/WorldNodeIFS.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

RenderData::RenderData() : palette_size(0), num_iterators(0), has_final_xform(false), animated(false)
{
	background_colour[0] = 0.0f;
	background_colour[1] = 0.0f;
	background_colour[2] = 0.0f;
	background_colour[3] = 1.0f;
}

// Leaves background_colour and animated as they are; build() overwrites both afterwards.
void RenderData::clear()
{
	num_iterators = 0;
	has_final_xform = false;
	selection_matrix.clear();
	palette.clear();
	palette_size = 0;
	iterator_colours.clear();
}

namespace
{

using namespace Nebulith;

// The child of a list as a node of kind T, checked by its type id.
template <class T>
Reference<T> childOfKind(const WorldNodeRef& child, const std::string& list_text, const std::string& kind_text)
{
	if(child.isNull())
		throw Lumerin::Exception("Error: The " + list_text + " holds an empty entry.");
	// The type id must match exactly, which is what makes the downcast below valid.
	if(child->getType() != T::TYPE_ID)
		throw Lumerin::Exception("Error: The " + list_text + " holds '" + child->name + "', a " + child->typeName() +
								 " node, where " + kind_text + " belongs.");
	return child.template downcast<T>();
}

// The spline table of a palette curve, never wrapped; empty (evaluating to 0) for a curve without knots.
RealCurveSplineTable paletteCurveTable(const WorldNodeCurve& curve)
{
	RealCurveSplineTable table;
	buildRealCurveTable(table, curve.knots, false, 0.0f);
	return table;
}

} // namespace

void RenderData::build(const WorldNodeIFSRef& world)
{
	// Everything is read and checked before any field changes.
	const WorldNodeIFS& ifs = requiredNode(world, "There is no IFS to build the render data from.");
	const WorldNodeImaging& imaging = requiredNode(ifs.imaging, "The IFS has no imaging node.");
	const WorldNodeVec4& background = requiredNode(imaging.background_colour, "The imaging has no background_colour.");
	const WorldNodeColouring& colouring = requiredNode(ifs.colouring, "The IFS has no colouring node.");
	const WorldNodeCamera& camera = requiredNode(ifs.camera, "The IFS has no camera.");
	const WorldNodeList& iterator_list = requiredNode(ifs.iterators, "The IFS has no iterators list.");

	const size_t n = iterator_list.numChildren();
	std::vector<IteratorColour> colours(n);
	SelectionWeights weights;
	weights.base_weights.resize(n);
	weights.per_iterator_weights.resize(n);
	for(size_t i = 0; i < n; ++i)
	{
		const Reference<WorldNodeIterator> iterator =
			childOfKind<WorldNodeIterator>(iterator_list.children[i], "iterators list", "an iterator");
		const std::string of_iterator = " of iterator '" + iterator->name + "'";

		const WorldNodeFlam3Shader& shader =
			requiredNode(iterator->shader, "Iterator '" + iterator->name + "' has no flam3_shader.");
		const std::string of_shader = "The flam3_shader" + of_iterator;
		colours[i].colour = float(requiredNode(shader.palette_index, of_shader + " has no palette_index.").value);
		colours[i].colour_speed = float(requiredNode(shader.blend_speed, of_shader + " has no blend_speed.").value);
		colours[i].opacity = float(requiredNode(shader.opacity, of_shader + " has no opacity.").value);

		const WorldNodeWeightsSelector& selector =
			requiredNode(iterator->weights_selector, "Iterator '" + iterator->name + "' has no weights_selector.");
		const std::string of_selector = "The weights_selector" + of_iterator;
		weights.base_weights[i] = requiredNode(selector.base_weight, of_selector + " has no base_weight.").value;
		const WorldNodeList& list =
			requiredNode(selector.per_iterator_weights, of_selector + " has no per_iterator_weights.");
		// Row i needs a weight towards every iterator; a shorter list would leave the row undefined.
		if(list.numChildren() < n)
			throw Lumerin::Exception("Error: " + of_selector + " has " + toString(uint64_t(list.numChildren())) +
									 " per_iterator_weights entries for " + toString(uint64_t(n)) + " iterators.");
		// Only the first n entries are read, so a list longer than the number of iterators is
		// accepted and its tail ignored.
		std::vector<double>& row = weights.per_iterator_weights[i];
		row.resize(n);
		const std::string list_text = "per_iterator_weights" + of_iterator;
		for(size_t k = 0; k < n; ++k)
			row[k] = childOfKind<WorldNodeReal>(list.children[k], list_text, "a real")->value;
	}

	// The palette's source: the table alone when present, else all three curves.
	const bool hsv_palette =
		colouring.table.isNull() && colouring.hue.nonNull() && colouring.saturation.nonNull() && colouring.value.nonNull();
	RealCurveSplineTable hue_table, saturation_table, value_table;
	size_t max_knots = 0;
	if(hsv_palette)
	{
		hue_table = paletteCurveTable(*colouring.hue);
		saturation_table = paletteCurveTable(*colouring.saturation);
		value_table = paletteCurveTable(*colouring.value);
		// The curve with the most knots sets the palette's resolution for all three, so a curve
		// with few knots is merely sampled more finely.
		max_knots = std::max({ colouring.hue->knots.size(), colouring.saturation->knots.size(),
			colouring.value->knots.size() });
	}

	// The old contents are gone from here on. has_final_xform must be set after this call, which
	// resets it.
	clear();
	has_final_xform = camera.viewing_transform.nonNull();
	for(int c = 0; c < 4; ++c)
		background_colour[c] = float(background.values[c]);

	// A table that is present wins even when it holds no full colour; the result is then the
	// default palette, not the curves.
	if(colouring.table.nonNull())
		buildPaletteFromTable(colouring.table->values.data(), colouring.table->values.size());
	else if(hsv_palette)
		buildPaletteFromHSV(
			max_knots, [&](float t) { return evalRealCurve(hue_table, t, false); },
			[&](float t) { return evalRealCurve(saturation_table, t, false); },
			[&](float t) { return evalRealCurve(value_table, t, false); });
	else
		setDefaultPalette();

	buildIterators(colours, weights);
	animated = ifs.anim_length.nonNull() && ifs.anim_length->value > 0.0;
}

// One black colour, stored twice. Each palette builder keeps palette.size() equal to palette_size
// + 1, so for every index below palette_size the entry after it exists too.
void RenderData::setDefaultPalette()
{
	palette.resize(2);
	for(size_t i = 0; i < 2; ++i)
		palette[i] = PaletteEntry{ { 0.0f, 0.0f, 0.0f, 1.0f } };
	palette_size = 1;
}

void RenderData::buildPaletteFromTable(const float* values, size_t num_values)
{
	// One or two values left over after the last full triple are dropped: 8 values give 2 colours
	// and 3 entries.
	const size_t n = num_values / 3;
	if(n == 0)
	{
		setDefaultPalette();
		return;
	}
	palette.resize(n + 1);
	for(size_t i = 0; i < n; ++i)
		palette[i] = PaletteEntry{ { values[3 * i], values[3 * i + 1], values[3 * i + 2], 1.0f } };
	// The extra entry repeats the last colour, so blending from the last entry to its successor
	// would not change the colour.
	palette[n] = palette[n - 1];
	palette_size = uint32_t(n);
}

void RenderData::buildPaletteFromHSV(size_t max_knots, const std::function<float(float)>& hue,
	const std::function<float(float)>& saturation, const std::function<float(float)>& value)
{
	// The upper bound limits n below to 2^29, which fits palette_size.
	if(max_knots == 0 || max_knots > (size_t(1) << 24))
	{
		setDefaultPalette();
		return;
	}
	// Three knots give n = 96 and 97 entries, sampled at t = 0, 1/96 and so on up to 1. Here the
	// extra entry is a sample of its own at the end of the curves, not a copy.
	const size_t n = 32 * max_knots;
	palette.resize(n + 1);
	const float inv_n = 1.0f / float(n);
	for(size_t i = 0; i <= n; ++i)
	{
		const float t = float(i) * inv_n;
		float rgb[3];
		// The hue curve counts in turns and is scaled to degrees: 0.5 becomes 180.
		hsvToRGB(hue(t) * 360.0f, saturation(t), value(t), rgb);
		palette[i] = PaletteEntry{ { rgb[0], rgb[1], rgb[2], 1.0f } };
	}
	palette_size = uint32_t(n);
}

// Fills the matrix row by row: row i belongs to iterator i and starts at index i * n. Column k
// combines the base weight of iterator k, the target, with the weight that iterator i holds
// towards k. An iterator's own base weight therefore affects its column, not its row.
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

	// Reused for each row; the inner loop overwrites all n entries.
	std::vector<float> row_weights(n);
	for(size_t i = 0; i < n; ++i)
	{
		const std::vector<double>& w = weights.per_iterator_weights[i];
		for(size_t k = 0; k < n; ++k)
			row_weights[k] = selectionWeight(weights.base_weights[k], w[k]);
		buildCumulativeRow(row_weights, selection_matrix.data() + i * n);
	}
}

// Negative and NaN weights fail the comparisons and count as 0. A product too large for a float
// becomes FLT_MAX, so the sum over a row, taken in double, stays finite.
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
	// Written as a negation so that NaN gives 0 as well.
	if(!(x > 0.0))
		return 0;
	if(x >= 4294967295.0)
		return 0xFFFFFFFFu;
	return uint32_t(int64_t(x));
}

} // namespace

// Entry k becomes the share of the total weight held by iterators 0 to k, scaled to the 32-bit
// range. Weights 1, 1, 2 give 1073741823, 2147483647 and 4294967295. Entries never decrease for
// weights that are not negative, and an iterator of weight 0 after the first repeats its
// predecessor's threshold unless it is the last. The caller provides room for weights.size()
// entries.
void buildCumulativeRow(const std::vector<float>& weights, uint32_t* row)
{
	const size_t n = weights.size();
	if(n == 0)
		return;

	double sum = 0.0;
	for(float w : weights)
		sum += double(w);

	// Fails for a row whose weights are all 0, which would otherwise divide by zero in the scale.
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
	// Set directly instead of computed, so rounding in the running sum cannot leave the row ending
	// below the largest 32-bit value.
	row[n - 1] = 0xFFFFFFFFu;
}
