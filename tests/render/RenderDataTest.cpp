#include "render/RenderData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{

std::vector<uint32_t> cumulativeRow(const std::vector<float>& w)
{
	std::vector<uint32_t> row(w.size(), 12345u);
	buildCumulativeRow(w, row.data());
	return row;
}

} // namespace

TEST(RenderData, CumulativeRows)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		const char* name;
		std::vector<float> weights;
		std::vector<uint32_t> row;
	} cases[] = {
		{ "1 1 2", { 1, 1, 2 }, { 1073741823u, 2147483647u, 4294967295u } },
		{ "one iterator", { 5 }, { 4294967295u } },
		{ "one iterator of weight 0", { 0 }, { 4294967295u } },
		{ "last weight 0", { 1, 1, 0 }, { 2147483647u, 4294967295u, 4294967295u } },
		{ "first weight 0", { 0, 3, 1 }, { 0u, 3221225471u, 4294967295u } },
		// No usable weight: uniform choice instead of a division by zero.
		{ "all zero", { 0, 0, 0 }, { 1431655765u, 2863311530u, 4294967295u } },
		{ "all zero, two", { 0, 0 }, { 2147483647u, 4294967295u } },
		{ "NaN sum", { nan, 1 }, { 2147483647u, 4294967295u } },
	};
	for(const Case& c : cases)
		EXPECT_EQ(cumulativeRow(c.weights), c.row) << c.name;
}

TEST(RenderData, SelectionWeights)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	EXPECT_EQ(selectionWeight(2.0, 0.5), 1.0f);
	EXPECT_EQ(selectionWeight(-1.0, 0.5), 0.0f); // negative base weight counts as 0
	EXPECT_EQ(selectionWeight(2.0, -3.0), 0.0f); // negative per-iterator weight counts as 0
	EXPECT_EQ(selectionWeight(nan, 1.0), 0.0f);
	EXPECT_EQ(selectionWeight(1.0, nan), 0.0f);
	EXPECT_EQ(selectionWeight(1e300, 1e300), FLT_MAX);
	EXPECT_EQ(selectionWeight(0.1, 3.0), float(0.1 * 3.0)); // the product is formed in double
}

TEST(RenderData, SelectionMatrixFromIteratorWeights)
{
	RenderData d;
	const std::vector<IteratorColour> colours = { { 0.0f, 0.5f, 1.0f }, { 0.5f, 0.25f, 0.5f }, { 1.0f, 1.0f, 0.0f } };
	SelectionWeights w;
	w.base_weights = { 1.0, 1.0, 2.0 };
	w.per_iterator_weights = { { 1.0, 1.0, 1.0 }, { -1.0, 0.0, 0.0 }, { 0.0, 2.0, 2.0, 99.0 } };
	d.buildIterators(colours, w);
	ASSERT_EQ(d.num_iterators, 3u);
	EXPECT_EQ(d.iterator_colours[1].colour, 0.5f);
	EXPECT_EQ(d.iterator_colours[1].colour_speed, 0.25f);
	EXPECT_EQ(d.iterator_colours[2].opacity, 0.0f);

	const uint32_t* r0 = d.selectionRow(0); // weights 1, 1, 2
	EXPECT_EQ(std::vector<uint32_t>(r0, r0 + 3), (std::vector<uint32_t>{ 1073741823u, 2147483647u, 4294967295u }));
	const uint32_t* r1 = d.selectionRow(1); // all 0 after the clamp: uniform
	EXPECT_EQ(std::vector<uint32_t>(r1, r1 + 3), (std::vector<uint32_t>{ 1431655765u, 2863311530u, 4294967295u }));
	const uint32_t* r2 = d.selectionRow(2); // 0, 2, 4; the extra entry is ignored
	EXPECT_EQ(std::vector<uint32_t>(r2, r2 + 3), (std::vector<uint32_t>{ 0u, 1431655765u, 4294967295u }));

	// The first k with row[k] >= r.
	EXPECT_EQ(d.selectNext(0, 0u), 0u);
	EXPECT_EQ(d.selectNext(0, 1073741823u), 0u);
	EXPECT_EQ(d.selectNext(0, 1073741824u), 1u);
	EXPECT_EQ(d.selectNext(0, 2147483648u), 2u);
	EXPECT_EQ(d.selectNext(0, 0xFFFFFFFFu), 2u);
	EXPECT_EQ(d.selectNext(2, 0u), 0u); // a draw of exactly 0 still picks a zero-weight first iterator
	EXPECT_EQ(d.selectNext(2, 1u), 1u);

	d.clear();
	EXPECT_EQ(d.num_iterators, 0u);
	EXPECT_TRUE(d.selection_matrix.empty());
	EXPECT_TRUE(d.iterator_colours.empty());
}

