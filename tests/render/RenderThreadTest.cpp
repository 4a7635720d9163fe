#include "tests/render/RenderThreadRig.h"

#include "render/CameraTransform.h"
#include "render/DeviceRenderer.h"
#include "render/IfsCodeGenerator.h"
#include "lang/vm/RuntimeLibrary.h"
#include "utils/Exception.h"
#include "utils/Lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>
#include <time.h>

using namespace RenderTest;
using Nebulith::WorldNodeIFSRef;
using Nebulith::WorldNodeIterator;
using Nebulith::WorldNodeReal;

namespace
{

const double nan_value = std::numeric_limits<double>::quiet_NaN();

// Sierpinski maps: halfway towards corner K. The attractor lies well inside a sensor of width 4.
template <int K>
void towardsCorner(double* r, const double* p, const double*, const double*, const double*)
{
	const double cx[3] = { -1.0, 1.0, 0.0 };
	const double cy[3] = { -1.0, -1.0, 1.0 };
	r[0] = 0.5 * (p[0] + cx[K]);
	r[1] = 0.5 * (p[1] + cy[K]);
}

void alwaysNaN(double* r, const double*, const double*, const double*, const double*)
{
	r[0] = nan_value;
	r[1] = 0.0;
}

// Calls of the counting transform; it returns NaN on call number nan_at_call (0-based).
std::atomic<int> calls{ 0 };
int nan_at_call = -1;
void halfwayNaNOnce(double* r, const double* p, const double* i, const double* u, const double* g)
{
	const int n = calls++;
	towardsCorner<0>(r, p, i, u, g);
	if(n == nan_at_call)
		r[1] = nan_value;
}

// Spreads points uniformly over [-3, 3]^2, beyond every side of a sensor of width 4.
void uniformSpread(double* r, const double*, const double*, const double* u, const double*)
{
	r[0] = 6.0 * u[0] - 3.0;
	r[1] = 6.0 * u[1] - 3.0;
}

// uniformSpread, or NaN for a small share of the draws: orbits end where the draws say.
void spreadOrNaN(double* r, const double* p, const double* i, const double* u, const double* g)
{
	uniformSpread(r, p, i, u, g);
	if(u[0] < 0.0005)
		r[0] = nan_value;
}

// uniformSpread, keeping every result.
std::vector<std::pair<double, double>> spread;
void recordedSpread(double* r, const double* p, const double* i, const double* u, const double* g)
{
	uniformSpread(r, p, i, u, g);
	spread.emplace_back(r[0], r[1]);
}

struct Call
{
	int transform;
	double p[2];
	double result[2];
	std::vector<double> uniforms;
	std::vector<double> gaussians;
};
std::vector<Call> recorded;

template <int K, int U, int G>
void recording(double* r, const double* p, const double* i, const double* u, const double* g)
{
	towardsCorner<K % 3>(r, p, i, u, g);
	recorded.push_back(Call{ K, { p[0], p[1] }, { r[0], r[1] }, std::vector<double>(u, u + U),
		std::vector<double>(g, g + G) });
}

// The final transform: every point lands on the origin.
void toOrigin(double* r, const double*, const double*, const double*, const double*)
{
	r[0] = 0.0;
	r[1] = 0.0;
}

void throwing(double*, const double*, const double*, const double*, const double*)
{
	throw std::runtime_error("transform failed");
}

void useSierpinski(Rig& rig)
{
	rig.compiled = { cppIterator(towardsCorner<0>), cppIterator(towardsCorner<1>), cppIterator(towardsCorner<2>) };
}

Nebulith::WorldNodeIterator& iteratorOf(const WorldNodeIFSRef& world, size_t i)
{
	return static_cast<WorldNodeIterator&>(*world->iterators->children[i]);
}

} // namespace

TEST(RenderThread, PlotCoordinates)
{
	const float inf = std::numeric_limits<float>::infinity();
	const int32_t lowest = std::numeric_limits<int32_t>::min();
	const struct
	{
		float v;
		int32_t expected;
	} cases[] = {
		{ 0.0f, 0 }, { 1.75f, 1 }, { -0.5f, 0 }, { -1.5f, -1 }, { 2147483520.0f, 2147483520 },
		{ 2147483648.0f, lowest }, { -2147483648.0f, lowest }, { -2147483904.0f, lowest }, { 1e30f, lowest },
		{ inf, lowest }, { -inf, lowest }, { std::numeric_limits<float>::quiet_NaN(), lowest },
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(plotCoordinate(c.v), c.expected) << c.v;
		alignas(16) int32_t lanes[4];
		_mm_store_si128(reinterpret_cast<__m128i*>(lanes), plotCoordinates(_mm_setr_ps(0.5f, c.v, 3.0f, c.v)));
		EXPECT_EQ(lanes[1], c.expected) << c.v;
		EXPECT_EQ(lanes[3], c.expected) << c.v;
	}
}

