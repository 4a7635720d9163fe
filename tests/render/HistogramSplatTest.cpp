#include "render/Histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{

// Points at cell centres, so every share is a quarter of the colour and every partial sum is exact in f32
// whatever the order: a lost or doubled addition shows as an exact mismatch.
struct Batch
{
	std::vector<float> xy, rgba;
};

Batch centredPoints(uint32_t wc, uint32_t hc, size_t n, unsigned seed, bool concentrated)
{
	std::mt19937 rng(seed);
	Batch b;
	for(size_t k = 0; k < n; ++k)
	{
		// Concentrated: a few cells around a corner where four splat tiles meet.
		const uint32_t corner = Histogram::SPLAT_TILE_CELLS - 2;
		const uint32_t x = concentrated ? corner + rng() % 4 : rng() % (wc - 1);
		const uint32_t y = concentrated ? corner + rng() % 4 : rng() % (hc - 1);
		b.xy.push_back(float(x) + 0.5f);
		b.xy.push_back(float(y) + 0.5f);
		const float c[4] = { 1.0f, 2.0f, 0.5f, 4.0f };
		b.rgba.insert(b.rgba.end(), c, c + 4);
	}
	return b;
}

} // namespace

TEST(HistogramSplat, ConcurrentSplatsAreExact)
{
	for(const bool concentrated : { false, true })
	{
		Histogram h;
		ASSERT_TRUE(h.allocate(120, 90, 1, 1)); // 128 x 98 cells: several tiles, with points on their edges
		ASSERT_LT(Histogram::SPLAT_TILE_CELLS + 2, 98u);
		const uint32_t wc = h.cellsWide(), hc = h.cellsHigh();
		const int num_threads = 8, batches = 40;
		std::vector<Batch> work;
		for(int t = 0; t < num_threads; ++t)
			work.push_back(centredPoints(wc, hc, 10240, unsigned(t + 1), concentrated));

		std::vector<std::thread> threads;
		for(int t = 0; t < num_threads; ++t)
			threads.emplace_back([&, t] {
				SplatScratch scratch;
				size_t most_kept = 0;
				for(int b = 0; b < batches; ++b)
				{
					h.splatPoints(work[t].xy.data(), work[t].rgba.data(), 10240, scratch);
					most_kept = std::max(most_kept, scratch.kept.size());
				}
				EXPECT_LE(most_kept, size_t(Histogram::MAX_KEPT_POINTS));
				h.finishSplats(scratch);
				EXPECT_TRUE(scratch.empty());
			});
		// addToCell takes part under the same rule, on the last cell of the first tile.
		const uint32_t edge = Histogram::SPLAT_TILE_CELLS - 1;
		const float one[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
		for(int i = 0; i < 20000; ++i)
			h.addToCell(size_t(edge) * wc + edge, one);
		for(std::thread& t : threads)
			t.join();

		// The same sums, made serially.
		std::vector<double> expected(size_t(wc) * hc * 4, 0.0);
		for(const Batch& b : work)
			for(size_t k = 0; k < 10240; ++k)
			{
				const size_t i = size_t(b.xy[2 * k + 1]) * wc + size_t(b.xy[2 * k]);
				for(const size_t cell : { i, i + 1, i + wc, i + wc + 1 })
					for(int c = 0; c < 4; ++c)
						expected[4 * cell + c] += 0.25 * b.rgba[4 * k + c] * batches;
			}
		for(int c = 0; c < 4; ++c)
			expected[4 * (size_t(edge) * wc + edge) + c] += 20000.0;
		size_t mismatches = 0;
		for(size_t cell = 0; cell < size_t(wc) * hc; ++cell)
			for(int c = 0; c < 4; ++c)
				mismatches += double(h.cells[cell].v[c]) != expected[4 * cell + c];
		EXPECT_EQ(mismatches, 0u) << (concentrated ? "concentrated" : "uniform");
	}
}

TEST(HistogramSplat, BilinearShares)
{
	Histogram h;
	ASSERT_TRUE(h.allocate(100, 80, 1, 1));
	const uint32_t wc = h.cellsWide();
	// One point inside a tile and one across the corner of four tiles (cells e and e + 1 on both axes).
	const uint32_t e = Histogram::SPLAT_TILE_CELLS - 1;
	ASSERT_LT(e + 1, h.cellsHigh());
	const float xy[4] = { 10.25f, 20.75f, float(e) + 0.5f, float(e) + 0.25f };
	const float rgba[8] = { 1, 2, 3, 4, 8, 8, 8, 8 };
	SplatScratch s;
	h.splatPoints(xy, rgba, 2, s);
	EXPECT_TRUE(s.empty());
	auto cell = [&](uint32_t x, uint32_t y) { return h.cells[size_t(y) * wc + x].v; };
	EXPECT_FLOAT_EQ(cell(10, 20)[0], 0.75f * 0.25f);
	EXPECT_FLOAT_EQ(cell(11, 20)[1], 2 * 0.25f * 0.25f);
	EXPECT_FLOAT_EQ(cell(10, 21)[2], 3 * 0.75f * 0.75f);
	EXPECT_FLOAT_EQ(cell(11, 21)[3], 4 * 0.25f * 0.75f);
	EXPECT_FLOAT_EQ(cell(e, e)[0], 8 * 0.5f * 0.75f);
	EXPECT_FLOAT_EQ(cell(e + 1, e)[0], 8 * 0.5f * 0.75f);
	EXPECT_FLOAT_EQ(cell(e, e + 1)[0], 8 * 0.5f * 0.25f);
	EXPECT_FLOAT_EQ(cell(e + 1, e + 1)[0], 8 * 0.5f * 0.25f);
	double total = 0.0;
	for(size_t i = 0; i < h.numAddressedCells(); ++i)
		total += h.cells[i].v[3];
	EXPECT_FLOAT_EQ(float(total), 12.0f);
}
