/*
 * Render data is the flat form of an IFS world: a cumulative selection matrix, colours per
 * iterator, a palette, a background colour and two flags. The first tests feed the builders with
 * plain arrays and functions; the RenderDataBuild tests load a world file, change one node at a
 * time and build from that. Thresholds are compared as exact integers, since the choice of the
 * next iterator depends on the first one not below a random draw. A refused world must throw
 * before it changes anything.
 */
#include "render/RenderData.h"

#include "utils/Exception.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIFS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

std::vector<uint32_t> cumulativeRow(const std::vector<float>& w)
{
	// The filler value exposes any entry that buildCumulativeRow leaves unwritten.
	std::vector<uint32_t> row(w.size(), 12345u);
	buildCumulativeRow(w, row.data());
	return row;
}

} // namespace

TEST(RenderData, CumulativeRows)
{
	// Each threshold is the running sum divided by the total, times 4294967295, rounded down.
	// Weights 1, 1, 2 give 0.25, 0.5 and 1, hence 1073741823 from 1073741823.75 and 2147483647
	// from 2147483647.5. The last entry is the full range, so every 32-bit draw finds an iterator.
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
	// The product overflows even a double, and the result is held at the largest float instead of
	// infinity.
	EXPECT_EQ(selectionWeight(1e300, 1e300), FLT_MAX);
	EXPECT_EQ(selectionWeight(0.1, 3.0), float(0.1 * 3.0)); // the product is formed in double
}

