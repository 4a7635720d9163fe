// Splat speed into a shared 1024 x 640 film at supersampling 2: alternatives for making concurrent additions safe,
// on points spread uniformly over the film and on a concentrated attractor, on one thread and on every processor.
// Each thread splats its own batches of 10,240 points. "plain" adds without any synchronisation: it is not safe and
// only shows the memory system's limit. Run by hand: build-*/bin/render_splat_bench [seconds per case]

#include "render/Histogram.h"
#include "utils/PlatformUtils.h"
#include "utils/Timer.h"

#include <emmintrin.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Every variant is a Splatter that adds one batch of points to the same histogram, so only the way
// of adding differs between rows. main pairs each label with a factory, and measure calls it once
// per thread, because some splatters keep scratch state that must not be shared. Except for
// HistogramSplatter, which calls the histogram's own code, they get their cell shares from
// forEachShare. The points are generated before the workers start and are splatted again and
// again, so generating them costs no measured time.
const uint32_t WIDTH = 1024, HEIGHT = 640, AA = 2;
// The splatters use this constant instead of the size of the Points they get, so each Points must
// hold exactly this many.
const size_t BATCH = 10240;

// Two floats of film position, in cells, and four of colour per point.
struct Points
{
	std::vector<float> xy;
	std::vector<float> rgba;
};

// Uniform: anywhere in the plottable cells. Concentrated: a Sierpinski triangle over 160 x 140 cells.
Points makePoints(bool concentrated, uint32_t wc, uint32_t hc, unsigned seed)
{
	std::mt19937 rng(seed);
	// The concentrated case halves the distance to a randomly chosen corner each time, so x and y
	// must carry over from one point to the next. Both stay within 0 to 1, which puts the points
	// in columns 900 to 1060 and rows 500 to 640.
	std::uniform_real_distribution<float> u(0.0f, 1.0f);
	Points p;
	p.xy.resize(2 * BATCH);
	p.rgba.resize(4 * BATCH);
	float x = 0.3f, y = 0.3f;
	for(size_t k = 0; k < BATCH; ++k)
	{
		if(concentrated)
		{
			const int corner = int(rng() % 3);
			x = 0.5f * (x + (corner == 1 ? 1.0f : corner == 2 ? 0.5f : 0.0f));
			y = 0.5f * (y + (corner == 2 ? 1.0f : 0.0f));
			p.xy[2 * k] = 900.0f + 160.0f * x;
			p.xy[2 * k + 1] = 500.0f + 140.0f * y;
		}
		else
		{
			// The margin keeps all four cells of the footprint inside the film: with wc = 2048, x
			// runs from 1 to 2046, so the right-hand neighbour is at most column 2047.
			p.xy[2 * k] = 1.0f + u(rng) * float(wc - 3);
			p.xy[2 * k + 1] = 1.0f + u(rng) * float(hc - 3);
		}
		for(int c = 0; c < 4; ++c)
			p.rgba[4 * k + c] = u(rng);
	}
	return p;
}

// The bilinear footprint of a point: four cells and their colour shares.
template <class AddCell>
inline void forEachShare(const float* xy, const float* rgba, size_t n, size_t wc, AddCell add)
{
	for(size_t k = 0; k < n; ++k)
	{
		const float X = xy[2 * k], Y = xy[2 * k + 1];
		// The cast truncates towards zero, which equals the floor only for coordinates that are
		// not negative. The four weights sum to 1: X = 10.25, Y = 4.5 gives 0.375 and 0.125 in row
		// 4, and the same again in row 5.
		const int32_t ix = int32_t(X), iy = int32_t(Y);
		const float fx = X - float(ix), fy = Y - float(iy);
		const __m128 c = _mm_loadu_ps(rgba + 4 * k);
		const size_t i = size_t(iy) * wc + size_t(ix);
		add(i, _mm_mul_ps(c, _mm_set1_ps((1.0f - fx) * (1.0f - fy))));
		add(i + 1, _mm_mul_ps(c, _mm_set1_ps(fx * (1.0f - fy))));
		add(i + wc, _mm_mul_ps(c, _mm_set1_ps((1.0f - fx) * fy)));
		add(i + wc + 1, _mm_mul_ps(c, _mm_set1_ps(fx * fy)));
	}
}

