/*
 * Takes a histogram through its whole life: allocation, additions from several threads, clearing,
 * and handing out tiles. An allocate call that succeeds must come before any cell is touched; a
 * refused one leaves the cell pointer null. Repeating the same dimensions only clears the existing
 * cells, while a changed dimension allocates anew. Cells and running totals are cleared together,
 * but the tile counter is separate state that only its own reset sets back to the start.
 */
#include "render/Histogram.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Input dimensions with the expected results. Cells per axis are (size + 8) x aa level, and a
// stride rounds that up to a multiple of 16: 100 at level 3 gives 324 cells and a stride of 336.
struct GeometryCase
{
	uint32_t width, height, aa_level;
	uint32_t wc, hc, stride_x, stride_y;
};

TEST(Histogram, GeometryAndStrides)
{
	const GeometryCase cases[] = {
		{ 1024, 640, 2, 2064, 1296, 2064, 1296 },
		{ 100, 100, 3, 324, 324, 336, 336 },
		{ 100, 50, 1, 108, 58, 112, 64 },
	};
	for(const GeometryCase& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " aa " + std::to_string(c.aa_level));
		Histogram h;
		ASSERT_TRUE(h.allocate(c.width, c.height, 1, c.aa_level));
		EXPECT_EQ(h.border, 8u);
		EXPECT_EQ(h.cellsWide(), c.wc);
		EXPECT_EQ(h.cellsHigh(), c.hc);
		EXPECT_EQ(h.stride_x, c.stride_x);
		EXPECT_EQ(h.stride_y, c.stride_y);
		EXPECT_EQ(h.numAddressedCells(), size_t(c.wc) * c.hc);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(h.cells) % 16, 0u);
		// Every cell of the padded allocation is addressable: rows stay dense at cy x Wc + cx.
		const size_t last = size_t(c.stride_x) * c.stride_y + 1024 - 1;
		// For the 100 x 50 case this is cell 112 x 64 + 1023 = 8191, far behind the 108 x 58
		// addressed ones.
		h.cells[last].v[0] = 1.0f;
		EXPECT_EQ(h.cells[last].v[0], 1.0f);
	}
}

TEST(Histogram, ConstructionDefaults)
{
	Histogram h;
	EXPECT_EQ(h.width, 0u);
	EXPECT_EQ(h.aa_level, 0u);
	EXPECT_EQ(h.layers, 0u);
	EXPECT_EQ(h.border, 8u);
	EXPECT_EQ(h.cells, nullptr);
	EXPECT_EQ(h.filter_size, 0);
	EXPECT_EQ(h.filter_kind, 0u);
	// Without iterations there is no ratio to form, so a fixed 0.5 stands in for 0 / 0.
	EXPECT_EQ(h.getPlottedRatio(), 0.5);
	EXPECT_EQ(h.getNumIterations(), 0.0);
	EXPECT_EQ(h.carried_value, 0.0);
	EXPECT_FALSE(h.large_pages_used);
}

// Allocating prints a message and clearing alone prints nothing, so the returned text shows which
// path allocate took.
static std::string allocateCapturingOutput(Histogram& h, uint32_t w, uint32_t ht, uint32_t layers, uint32_t aa,
	bool& result)
{
	testing::internal::CaptureStdout();
	result = h.allocate(w, ht, layers, aa);
	return testing::internal::GetCapturedStdout();
}

