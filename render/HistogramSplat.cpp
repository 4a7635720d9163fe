#include "render/Histogram.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <sched.h>

// Concurrent splats stay exact without a locked operation per cell: the film is cut into tiles of 64 x 64 cells,
// a batch's points are grouped by the tile that holds all four of their cells, and each group is added with plain
// vector adds while its tile's spin lock is held. Busy tiles are put off and retried, so threads rarely wait.
// Points whose cells lie in two or four tiles (about 3 %) lock those tiles in ascending lock order. Measured against
// per-float and 16-byte compare-and-swap and per-thread staging by render_splat_bench.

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

inline void addShare(HistogramCell* cell, __m128 colour, float weight)
{
	storeCell(cell, _mm_add_ps(_mm_load_ps(cell->v), _mm_mul_ps(colour, _mm_set1_ps(weight))));
}

inline void splatPoint(HistogramCell* cells, size_t wc, const float* xy, const float* rgba)
{
	const float X = xy[0];
	const float Y = xy[1];
	const int32_t ix = int32_t(X);
	const int32_t iy = int32_t(Y);
	const float fx = X - float(ix);
	const float fy = Y - float(iy);
	const __m128 c = _mm_loadu_ps(rgba);
	HistogramCell* cell = cells + size_t(iy) * wc + size_t(ix);
	addShare(cell, c, (1.0f - fx) * (1.0f - fy));
	addShare(cell + 1, c, fx * (1.0f - fy));
	addShare(cell + wc, c, (1.0f - fx) * fy);
	addShare(cell + wc + 1, c, fx * fy);
}

// Always inlined: as a call, GCC finds the function free of side effects and drops it with its prefetches.
inline __attribute__((always_inline)) void prefetchPoint(const HistogramCell* cells, size_t wc, const float* xy)
{
	const size_t i = size_t(int32_t(xy[1])) * wc + size_t(int32_t(xy[0]));
	__builtin_prefetch(cells + i, 1);
	__builtin_prefetch(cells + i + wc, 1);
}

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

uint32_t Histogram::splatTileOfCell(size_t index) const
{
	const size_t wc = cellsWide();
	const uint32_t tiles_x = (uint32_t(wc) + TILE_MASK) >> SPLAT_TILE_SHIFT;
	return uint32_t(index / wc >> SPLAT_TILE_SHIFT) * tiles_x + uint32_t(index % wc >> SPLAT_TILE_SHIFT);
}

void Histogram::addToCell(size_t index, const float colour[4])
{
	const uint32_t lock = splatTileOfCell(index) % NUM_SPLAT_LOCKS;
	lockSplatTile(lock);
	storeCell(cells + index, _mm_add_ps(_mm_load_ps(cells[index].v), _mm_loadu_ps(colour)));
	unlockSplatTile(lock);
}

void Histogram::splatRun(const float* positions, const float* colours, const uint16_t* order, size_t begin,
	size_t end, size_t total)
{
	// Groups are mostly added in the order they are stored, and most hold a few points only, so the look-ahead
	// runs over the whole order.
	const size_t wc = cellsWide();
	const size_t ahead = 16;
	for(size_t e = begin; e < end; ++e)
	{
		if(e + ahead < total)
			prefetchPoint(cells, wc, positions + 2 * size_t(order[e + ahead]));
		const size_t k = order[e];
		splatPoint(cells, wc, positions + 2 * k, colours + 4 * k);
	}
}

namespace
{

void keepPoint(SplatScratch& s, const float* xy, const float* rgba)
{
	s.kept_positions.insert(s.kept_positions.end(), xy, xy + 2);
	s.kept_colours.insert(s.kept_colours.end(), rgba, rgba + 4);
}

// More points than this put off make the next call wait instead.
const size_t MAX_KEPT_POINTS = 4 * 10240;
// Point indices of one group are 16-bit.
const size_t MAX_GROUP = 32768;

} // namespace