// Set once in main before any worker starts, and only read afterwards, so it needs no
// synchronisation.
bool use_prefetchw = false;

// Asks for the cache line with the intent to write, so that the later addition need not first take
// it over from another processor.
inline void prefetchForWrite(const void* p)
{
	if(use_prefetchw)
		asm volatile("prefetchw (%0)" : : "r"(p));
	else
		__builtin_prefetch(p, 1);
}

// Takes the whole position array and the index k, unlike forEachShare, which is passed pointers
// already advanced to the point. Touches the upper and the lower row of the footprint, since they
// lie a full film row apart. The last AHEAD points of a batch have nothing to look ahead to.
template <size_t AHEAD = 32>
inline void prefetchAhead(const float* xy, size_t k, size_t n, size_t wc, HistogramCell* cells)
{
	if(k + AHEAD < n)
	{
		const size_t i = size_t(int32_t(xy[2 * (k + AHEAD) + 1])) * wc + size_t(int32_t(xy[2 * (k + AHEAD)]));
		prefetchForWrite(cells + i);
		prefetchForWrite(cells + i + wc);
	}
}

// Adds all four channels in one step. The attribute enables the 16-byte instruction for this
// function alone, and that instruction needs the cell to be 16-byte aligned.
__attribute__((target("cx16"))) inline void addCell16(HistogramCell* cell, __m128 add)
{
	unsigned __int128* p = reinterpret_cast<unsigned __int128*>(cell);
	// This first read need not be atomic: if it is stale or mixed, the exchange fails and returns
	// the true contents, from which the next attempt starts. The comparison is on bits, so a NaN
	// in the cell cannot make the loop run forever.
	__m128 old = _mm_load_ps(cell->v);
	for(;;)
	{
		unsigned __int128 expected, desired;
		const __m128 sum = _mm_add_ps(old, add);
		std::memcpy(&expected, &old, 16);
		std::memcpy(&desired, &sum, 16);
		const unsigned __int128 seen = __sync_val_compare_and_swap(p, expected, desired);
		if(seen == expected)
			return;
		std::memcpy(&old, &seen, 16);
	}
}

