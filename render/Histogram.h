#pragma once

#include "render/AlignedBuffer.h"
#include "render/LargePages.h"
#include "utils/Mutex.h"

#include <emmintrin.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PixelFilter;
class MitchellNetravaliFilter;
class SobolSequence;
class Bitmap;
struct ToneMapTarget;
struct ToneMapParams;
class ToneMapScratch;
struct SplatScratch;
struct SplatPoint;

/// One accumulation cell: red, green, blue and alpha, the accumulated density.
struct alignas(16) HistogramCell
{
	float v[4];
};

/// Filter kinds, indices into Histogram::filters; the world's antialiasing_mode names them.
enum PixelFilterKind : uint32_t
{
	PixelFilterKind_Strong = 0,           // "strong"
	PixelFilterKind_Fine = 1,             // "fine"
	PixelFilterKind_Smooth = 2,           // "smooth"
	PixelFilterKind_MitchellNetravali = 3 // "mitchell-netravali"
};

/// The accumulation film of one render: (width + 8) x (height + 8) pixels of aa_level x aa_level cells each, stored
/// row by row without gaps (the padded strides only enlarge the allocation), with the render's running totals,
/// the tone-mapping tile counter, the four pixel filters and the anti-aliasing table built from one of them.
///
/// Render threads add into the cells concurrently with addToCell; allocate, clear and the state-file functions run
/// only while no thread touches the histogram.
class Histogram
{
public:
	static constexpr uint32_t BORDER = 8;
	/// Upper bound of filter_size: keeps the table and the tone-mapping window finite for any filter width.
	static constexpr int MAX_FILTER_SIZE = 256;

	Histogram();
	~Histogram();

	Histogram(const Histogram&) = delete;
	Histogram& operator=(const Histogram&) = delete;

	/// Sizes the film. Unchanged dimensions with cells present only clear it. True when cells exist afterwards;
	/// an aa_level of 0, sizes beyond 32-bit cell counts and failed allocations give false and no cells.
	bool allocate(uint32_t width, uint32_t height, uint32_t layers, uint32_t aa_level);

	/// Zeroes the addressed cells and the totals; leaves next_tile alone.
	void clear();

	/// Samples filters[kind] into the normalised anti-aliasing table for the current aa_level. For kind 3 the
	/// Mitchell-Netravali filter first takes B, C and radius; other kinds ignore them.
	void buildFilterTable(uint32_t kind, double B, double C, double radius);

	/// Size in cells (Wc, Hc).
	uint32_t cellsWide() const { return (width + border) * aa_level; }
	uint32_t cellsHigh() const { return (height + border) * aa_level; }
	/// Wc x Hc, the cells that are addressed, cleared and saved.
	size_t numAddressedCells() const { return size_t(cellsWide()) * size_t(cellsHigh()); }

	/// Adds a colour to cell `index` (< numAddressedCells()); safe against concurrent additions to the same cell
	/// and against splatPoints.
	void addToCell(size_t index, const float colour[4]);

	/// Splats `count` points bilinearly over their four cells: point k at (positions[2k], positions[2k + 1]) in
	/// cells, whose integer parts must lie in [0, Wc - 2] x [0, Hc - 2], with colour colours[4k .. 4k + 3]. Safe
	/// against other threads splatting into the same cells; each cell's additions are exact f32 additions.
	/// Points whose cells another thread is changing at that moment may be kept in the scratch and added with a
	/// later call, so a caller that stops splatting calls finishSplats (HistogramSplat.cpp).
	void splatPoints(const float* positions, const float* colours, size_t count, SplatScratch& scratch);
	/// Adds every point the scratch still holds, waiting for busy cells.
	void finishSplats(SplatScratch& scratch);

	/// The same splat for a producer that makes its points one by one: beginSplatBatch readies the scratch for up
	/// to `capacity` points (at most MAX_SPLAT_BATCH) and returns where to store them (SplatPoint::set), and
	/// splatBatch splats the first `count` points stored, then retries the points kept from earlier calls.
	SplatPoint* beginSplatBatch(SplatScratch& scratch, uint32_t capacity);
	void splatBatch(SplatScratch& scratch, uint32_t count);
	static constexpr uint32_t MAX_SPLAT_BATCH = 32768; // point indices of a batch are 16-bit
	/// The most points a scratch keeps for later: beyond it, a call waits for busy cells instead.
	static constexpr uint32_t MAX_KEPT_POINTS = 8192;

	/// Splat tiles of 64 x 64 cells; a tile's cells change only under its lock, tile t using lock t mod 1024.
	static constexpr uint32_t SPLAT_TILE_SHIFT = 6;
	static constexpr uint32_t SPLAT_TILE_CELLS = 1u << SPLAT_TILE_SHIFT;

	/// Totals of the CPU render threads (under accumulation_lock).
	void addCpuTotals(double iterations, double plotted);
	/// Totals of a device renderer (under device_lock); recomputes plotted_ratio.
	void addDeviceTotals(double iterations, double plotted);

	double getNumIterations() const { return num_iterations.load(std::memory_order_relaxed); }
	double getNumPlotted() const { return num_plotted.load(std::memory_order_relaxed); }
	double getPlottedRatio() const { return plotted_ratio.load(std::memory_order_relaxed); }