void Histogram::splatGroup(const float* positions, const float* colours, size_t count, SplatScratch& s, bool wait)
{
	const size_t wc = cellsWide();
	const uint32_t tiles_x = (uint32_t(wc) + TILE_MASK) >> SPLAT_TILE_SHIFT;
	const size_t num_tiles = size_t(tiles_x) * ((cellsHigh() + TILE_MASK) >> SPLAT_TILE_SHIFT);
	if(s.counts.size() < num_tiles)
		s.counts.assign(num_tiles, 0);
	// Only grown: resizing down and up again would zero the scratch on every call.
	if(s.tile_of.size() < count)
		s.tile_of.resize(count);
	if(s.order.size() < count)
		s.order.resize(count);
	s.touched.clear();
	s.spanning.clear();

	// Count the points of each tile.
	for(size_t k = 0; k < count; ++k)
	{
		const uint32_t ix = uint32_t(int32_t(positions[2 * k]));
		const uint32_t iy = uint32_t(int32_t(positions[2 * k + 1]));
		if((ix & TILE_MASK) == TILE_MASK || (iy & TILE_MASK) == TILE_MASK)
		{
			s.tile_of[k] = ~0u;
			s.spanning.push_back(uint16_t(k));
			continue;
		}
		const uint32_t t = (iy >> SPLAT_TILE_SHIFT) * tiles_x + (ix >> SPLAT_TILE_SHIFT);
		s.tile_of[k] = t;
		if(s.counts[t]++ == 0)
			s.touched.push_back(t);
	}

	// Group them by tile, keeping their order; counts[t] then ends tile t's group.
	s.starts.resize(s.touched.size());
	uint32_t offset = 0;
	for(size_t j = 0; j < s.touched.size(); ++j)
	{
		const uint32_t t = s.touched[j];
		s.starts[j] = offset;
		offset += s.counts[t];
		s.counts[t] = s.starts[j];
	}
	for(size_t k = 0; k < count; ++k)
		if(s.tile_of[k] != ~0u)
			s.order[s.counts[s.tile_of[k]]++] = uint16_t(k);

	// Add each group under its tile's lock; a busy tile waits for the next round. Without `wait`, the groups of
	// tiles still busy after a few rounds are kept for the next call.
	s.pending.clear();
	for(size_t j = 0; j < s.touched.size(); ++j)
		s.pending.push_back(uint32_t(j));
	uint32_t fruitless = 0;
	for(int round = 0; !s.pending.empty(); ++round)
	{
		if(!wait && round == 3)
		{
			for(const uint32_t j : s.pending)
				for(uint32_t e = s.starts[j]; e < s.counts[s.touched[j]]; ++e)
				{
					const size_t k = s.order[e];
					keepPoint(s, positions + 2 * k, colours + 4 * k);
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
			splatRun(positions, colours, s.order.data(), s.starts[j], s.counts[t], offset);
			held.store(0, std::memory_order_release);
		}
		if(kept == s.pending.size())
			backOff(fruitless);
		s.pending.resize(kept);
	}
	for(const uint32_t t : s.touched)
		s.counts[t] = 0;

	// Points whose cells lie in several tiles hold all of those tiles' locks, taken in ascending order.
	for(const uint16_t k : s.spanning)
	{
		const float* xy = positions + 2 * size_t(k);
		const float* rgba = colours + 4 * size_t(k);
		const uint32_t ix = uint32_t(int32_t(xy[0]));
		const uint32_t iy = uint32_t(int32_t(xy[1]));
		const uint32_t row0 = (iy >> SPLAT_TILE_SHIFT) * tiles_x;
		const uint32_t row1 = ((iy + 1) >> SPLAT_TILE_SHIFT) * tiles_x;
		const uint32_t col0 = ix >> SPLAT_TILE_SHIFT;
		const uint32_t col1 = (ix + 1) >> SPLAT_TILE_SHIFT;
		uint32_t locks[4] = { (row0 + col0) % NUM_SPLAT_LOCKS, (row0 + col1) % NUM_SPLAT_LOCKS,
			(row1 + col0) % NUM_SPLAT_LOCKS, (row1 + col1) % NUM_SPLAT_LOCKS };
		// Ascending and without repeats (a small sorting network; the four are at most four distinct values).
		const auto order = [&locks](int a, int b) {
			if(locks[b] < locks[a])
				std::swap(locks[a], locks[b]);
		};
		order(0, 1);
		order(2, 3);
		order(0, 2);
		order(1, 3);
		order(1, 2);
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
			if(!wait)
				break;
			lockSplatTile(locks[taken]);
		}
		if(taken == n)
			splatPoint(cells, wc, xy, rgba);
		else
			keepPoint(s, xy, rgba);
		while(taken-- > 0)
			unlockSplatTile(locks[taken]);
	}
}

void Histogram::splatPoints(const float* positions, const float* colours, size_t count, SplatScratch& s)
{
	// Points put off last time go first, then the new ones.
	if(!s.empty())
	{
		s.retry_positions.swap(s.kept_positions);
		s.retry_colours.swap(s.kept_colours);
		s.kept_positions.clear();
		s.kept_colours.clear();
		const size_t n = s.retry_positions.size() / 2;
		for(size_t first = 0; first < n; first += MAX_GROUP)
			splatGroup(s.retry_positions.data() + 2 * first, s.retry_colours.data() + 4 * first,
				std::min(MAX_GROUP, n - first), s, false);
	}
	for(size_t first = 0; first < count; first += MAX_GROUP)
		splatGroup(positions + 2 * first, colours + 4 * first, std::min(MAX_GROUP, count - first), s, false);
	if(s.kept_positions.size() / 2 > MAX_KEPT_POINTS)
		finishSplats(s);
}

void Histogram::finishSplats(SplatScratch& s)
{
	if(s.empty())
		return;
	s.retry_positions.swap(s.kept_positions);
	s.retry_colours.swap(s.kept_colours);
	s.kept_positions.clear();
	s.kept_colours.clear();
	const size_t n = s.retry_positions.size() / 2;
	for(size_t first = 0; first < n; first += MAX_GROUP)
		splatGroup(s.retry_positions.data() + 2 * first, s.retry_colours.data() + 4 * first,
			std::min(MAX_GROUP, n - first), s, true);
}