TEST(RenderThread, ExposureOffsets)
{
	// Uniform: (u - 0.5) x exposure. Triangular: v = 2u - 1, q = fmax(v / sqrt|v|, -1) - sgn(v); v = 0 gives -1.
	EXPECT_EQ(exposureOffset(0.0, 0, 1.0), -0.5);
	EXPECT_EQ(exposureOffset(0.75, 0, 2.0), 0.5);
	EXPECT_EQ(exposureOffset(0.5, 1, 1.0), -0.5);
	EXPECT_EQ(exposureOffset(0.0, 1, 1.0), 0.0); // v = -1: -1 + 1
	EXPECT_EQ(exposureOffset(0.625, 1, 1.0), double(std::sqrt(0.25f) - 1.0f) * 0.5);
	EXPECT_EQ(exposureOffset(0.375, 1, 1.0), double(1.0f - std::sqrt(0.25f)) * 0.5);

	// Over the whole range: uniform fills [-0.5, 0.5), triangular [-0.5, 0.5] and is most often near 0.
	int near_zero[2] = { 0, 0 };
	const int n = 100000;
	for(int shape = 0; shape < 2; ++shape)
		for(int k = 0; k < n; ++k)
		{
			const double dt = exposureOffset((k + 0.3) / n, shape, 1.0);
			ASSERT_FALSE(std::isnan(dt));
			ASSERT_GE(dt, -0.5);
			if(shape == 0)
				ASSERT_LT(dt, 0.5);
			else
				ASSERT_LE(dt, 0.5);
			near_zero[shape] += std::fabs(dt) < 0.125;
		}
	EXPECT_NEAR(near_zero[0] / double(n), 0.25, 0.01);
	EXPECT_NEAR(near_zero[1] / double(n), 0.4375, 0.01); // 1 - (1 - 0.25)^2
}

TEST(RenderThread, BatchEdgeCases)
{
	// Iterations and plotted points of one batch for worlds whose every point lands inside the image.
	struct Case
	{
		const char* name;
		int iterators;
		float opacity;
		CompiledEvalFn transform;
		int nan_at;
		double iterations;
		double plotted;
	} cases[] = {
		{ "no iterators", 0, 1.0f, towardsCorner<0>, -1, 0, 0 },
		{ "NaN on the first call", 1, 1.0f, alwaysNaN, -1, 0, 0 },
		{ "NaN in the warm-up", 1, 1.0f, halfwayNaNOnce, 19, 0, 0 },
		{ "NaN at main-loop iteration 5000", 1, 1.0f, halfwayNaNOnce, 5000, 4980, 4980 },
		{ "opacity 0", 1, 0.0f, towardsCorner<0>, -1, 10220, 0 },
		{ "full batch", 1, 1.0f, towardsCorner<0>, -1, 10220, 10220 },
	};
	for(const Case& c : cases)
	{
		Rig rig;
		rig.addThreads(1);
		rig.compiled = { cppIterator(c.transform) };
		calls = 0;
		nan_at_call = c.nan_at;
		rig.prepare(makeWorld(c.iterators, c.opacity));
		rig.threads[0]->iterateBatch();
		EXPECT_EQ(rig.histogram.getNumIterations(), c.iterations) << c.name;
		EXPECT_EQ(rig.histogram.getNumPlotted(), c.plotted) << c.name;
		// The density added is the plotted count times the opacity (palette alpha 1, bilinear weights sum to 1).
		EXPECT_NEAR(rig.cellSum(3), c.plotted * c.opacity, 1e-2) << c.name;
	}
}

TEST(RenderThread, PaletteLookupAtTheEnds)
{
	// Colour speed 1 moves the point's colour onto the iterator's colour at once.
	const struct
	{
		double colour;
		float rgb[3];
	} cases[] = {
		{ 1.0, { 0, 0, 1 } },   // entries palette_size - 1 and palette_size (its copy)
		{ 2.0, { 0, 0, 1 } },   // clamped to 1
		{ 0.0, { 1, 0, 0 } },   // entry 0
		{ -1.0, { 1, 0, 0 } },  // clamped to 0
		{ 0.5, { 0, 1, 0 } },   // a = 0.5 x (3 - 1) = 1: entry 1 exactly
		{ 0.25, { 0.5f, 0.5f, 0 } },
	};
	for(const auto& c : cases)
	{
		Rig rig;
		rig.addThreads(1);
		rig.compiled = { cppIterator(towardsCorner<2>) };
		WorldNodeIFSRef world = makeWorld(1, 0.5f, 1.0f);
		world->colouring->table->values = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
		iteratorOf(world, 0).shader->palette_index->value = c.colour;
		rig.prepare(world);
		rig.threads[0]->iterateBatch();
		const double plotted = rig.histogram.getNumPlotted();
		ASSERT_EQ(plotted, 10220.0);
		for(int ch = 0; ch < 3; ++ch)
			EXPECT_NEAR(rig.cellSum(ch), c.rgb[ch] * 0.5 * plotted, 0.05) << c.colour << " channel " << ch;
		EXPECT_NEAR(rig.cellSum(3), 0.5 * plotted, 0.05);
	}
}

