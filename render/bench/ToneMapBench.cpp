// Tone-mapping speed of a 1024 x 640 image at supersampling 2 ("strong" filter), on one thread and on every
// processor. Run by hand: build-*/bin/render_bench.

#include "render/Histogram.h"
#include "render/ToneMapping.h"
#include "utils/Bitmap.h"
#include "utils/PlatformUtils.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// The data is made on the first call and kept for the whole process, so every thread count
// tone-maps the same histogram.
Histogram& filledHistogram()
{
	static std::unique_ptr<Histogram> h;
	if(!h)
	{
		h.reset(new Histogram());
		if(!h->allocate(1024, 640, 1, 2))
			throw std::runtime_error("histogram allocation failed");
		// The fixed seed gives the same cells in each run, which keeps timings comparable.
		std::mt19937 rng(1);
		std::uniform_real_distribution<float> u(0.0f, 4.0f);
		for(size_t i = 0; i < h->numAddressedCells(); ++i)
		{
			// The first three values are scaled by a: with a = 2, a draw of 3 is stored as 6.
			const float a = u(rng);
			h->cells[i] = HistogramCell{ { u(rng) * a, u(rng) * a, u(rng) * a, a } };
		}
		h->addCpuTotals(double(h->numAddressedCells()), 0.0);
	}
	return *h;
}

void toneMap(benchmark::State& state)
{
	Histogram& h = filledHistogram();
	const int num_threads = int(state.range(0));
	const double bg[3] = { 0.0, 0.0, 0.0 };
	const ToneMapParams params = ToneMapParams::make(4.0, 4.0, 0.01, 1.0, true, 1.0, bg, false);
	Bitmap output;
	output.resize(h.width, h.height);
	std::vector<ToneMapScratch> scratch{ size_t(num_threads) };

	for(auto _ : state)
	{
		// The loops below draw tiles until none are left, so each iteration must start the count
		// afresh.
		h.resetTileCounter();
		std::vector<std::thread> threads;
		// Starts at 1 because the calling thread works too, with scratch[0]; for one thread
		// nothing is spawned.
		for(int t = 1; t < num_threads; ++t)
			threads.emplace_back([&, t] {
				while(toneMapNextTile(h, output, scratch[size_t(t)], false, params))
				{
				}
			});
		while(toneMapNextTile(h, output, scratch[0], false, params))
		{
		}
		for(std::thread& t : threads)
			t.join();
		benchmark::DoNotOptimize(output.getData());
	}
	state.SetLabel(std::to_string(num_threads) + (num_threads == 1 ? " thread" : " threads"));
	// One iteration counts 1024 * 640 / 1e6 = 0.65536 megapixels.
	state.counters["Mpixels"] = benchmark::Counter(double(h.width) * h.height * double(state.iterations()) / 1e6,
		benchmark::Counter::kIsRate);
}

} // namespace

// Wall time is used because the main thread's CPU time would miss the helpers.
BENCHMARK(toneMap)->Arg(1)->Arg(int(PlatformUtils::getNumActiveProcessors()))->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