TEST(Histogram, SameDimensionsOnlyClearAnyChangeReallocates)
{
	Histogram h;
	bool ok = false;
	const std::string first = allocateCapturingOutput(h, 40, 30, 1, 2, ok);
	ASSERT_TRUE(ok);
	// Exactly one of the allocation messages, whole lines.
	EXPECT_TRUE(first == "Not using large pages.\n" || first == "Large page allocation failed.\n" ||
		first == "Successfully allocated histogram with large pages.\n")
		<< first;
	EXPECT_EQ(first == "Not using large pages.\n", !h.large_pages_possible);

	// Kept to show that the second call reuses the same buffer.
	HistogramCell* cells = h.cells;
	const float c[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
	h.addToCell(5, c);
	h.addCpuTotals(100.0, 40.0);
	h.carried_value = 3.0;
	h.next_tile = 7;

	EXPECT_EQ(allocateCapturingOutput(h, 40, 30, 1, 2, ok), "");
	EXPECT_TRUE(ok);
	EXPECT_EQ(h.cells, cells);
	EXPECT_EQ(h.cells[5].v[3], 0.0f);
	EXPECT_EQ(h.getNumIterations(), 0.0);
	EXPECT_EQ(h.carried_value, 0.0);
	EXPECT_EQ(h.next_tile, 7); // the tone-mapping pass owner resets it

	// Each row differs from the one before in a single dimension: width, height, layers, then aa
	// level.
	const uint32_t changes[4][4] = { { 41, 30, 1, 2 }, { 41, 31, 1, 2 }, { 41, 31, 2, 2 }, { 41, 31, 2, 3 } };
	for(const auto& d : changes)
	{
		const std::string out = allocateCapturingOutput(h, d[0], d[1], d[2], d[3], ok);
		EXPECT_TRUE(ok);
		EXPECT_FALSE(out.empty()) << "no reallocation for " << d[0] << " " << d[1] << " " << d[2] << " " << d[3];
		EXPECT_EQ(h.cells[0].v[0], 0.0f);
	}
}

TEST(Histogram, ClearZeroesCellsAndTotalsButNotTheTileCounter)
{
	Histogram h;
	ASSERT_TRUE(h.allocate(20, 10, 1, 2));
	// i % 4 moves through the four channels, so a clear that misses one of them is noticed.
	for(size_t i = 0; i < h.numAddressedCells(); ++i)
		h.cells[i].v[i % 4] = 1.0f;
	h.addDeviceTotals(200.0, 50.0);
	// 50 plotted of 200 iterations.
	EXPECT_EQ(h.getPlottedRatio(), 0.25);
	h.next_tile = 3;
	h.clear();
	for(size_t i = 0; i < h.numAddressedCells(); ++i)
		ASSERT_EQ(h.cells[i].v[i % 4], 0.0f) << i;
	EXPECT_EQ(h.getPlottedRatio(), 0.5);
	EXPECT_EQ(h.getNumIterations(), 0.0);
	EXPECT_EQ(h.getNumPlotted(), 0.0);
	EXPECT_EQ(h.next_tile, 3);
}

TEST(Histogram, RefusedDimensionsLeaveNoCellsAndAreRetriedSafely)
{
	Histogram h;
	bool ok = true;
	// An aa level of 0 is refused.
	allocateCapturingOutput(h, 100, 100, 1, 0, ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(h.cells, nullptr);
	EXPECT_EQ(h.aa_level, 0u); // stored even though refused
	// The same dimensions again must not take the clear-only path without cells.
	allocateCapturingOutput(h, 100, 100, 1, 0, ok);
	EXPECT_FALSE(ok);
	// About 2^32 cells per row at aa level 2, which must be refused and not attempted with a
	// wrapped size.
	allocateCapturingOutput(h, 0x7FFFFFF0u, 10, 1, 2, ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(h.cells, nullptr);
	allocateCapturingOutput(h, 10, 10, 1, 1, ok);
	EXPECT_TRUE(ok);
	EXPECT_NE(h.cells, nullptr);
}

TEST(Histogram, ConcurrentAdditionsAreNotLost)
{
	Histogram h;
	ASSERT_TRUE(h.allocate(8, 8, 1, 1));
	const int num_threads = 8;
	const int adds = 100000;
	std::vector<std::thread> threads;
	for(int t = 0; t < num_threads; ++t)
		threads.emplace_back([&h, t] {
			const float c[4] = { 1.0f, 0.5f, 0.25f, 2.0f };
			for(int i = 0; i < adds; ++i)
			{
				// All threads add to one cell, so an addition that is not atomic would lose
				// counts.
				h.addToCell(17, c);
				// True 100 times per thread. Odd threads use the CPU totals and even ones the
				// device totals, and both must end up in the same sums.
				if(i % 1000 == 0)
				{
					if(t % 2)
						h.addCpuTotals(1000.0, 10.0);
					else
						h.addDeviceTotals(1000.0, 10.0);
				}
			}
		});
	for(std::thread& t : threads)
		t.join();
	// All partial sums are exact in float (below 2^24).
	EXPECT_EQ(h.cells[17].v[0], float(num_threads * adds));
	EXPECT_EQ(h.cells[17].v[1], float(num_threads * adds) * 0.5f);
	EXPECT_EQ(h.cells[17].v[3], float(num_threads * adds) * 2.0f);
	EXPECT_EQ(h.getNumIterations(), double(num_threads) * 100 * 1000.0);
	EXPECT_EQ(h.getNumPlotted(), double(num_threads) * 100 * 10.0);
}

TEST(Histogram, TilesAreHandedOutOnceRowByRow)
{
	Histogram h;
	ASSERT_TRUE(h.allocate(300, 200, 1, 1));
	// Tiles are 128 wide and high and cover the image without its border: 300 needs three columns,
	// 200 needs two rows.
	EXPECT_EQ(h.tilesX(), 3);
	EXPECT_EQ(h.tilesY(), 2);
	int x0, x1, y0, y1;
	// Tile 5 is column 2 of row 1; its far edges are cut at the image size, 300 and 200, not at
	// 384 and 256.
	h.tileBounds(5, x0, x1, y0, y1);
	EXPECT_EQ(x0, 256);
	EXPECT_EQ(x1, 300);
	EXPECT_EQ(y0, 128);
	EXPECT_EQ(y1, 200);
	h.tileBounds(1, x0, x1, y0, y1);
	EXPECT_EQ(x0, 128);
	EXPECT_EQ(x1, 256);
	EXPECT_EQ(y0, 0);
	EXPECT_EQ(y1, 128);

	h.resetTileCounter();
	int k = -1;
	for(int expected = 0; expected < 6; ++expected)
	{
		ASSERT_TRUE(h.takeNextTile(k));
		EXPECT_EQ(k, expected);
	}
	// Once all six tiles are taken the call fails until the counter is reset.
	EXPECT_FALSE(h.takeNextTile(k));
	h.resetTileCounter();
	EXPECT_TRUE(h.takeNextTile(k));
	EXPECT_EQ(k, 0);
}