TEST(RenderThread, EdgeCellsAreNotPlotted)
{
	Rig rig(40, 30, 2);
	rig.addThreads(1);
	rig.compiled = { cppIterator(uniformSpread, 2) };
	rig.prepare(makeWorld(1));
	for(int b = 0; b < 4; ++b)
		rig.threads[0]->iterateBatch();

	const uint32_t wc = rig.histogram.cellsWide();
	const uint32_t hc = rig.histogram.cellsHigh();
	auto alpha = [&](uint32_t x, uint32_t y) { return rig.histogram.cells[size_t(y) * wc + x].v[3]; };
	// Points in column or row 0 and in the last column or row are dropped; the last ones still receive the
	// bilinear share of points in the cells before them.
	double first_ring = 0.0, inside = 0.0;
	for(uint32_t x = 0; x < wc; ++x)
		first_ring += alpha(x, 0);
	for(uint32_t y = 0; y < hc; ++y)
		first_ring += alpha(0, y);
	for(uint32_t y = 1; y + 1 < hc; ++y)
		for(uint32_t x = 1; x + 1 < wc; ++x)
			inside += alpha(x, y);
	EXPECT_EQ(first_ring, 0.0);
	EXPECT_GT(inside, 0.0);
	// The plotted fraction is the share of the spread that falls in cells 1 .. W - 2 on both axes.
	const double expected = rig.histogram.getNumIterations() * (4.0 / 6.0) * (double(wc - 2) / wc) *
							(4.0 * hc / wc / 6.0) * (double(hc - 2) / hc);
	EXPECT_NEAR(rig.histogram.getNumPlotted() / expected, 1.0, 0.03);
}

