#include "render/Histogram.h"

#include "render/LargePages.h"
#include "render/PixelFilter.h"
#include "utils/ConsolePrint.h"
#include "utils/Lock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

inline void atomicAddDouble(std::atomic<double>& d, double x)
{
	double expected = d.load(std::memory_order_relaxed);
	while(!d.compare_exchange_weak(expected, expected + x, std::memory_order_relaxed))
	{
	}
}

} // namespace

Histogram::Histogram()
	: width(0), height(0), border(BORDER), aa_level(0), layers(0), stride_x(0), stride_y(0),
	  large_pages_possible(enableLockMemoryPrivilege()), large_pages_used(false), large_page_kind(LargePageKind::None), cells(nullptr),
	  filter_kind(PixelFilterKind_Strong), filter_size(0), num_iterations(0.0), num_plotted(0.0),
	  plotted_ratio(0.5), next_tile(0), carried_value(0.0), cell_bytes(0)
{
	filters[PixelFilterKind_Strong] = new RadialCubicFilter(7.25);
	filters[PixelFilterKind_Fine] = new RadialCubicFilter(6.5);
	filters[PixelFilterKind_Smooth] = new TruncatedGaussianFilter(8.0);
	mitchell = new MitchellNetravaliFilter(0.0, 0.5, 4.6);
	filters[PixelFilterKind_MitchellNetravali] = mitchell;
}

Histogram::~Histogram()
{
	freeCells();
	for(PixelFilter* f : filters)
		delete f;
}

void Histogram::freeCells()
{
	if(!cells)
		return;
	if(large_page_kind == LargePageKind::HugeTlb)
		freeHugeTlbPages(cells, cell_bytes);
	else
		std::free(cells);
	cells = nullptr;
	cell_bytes = 0;
	large_pages_used = false;
	large_page_kind = LargePageKind::None;
}

bool Histogram::allocate(uint32_t width_, uint32_t height_, uint32_t layers_, uint32_t aa_level_)
{
	// A previous failure may have stored these dimensions without cells: only a present array is kept.
	if(cells && width_ == width && height_ == height && layers_ == layers && aa_level_ == aa_level &&
		border == BORDER)
	{
		clear();
		return true;
	}

	width = width_;
	height = height_;
	layers = layers_;
	aa_level = aa_level_;
	border = BORDER;

	freeCells();

	// Cell counts and the strides are 32-bit quantities; refuse sizes whose padded extent does not fit.
	const uint64_t wc = (uint64_t(width) + BORDER) * aa_level;
	const uint64_t hc = (uint64_t(height) + BORDER) * aa_level;
	const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max()) - 15;
	if(aa_level == 0 || wc > limit || hc > limit)
	{
		stride_x = stride_y = 0;
		return false;
	}
	stride_x = uint32_t((int32_t(wc) + 15) & ~int32_t(15));
	stride_y = uint32_t((int32_t(hc) + 15) & ~int32_t(15));

	const uint64_t num_cells = uint64_t(stride_y) * stride_x + 1024;
	if(num_cells > std::numeric_limits<size_t>::max() / sizeof(HistogramCell))
		return false;
	size_t size = size_t(num_cells) * sizeof(HistogramCell);

	if(large_pages_possible)
	{
		void* p = allocateHugeTlbPages(size);
		if(p)
		{
			cells = static_cast<HistogramCell*>(p);
			cell_bytes = size;
			large_page_kind = LargePageKind::HugeTlb;
		}
	}

	if(!cells)
	{
		// Without a hugetlbfs pool the block is advised for transparent huge pages.
		void* p = allocateAlignedPages(size, large_pages_possible);
		if(p)
		{
			cells = static_cast<HistogramCell*>(p);
			cell_bytes = size;
		}
	}

	if(cells)
	{
		clear(); // Touches the pages, so the kernel has chosen their size afterwards.
		if(large_pages_possible && large_page_kind == LargePageKind::None && transparentHugePageBytes(cells, cell_bytes) > 0)
			large_page_kind = LargePageKind::TransparentHugePages;
	}
	large_pages_used = large_page_kind != LargePageKind::None;
	setLastHistogramPageKind(large_page_kind);
	if(!large_pages_possible)
		consolePrint("Not using large pages.");
	else if(large_page_kind == LargePageKind::HugeTlb)
		consolePrint("Successfully allocated histogram with large pages.");
	else if(large_page_kind == LargePageKind::TransparentHugePages)
		consolePrint("Successfully allocated histogram with transparent huge pages.");
	else
		consolePrint("Large page allocation failed.");

	buildFilterTable(filter_kind, mitchell->B, mitchell->C, mitchell->filter_radius);

	return cells != nullptr;
}

