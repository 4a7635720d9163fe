#include "render/Histogram.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <sched.h>

// Concurrent splats stay exact without a locked operation per cell: the film is cut into tiles of 64 x 64 cells,
// a batch's points are grouped by the tile that holds all four of their cells, and each group is added with plain
// vector adds while its tile's spin lock is held. Busy tiles are put off and retried, so threads rarely wait.
// Points whose cells lie in two or four tiles (about 3 %) lock those tiles in ascending lock order. Measured against
// per-float and 16-byte compare-and-swap and per-thread staging by render_splat_bench. The points come with their
// top-left cells and fractions as the render loop found them, so no position is truncated a second time.

namespace
{

const uint32_t TILE_MASK = Histogram::SPLAT_TILE_CELLS - 1;

// Waiting for a busy tile: spin briefly, then let the holder (perhaps preempted on this processor) run.
inline void backOff(uint32_t& rounds)
{
	if(++rounds < 64)
		_mm_pause();
	else
		sched_yield();
}

#if defined(__SANITIZE_THREAD__)
#define NEBULITH_SPLAT_ATOMIC_HALVES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NEBULITH_SPLAT_ATOMIC_HALVES 1
#endif
#endif

// Tone mapping may read a cell meanwhile (state 4), one float at a time with relaxed atomic loads. An aligned 16-byte
// store writes each aligned quarter of the cell at once on x86-64, as relaxed atomic stores would; ThreadSanitizer
// builds store two relaxed atomic halves (plain moves as well), so that it sees the accesses as atomic.
inline void storeCell(HistogramCell* cell, __m128 v)
{
#ifdef NEBULITH_SPLAT_ATOMIC_HALVES
	uint64_t halves[2];
	_mm_storeu_ps(reinterpret_cast<float*>(halves), v);
	uint64_t* p = reinterpret_cast<uint64_t*>(cell->v);
	__atomic_store_n(p, halves[0], __ATOMIC_RELAXED);
	__atomic_store_n(p + 1, halves[1], __ATOMIC_RELAXED);
#else
	_mm_store_ps(cell->v, v);
#endif
}

// Adds colour x weight, the weight in every lane.
inline void addShare(HistogramCell* cell, __m128 colour, __m128 weight)
{
	storeCell(cell, _mm_add_ps(_mm_load_ps(cell->v), _mm_mul_ps(colour, weight)));
}

template <int K>
inline __m128 lane(__m128 v)
{
	return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(K, K, K, K)));
}

inline void splatPoint(HistogramCell* cells, size_t wc, const SplatPoint& p)
{
	// (1 - fx, fx, 1 - fy, fy), then the weights (1 - fx)(1 - fy), fx (1 - fy), (1 - fx) fy and fx fy, each the
	// same f32 product as written out.
	const __m128 f = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.fx)));
	const __m128 ff = _mm_unpacklo_ps(f, f);
	const __m128 sides =
		_mm_add_ps(_mm_xor_ps(ff, _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f)), _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f));
	const __m128 w = _mm_mul_ps(_mm_shuffle_ps(sides, sides, _MM_SHUFFLE(1, 0, 1, 0)),
		_mm_shuffle_ps(sides, sides, _MM_SHUFFLE(3, 3, 2, 2)));
	const __m128 c = _mm_load_ps(p.colour);
	HistogramCell* cell = cells + size_t(p.iy) * wc + p.ix;
	addShare(cell, c, lane<0>(w));
	addShare(cell + 1, c, lane<1>(w));
	addShare(cell + wc, c, lane<2>(w));
	addShare(cell + wc + 1, c, lane<3>(w));
}

// Always inlined: as a call, GCC finds the function free of side effects and drops it with its prefetches.
inline __attribute__((always_inline)) void prefetchPoint(const HistogramCell* cells, size_t wc, const SplatPoint& p)
{
	const HistogramCell* cell = cells + size_t(p.iy) * wc + p.ix;
	__builtin_prefetch(cell, 1);
	__builtin_prefetch(cell + wc, 1);
}

// Points whose cells are prefetched ahead of the one being added; the order has as many entries after its end.
const uint32_t LOOK_AHEAD = 16;

} // namespace

void Histogram::lockSplatTile(uint32_t lock)
{
	std::atomic<uint32_t>& held = splat_locks[lock].held;
	uint32_t rounds = 0;
	while(held.load(std::memory_order_relaxed) != 0 || held.exchange(1, std::memory_order_acquire) != 0)
		backOff(rounds);
}

void Histogram::unlockSplatTile(uint32_t lock)
{
	splat_locks[lock].held.store(0, std::memory_order_release);
}

uint32_t Histogram::splatTilesWide() const
{
	return (cellsWide() + TILE_MASK) >> SPLAT_TILE_SHIFT;
}

uint32_t Histogram::splatTileOfCell(size_t index) const
{
	const size_t wc = cellsWide();
	return uint32_t(index / wc >> SPLAT_TILE_SHIFT) * splatTilesWide() + uint32_t(index % wc >> SPLAT_TILE_SHIFT);
}