TEST(RenderData, SelectionMatrixFromIteratorWeights)
{
	RenderData d;
	// The three values are colour, colour_speed and opacity, in that order.
	const std::vector<IteratorColour> colours = { { 0.0f, 0.5f, 1.0f }, { 0.5f, 0.25f, 0.5f }, { 1.0f, 1.0f, 0.0f } };
	SelectionWeights w;
	// Entry k of row i is base weight k times weight k of iterator i, so the base weight belongs
	// to the iterator being chosen. Row 2 gives 1 x 0, 1 x 2 and 2 x 2, that is 0, 2, 4 with a sum
	// of 6, and its second threshold is a third of the range.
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
	// One above the first threshold, so the draw falls to iterator 1; the threshold itself still
	// belongs to iterator 0.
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

// selectInRow against a linear search for the first k with row[k] >= r, for row lengths on both sides of the
// unrolled count, with repeated thresholds and draws on, just below and just above them.
TEST(RenderData, SelectInRowIsTheFirstThresholdNotBelowTheDraw)
{
	// The fixed seed makes each run test the same rows and draws.
	std::mt19937 rng(7);
	for(uint32_t n = 1; n <= 12; ++n)
		for(int trial = 0; trial < 20; ++trial)
		{
			std::vector<uint32_t> row(n);
			// Every fourth trial picks thresholds from 0, 1000, 2000 and 3000 only, so that equal
			// neighbours are common. With equal thresholds the lowest index must win, as it does
			// for iterators of weight 0.
			for(uint32_t k = 0; k + 1 < n; ++k)
				row[k] = trial % 4 == 0 ? uint32_t(rng() % 4) * 1000u : uint32_t(rng());
			// The last entry is left out of the sort because it is set to the maximum next, as in
			// every built row.
			std::sort(row.begin(), row.end() - 1);
			row[n - 1] = 0xFFFFFFFFu;
			std::vector<uint32_t> draws = { 0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu, uint32_t(rng()) };
			// Unsigned wrap-around is harmless here: 0 - 1 becomes 0xFFFFFFFF and the maximum plus
			// 1 becomes 0, and both are valid draws.
			for(uint32_t k = 0; k + 1 < n; ++k)
				draws.insert(draws.end(), { row[k] - 1u, row[k], row[k] + 1u });
			for(const uint32_t r : draws)
			{
				// The search always succeeds, since the last threshold is the largest possible
				// value.
				const auto first = std::find_if(row.begin(), row.end(), [r](uint32_t t) { return t >= r; });
				const uint32_t expected = uint32_t(first - row.begin());
				EXPECT_EQ(RenderData::selectInRow(row.data(), n, r), expected) << "n " << n << " r " << r;
			}
		}
}

TEST(RenderData, NoIterators)
{
	RenderData d;
	// No iterators is a valid input: the matrix stays empty, with no uniform row in its place.
	d.buildIterators({}, SelectionWeights());
	EXPECT_EQ(d.num_iterators, 0u);
	EXPECT_TRUE(d.selection_matrix.empty());
}

TEST(RenderData, PaletteFromTable)
{
	RenderData d;
	const float table[] = { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f };
	// 11 values are three full colours and two left over.
	d.buildPaletteFromTable(table, 11); // three colours, the remainder dropped
	ASSERT_EQ(d.palette_size, 3u);
	// The palette holds one entry more than palette_size, here a copy of the last colour, so
	// reading the entry after the last counted one stays inside the array. Code that loops over
	// colours must use palette_size, not the vector's size.
	ASSERT_EQ(d.palette.size(), 4u);
	EXPECT_EQ(d.palette[1].v[1], 1.0f);
	// The table has no fourth component; it is filled with 1.
	EXPECT_EQ(d.palette[1].v[3], 1.0f);
	for(int c = 0; c < 4; ++c)
		EXPECT_EQ(d.palette[3].v[c], d.palette[2].v[c]);
	// Entries are four floats, and the 16-byte alignment allows aligned vector loads.
	EXPECT_EQ(reinterpret_cast<uintptr_t>(d.palette.data()) % 16, 0u);
}

TEST(RenderData, EmptyPaletteBecomesOneBlackEntry)
{
	const float table[] = { 0.5f, 0.5f };
	// Two values are less than one colour and count as none, so the 0.5 entries must not appear in
	// the result.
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
			// Recording each t shows both how often the curve is sampled and where.
			times.push_back(t);
			return t; // hue in turns: a full turn over the palette
		},
		[](float) { return 1.0f; }, [](float t) { return t < 0.5f ? 1.0f : 0.5f; });
	ASSERT_EQ(d.palette_size, 160u);
	ASSERT_EQ(d.palette.size(), 161u);
	// The hue curve is called exactly once per entry, the extra one included.
	ASSERT_EQ(times.size(), 161u);
	EXPECT_EQ(times.front(), 0.0f);
	// 80 / 160 is exactly 0.5, where the value curve above has already dropped to 0.5; entry 80 is
	// therefore at half brightness.
	EXPECT_EQ(times[80], 0.5f);
	EXPECT_EQ(times.back(), 1.0f); // the extra entry is sampled at t = 1

	struct Expected
	{
		size_t i;
		// The expected colour before the fourth component, which is checked separately to be 1.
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

namespace
{

using namespace Nebulith;

// The fixture's IFS: three iterators whose weights give the rows (1, 1, 2), (2, 0, 2) and (0, 0, 0), a three-colour
// palette table, a camera with a viewing transform and anim_length 8.
WorldNodeIFSRef loadThreeIterators()
{
	// Each call reads the file again, so a test may change its copy freely. The returned reference
	// keeps the IFS alive after the root is gone, and at() throws if the file holds none.
	WorldNodeRootRef root = loadWorldFile(std::string(NEBULITH_TEST_DATA_DIR) + "/render/three_iterators.nebx");
	return root->ifs_list.at(0);
}

WorldNodeIterator& iteratorOf(WorldNodeIFS& ifs, size_t i)
{
	// The list owns the node, so the returned reference is valid only while that child stays in
	// place.
	return *ifs.iterators->children.at(i).downcast<WorldNodeIterator>();
}

std::vector<uint32_t> rowOf(const RenderData& d, uint32_t i)
{
	// Copied into a vector so that a whole row is compared at once and printed on a mismatch.
	return std::vector<uint32_t>(d.selectionRow(i), d.selectionRow(i) + d.num_iterators);
}

std::vector<float> entryOf(const RenderData& d, size_t i)
{
	return std::vector<float>(d.palette[i].v, d.palette[i].v + 4);
}

WorldNodeCurveRef makeCurve(const std::vector<CurveKnot>& knots)
{
	WorldNodeCurveRef curve = new WorldNodeCurve("curve");
	curve->knots = knots;
	return curve;
}

} // namespace

TEST(RenderDataBuild, FromAWorldFile)
{
	RenderData d;
	d.build(loadThreeIterators());

	EXPECT_EQ(std::vector<float>(d.background_colour, d.background_colour + 4),
		(std::vector<float>{ 0.25f, 0.5f, 1.0f, 0.75f }));

	// Three colours give palette_size 3 and a fourth entry equal to the third.
	ASSERT_EQ(d.palette_size, 3u);
	ASSERT_EQ(d.palette.size(), 4u);
	EXPECT_EQ(entryOf(d, 0), (std::vector<float>{ 1, 0, 0, 1 }));
	EXPECT_EQ(entryOf(d, 1), (std::vector<float>{ 0, 1, 0, 1 }));
	EXPECT_EQ(entryOf(d, 2), (std::vector<float>{ 0, 0.5f, 1, 1 }));
	EXPECT_EQ(entryOf(d, 3), entryOf(d, 2));

	ASSERT_EQ(d.num_iterators, 3u);
	// The order in each row is colour, colour_speed, opacity; in the nodes these are
	// palette_index, blend_speed and opacity.
	const float colours[3][3] = { { 0.25f, 0.5f, 1.0f }, { 0.5f, 0.125f, 0.75f }, { 1.0f, 1.0f, 0.0f } };
	for(int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(d.iterator_colours[i].colour, colours[i][0]) << i;
		EXPECT_EQ(d.iterator_colours[i].colour_speed, colours[i][1]) << i;
		EXPECT_EQ(d.iterator_colours[i].opacity, colours[i][2]) << i;
	}

	// Base weights 1, 1, 2. Row 0: 1, 1, 1 -> (1, 1, 2). Row 1: 2, -1, 1 -> (2, 0, 2), the negative weight counting
	// as 0. Row 2: all 0 -> every iterator equally likely.
	EXPECT_EQ(rowOf(d, 0), (std::vector<uint32_t>{ 1073741823u, 2147483647u, 4294967295u }));
	// Entry 1 repeats the threshold of entry 0, so no draw can reach it: up to 2147483647 the
	// search stops at iterator 0, and anything higher goes on to iterator 2.
	EXPECT_EQ(rowOf(d, 1), (std::vector<uint32_t>{ 2147483647u, 2147483647u, 4294967295u }));
	EXPECT_EQ(rowOf(d, 2), (std::vector<uint32_t>{ 1431655765u, 2863311530u, 4294967295u }));
	EXPECT_EQ(d.selectNext(1, 2147483648u), 2u); // iterator 1 never follows iterator 1

	EXPECT_TRUE(d.has_final_xform);
	EXPECT_TRUE(d.animated);
}

TEST(RenderDataBuild, WorldVariants)
{
	struct Case
	{
		const char* name;
		// Each change edits a freshly loaded IFS, and the check sees only the data built from it,
		// so the cases do not depend on one another.
		std::function<void(WorldNodeIFS&)> change;
		std::function<void(const RenderData&)> check;
	} cases[] = {
		{ "a remainder of the table is dropped",
			[](WorldNodeIFS& ifs) { ifs.colouring->table->values = { 1, 0, 0, 0, 0, 1, 0.5f }; },
			[](const RenderData& d) {
				// Seven values are two colours and one left over; the extra palette entry repeats
				// the second colour.
				ASSERT_EQ(d.palette_size, 2u);
				ASSERT_EQ(d.palette.size(), 3u);
				EXPECT_EQ(entryOf(d, 2), (std::vector<float>{ 0, 0, 1, 1 }));
			} },
		{ "a table of fewer than three values gives one black entry",
			[](WorldNodeIFS& ifs) { ifs.colouring->table->values = { 1, 1 }; },
			[](const RenderData& d) {
				ASSERT_EQ(d.palette_size, 1u);
				EXPECT_EQ(entryOf(d, 0), (std::vector<float>{ 0, 0, 0, 1 }));
				EXPECT_EQ(entryOf(d, 1), (std::vector<float>{ 0, 0, 0, 1 }));
			} },
		{ "the table wins over the curves",
			[](WorldNodeIFS& ifs) {
				// All three curves are set, so they would give a palette of 64 entries if the
				// table did not take precedence.
				ifs.colouring->hue = makeCurve({ { 0, 0 }, { 1, 1 } });
				ifs.colouring->saturation = makeCurve({ { 0, 1 }, { 1, 1 } });
				ifs.colouring->value = makeCurve({ { 0, 1 }, { 1, 1 } });
			},
			[](const RenderData& d) { EXPECT_EQ(d.palette_size, 3u); } },
		{ "hue, saturation and value curves of 5, 2 and 2 knots",
			[](WorldNodeIFS& ifs) {
				// The table has to go first, because the curves are used only without it.
				ifs.colouring->table = WorldNodeTableRef();
				// The curve with the most knots sets the size: 32 x 5 = 160 entries and the extra
				// one.
				ifs.colouring->hue = makeCurve({ { 0, 0 }, { 0.25f, 0.1f }, { 0.5f, 0.2f }, { 0.75f, 0.3f }, { 1, 0.5f } });
				ifs.colouring->saturation = makeCurve({ { 0, 1 }, { 1, 1 } });
				ifs.colouring->value = makeCurve({ { 0, 0.5f }, { 1, 1 } });
			},
			[](const RenderData& d) {
				ASSERT_EQ(d.palette_size, 160u);
				ASSERT_EQ(d.palette.size(), 161u);
				const float first[4] = { 0.5f, 0, 0, 1 }; // hue 0 at value 0.5
				const float last[4] = { 0, 1, 1, 1 };     // sampled at t = 1: hue 180 at value 1
				for(int c = 0; c < 4; ++c)
				{
					EXPECT_NEAR(d.palette[0].v[c], first[c], 1e-6) << c;
					EXPECT_NEAR(d.palette[160].v[c], last[c], 1e-6) << c;
				}
			} },
		{ "hue alone gives the default palette",
			[](WorldNodeIFS& ifs) {
				ifs.colouring->table = WorldNodeTableRef();
				ifs.colouring->hue = makeCurve({ { 0, 0 }, { 1, 1 } });
			},
			[](const RenderData& d) {
				// Saturation and value curves are missing here, and a partial set is not combined
				// with defaults: the palette is the single black entry.
				ASSERT_EQ(d.palette_size, 1u);
				EXPECT_EQ(entryOf(d, 0), (std::vector<float>{ 0, 0, 0, 1 }));
			} },
		{ "curves without knots give the default palette",
			[](WorldNodeIFS& ifs) {
				ifs.colouring->table = WorldNodeTableRef();
				ifs.colouring->hue = makeCurve({});
				ifs.colouring->saturation = makeCurve({});
				ifs.colouring->value = makeCurve({});
			},
			[](const RenderData& d) { EXPECT_EQ(d.palette_size, 1u); } },
		{ "one iterator", [](WorldNodeIFS& ifs) { ifs.iterators->children.resize(1); },
			[](const RenderData& d) {
				// The remaining iterator still has three per-iterator weights. Surplus weights are
				// ignored, whereas too few are refused, as the next test shows.
				ASSERT_EQ(d.num_iterators, 1u);
				EXPECT_EQ(rowOf(d, 0), (std::vector<uint32_t>{ 0xFFFFFFFFu }));
			} },
		{ "no iterators", [](WorldNodeIFS& ifs) { ifs.iterators->children.clear(); },
			[](const RenderData& d) {
				// A world without iterators still builds, and its palette is filled as usual.
				EXPECT_EQ(d.num_iterators, 0u);
				EXPECT_EQ(d.palette_size, 3u);
			} },
		{ "a camera without viewing transform",
			[](WorldNodeIFS& ifs) { ifs.camera->viewing_transform = WorldNodeFlam3TransformRef(); },
			[](const RenderData& d) { EXPECT_FALSE(d.has_final_xform); } },
		{ "anim_length 0", [](WorldNodeIFS& ifs) { ifs.anim_length->value = 0.0; },
			[](const RenderData& d) { EXPECT_FALSE(d.animated); } },
		{ "no anim_length", [](WorldNodeIFS& ifs) { ifs.anim_length = WorldNodeRealRef(); },
			[](const RenderData& d) { EXPECT_FALSE(d.animated); } },
		{ "shader curves do not count, only the constants",
			[](WorldNodeIFS& ifs) {
				// A value set at a time leaves the node's constant alone, and the build reads the
				// constant, 0.25.
				WorldNodeRealRef index = iteratorOf(ifs, 0).shader->palette_index;
				index->setValueAtTime(0.75, 2.0);
			},
			[](const RenderData& d) { EXPECT_EQ(d.iterator_colours[0].colour, 0.25f); } },
	};
	for(const Case& c : cases)
	{
		// Names the case in each failure message, as the checks themselves do not.
		SCOPED_TRACE(c.name);
		WorldNodeIFSRef ifs = loadThreeIterators();
		c.change(*ifs);
		RenderData d;
		d.build(ifs);
		c.check(d);
	}
}

TEST(RenderDataBuild, MissingOrWrongNodesAreRefused)
{
	struct Case
	{
		// Each change breaks exactly one thing, so the message shows which check refused the
		// world. The texts are compared whole and name the iterator or stray node, which lets a
		// user find it in the file.
		std::function<void(WorldNodeIFS&)> change;
		const char* message;
	} cases[] = {
		{ [](WorldNodeIFS& ifs) { ifs.imaging = WorldNodeImagingRef(); }, "Error: The IFS has no imaging node." },
		{ [](WorldNodeIFS& ifs) { ifs.imaging->background_colour = WorldNodeVec4Ref(); },
			"Error: The imaging has no background_colour." },
		{ [](WorldNodeIFS& ifs) { ifs.colouring = WorldNodeColouringRef(); }, "Error: The IFS has no colouring node." },
		{ [](WorldNodeIFS& ifs) { ifs.camera = WorldNodeCameraRef(); }, "Error: The IFS has no camera." },
		{ [](WorldNodeIFS& ifs) { ifs.iterators = WorldNodeListRef(); }, "Error: The IFS has no iterators list." },
		{ [](WorldNodeIFS& ifs) { ifs.iterators->children[1] = new WorldNodeReal("Stray", 1.0); },
			"Error: The iterators list holds 'Stray', a real node, where an iterator belongs." },
		{ [](WorldNodeIFS& ifs) { ifs.iterators->children[2] = WorldNodeRef(); },
			"Error: The iterators list holds an empty entry." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 1).shader = WorldNodeFlam3ShaderRef(); },
			"Error: Iterator 'Iterator 1' has no flam3_shader." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 1).shader->palette_index = WorldNodeRealRef(); },
			"Error: The flam3_shader of iterator 'Iterator 1' has no palette_index." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 0).shader->blend_speed = WorldNodeRealRef(); },
			"Error: The flam3_shader of iterator 'Iterator 0' has no blend_speed." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 2).shader->opacity = WorldNodeRealRef(); },
			"Error: The flam3_shader of iterator 'Iterator 2' has no opacity." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 2).weights_selector = WorldNodeWeightsSelectorRef(); },
			"Error: Iterator 'Iterator 2' has no weights_selector." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 0).weights_selector->base_weight = WorldNodeRealRef(); },
			"Error: The weights_selector of iterator 'Iterator 0' has no base_weight." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 0).weights_selector->per_iterator_weights = WorldNodeListRef(); },
			"Error: The weights_selector of iterator 'Iterator 0' has no per_iterator_weights." },
		{ [](WorldNodeIFS& ifs) { iteratorOf(ifs, 1).weights_selector->per_iterator_weights->children.resize(2); },
			"Error: The weights_selector of iterator 'Iterator 1' has 2 per_iterator_weights entries for 3 iterators." },
		{ [](WorldNodeIFS& ifs) {
			 // The text "1" looks like a number, but the kind of node decides, and a string is not
			 // converted.
			 iteratorOf(ifs, 0).weights_selector->per_iterator_weights->children[2] = new WorldNodeString("w", "1");
		 },
			"Error: The per_iterator_weights of iterator 'Iterator 0' holds 'w', a string node, where a real belongs." },
	};

	// A refused world leaves the data of the previous build as it was.
	RenderData d;
	// This one object is used for all the cases. A build that had stored part of a bad world
	// before throwing would leave it changed, and the checks after each case would fail.
	d.build(loadThreeIterators());
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.message);
		WorldNodeIFSRef ifs = loadThreeIterators();
		c.change(*ifs);
		try
		{
			d.build(ifs);
			// Reached only if the build accepted the world; the failure is recorded and the loop
			// goes on with the next case.
			ADD_FAILURE() << "no error";
		}
		catch(const Lumerin::Exception& e)
		{
			EXPECT_EQ(e.what(), c.message);
		}
		// The values of the fixture's valid build, covering matrix, palette and flags. Some cases
		// break the last iterator or the weights, so earlier parts of the world have already been
		// read when the error is found.
		EXPECT_EQ(d.num_iterators, 3u);
		EXPECT_EQ(d.palette_size, 3u);
		EXPECT_EQ(rowOf(d, 0), (std::vector<uint32_t>{ 1073741823u, 2147483647u, 4294967295u }));
		EXPECT_TRUE(d.has_final_xform);
	}

	// A null IFS has no nodes to change, so it does not fit the table above.
	try
	{
		d.build(WorldNodeIFSRef());
		ADD_FAILURE() << "no error for a null IFS";
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), "Error: There is no IFS to build the render data from.");
	}
}