void Histogram::clear()
{
	plotted_ratio.store(0.5, std::memory_order_relaxed);
	num_iterations.store(0.0, std::memory_order_relaxed);
	num_plotted.store(0.0, std::memory_order_relaxed);
	if(cells)
		std::memset(static_cast<void*>(cells), 0, numAddressedCells() * sizeof(HistogramCell));
	carried_value = 0.0;
}

void Histogram::buildFilterTable(uint32_t kind, double B, double C, double radius)
{
	if(kind > PixelFilterKind_MitchellNetravali)
		kind = PixelFilterKind_Strong;
	filter_kind = kind;
	if(kind == PixelFilterKind_MitchellNetravali)
	{
		mitchell->B = B;
		mitchell->C = C;
		mitchell->filter_radius = radius;
	}

	// n below 2 would leave no tap (half = 0 divides by zero); NaN and huge widths are bounded the same way.
	const double size = std::ceil(filters[kind]->radius() * double(aa_level));
	int n;
	if(!(size >= 2.0))
		n = 2;
	else if(size > double(MAX_FILTER_SIZE))
		n = MAX_FILTER_SIZE;
	else
		n = int(size);
	filter_size = n;

	filter_table.resize(size_t(n - 1) * size_t(n - 1));

	const int half = n / 2;
	const int hf = half - 1;
	const PixelFilter& filter = *filters[kind];
	double sum = 0.0;
	for(int dy = -hf; dy <= hf; ++dy)
		for(int dx = -hf; dx <= hf; ++dx)
			sum += filter.eval(double(dx) / half, double(dy) / half);

	// A kernel that sums to zero or to no number (only reachable with odd Mitchell-Netravali B and C) cannot be
	// normalised: the table then keeps only the centre tap.
	if(!(std::isfinite(sum) && sum != 0.0))
	{
		filter_table[size_t(hf) * size_t(2 * hf + 1) + size_t(hf)] = 1.0f;
		return;
	}

	const double scale = 1.0 / sum;
	size_t i = 0;
	for(int dy = -hf; dy <= hf; ++dy)
		for(int dx = -hf; dx <= hf; ++dx)
			filter_table[i++] = float(filter.eval(double(dx) / half, double(dy) / half) * scale);
}

void Histogram::addCpuTotals(double iterations, double plotted)
{
	Lock lock(accumulation_lock);
	atomicAddDouble(num_iterations, iterations);
	atomicAddDouble(num_plotted, plotted);
}

void Histogram::addDeviceTotals(double iterations, double plotted)
{
	// The atomic additions keep these updates exact against the CPU threads' ones made under the other lock.
	Lock lock(device_lock);
	atomicAddDouble(num_iterations, iterations);
	atomicAddDouble(num_plotted, plotted);
	// Empty totals keep the ratio: 0 / 0 would make the sampling level NaN, and a silent render never halts.
	const double total = getNumIterations();
	if(total > 0.0)
		plotted_ratio.store(getNumPlotted() / total, std::memory_order_relaxed);
}

void Histogram::tileBounds(int k, int& x0, int& x1, int& y0, int& y1) const
{
	const int tx = tilesX();
	x0 = TILE_SIZE * (k % tx);
	x1 = std::min(x0 + TILE_SIZE, int(width));
	y0 = TILE_SIZE * (k / tx);
	y1 = std::min(y0 + TILE_SIZE, int(height));
}

void Histogram::resetTileCounter()
{
	Lock lock(accumulation_lock);
	next_tile = 0;
}

bool Histogram::takeNextTile(int& k)
{
	Lock lock(accumulation_lock);
	if(next_tile >= numTiles())
		return false;
	k = next_tile++;
	return true;
}