void Histogram::addToCell(size_t index, const float colour[4])
{
	const uint32_t lock = splatTileOfCell(index) % NUM_SPLAT_LOCKS;
	lockSplatTile(lock);
	storeCell(cells + index, _mm_add_ps(_mm_load_ps(cells[index].v), _mm_loadu_ps(colour)));
	unlockSplatTile(lock);
}

void Histogram::splatRun(const SplatPoint* points, const uint16_t* order, uint32_t begin, uint32_t end)
{
	// Groups are mostly added in the order they are stored, and most hold a few points only, so the look-ahead
	// runs over the whole order.
	HistogramCell* const film = cells;
	const size_t wc = cellsWide();
	for(uint32_t e = begin; e < end; ++e)
	{
		prefetchPoint(film, wc, points[order[e + LOOK_AHEAD]]);
		splatPoint(film, wc, points[order[e]]);
	}
}

namespace
{

// The key of a cell column or row where a point's cells lie in two tiles: a sum with it is above every tile index.
const uint32_t SPANS = 1u << 30;

void makeTileKeys(SplatScratch& s, uint32_t wc, uint32_t hc, uint32_t tiles_x)
{
	if(s.keys_wide == wc && s.keys_high == hc)
		return;
	s.column_keys.resize(wc);
	s.row_keys.resize(hc);
	for(uint32_t x = 0; x < wc; ++x)
		s.column_keys[x] = (x & TILE_MASK) == TILE_MASK ? SPANS : x >> Histogram::SPLAT_TILE_SHIFT;
	for(uint32_t y = 0; y < hc; ++y)
		s.row_keys[y] = (y & TILE_MASK) == TILE_MASK ? SPANS : (y >> Histogram::SPLAT_TILE_SHIFT) * tiles_x;
	s.keys_wide = wc;
	s.keys_high = hc;
}

} // namespace

SplatPoint* Histogram::beginSplatBatch(SplatScratch& s, uint32_t capacity)
{
	// Only grown: resizing down and up again would zero the scratch on every call.
	if(s.points.size() < capacity)
		s.points.resize(capacity);
	return s.points.data();
}

namespace
{

// The points of the groups still pending: counts[t] ends tile t's group.
size_t pendingPoints(const SplatScratch& s, const uint32_t* counts)
{
	size_t n = 0;
	for(const uint32_t j : s.pending)
		n += counts[s.touched[j]] - s.starts[j];
	return n;
}

} // namespace