	/// Tone-mapping tiles of 128 x 128 pixels, row by row.
	static constexpr int TILE_SIZE = 128;
	int tilesX() const { return int((width + TILE_SIZE - 1) / TILE_SIZE); }
	int tilesY() const { return int((height + TILE_SIZE - 1) / TILE_SIZE); }
	int numTiles() const { return tilesX() * tilesY(); }
	/// Pixel bounds of tile k, end values exclusive.
	void tileBounds(int k, int& x0, int& x1, int& y0, int& y1) const;
	/// Sets next_tile to 0 under accumulation_lock; done by the controller before a tone-mapping pass.
	void resetTileCounter();
	/// Hands out the next tile index under accumulation_lock; false when every tile is taken.
	bool takeNextTile(int& k);

	/// Tone-maps the pixels [x0, x1) x [y0, y1) into output (ToneMapping.cpp); pixels outside the output are
	/// skipped.
	void toneMapTile(const ToneMapTarget& output, ToneMapScratch& scratch, bool keep_alpha,
		const ToneMapParams& params, int x0, int x1, int y0, int y1) const;
	void toneMapTile(Bitmap& output, ToneMapScratch& scratch, bool keep_alpha, const ToneMapParams& params, int x0,
		int x1, int y0, int y1) const;

	/// Render state files (RenderStateFile.cpp). Both throw Lumerin::Exception.
	void writeStateFile(const std::string& path, uint64_t sample_counter) const;
	void readStateFile(const std::string& path, SobolSequence& sampler);

	uint32_t width;
	uint32_t height;
	uint32_t border;
	uint32_t aa_level;
	uint32_t layers;
	uint32_t stride_x;
	uint32_t stride_y;
	bool large_pages_possible;
	bool large_pages_used; // The cells lie in huge pages of either kind.
	LargePageKind large_page_kind;
	HistogramCell* cells;

	PixelFilter* filters[4];
	MitchellNetravaliFilter* mitchell; // filters[3], not owned a second time
	uint32_t filter_kind;
	int32_t filter_size;
	AlignedBuffer<float, 16> filter_table;

	Mutex device_lock;
	std::atomic<double> num_iterations;
	std::atomic<double> num_plotted;
	std::atomic<double> plotted_ratio;
	Mutex accumulation_lock;
	int32_t next_tile;
	double carried_value;

private:
	void freeCells();

	size_t cell_bytes; // size of the current block, needed to unmap huge pages

	static constexpr uint32_t NUM_SPLAT_LOCKS = 1024;
	struct alignas(64) SplatLock
	{
		std::atomic<uint32_t> held{ 0 };
	};
	std::unique_ptr<SplatLock[]> splat_locks{ new SplatLock[NUM_SPLAT_LOCKS] };
	void lockSplatTile(uint32_t lock);
	void unlockSplatTile(uint32_t lock);
	uint32_t splatTileOfCell(size_t index) const;
	uint32_t splatTilesWide() const;
	void splatRun(const SplatPoint* points, const uint16_t* order, uint32_t begin, uint32_t end);
	void splatGrouped(SplatScratch& scratch, const SplatPoint* points, uint32_t count, bool wait);
	void splatRetries(SplatScratch& scratch, bool wait);
};

/// A point ready to splat: its colour, the cell of its top-left share and the position's fractions within that cell.
struct alignas(32) SplatPoint
{
	float colour[4];
	uint32_t ix, iy;
	float fx, fy;

	/// The point at (X, Y) = lanes 0 and 1 of xy, in cells, whose integer parts toward zero (lanes 0 and 1 of ixy)
	/// lie in [0, Wc - 2] x [0, Hc - 2].
	void set(__m128 xy, __m128i ixy, __m128 rgba)
	{
		_mm_store_ps(colour, rgba);
		const __m128 fractions = _mm_sub_ps(xy, _mm_cvtepi32_ps(ixy));
		_mm_store_si128(reinterpret_cast<__m128i*>(&ix), _mm_unpacklo_epi64(ixy, _mm_castps_si128(fractions)));
	}
};
static_assert(offsetof(SplatPoint, iy) == 20 && offsetof(SplatPoint, fx) == 24 && offsetof(SplatPoint, fy) == 28,
	"set stores ix, iy, fx and fy as one vector");

/// A render thread's working space for splatting a batch: its points and their grouping by splat tile.
struct SplatScratch
{
	AlignedBuffer<SplatPoint, 64> points; // the batch being made
	std::vector<uint32_t> tile_of;        // per point its tile, or the spanning slot for one whose cells lie in several
	std::vector<uint32_t> counts;         // per tile, then the spanning slot; all zero between calls
	std::vector<uint32_t> touched;        // tiles holding points, in order of first use
	std::vector<uint32_t> starts;         // per touched tile, its first entry in order
	std::vector<uint16_t> order;          // point indices grouped by tile, the spanning ones last
	std::vector<uint32_t> pending;
	// Per cell column its tile column, per cell row its tile row times the tiles per row, for a film of
	// keys_wide x keys_high cells; a point starting in the last column or row of a tile has a key of 2^30 there.
	std::vector<uint32_t> column_keys, row_keys;
	uint32_t keys_wide = 0, keys_high = 0;
	// Points put off because their tiles were busy, and the ones being retried.
	std::vector<SplatPoint> kept, retry;

	bool empty() const { return kept.empty(); }
};