// The cells a batch adds are the splat of its plotted positions through Histogram::splatPoints, bit for bit, and
// the bilinear sums of those positions in f64: points spread over a film of 7 x 5 splat tiles, many of them on
// tile edges, some off the film.
TEST(RenderThread, BatchSplatIsThePositionSplat)
{
	Rig rig(200, 150, 2);
	rig.addThreads(1);
	rig.compiled = { cppIterator(recordedSpread, 2) };
	WorldNodeIFSRef world = makeWorld(1);
	world->colouring->table->values = { 0.25f, 0.5f, 1.0f, 0.25f, 0.5f, 1.0f }; // one colour whatever c is
	rig.prepare(world);
	spread.clear();
	rig.threads[0]->iterateBatch();

	const Histogram& h = rig.histogram;
	const uint32_t wc = h.cellsWide(), hc = h.cellsHigh();
	CameraTransform cam;
	const WorldNodeIFSRef& clone = rig.threads[0]->getWorld();
	computeCameraTransform(int(wc), int(hc), double(wc) / double(hc), *clone->camera,
		clone->makeAnimationContext(0.0f), cam);
	const float* colour = rig.threads[0]->getRenderData().palette[0].v;
	std::vector<float> xy, rgba;
	size_t edges = 0;
	ASSERT_EQ(spread.size(), size_t(RenderThread::BATCH_SIZE));
	for(size_t k = RenderThread::WARM_UP_ITERATIONS; k < spread.size(); ++k)
	{
		const double dx = spread[k].first - cam.top_left[0], dy = spread[k].second - cam.top_left[1];
		const float X = float(cam.x_axis[0] * dx + cam.x_axis[1] * dy);
		const float Y = float(cam.y_axis[0] * dx + cam.y_axis[1] * dy);
		if(!(X >= 1.0f && X < float(wc - 1) && Y >= 1.0f && Y < float(hc - 1)))
			continue;
		xy.insert(xy.end(), { X, Y });
		rgba.insert(rgba.end(), colour, colour + 4);
		edges += (uint32_t(X) % Histogram::SPLAT_TILE_CELLS == Histogram::SPLAT_TILE_CELLS - 1) ||
				 (uint32_t(Y) % Histogram::SPLAT_TILE_CELLS == Histogram::SPLAT_TILE_CELLS - 1);
	}
	ASSERT_EQ(h.getNumPlotted(), double(xy.size() / 2));
	EXPECT_GT(edges, 50u);

	Histogram positions;
	ASSERT_TRUE(positions.allocate(200, 150, 1, 2));
	SplatScratch scratch;
	positions.splatPoints(xy.data(), rgba.data(), xy.size() / 2, scratch);
	EXPECT_TRUE(scratch.empty());
	std::vector<double> sums(size_t(wc) * hc * 4, 0.0);
	for(size_t k = 0; k < xy.size() / 2; ++k)
	{
		const double X = xy[2 * k], Y = xy[2 * k + 1];
		const double fx = X - std::floor(X), fy = Y - std::floor(Y);
		const size_t i = size_t(Y) * wc + size_t(X);
		const double w[4] = { (1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy };
		const size_t at[4] = { i, i + 1, i + wc, i + wc + 1 };
		for(int n = 0; n < 4; ++n)
			for(int c = 0; c < 4; ++c)
				sums[4 * at[n] + c] += w[n] * colour[c];
	}
	size_t differ = 0, far = 0;
	for(size_t i = 0; i < h.numAddressedCells(); ++i)
		for(int c = 0; c < 4; ++c)
		{
			differ += h.cells[i].v[c] != positions.cells[i].v[c];
			far += !(std::fabs(h.cells[i].v[c] - sums[4 * i + c]) <= 1e-5 * (1.0 + sums[4 * i + c]));
		}
	EXPECT_EQ(differ, 0u);
	EXPECT_EQ(far, 0u);
}

TEST(RenderThread, FinalTransformDoesNotMoveTheOrbit)
{
	Rig rig;
	rig.addThreads(1);
	rig.compiled = { cppIterator(recording<0, 0, 0>), cppIterator(toOrigin) };
	WorldNodeIFSRef world = makeWorld(1);
	world->camera->viewing_transform = new Nebulith::WorldNodeFlam3Transform("viewing");
	recorded.clear();
	rig.prepare(world);
	ASSERT_TRUE(rig.threads[0]->getRenderData().has_final_xform);
	rig.threads[0]->iterateBatch();

	ASSERT_EQ(recorded.size(), size_t(RenderThread::BATCH_SIZE));
	for(size_t k = 1; k < recorded.size(); ++k)
	{
		ASSERT_EQ(recorded[k].p[0], recorded[k - 1].result[0]) << k;
		ASSERT_EQ(recorded[k].p[1], recorded[k - 1].result[1]) << k;
	}
	// Every plotted point is the final transform's: the origin, in the middle of the grid.
	EXPECT_EQ(rig.histogram.getNumPlotted(), 10220.0);
	const uint32_t wc = rig.histogram.cellsWide();
	const size_t centre = size_t(rig.histogram.cellsHigh() / 2) * wc + wc / 2;
	EXPECT_NEAR(rig.histogram.cells[centre].v[3], 10220.0, 1.0);
}

namespace
{

// The draws one batch makes, replayed on a sampler of its own: start point, exposure (animated worlds only),
// start iterator, start colour, then per iteration the selection, the transform's uniforms and Gaussians, and for
// plotted points the final transform's.
std::vector<Call> replayDraws(SobolSampler& s, SobolSequence& sobol, const RenderData& data,
	const std::vector<CompiledIterator>& compiled, bool with_final)
{
	std::vector<Call> calls_out;
	s.beginBatch(sobol);
	double x, y;
	s.startPoint(x, y);
	if(data.animated)
		s.nextUniform();
	uint32_t m = uint32_t(s.nextUniform() * data.num_iterators);
	s.nextUniform();
	auto draw = [&](int transform, const CompiledIterator& it) {
		Call c{ transform, { 0, 0 }, { 0, 0 }, {}, {} };
		for(uint32_t k = 0; k < it.num_unit_randoms; ++k)
			c.uniforms.push_back(s.nextUniform());
		for(uint32_t k = 0; k < it.num_gauss_randoms; ++k)
			c.gaussians.push_back(s.nextGaussian());
		calls_out.push_back(c);
	};
	for(int i = 0; i < RenderThread::BATCH_SIZE; ++i)
	{
		m = data.selectNext(m, s.nextRaw());
		draw(int(m), compiled[m]);
		if(with_final && i >= int(RenderThread::WARM_UP_ITERATIONS) && data.iterator_colours[m].opacity != 0.0f)
			draw(9, compiled[data.num_iterators]);
	}
	return calls_out;
}

} // namespace

TEST(RenderThread, DrawOrderMatchesAnIndependentSampler)
{
	for(const bool animated : { false, true })
	{
		Rig rig;
		rig.addThreads(1);
		rig.compiled = { cppIterator(recording<0, 2, 1>, 2, 1), cppIterator(recording<1, 0, 3>, 0, 3),
			cppIterator(recording<9, 1, 1>, 1, 1) };
		WorldNodeIFSRef world = makeWorld(2);
		iteratorOf(world, 1).shader->opacity->value = 0.0; // its points draw nothing for the final transform
		world->camera->viewing_transform = new Nebulith::WorldNodeFlam3Transform("viewing");
		if(animated)
			world->anim_length = new WorldNodeReal("anim_length", 2.0);
		rig.control.exposure_time = 0.5;
		int inits = 0;
		rig.init_functions = [&](double, double*) { ++inits; };
		rig.prepare(world);
		ASSERT_EQ(rig.threads[0]->getRenderData().animated, animated);

		SobolSequence own;
		SobolSampler replay;
		for(int batch = 0; batch < 2; ++batch)
		{
			recorded.clear();
			rig.threads[0]->iterateBatch();
			const std::vector<Call> expected =
				replayDraws(replay, own, rig.threads[0]->getRenderData(), rig.compiled, true);
			ASSERT_EQ(recorded.size(), expected.size()) << "animated " << animated << " batch " << batch;
			for(size_t k = 0; k < expected.size(); ++k)
			{
				ASSERT_EQ(recorded[k].transform, expected[k].transform) << k;
				ASSERT_EQ(recorded[k].uniforms, expected[k].uniforms) << k;
				ASSERT_EQ(recorded[k].gaussians, expected[k].gaussians) << k;
			}
			EXPECT_EQ(rig.threads[0]->getSampler().sample_index, uint64_t(batch));
		}
		EXPECT_EQ(inits, animated ? 2 : 0);
	}
}

TEST(RenderThread, BatchGuards)
{
	// A world with more iterators than were compiled, or a transform that needs more randoms than the arrays
	// hold, renders nothing instead of calling out of bounds.
	struct Case
	{
		const char* name;
		int iterators;
		bool final_xform;
		std::vector<CompiledIterator> compiled;
	} cases[] = {
		{ "three iterators, two compiled", 3, false, { cppIterator(towardsCorner<0>), cppIterator(towardsCorner<1>) } },
		{ "final transform not compiled", 2, true, { cppIterator(towardsCorner<0>), cppIterator(towardsCorner<1>) } },
		{ "65 uniforms", 1, false, { cppIterator(towardsCorner<0>, 65) } },
		{ "65 Gaussians", 1, false, { cppIterator(towardsCorner<0>, 0, 65) } },
		{ "no entry point", 1, false, { cppIterator(nullptr) } },
	};
	for(const Case& c : cases)
	{
		Rig rig;
		rig.addThreads(1);
		rig.compiled = c.compiled;
		WorldNodeIFSRef world = makeWorld(c.iterators);
		if(c.final_xform)
			world->camera->viewing_transform = new Nebulith::WorldNodeFlam3Transform("viewing");
		rig.prepare(world);
		rig.threads[0]->iterateBatch();
		EXPECT_EQ(rig.histogram.getNumIterations(), 0.0) << c.name;
		EXPECT_EQ(rig.cellSum(3), 0.0) << c.name;
	}
	// 64 of each fit.
	Rig rig;
	rig.addThreads(1);
	rig.compiled = { cppIterator(towardsCorner<0>, 64, 64) };
	rig.prepare(makeWorld(1));
	rig.threads[0]->iterateBatch();
	EXPECT_EQ(rig.histogram.getNumIterations(), 10220.0);
}

TEST(RenderThread, RestartsNeverRepeatASampleIndex)
{
	// Two threads render; the counter is moved (a restart with setWorld, or a restored state file without it),
	// and neither thread may go on with the rest of its old block.
	for(const bool restore : { false, true })
	{
		Rig rig;
		rig.addThreads(2);
		useSierpinski(rig);
		rig.prepare(makeWorld(3));
		for(int b = 0; b < 10; ++b)
			rig.threads[0]->iterateBatch();
		EXPECT_EQ(rig.threads[0]->getSampler().sample_index, 9u);

		// A restart that sets the counter directly relies on setWorld giving up the block.
		const uint64_t restart_at = restore ? 5000 : 0;
		if(restore)
			rig.sobol.setNextBlock(restart_at);
		else
		{
			rig.sobol.next_block = 0;
			rig.prepare(makeWorld(3));
		}

		std::multiset<uint64_t> used;
		for(int b = 0; b < 130; ++b)
			for(const RenderThreadRef& t : rig.threads)
			{
				t->iterateBatch();
				used.insert(t->getSampler().sample_index);
			}
		EXPECT_EQ(used.size(), 260u);
		EXPECT_EQ(std::set<uint64_t>(used.begin(), used.end()).size(), used.size()) << "restore " << restore;
		EXPECT_EQ(*used.begin(), restart_at);
	}
}

TEST(RenderThread, OneAndFourThreadsOverTheSameBlocks)
{
	// Four threads each rendering a block cover the same 4 blocks as one thread, in another order.
	const int blocks_per_thread = 1;
	const int batches = blocks_per_thread * int(SobolSequence::CPU_BLOCK_SIZE);
	Rig one(96, 64, 2), four(96, 64, 2);
	for(Rig* rig : { &one, &four })
	{
		useSierpinski(*rig);
		rig->addThreads(rig == &one ? 1 : 4);
		rig->prepare(makeWorld(3));
	}
	for(int b = 0; b < 4 * batches; ++b)
		one.threads[0]->iterateBatch();
	std::vector<std::thread> workers;
	for(const RenderThreadRef& t : four.threads)
		workers.emplace_back([&t] {
			for(int b = 0; b < batches; ++b)
				t->iterateBatch();
			t->finishSplats();
		});
	for(std::thread& w : workers)
		w.join();

	EXPECT_EQ(one.sobol.getNextBlock(), four.sobol.getNextBlock());
	EXPECT_EQ(one.histogram.getNumIterations(), four.histogram.getNumIterations());
	EXPECT_EQ(one.histogram.getNumPlotted(), four.histogram.getNumPlotted());
	EXPECT_EQ(one.histogram.getNumIterations(), 4.0 * batches * 10220);
	size_t covered = 0;
	for(size_t i = 0; i < one.histogram.numAddressedCells(); ++i)
	{
		for(int ch = 0; ch < 4; ++ch)
		{
			const float a = one.histogram.cells[i].v[ch], b = four.histogram.cells[i].v[ch];
			ASSERT_NEAR(a, b, 1e-4f * std::max(1.0f, std::fabs(a))) << "cell " << i;
		}
		covered += one.histogram.cells[i].v[3] > 0.0f;
	}
	EXPECT_GT(covered, 1000u); // the attractor covers many cells
}

TEST(RenderThread, BatchPairsAreTheBatchesOfTwoIndices)
{
	// A pair renders the next two sample indices as two single batches do: the same blocks, totals and last index,
	// and the same cells up to the order of the additions, also when orbits end early, across a block's end.
	for(const bool ending : { false, true })
	{
		SCOPED_TRACE(ending ? "orbits that end" : "full orbits");
		const int pairs = int(SobolSequence::CPU_BLOCK_SIZE) / 2 + 3;
		Rig singles(96, 64, 2), paired(96, 64, 2);
		for(Rig* rig : { &singles, &paired })
		{
			rig->compiled = { cppIterator(towardsCorner<0>), cppIterator(towardsCorner<1>),
				cppIterator(ending ? spreadOrNaN : uniformSpread, 2, 0) };
			rig->addThreads(1);
			rig->prepare(makeWorld(3));
		}
		for(int b = 0; b < 2 * pairs; ++b)
			singles.threads[0]->iterateBatch();
		for(int b = 0; b < pairs; ++b)
			paired.threads[0]->iterateBatchPair();
		singles.threads[0]->finishSplats();
		paired.threads[0]->finishSplats();

		EXPECT_EQ(paired.sobol.getNextBlock(), singles.sobol.getNextBlock());
		EXPECT_EQ(paired.threads[0]->getSampler().sample_index, singles.threads[0]->getSampler().sample_index);
		EXPECT_EQ(paired.histogram.getNumIterations(), singles.histogram.getNumIterations());
		EXPECT_EQ(paired.histogram.getNumPlotted(), singles.histogram.getNumPlotted());
		const double full = 2.0 * pairs * (RenderThread::BATCH_SIZE - RenderThread::WARM_UP_ITERATIONS);
		if(ending)
			EXPECT_LT(singles.histogram.getNumIterations(), 0.9 * full);
		else
			EXPECT_EQ(singles.histogram.getNumIterations(), full);
		for(size_t i = 0; i < singles.histogram.numAddressedCells(); ++i)
			for(int ch = 0; ch < 4; ++ch)
			{
				const float a = singles.histogram.cells[i].v[ch], b = paired.histogram.cells[i].v[ch];
				ASSERT_NEAR(a, b, 1e-4f * std::max(1.0f, std::fabs(a))) << "cell " << i;
			}
	}
}

TEST(RenderThread, OneThreadIsDeterministic)
{
	std::vector<float> first;
	for(int run = 0; run < 2; ++run)
	{
		Rig rig;
		rig.addThreads(1);
		useSierpinski(rig);
		rig.prepare(makeWorld(3));
		for(int b = 0; b < 20; ++b)
			rig.threads[0]->iterateBatch();
		std::vector<float> cells(rig.histogram.numAddressedCells() * 4);
		std::memcpy(cells.data(), rig.histogram.cells, cells.size() * sizeof(float));
		if(run == 0)
			first = cells;
		else
			EXPECT_TRUE(first == cells);
	}
}

TEST(RenderThread, FollowsTheRequestedStates)
{
	Rig rig;
	useSierpinski(rig);
	rig.launch(3);
	rig.prepare(makeWorld(3));
	rig.wait(ThreadState_Stopped); // a new record requests 2
	EXPECT_EQ(rig.histogram.getNumIterations(), 0.0);

	rig.request(ThreadState_Render);
	rig.wait(ThreadState_Render);
	while(rig.histogram.getNumIterations() < 50 * 10220.0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	rig.request(ThreadState_Hold);
	rig.wait(ThreadState_Hold);
	const double iterations = rig.histogram.getNumIterations();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(rig.histogram.getNumIterations(), iterations); // held threads do not iterate

	// State 4 never changes the acknowledgement and renders between tiles.
	rig.histogram.resetTileCounter();
	rig.request(ThreadState_RenderToneMap);
	while(rig.histogram.getNumIterations() < iterations + 30 * 10220.0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	for(const RenderThreadRef& t : rig.threads)
		EXPECT_EQ(t->getAcknowledgedState(), ThreadState_Hold);

	rig.toneMap();
	size_t lit = 0;
	for(size_t p = 0; p < rig.output.getWidth() * rig.output.getHeight(); ++p)
		lit += rig.output.getData()[4 * p + 2] > 0; // red: the palette runs red to blue
	EXPECT_GT(lit, 20u);

	// A request of 5 with every tile already taken is answered at once.
	rig.request(ThreadState_ToneMap);
	rig.wait(ThreadState_ToneMapFinished);
}

// A controller asks for a working state without waiting and stops the threads at once: once every thread
// acknowledges the stop, none works on in the state before (a thread that took that state up does not show the
// acknowledgement it gave before it). The controller then owns the film: here no tile or batch may follow.
TEST(RenderThread, AStopAcknowledgedRightAfterAnUnwaitedRequestLeavesNoThreadWorking)
{
	Rig rig(512, 512, 1); // many tiles
	useSierpinski(rig);
	rig.launch(8);
	rig.prepare(makeWorld(3));
	rig.wait(ThreadState_Stopped);
	const auto work = [&] {
		Lock lock(rig.histogram.accumulation_lock);
		return std::make_pair(rig.histogram.next_tile, rig.histogram.getNumIterations());
	};
	int late = 0;
	for(int k = 0; k < 200; ++k)
	{
		rig.histogram.resetTileCounter();
		rig.request(k % 2 ? ThreadState_Render : ThreadState_ToneMap);
		// Long enough for some thread to read the request, too short for most to answer it.
		const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
		while(std::chrono::steady_clock::now() < until)
		{
		}
		rig.request(ThreadState_Stopped);
		rig.wait(ThreadState_Stopped);
		const auto stopped = work();
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		late += work() != stopped;
	}
	EXPECT_EQ(late, 0);
}

TEST(RenderThread, WorldWithoutIteratorsLeavesTheProcessorsIdle)
{
	Rig rig;
	rig.launch(4);
	rig.prepare(makeWorld(0));
	rig.request(ThreadState_Render);
	rig.wait(ThreadState_Render);
	const auto cpuSeconds = [] {
		timespec ts{};
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
		return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
	};
	const double before = cpuSeconds();
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	// Four threads spinning would use about a second of processor time here, even on a busy machine much more than this.
	EXPECT_LT(cpuSeconds() - before, 0.1);
	EXPECT_EQ(rig.histogram.getNumIterations(), 0.0);
}

TEST(RenderThread, ExceptionsHoldTheThreadUntilTheNextWorld)
{
	Rig rig;
	rig.compiled = { cppIterator(throwing) };
	rig.launch(2);
	rig.prepare(makeWorld(1));
	testing::internal::CaptureStdout();
	rig.request(ThreadState_Render);
	rig.wait(ThreadState_Render);
	while(!(rig.threads[0]->isHeld() && rig.threads[1]->isHeld()))
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	std::this_thread::sleep_for(std::chrono::milliseconds(10));
	// Held threads still answer: 5 is acknowledged without tone-mapping.
	rig.request(ThreadState_Stopped);
	rig.wait(ThreadState_Stopped);
	rig.histogram.resetTileCounter();
	rig.request(ThreadState_ToneMap);
	rig.wait(ThreadState_ToneMapFinished);
	rig.request(ThreadState_Stopped);
	rig.wait(ThreadState_Stopped);
	const std::string out = testing::internal::GetCapturedStdout();
	size_t lines = 0;
	for(size_t at = out.find("render exception: transform failed"); at != std::string::npos;
		at = out.find("render exception: transform failed", at + 1))
		++lines;
	EXPECT_EQ(lines, 2u) << out; // once per thread

	// A new world lifts the hold.
	useSierpinski(rig);
	rig.prepare(makeWorld(3));
	EXPECT_FALSE(rig.threads[0]->isHeld());
	rig.request(ThreadState_Render);
	while(rig.histogram.getNumIterations() == 0.0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace
{

// A transform as compiled code calls the run-time library: a varray of 2^48 bytes, beyond any heap.
void exhaustsTheHeap(double* r, const double* p, const double*, const double*, const double*)
{
	VirelRuntime::allocateVArray(1, int64_t(1) << 48);
	r[0] = p[0];
	r[1] = p[1];
}

void impossibleSize(double* r, const double* p, const double*, const double*, const double*)
{
	VirelRuntime::allocateVArray(8, -1);
	r[0] = p[0];
	r[1] = p[1];
}

} // namespace

// A failure of the run-time library inside a batch (in a transform, or in an animated world's init functions) holds
// the thread with the library's message instead of ending the process; a new world lifts the hold.
TEST(RenderThread, RunTimeLibraryFailuresHoldTheThread)
{
	const struct
	{
		const char* name;
		Nebulith::WorldNodeIFSRef world;
		CompiledEvalFn transform;
		InitFunctionRunner init;
		const char* message;
	} cases[] = {
		{ "heap", makeWorld(1), exhaustsTheHeap, nullptr, "out of memory." },
		{ "size", makeWorld(1), impossibleSize, nullptr, "allocateVArray(): negative size." },
		{ "init", makeWorld(1), towardsCorner<0>, [](double, double*) { VirelRuntime::allocateClosure(-1); },
			"allocateClosure(): negative size." },
	};
	for(const auto& c : cases)
	{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
		if(std::string(c.name) == "heap")
			continue; // sanitizer allocators end the process on the oversized request instead of failing it
#endif
		if(c.init)
			c.world->anim_length = new WorldNodeReal("anim_length", 2.0);
		Rig rig;
		rig.compiled = { cppIterator(c.transform) };
		rig.init_functions = c.init;
		rig.launch(2);
		rig.prepare(c.world);
		testing::internal::CaptureStdout();
		rig.request(ThreadState_Render);
		while(!(rig.threads[0]->isHeld() && rig.threads[1]->isHeld()))
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		rig.request(ThreadState_Stopped);
		rig.wait(ThreadState_Stopped);
		const std::string out = testing::internal::GetCapturedStdout();
		const std::string message = std::string("Fatal error in the Virel run-time library: ") + c.message;
		for(const RenderThreadRef& t : rig.threads)
			EXPECT_EQ(t->getHoldMessage(), message) << c.name;
		EXPECT_EQ(out, "render exception: " + message + "\nrender exception: " + message + "\n") << c.name;
		EXPECT_EQ(rig.histogram.getNumIterations(), 0.0) << c.name;

		useSierpinski(rig);
		rig.init_functions = nullptr;
		rig.prepare(makeWorld(3));
		rig.request(ThreadState_Render);
		while(rig.histogram.getNumIterations() == 0.0)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		EXPECT_FALSE(rig.threads[0]->isHeld() || rig.threads[1]->isHeld()) << c.name;
	}
}

namespace
{

struct FailingDevice : DeviceRenderer
{
	explicit FailingDevice(std::atomic<int>& passes_) : passes(passes_) {}
	void iterate() override
	{
		++passes;
		throw Lumerin::Exception("device lost");
	}
	std::atomic<int>& passes;
};

} // namespace

TEST(RenderThread, DeviceFailuresArePrintedOnceUntilTheNextRestart)
{
	Rig rig;
	useSierpinski(rig);
	rig.control.use_opencl = true;
	rig.launch(2); // thread 0 owns a device, thread 1 is a CPU thread
	std::atomic<int> passes{ 0 };
	rig.threads[0]->setDeviceRenderer(new FailingDevice(passes));
	rig.prepare(makeWorld(3));

	testing::internal::CaptureStdout();
	// 4 leaves the acknowledgement at 3, so the wait for 2 afterwards covers the work done in 4.
	rig.request(ThreadState_Render);
	rig.wait(ThreadState_Render);
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	rig.request(ThreadState_RenderToneMap);
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	rig.request(ThreadState_Stopped);
	rig.wait(ThreadState_Stopped);
	EXPECT_EQ(passes.load(), 1);
	EXPECT_FALSE(rig.threads[0]->isDeviceReady()); // what the controller looks at before the CPU takes over
	// With OpenCL on, the CPU thread renders neither in 3 nor in 4.
	EXPECT_EQ(rig.histogram.getNumIterations(), 0.0);
	rig.prepare(makeWorld(3)); // a restart makes the device usable again
	EXPECT_TRUE(rig.threads[0]->isDeviceReady());
	rig.request(ThreadState_Render);
	while(passes.load() < 2)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	rig.request(ThreadState_Stopped);
	rig.wait(ThreadState_Stopped);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "render exception: device lost\nrender exception: device lost\n");
	EXPECT_EQ(passes.load(), 2);
}

// While the CPU threads render (OpenCL off, or every device failed) a device's thread waits: in the window it has
// no compiled CPU code, and a thread without it would spin.
TEST(RenderThread, DeviceThreadRunsNoCpuBatches)
{
	Rig rig;
	useSierpinski(rig);
	rig.launch(1);
	std::atomic<int> passes{ 0 };
	rig.threads[0]->setDeviceRenderer(new FailingDevice(passes));
	rig.prepare(makeWorld(3)); // compiled code it could run
	rig.control.use_opencl = false;
	rig.request(ThreadState_Render);
	rig.wait(ThreadState_Render);
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	rig.request(ThreadState_Stopped);
	rig.wait(ThreadState_Stopped);
	EXPECT_EQ(rig.histogram.getNumIterations(), 0.0);
	EXPECT_EQ(passes.load(), 0);
	rig.threads[0]->disableDevice();
	EXPECT_FALSE(rig.threads[0]->isDeviceReady());
}

TEST(RenderThread, EightThreadsRestartInTheMiddleAndToneMap)
{
	// The run that the thread-sanitizer build checks: eight threads render, a restart changes world, histogram
	// and counter while they hold, they render again and tone-map together.
	Rig rig(128, 96, 2);
	useSierpinski(rig);
	rig.launch(8);
	rig.prepare(makeWorld(3));
	rig.request(ThreadState_Render);
	while(rig.histogram.getNumIterations() < 40 * 10220.0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));

	rig.request(ThreadState_Stopped);
	rig.wait(ThreadState_Stopped);
	rig.histogram.allocate(160, 96, 1, 2);
	rig.output.resize(160, 96);
	rig.sobol.setNextBlock(0);
	rig.prepare(makeWorld(3));
	rig.request(ThreadState_Render);
	while(rig.histogram.getNumIterations() < 40 * 10220.0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	rig.toneMap();
	EXPECT_GT(rig.cellSum(3), 0.0);
	size_t lit = 0;
	for(size_t p = 0; p < 160 * 96; ++p)
		lit += rig.output.getData()[4 * p + 2] > 0;
	EXPECT_GT(lit, 50u);
}

namespace
{

// One thread renders `batches` batches of the world through the code generator and tone-maps every tile.
std::vector<uint8_t> renderThroughTheJIT(const WorldNodeIFSRef& world, int batches)
{
	Virel::VirtualMachine::init();
	Nebulith::IfsCodeGenerator generator;
	generator.build(world, *shippedLibrary(), stdlib());
	EXPECT_TRUE(generator.packInputData(world));

	Rig rig(96, 64, 2);
	rig.addThreads(1);
	RenderThread& t = *rig.threads[0];
	t.setWorld(world);
	t.setCodeGenerator(&generator);
	t.allocateInternalData(generator.internalCount());
	generator.runInitFunctions(0.0, t.getInternalData());
	for(int b = 0; b < batches; ++b)
		t.iterateBatch();
	EXPECT_EQ(rig.histogram.getNumIterations(), batches * 10220.0);
	rig.histogram.resetTileCounter();
	while(t.toneMapNextTile())
	{
	}
	return std::vector<uint8_t>(rig.output.getData(), rig.output.getData() + 96 * 64 * 4);
}

} // namespace

TEST(RenderThread, LibraryWorldThroughTheJITAndToneMapping)
{
	const WorldNodeIFSRef world = libraryWorld("spherical");
	const std::vector<uint8_t> first = renderThroughTheJIT(world, 20);
	size_t lit = 0;
	for(size_t p = 0; p < 96 * 64; ++p)
	{
		EXPECT_EQ(first[4 * p + 3], 255u); // blended over the opaque background
		lit += first[4 * p] > 0 || first[4 * p + 1] > 0 || first[4 * p + 2] > 0;
	}
	EXPECT_GT(lit, 300u);
	EXPECT_LT(lit, 96u * 64u);
	EXPECT_TRUE(renderThroughTheJIT(world, 20) == first);
}