void Histogram::splatGrouped(SplatScratch& s, const SplatPoint* points, uint32_t count, bool wait)
{
	const size_t wc = cellsWide();
	const uint32_t tiles_x = splatTilesWide();
	const uint32_t num_tiles = tiles_x * ((cellsHigh() + TILE_MASK) >> SPLAT_TILE_SHIFT);
	const uint32_t spanning = num_tiles; // the counts slot of points whose cells lie in several tiles
	if(s.counts.size() < size_t(num_tiles) + 1)
		s.counts.resize(size_t(num_tiles) + 1, 0);
	// Only grown: resizing down and up again would zero the scratch on every call.
	if(s.tile_of.size() < count)
		s.tile_of.resize(count);
	if(s.order.size() < size_t(count) + LOOK_AHEAD)
		s.order.resize(size_t(count) + LOOK_AHEAD);

	// Count the points of each tile; spanning points go to the slot after the last tile.
	makeTileKeys(s, uint32_t(wc), cellsHigh(), tiles_x);
	const uint32_t* column_keys = s.column_keys.data();
	const uint32_t* row_keys = s.row_keys.data();
	uint32_t* counts = s.counts.data();
	uint32_t* tile_of = s.tile_of.data();
	s.touched.clear();
	for(uint32_t k = 0; k < count; ++k)
	{
		const uint32_t t = std::min(column_keys[points[k].ix] + row_keys[points[k].iy], spanning);
		tile_of[k] = t;
		if(counts[t]++ == 0 && t != spanning)
			s.touched.push_back(t);
	}

	// Group them by tile, keeping their order, the spanning ones last; counts[t] then ends tile t's group.
	const uint32_t num_touched = uint32_t(s.touched.size());
	s.starts.resize(num_touched);
	uint32_t offset = 0;
	for(uint32_t j = 0; j < num_touched; ++j)
	{
		const uint32_t t = s.touched[j];
		s.starts[j] = offset;
		offset += counts[t];
		counts[t] = s.starts[j];
	}
	const uint32_t spanning_begin = offset;
	counts[spanning] = offset;
	uint16_t* order = s.order.data();
	for(uint32_t k = 0; k < count; ++k)
		order[counts[tile_of[k]]++] = uint16_t(k);
	// The look-ahead past the end prefetches point 0 again.
	std::fill(order + count, order + count + LOOK_AHEAD, uint16_t(0));

	// Add each group under its tile's lock; a busy tile waits for the next round. Without `wait`, the groups of
	// tiles still busy after a few rounds are kept for the next call while the scratch has room for them.
	s.pending.clear();
	for(uint32_t j = 0; j < num_touched; ++j)
		s.pending.push_back(j);
	uint32_t fruitless = 0;
	for(int round = 0; !s.pending.empty(); ++round)
	{
		if(!wait && round == 3 && s.kept.size() + pendingPoints(s, counts) <= MAX_KEPT_POINTS)
		{
			for(const uint32_t j : s.pending)
			{
				const uint32_t t = s.touched[j];
				for(uint32_t e = s.starts[j]; e < counts[t]; ++e)
					s.kept.push_back(points[order[e]]);
			}
			break;
		}
		size_t kept = 0;
		for(const uint32_t j : s.pending)
		{
			const uint32_t t = s.touched[j];
			std::atomic<uint32_t>& held = splat_locks[t % NUM_SPLAT_LOCKS].held;
			if(held.load(std::memory_order_relaxed) != 0 || held.exchange(1, std::memory_order_acquire) != 0)
			{
				s.pending[kept++] = j;
				continue;
			}
			splatRun(points, order, s.starts[j], counts[t]);
			held.store(0, std::memory_order_release);
		}
		if(kept == s.pending.size())
			backOff(fruitless);
		s.pending.resize(kept);
	}
	for(uint32_t j = 0; j < num_touched; ++j)
		counts[s.touched[j]] = 0;
	counts[spanning] = 0;

	// Points whose cells lie in several tiles hold all of those tiles' locks, taken in ascending order.
	for(uint32_t e = spanning_begin; e < count; ++e)
	{
		const SplatPoint& p = points[order[e]];
		const uint32_t ix = p.ix;
		const uint32_t iy = p.iy;
		const uint32_t row0 = (iy >> SPLAT_TILE_SHIFT) * tiles_x;
		const uint32_t row1 = ((iy + 1) >> SPLAT_TILE_SHIFT) * tiles_x;
		const uint32_t col0 = ix >> SPLAT_TILE_SHIFT;
		const uint32_t col1 = (ix + 1) >> SPLAT_TILE_SHIFT;
		uint32_t locks[4] = { (row0 + col0) % NUM_SPLAT_LOCKS, (row0 + col1) % NUM_SPLAT_LOCKS,
			(row1 + col0) % NUM_SPLAT_LOCKS, (row1 + col1) % NUM_SPLAT_LOCKS };
		// Ascending and without repeats (a small sorting network; the four are at most four distinct values).
		const auto sort = [&locks](int a, int b) {
			if(locks[b] < locks[a])
				std::swap(locks[a], locks[b]);
		};
		sort(0, 1);
		sort(2, 3);
		sort(0, 2);
		sort(1, 3);
		sort(1, 2);
		size_t n = 1;
		for(int k = 1; k < 4; ++k)
			if(locks[k] != locks[n - 1])
				locks[n++] = locks[k];
		size_t taken = 0;
		for(; taken < n; ++taken)
		{
			std::atomic<uint32_t>& held = splat_locks[locks[taken]].held;
			if(held.exchange(1, std::memory_order_acquire) == 0)
				continue;
			if(!wait && s.kept.size() < MAX_KEPT_POINTS)
				break;
			lockSplatTile(locks[taken]);
		}
		if(taken == n)
			splatPoint(cells, wc, p);
		else
			s.kept.push_back(p);
		while(taken-- > 0)
			unlockSplatTile(locks[taken]);
	}
}

void Histogram::splatRetries(SplatScratch& s, bool wait)
{
	const size_t n = s.retry.size();
	for(size_t first = 0; first < n; first += MAX_SPLAT_BATCH)
		splatGrouped(s, s.retry.data() + first, uint32_t(std::min(size_t(MAX_SPLAT_BATCH), n - first)), wait);
	s.retry.clear();
}

void Histogram::splatBatch(SplatScratch& s, uint32_t count)
{
	// The points put off last time are retried after the batch.
	s.retry.swap(s.kept);
	s.kept.clear();
	splatGrouped(s, s.points.data(), count, false);
	splatRetries(s, false);
}

void Histogram::splatPoints(const float* positions, const float* colours, size_t count, SplatScratch& s)
{
	for(size_t first = 0; first < count; first += MAX_SPLAT_BATCH)
	{
		const uint32_t n = uint32_t(std::min(size_t(MAX_SPLAT_BATCH), count - first));
		SplatPoint* points = beginSplatBatch(s, n);
		for(uint32_t k = 0; k < n; ++k)
		{
			const __m128i bits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(positions + 2 * (first + k)));
			const __m128 xy = _mm_castsi128_ps(bits);
			points[k].set(xy, _mm_cvttps_epi32(xy), _mm_loadu_ps(colours + 4 * (first + k)));
		}
		splatBatch(s, n);
	}
}

void Histogram::finishSplats(SplatScratch& s)
{
	if(s.empty())
		return;
	s.retry.swap(s.kept);
	s.kept.clear();
	splatRetries(s, true);
}