inline void addFloatCas(float* p, float x)
{
	float expected;
	__atomic_load(p, &expected, __ATOMIC_RELAXED);
	float desired = expected + x;
	// A failed exchange stores the current value in expected, so the sum has to be formed again.
	// Relaxed order is enough because only the total matters, not its order relative to other
	// memory.
	while(!__atomic_compare_exchange(p, &expected, &desired, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
		desired = expected + x;
}

struct Splatter
{
	virtual ~Splatter() {}
	virtual void splat(Histogram& h, const Points& p) = 0;
};

// The loop of Cas16Splatter<32> with a plain load, add and store, so the gap between the two rows
// is the price of the atomic exchange.
struct PlainSplatter : Splatter
{
	void splat(Histogram& h, const Points& p) override
	{
		const size_t wc = h.cellsWide();
		HistogramCell* cells = h.cells;
		for(size_t k = 0; k < BATCH; ++k)
		{
			prefetchAhead(p.xy.data(), k, BATCH, wc, cells);
			forEachShare(p.xy.data() + 2 * k, p.rgba.data() + 4 * k, 1, wc,
				[&](size_t i, __m128 a) { _mm_store_ps(cells[i].v, _mm_add_ps(_mm_load_ps(cells[i].v), a)); });
		}
	}
};

// Each channel is exchanged separately, 4 cells x 4 channels = 16 operations per point, so another
// thread may see a cell with only some of its channels updated.
struct FloatCasSplatter : Splatter
{
	void splat(Histogram& h, const Points& p) override
	{
		const size_t wc = h.cellsWide();
		HistogramCell* cells = h.cells;
		for(size_t k = 0; k < BATCH; ++k)
		{
			prefetchAhead(p.xy.data(), k, BATCH, wc, cells);
			forEachShare(p.xy.data() + 2 * k, p.rgba.data() + 4 * k, 1, wc, [&](size_t i, __m128 a) {
				float v[4];
				_mm_storeu_ps(v, a);
				for(int c = 0; c < 4; ++c)
					addFloatCas(cells[i].v + c, v[c]);
			});
		}
	}
};

// What the render threads use.
struct HistogramSplatter : Splatter
{
	SplatScratch scratch;
	void splat(Histogram& h, const Points& p) override { h.splatPoints(p.xy.data(), p.rgba.data(), BATCH, scratch); }
};

// AHEAD is the prefetch distance in points; the rest is identical between the instances.
template <size_t AHEAD>
struct Cas16Splatter : Splatter
{
	void splat(Histogram& h, const Points& p) override
	{
		const size_t wc = h.cellsWide();
		HistogramCell* cells = h.cells;
		for(size_t k = 0; k < BATCH; ++k)
		{
			prefetchAhead<AHEAD>(p.xy.data(), k, BATCH, wc, cells);
			forEachShare(p.xy.data() + 2 * k, p.rgba.data() + 4 * k, 1, wc,
				[&](size_t i, __m128 a) { addCell16(cells + i, a); });
		}
	}
};

// Per-thread staging of hot cells: a direct-mapped table of cell sums added into the film (one 16-byte
// compare-and-swap each) when evicted and at the end of the batch.
template <size_t SLOTS, bool KEEP>
struct StagingSplatter : Splatter
{
	struct alignas(16) Slot
	{
		float v[4];
	};
	// The tag is the index of the cell a slot holds, and ~0u marks an empty slot.
	std::vector<uint32_t> tags = std::vector<uint32_t>(SLOTS, ~0u);
	std::vector<Slot> slots = std::vector<Slot>(SLOTS);

	void splat(Histogram& h, const Points& p) override
	{
		const size_t wc = h.cellsWide();
		HistogramCell* cells = h.cells;
		for(size_t k = 0; k < BATCH; ++k)
		{
			prefetchAhead(p.xy.data(), k, BATCH, wc, cells);
			forEachShare(p.xy.data() + 2 * k, p.rgba.data() + 4 * k, 1, wc, [&](size_t i, __m128 a) {
				// SLOTS must be a power of two for the mask to work. Mixing in the higher bits
				// separates cells that a plain mask would put together: with 4096 slots, cells 100
				// and 4196 would both land in slot 100, but here the second goes to 292.
				const size_t s = (i ^ (i >> 11) * 160) & (SLOTS - 1);
				if(tags[s] == i)
				{
					_mm_store_ps(slots[s].v, _mm_add_ps(_mm_load_ps(slots[s].v), a));
					return;
				}
				// With KEEP the first cell to claim a slot holds it until the end of the batch,
				// and colliding cells go straight to the film.
				if(KEEP && tags[s] != ~0u)
				{
					addCell16(cells + i, a);
					return;
				}
				// Without KEEP the newcomer wins: the old sum is written out before the tag is
				// replaced. The slot is then overwritten, not added to, so slots never need
				// zeroing.
				if(tags[s] != ~0u)
					addCell16(cells + tags[s], _mm_load_ps(slots[s].v));
				tags[s] = uint32_t(i);
				_mm_store_ps(slots[s].v, a);
			});
		}
		// The flush leaves the film complete and the table empty, as the next batch expects.
		for(size_t s = 0; s < SLOTS; ++s)
			if(tags[s] != ~0u)
			{
				addCell16(cells + tags[s], _mm_load_ps(slots[s].v));
				tags[s] = ~0u;
			}
	}
};

// Cell shares sorted by film tile (32 x 32 cells); each tile's shares are added with plain vector adds while
// holding that tile's spin lock. Busy tiles are put off and retried.
struct TileSplatter : Splatter
{
	static const uint32_t SHIFT = 5;
	explicit TileSplatter(std::atomic<uint8_t>* locks_) : locks(locks_) {}
	// Not owned, and shared by the splatters of all threads: one byte per tile, 0 when free. It
	// must cover every tile number computed in splat.
	std::atomic<uint8_t>* locks;
	struct Share
	{
		uint32_t cell;
		float v[4];
	};
	// counts changes its meaning during a batch: shares per tile, then the next free position in
	// sorted, then the end of the tile's run. It is all zero between batches.
	std::vector<uint32_t> counts, touched;
	std::vector<Share> shares = std::vector<Share>(4 * BATCH), sorted = std::vector<Share>(4 * BATCH);
	std::vector<uint32_t> share_tile = std::vector<uint32_t>(4 * BATCH);

	void splat(Histogram& h, const Points& p) override
	{
		const size_t wc = h.cellsWide();
		const uint32_t tiles_x = (uint32_t(wc) >> SHIFT) + 1;
		// Sized from the first film seen and kept, so one splatter must stay with one film size.
		if(counts.empty())
			counts.assign(size_t(tiles_x) * ((h.cellsHigh() >> SHIFT) + 1) + 1, 0);
		size_t n = 0;
		touched.clear();
		forEachShare(p.xy.data(), p.rgba.data(), BATCH, wc, [&](size_t i, __m128 a) {
			const uint32_t cx = uint32_t(i % wc), cy = uint32_t(i / wc);
			// Shares are assigned by their own cell, so one point may feed up to four tiles. With
			// wc = 2048 there are 65 tiles per row, and cell (70, 33) is in tile 1 x 65 + 2 = 67.
			const uint32_t t = (cy >> SHIFT) * tiles_x + (cx >> SHIFT);
			if(counts[t]++ == 0)
				touched.push_back(t);
			share_tile[n] = t;
			shares[n].cell = uint32_t(i);
			_mm_storeu_ps(shares[n].v, a);
			++n;
		});
		// Offsets per touched tile, then scatter.
		uint32_t offset = 0;
		std::vector<uint32_t> start(touched.size());
		for(size_t j = 0; j < touched.size(); ++j)
		{
			start[j] = offset;
			const uint32_t c = counts[touched[j]];
			// Two tiles with 3 and 5 shares get the offsets 0 and 3, and the scatter moves these
			// on to 3 and 8. The beginnings are saved in start because the scatter advances
			// counts.
			counts[touched[j]] = offset;
			offset += c;
		}
		for(size_t s = 0; s < n; ++s)
			sorted[counts[share_tile[s]]++] = shares[s];
		// counts[t] now holds the end of tile t's run.
		std::vector<size_t> pending(touched.size());
		for(size_t j = 0; j < touched.size(); ++j)
			pending[j] = j;
		HistogramCell* cells = h.cells;
		while(!pending.empty())
		{
			size_t kept = 0;
			for(size_t q = 0; q < pending.size(); ++q)
			{
				const size_t j = pending[q];
				const uint32_t t = touched[j];
				// Acquire here pairs with the release below, so the additions of the previous
				// holder are visible. Only one tile is held at a time, so threads cannot wait for
				// each other in a circle.
				if(locks[t].exchange(1, std::memory_order_acquire) != 0)
				{
					// Compacting in place works because kept never passes q.
					pending[kept++] = j;
					continue;
				}
				for(uint32_t s = start[j]; s < counts[t]; ++s)
				{
					HistogramCell& c = cells[sorted[s].cell];
					_mm_store_ps(c.v, _mm_add_ps(_mm_load_ps(c.v), _mm_loadu_ps(sorted[s].v)));
				}
				locks[t].store(0, std::memory_order_release);
			}
			pending.resize(kept);
		}
		// Only the touched entries are cleared, which is cheaper than wiping the whole table for a
		// small attractor.
		for(uint32_t t : touched)
			counts[t] = 0;
	}
};

double threadCpuSeconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Points per second of processor time spent splatting (a measure that a busy machine distorts less than the
// wall clock).
double measure(Histogram& h, size_t threads, bool concentrated, double seconds,
	const std::function<std::unique_ptr<Splatter>()>& make)
{
	h.clear();
	std::vector<Points> points;
	std::vector<std::unique_ptr<Splatter>> splatters;
	for(size_t t = 0; t < threads; ++t)
	{
		points.push_back(makePoints(concentrated, h.cellsWide(), h.cellsHigh(), unsigned(t + 1)));
		splatters.push_back(make());
	}
	std::atomic<bool> stop{ false };
	std::atomic<uint64_t> total{ 0 };
	std::atomic<double> cpu_total{ 0.0 };
	std::vector<std::thread> workers;
	Timer timer;
	for(size_t t = 0; t < threads; ++t)
		workers.emplace_back([&, t] {
			uint64_t n = 0;
			// The flag is looked at between batches, so only whole batches are counted. Running
			// past the deadline does no harm, as the divisor is the processor time really used.
			while(!stop.load(std::memory_order_relaxed))
			{
				splatters[t]->splat(h, points[t]);
				n += BATCH;
			}
			total += n;
			// The worker is a new thread, so its clock holds its whole processor time and no start
			// value is subtracted. The loop adds to the atomic double and retries with the
			// refreshed value when another worker got in between.
			double expected = cpu_total.load();
			while(!cpu_total.compare_exchange_weak(expected, expected + threadCpuSeconds()))
			{
			}
		});
	std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
	stop = true;
	for(std::thread& w : workers)
		w.join();
	(void)timer;
	// The divisor sums the time of all workers, so perfect scaling shows as equal figures for one
	// thread and for all, not as a multiple.
	return double(total.load()) / cpu_total.load();
}

} // namespace

int main(int argc, char** argv)
{
	const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
	use_prefetchw = argc > 2 && std::string(argv[2]) == "prefetchw";
	Histogram h;
	if(!h.allocate(WIDTH, HEIGHT, 1, AA))
		return 1;
	const size_t all = PlatformUtils::getNumActiveProcessors();
	// The same tile formula as in TileSplatter; the 5 has to follow its SHIFT. The bytes start at
	// zero, which means unlocked, and the vector outlives the splatters that point into it.
	std::vector<std::atomic<uint8_t>> locks(size_t((h.cellsWide() >> 5) + 1) * ((h.cellsHigh() >> 5) + 1) + 1);

	const std::pair<const char*, std::function<std::unique_ptr<Splatter>()>> variants[] = {
		{ "plain (unsafe)", [] { return std::unique_ptr<Splatter>(new PlainSplatter); } },
		{ "float CAS x16", [] { return std::unique_ptr<Splatter>(new FloatCasSplatter); } },
		{ "cmpxchg16b x4, ahead 16", [] { return std::unique_ptr<Splatter>(new Cas16Splatter<16>); } },
		{ "cmpxchg16b x4, ahead 32", [] { return std::unique_ptr<Splatter>(new Cas16Splatter<32>); } },
		{ "cmpxchg16b x4, ahead 64", [] { return std::unique_ptr<Splatter>(new Cas16Splatter<64>); } },
		{ "staging 4K + cmpxchg16b", [] { return std::unique_ptr<Splatter>(new StagingSplatter<4096, false>); } },
		{ "staging 16K + cmpxchg16b", [] { return std::unique_ptr<Splatter>(new StagingSplatter<16384, false>); } },
		{ "staging 16K keep", [] { return std::unique_ptr<Splatter>(new StagingSplatter<16384, true>); } },
		{ "tiles of shares + locks", [&] { return std::unique_ptr<Splatter>(new TileSplatter(locks.data())); } },
		{ "tiles of points + locks", [] { return std::unique_ptr<Splatter>(new HistogramSplatter); } },
	};
	std::printf("M points per processor-second, %u x %u at supersampling %u, %zu threads for 'all'\n", WIDTH, HEIGHT,
		AA, all);
	std::printf("%-24s %12s %12s %14s %14s\n", "splat", "uniform 1", "uniform all", "concentr. 1", "concentr. all");
	for(const auto& v : variants)
	{
		std::printf("%-24s", v.first);
		// Four cases for each of the ten variants, so the default of one second per case takes
		// about 40 seconds in all.
		for(const bool concentrated : { false, true })
			for(const size_t threads : { size_t(1), all })
				std::printf(" %12.1f", measure(h, threads, concentrated, seconds, v.second) / 1e6);
		std::printf("\n");
	}
	return 0;
}