TEST(RenderData, NoIterators)
{
	RenderData d;
	d.buildIterators({}, SelectionWeights());
	EXPECT_EQ(d.num_iterators, 0u);
	EXPECT_TRUE(d.selection_matrix.empty());
}

TEST(RenderData, PaletteFromTable)
{
	RenderData d;
	const float table[] = { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f };
	d.buildPaletteFromTable(table, 11); // three colours, the remainder dropped
	ASSERT_EQ(d.palette_size, 3u);
	ASSERT_EQ(d.palette.size(), 4u);
	EXPECT_EQ(d.palette[1].v[1], 1.0f);
	EXPECT_EQ(d.palette[1].v[3], 1.0f);
	for(int c = 0; c < 4; ++c)
		EXPECT_EQ(d.palette[3].v[c], d.palette[2].v[c]);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(d.palette.data()) % 16, 0u);
}

TEST(RenderData, EmptyPaletteBecomesOneBlackEntry)
{
	const float table[] = { 0.5f, 0.5f };
	for(size_t n : { size_t(0), size_t(2) })
	{
		RenderData d;
		d.buildPaletteFromTable(table, n);
		ASSERT_EQ(d.palette_size, 1u);
		ASSERT_EQ(d.palette.size(), 2u);
		for(int e = 0; e < 2; ++e)
		{
			EXPECT_EQ(d.palette[e].v[0], 0.0f);
			EXPECT_EQ(d.palette[e].v[2], 0.0f);
			EXPECT_EQ(d.palette[e].v[3], 1.0f);
		}
	}
}

TEST(RenderData, Defaults)
{
	RenderData d;
	EXPECT_EQ(d.background_colour[0], 0.0f);
	EXPECT_EQ(d.background_colour[3], 1.0f);
	EXPECT_EQ(d.palette_size, 0u);
	EXPECT_FALSE(d.has_final_xform);
	EXPECT_FALSE(d.animated);
}

TEST(RenderData, PaletteFromHSVCurves)
{
	// Curves of 5, 2 and 2 knots: n = 32 x 5 = 160, sampled at i / 160 for i = 0..160.
	RenderData d;
	std::vector<float> times;
	d.buildPaletteFromHSV(
		5,
		[&](float t) {
			times.push_back(t);
			return t; // hue in turns: a full turn over the palette
		},
		[](float) { return 1.0f; }, [](float t) { return t < 0.5f ? 1.0f : 0.5f; });
	ASSERT_EQ(d.palette_size, 160u);
	ASSERT_EQ(d.palette.size(), 161u);
	ASSERT_EQ(times.size(), 161u);
	EXPECT_EQ(times.front(), 0.0f);
	EXPECT_EQ(times[80], 0.5f);
	EXPECT_EQ(times.back(), 1.0f); // the extra entry is sampled at t = 1

	struct Expected
	{
		size_t i;
		float rgb[3];
	} expected[] = {
		{ 0, { 1, 0, 0 } },        // hue 0: red
		{ 40, { 0.5f, 1, 0 } },    // hue 90
		{ 80, { 0, 0.5f, 0.5f } }, // hue 180 at value 0.5: cyan
		{ 160, { 0.5f, 0, 0 } },   // hue 360 is red again
	};
	for(const Expected& e : expected)
	{
		for(int c = 0; c < 3; ++c)
			EXPECT_NEAR(d.palette[e.i].v[c], e.rgb[c], 1e-5) << "entry " << e.i << " channel " << c;
		EXPECT_EQ(d.palette[e.i].v[3], 1.0f);
	}

	d.buildPaletteFromHSV(
		0, [](float) { return 0.0f; }, [](float) { return 0.0f; }, [](float) { return 0.0f; });
	EXPECT_EQ(d.palette_size, 1u); // no knots: the default palette
}
