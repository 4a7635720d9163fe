#pragma once

#include "render/AlignedBuffer.h"
#include "utils/Reference.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Nebulith
{
class WorldNodeIFS;
typedef Reference<WorldNodeIFS> WorldNodeIFSRef;
}

/// A palette entry: red, green, blue, alpha.
struct alignas(16) PaletteEntry
{
	float v[4];
};

/// An iterator's shading: its palette coordinate, how fast the point's colour moves to it, and its opacity.
struct IteratorColour
{
	float colour;
	float colour_speed;
	float opacity;
};

/// The weights of the iterator choice: iterator k's base weight and, per iterator i, its weight towards every k.
struct SelectionWeights
{
	std::vector<double> base_weights;                      // N entries
	std::vector<std::vector<double>> per_iterator_weights; // N rows of at least N entries
};

/// The per-render constant data of the CPU iteration besides the compiled transforms, built from plain values
/// taken out of the world.
class RenderData
{
public:
	RenderData();

	/// No iterators, no final transform, no palette.
	void clear();

	/// Rebuilds every field from the IFS: the imaging's background colour, the colouring's palette (its table,
	/// else its hue, saturation and value curves, else the default palette), each iterator's shader constants,
	/// the selection matrix from the weights selectors' constants, the camera's viewing transform and whether
	/// anim_length is above 0. Throws Lumerin::Exception naming the first missing or wrongly typed node (also a
	/// per_iterator_weights list shorter than the iterator list), leaving the data as it was.
	void build(const Nebulith::WorldNodeIFSRef& world);

	/// Palette from RGB triples (a remainder is dropped): palette_size = n entries plus a copy of the last one.
	/// Fewer than three values give the default palette.
	void buildPaletteFromTable(const float* values, size_t num_values);

	/// Palette sampled from curve functions of t in [0, 1]: hue in turns, saturation and value, at
	/// n = 32 x max_knots + 1 points. max_knots 0 gives the default palette.
	void buildPaletteFromHSV(size_t max_knots, const std::function<float(float)>& hue,
		const std::function<float(float)>& saturation, const std::function<float(float)>& value);

	/// The palette of a world that defines none: one opaque black entry (palette_size 1), so that the lookup of
	/// entries j and j + 1 always has both.
	void setDefaultPalette();

	/// Iterator shading and the cumulative selection matrix (row i from the weights towards every iterator after
	/// iterator i). colours and the weights have one entry per iterator.
	void buildIterators(const std::vector<IteratorColour>& colours, const SelectionWeights& weights);

	const uint32_t* selectionRow(uint32_t i) const { return selection_matrix.data() + size_t(i) * num_iterators; }

	/// The iterator after iterator `from` for a uniform 32-bit draw r: the first k with row[k] >= r.
	uint32_t selectNext(uint32_t from, uint32_t r) const { return selectInRow(selectionRow(from), num_iterators, r); }

	/// The first k with row[k] >= r in a cumulative row of n > 0 thresholds whose last is 0xFFFFFFFF.
	static uint32_t selectInRow(const uint32_t* row, uint32_t n, uint32_t r)
	{
		const uint32_t last = n - 1;
		if(last <= 8)
		{
			// Rows never decrease, so the first k is the count of thresholds below r; counting them has no
			// branch to mispredict, and the jump into the unrolled count depends on n only.
			uint32_t k = 0;
			switch(last)
			{
			case 8: k += row[7] < r ? 1u : 0u; [[fallthrough]];
			case 7: k += row[6] < r ? 1u : 0u; [[fallthrough]];
			case 6: k += row[5] < r ? 1u : 0u; [[fallthrough]];
			case 5: k += row[4] < r ? 1u : 0u; [[fallthrough]];
			case 4: k += row[3] < r ? 1u : 0u; [[fallthrough]];
			case 3: k += row[2] < r ? 1u : 0u; [[fallthrough]];
			case 2: k += row[1] < r ? 1u : 0u; [[fallthrough]];
			case 1: k += row[0] < r ? 1u : 0u; [[fallthrough]];
			default: break;
			}
			return k;
		}
		uint32_t lo = 0;
		uint32_t hi = last;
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

	float background_colour[4];
	AlignedBuffer<PaletteEntry, 16> palette; // palette_size + 1 entries
	uint32_t palette_size;
	AlignedBuffer<IteratorColour, 16> iterator_colours;
	uint32_t num_iterators;
	bool has_final_xform;
	AlignedBuffer<uint32_t, 16> selection_matrix; // num_iterators x num_iterators
	bool animated;
};

/// The weight of iterator i towards iterator k: max(base_k, 0) x max(w_ik, 0), NaN counting as 0, formed in double
/// and stored as a float (bounded to the float range).
float selectionWeight(double base_weight, double weight);

/// Cumulative thresholds of one selection row: row[k] = floor(4294967295 x (w[0] + .. + w[k]) / sum) for
/// k < N - 1 and row[N - 1] = 0xFFFFFFFF. A row whose weights sum to 0 chooses uniformly.
void buildCumulativeRow(const std::vector<float>& weights, uint32_t* row);
