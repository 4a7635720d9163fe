#include "render/RenderThread.h"

#include "render/CameraTransform.h"
#include "render/DeviceRenderer.h"
#include "render/Histogram.h"
#include "render/IfsCodeGenerator.h"
#include "render/ImagingToneMap.h"
#include "render/RenderControl.h"
#include "render/RequiredNode.h"
#include "render/SobolSequence.h"
#include "lang/vm/RuntimeLibrary.h"
#include "utils/ConsolePrint.h"
#include "world/AnimationContext.h"
#include "utils/Exception.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <thread>

using namespace Nebulith;

double exposureOffset(double u, int32_t shape, double exposure_time)
{
	if(shape == 0)
		return (u - 0.5) * exposure_time;
	// Triangular: v / sqrt|v| - sgn(v) is sqrt(v) - 1 above 0 and 1 - sqrt(-v) below. At v = 0 the quotient is
	// NaN, which fmaxf turns into -1 (std::max would keep the NaN).
	const float v = 2.0f * float(u) - 1.0f;
	const float sgn = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
	const float q = std::fmax(v / std::sqrt(std::fabs(v)), -1.0f) - sgn;
	return double(q) * 0.5 * exposure_time;
}

namespace
{

void sleepOneMillisecond()
{
	std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string describeCurrentException()
{
	try
	{
		throw;
	}
	catch(const Lumerin::Exception& e)
	{
		return e.what();
	}
	catch(const MyThreadExcep& e)
	{
		return e.what();
	}
	catch(const std::bad_alloc&)
	{
		return "out of memory";
	}
	catch(const std::exception& e)
	{
		return e.what();
	}
	catch(...)
	{
		return "unknown exception";
	}
}

} // namespace

RenderThread::RenderThread(uint32_t index_, SobolSequence* sobol_, Histogram* histogram_, Bitmap* output_,
	TransformRegistry* transform_registry_, RenderControl* control_, int priority_)
	: index(index_), transform_registry(transform_registry_), control(control_), sobol(sobol_),
	  histogram(histogram_), code_generator(nullptr), compiled_iterators(nullptr), internal_real_data(1),
	  output(output_), batch_size(BATCH_SIZE), acknowledged_state(ThreadState_Stopped), held(false),
	  device_ready(true), applied_priority(priority_), priority(priority_)
{
	std::memset(unit_rnd, 0, sizeof(unit_rnd));
	std::memset(gauss_rnd, 0, sizeof(gauss_rnd));
	splat_scratch.points.resize(BATCH_SIZE);
}

RenderThread::~RenderThread() {}

void RenderThread::setWorld(const WorldNodeIFSRef& ifs)
{
	if(ifs.nonNull())
		setRenderCopy(makeRenderCopy(ifs));
}

WorldNodeIFSRef RenderThread::makeRenderCopy(const WorldNodeIFSRef& ifs)
{
	const WorldNodeRef copy = ifs->clone();
	if(copy.isNull() || copy->getType() != WorldNodeIFS::TYPE_ID)
		throw Lumerin::Exception("Error: The world could not be copied for rendering.");
	const WorldNodeIFSRef clone = copy.downcast<WorldNodeIFS>();
	clone->updateAnimation(clone->makeAnimationContext(0.0f));
	return clone;
}

void RenderThread::setRenderCopy(const WorldNodeIFSRef& clone)
{
	if(clone.isNull())
		return;

	RenderData data;
	data.build(clone);

	// The animated parameters, gathered once; RenderData::build has checked that they exist.
	std::vector<AnimatedIterator> animated;
	if(data.animated)
	{
		const WorldNodeList& list = *clone->iterators;
		animated.resize(list.numChildren());
		for(size_t i = 0; i < animated.size(); ++i)
		{
			const WorldNodeIterator& it = static_cast<const WorldNodeIterator&>(*list.children[i]);
			AnimatedIterator& a = animated[i];
			a.colour = it.shader->palette_index.getPointer();
			a.colour_speed = it.shader->blend_speed.getPointer();
			a.opacity = it.shader->opacity.getPointer();
			a.base_weight = it.weights_selector->base_weight.getPointer();
			const WorldNodeList& weights = *it.weights_selector->per_iterator_weights;
			for(size_t k = 0; k < animated.size(); ++k)
				a.weights.push_back(static_cast<const WorldNodeReal*>(weights.children[k].getPointer()));
		}
	}

	world = clone;
	render_data = data;
	animated_iterators.swap(animated);
	base_weights.assign(render_data.num_iterators, 0.0f);
	row_weights.assign(render_data.num_iterators, 0.0f);

	// A restart starts the sequence again: the rest of the old block would repeat indices of the new render.
	sampler.batches_left = 0;
	held.store(false, std::memory_order_release);
	device_ready = true;
}

void RenderThread::setCompiledIterators(const std::vector<CompiledIterator>* iterators, InitFunctionRunner init)
{
	compiled_iterators = iterators;
	init_functions = std::move(init);
}

void RenderThread::setCodeGenerator(IfsCodeGenerator* generator)
{
	code_generator = generator;
	if(!generator)
	{
		setCompiledIterators(nullptr, InitFunctionRunner());
		return;
	}
	setCompiledIterators(&generator->compiledIterators(),
		[generator](double time, double* data) { generator->runInitFunctions(time, data); });
}

void RenderThread::allocateInternalData(size_t count)
{
	internal_real_data.resize(count > 0 ? count : 1);
}

void RenderThread::setDeviceRenderer(DeviceRenderer* renderer)
{
	opencl_renderer.reset(renderer);
	device_ready = true;
}

void RenderThread::applyPriority(int p)
{
	applied_priority = p;
	try
	{
		setPriority(p);
	}
	catch(const MyThreadExcep&)
	{
	} // the thread keeps its priority
}

void RenderThread::hold(const std::string& message)
{
	consolePrint("render exception: " + message);
	{
		std::lock_guard<std::mutex> lock(hold_message_mutex);
		hold_message = message;
	}
	held.store(true, std::memory_order_release);
}

std::string RenderThread::getHoldMessage() const
{
	std::lock_guard<std::mutex> lock(hold_message_mutex);
	return hold_message;
}

void RenderThread::run()
{
	applyPriority(priority);
	for(;;)
	{
		const int p = control->thread_priority.load(std::memory_order_relaxed);
		if(p != applied_priority)
			applyPriority(p);

		const int32_t s = control->getRequestedState();
		try
		{
			if(s != ThreadState_Render && s != ThreadState_RenderToneMap)
				finishSplats();
			if(s == ThreadState_Quit)
				return;
			followState(s);
		}
		catch(...)
		{
			hold(describeCurrentException());
		}
	}
}

void RenderThread::followState(int32_t s)
{
	const bool is_held = held.load(std::memory_order_relaxed);
	switch(s)
	{
	case ThreadState_Hold:
	case ThreadState_Stopped:
		acknowledge(s);
		sleepOneMillisecond();
		return;
	case ThreadState_Render:
		if(!acknowledgeWork(ThreadState_Render))
			return;
		if(is_held)
			sleepOneMillisecond();
		else
			iterateOnce();
		return;
	case ThreadState_RenderToneMap:
		if(is_held)
			sleepOneMillisecond();
		else if(!toneMapNextTile())
			iterateOnce();
		return;
	case ThreadState_ToneMap:
	{
		// A thread that has not reported this tone map finished acknowledges it before its first tile (once it has
		// reported 6, that stays until all tiles are taken again). A held thread cannot tone-map; it reports at once
		// so that no controller waits for it.
		const bool finished = acknowledged_state.load(std::memory_order_relaxed) == ThreadState_ToneMapFinished;
		if(!is_held && !finished && !acknowledgeWork(ThreadState_ToneMap))
			return; // another state was requested meanwhile
		if(is_held || !toneMapNextTile())
		{
			acknowledge(ThreadState_ToneMapFinished);
			sleepOneMillisecond();
		}
		return;
	}
	default:
		// 6 is never requested; it and unknown values must not spin.
		sleepOneMillisecond();
		return;
	}
}

bool RenderThread::acknowledgeWork(int32_t state)
{
	acknowledge(state);
	// Pairs with the fence of waitForAcknowledgedState: of this store and the controller's new request, at least one
	// is seen by the other side's following load.
	std::atomic_thread_fence(std::memory_order_seq_cst);
	return control->getRequestedState() == state;
}

void RenderThread::finishSplats()
{
	// The scratch is this thread's own; the histogram pointer is read only when there is something to add, so an
	// idle thread never reads what the controller may be changing.
	if(!splat_scratch.empty() && histogram)
		histogram->finishSplats(splat_scratch);
}

void RenderThread::iterateOnce()
{
	const bool use_opencl = control->use_opencl.load(std::memory_order_relaxed);
	// A world without iterators draws no sample: waiting for another world must not keep a processor busy.
	if(render_data.num_iterators == 0)
		sleepOneMillisecond();
	else if(opencl_renderer)
	{
		// A device thread has no compiled CPU code: without its device it waits instead of spinning.
		if(use_opencl && device_ready.load(std::memory_order_relaxed))
			runDevicePass();
		else
			sleepOneMillisecond();
	}
	else if(!use_opencl)
		runGuardedBatch();
	else
		sleepOneMillisecond();
}

void RenderThread::runGuardedBatch()
{
	auto batch = [this] { iterateBatchPair(); };
	std::string error;
	if(!VirelRuntime::runGuarded(batch, error))
		throw Lumerin::Exception(error);
}

void RenderThread::runDevicePass()
{
	try
	{
		opencl_renderer->iterate();
	}
	catch(const Lumerin::Exception& e)
	{
		// Printed once: the renderer stays out of use until the next restart.
		consolePrint("render exception: " + e.what());
		device_ready.store(false, std::memory_order_release);
	}
}

bool RenderThread::toneMapNextTile()
{
	if(world.isNull() || !histogram || !output)
		return false;
	const WorldNodeImaging& imaging = requiredNode(world->imaging, "The IFS has no imaging node.");
	return ::toneMapNextTile(*histogram, *output, tile_scratch, control->save_alpha.load(std::memory_order_relaxed),
		imaging);
}

bool RenderThread::compiledIteratorsFit() const
{
	// A world refreshed without a rebuild may have more iterators than were compiled.
	if(!compiled_iterators)
		return false;
	const size_t needed = size_t(render_data.num_iterators) + (render_data.has_final_xform ? 1 : 0);
	if(compiled_iterators->size() < needed)
		return false;
	for(size_t i = 0; i < needed; ++i)
	{
		const CompiledIterator& it = (*compiled_iterators)[i];
		if(!it.xf_func || it.num_unit_randoms > MAX_RANDOMS || it.num_gauss_randoms > MAX_RANDOMS)
			return false;
	}
	return true;
}

void RenderThread::rebuildAnimatedData(const AnimationContext& context)
{
	const uint32_t n = render_data.num_iterators;
	const float t = context.time;
	const bool wrap = context.wrap_anim;
	for(uint32_t i = 0; i < n; ++i)
	{
		const AnimatedIterator& a = animated_iterators[i];
		IteratorColour& c = render_data.iterator_colours[i];
		c.colour = float(a.colour->valueAtTime(t, wrap));
		c.colour_speed = float(a.colour_speed->valueAtTime(t, wrap));
		c.opacity = float(a.opacity->valueAtTime(t, wrap));
		base_weights[i] = float(a.base_weight->valueAtTime(t, wrap));
	}
	for(uint32_t i = 0; i < n; ++i)
	{
		const AnimatedIterator& a = animated_iterators[i];
		for(uint32_t k = 0; k < n; ++k)
			row_weights[k] = selectionWeight(double(base_weights[k]), a.weights[k]->valueAtTime(t, wrap));
		buildCumulativeRow(row_weights, render_data.selection_matrix.data() + size_t(i) * n);
	}
}

namespace BatchLoop
{

/// What the iterations of a batch read, held in locals: the compiled calls could change any member as far as the
/// compiler knows.
struct Frame
{
	const uint32_t* selection;
	const CompiledIterator* compiled;
	const CompiledIterator* final_xform;
	const IteratorColour* shading;
	const PaletteEntry* palette;
	uint32_t N;
	float palette_scale;
	double* internal_data;
	double* unit_rnd;
	double* gauss_rnd;
	__m128d cam_origin, cam_x, cam_y;
	__m128i top_bit, limits;
};

/// One batch's orbit: its point, iterator and colour, and the iterations made (the warm-up's included).
struct Orbit
{
	alignas(16) double p[2];
	uint32_t m;
	float c;
	int32_t i;
};

/// One transform evaluation with fresh uniforms and Gaussians for I.
inline void evalIterator(const Frame& f, SobolSampler& s, const double p[2], double result[2],
	const CompiledIterator& I)
{
	// Most transforms draw nothing: one test skips both loops.
	if((I.num_unit_randoms | I.num_gauss_randoms) != 0)
	{
		for(uint32_t k = 0; k < I.num_unit_randoms; ++k)
			f.unit_rnd[k] = s.nextUniform();
		for(uint32_t k = 0; k < I.num_gauss_randoms; ++k)
			f.gauss_rnd[k] = s.nextGaussian();
	}
	I.xf_func(result, p, f.internal_data, f.unit_rnd, f.gauss_rnd);
}

/// The first of N iterators and the colour of a batch, drawn after its start point (and exposure offset).
void startOrbit(uint32_t N, SobolSampler& s, Orbit& o)
{
	o.m = uint32_t(s.nextUniform() * double(N));
	if(o.m >= N)
		o.m = N - 1;
	o.c = float(s.nextUniform());
	o.i = 0;
}

/// The iterations that plot nothing; false when the orbit never reached the attractor (nothing of it counts).
bool warmUp(const Frame& f, SobolSampler& s, Orbit& o)
{
	alignas(16) double q[2];
	for(; o.i < int32_t(RenderThread::WARM_UP_ITERATIONS); ++o.i)
	{
		o.m = RenderData::selectInRow(f.selection + size_t(o.m) * f.N, f.N, s.nextRaw());
		evalIterator(f, s, o.p, q, f.compiled[o.m]);
		if(std::isnan(q[0]) || std::isnan(q[1]))
			return false;
		o.p[0] = q[0];
		o.p[1] = q[1];
		const float next_c = o.c + (f.shading[o.m].colour - o.c) * f.shading[o.m].colour_speed;
		if(!std::isnan(next_c))
			o.c = next_c;
	}
	return true;
}

/// One iteration, its point stored at `next` if it is plotted; false when the orbit has left for NaN, which ends
/// its batch.
inline __attribute__((always_inline)) bool step(const Frame& f, SobolSampler& s, Orbit& o, SplatPoint*& next)
{
	alignas(16) double q[2];
	const uint32_t m = RenderData::selectInRow(f.selection + size_t(o.m) * f.N, f.N, s.nextRaw());
	o.m = m;
	evalIterator(f, s, o.p, q, f.compiled[m]);
	const __m128d next_p = _mm_load_pd(q);
	if(_mm_movemask_pd(_mm_cmpunord_pd(next_p, next_p)) != 0)
		return false;
	o.i += 1;
	_mm_store_pd(o.p, next_p);
	float c = o.c;
	const float next_c = c + (f.shading[m].colour - c) * f.shading[m].colour_speed;
	if(!std::isnan(next_c))
		c = next_c;
	o.c = c;

	// Nothing is plotted with opacity 0 or NaN.
	const float opacity = f.shading[m].opacity;
	if(!(std::fabs(opacity) > 0.0f))
		return true;

	__m128d plotted = next_p;
	if(f.final_xform)
	{
		alignas(16) double r[2];
		evalIterator(f, s, o.p, r, *f.final_xform);
		plotted = _mm_load_pd(r);
	}
	// The camera map of both coordinates at once: the products and sums of the scalar formulas, lane by lane.
	const __m128d d = _mm_sub_pd(plotted, f.cam_origin);
	const __m128d along_x = _mm_mul_pd(f.cam_x, d);
	const __m128d along_y = _mm_mul_pd(f.cam_y, d);
	const __m128 XY = _mm_cvtpd_ps(_mm_add_pd(_mm_unpacklo_pd(along_x, along_y), _mm_unpackhi_pd(along_x, along_y)));
	const __m128i ixy = plotCoordinates(XY);
	const __m128i from_1 = _mm_xor_si128(_mm_sub_epi32(ixy, _mm_set1_epi32(1)), f.top_bit);
	if((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(f.limits, from_1))) & 3) != 3)
		return true;

	float cc = c >= 1.0f ? 1.0f : c;
	if(!(cc > 0.0f))
		cc = 0.0f;
	const float a = cc * f.palette_scale;
	const int32_t j = int32_t(a);
	const float frac = a - float(j);
	// Per channel (lo + (hi - lo) * frac) * opacity, four at once.
	const __m128 lo = _mm_loadu_ps(f.palette[j].v);
	const __m128 hi = _mm_loadu_ps(f.palette[j + 1].v);
	const __m128 mixed = _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(frac)));
	// The splat takes the cell the test above has passed.
	(next++)->set(XY, ixy, _mm_mul_ps(mixed, _mm_set1_ps(opacity)));
	return true;
}

/// The iterations of one orbit up to `iterations`, after its warm-up.
void runOrbit(const Frame& f, SobolSampler& s, Orbit& o, int32_t iterations, SplatPoint*& next)
{
	while(o.i < iterations && step(f, s, o, next))
	{
	}
}

/// The plotted iterations an orbit has made.
int32_t countedIterations(const Orbit& o, bool warmed_up)
{
	return warmed_up ? o.i - int32_t(RenderThread::WARM_UP_ITERATIONS) : 0;
}

} // namespace BatchLoop

using namespace BatchLoop;

bool RenderThread::readyForBatch() const
{
	return render_data.num_iterators != 0 && !world.isNull() && histogram && histogram->cells &&
		compiledIteratorsFit();
}

void RenderThread::makeFrame(const AnimationContext& context, Frame& f)
{
	const int32_t Wc = int32_t(histogram->cellsWide());
	const int32_t Hc = int32_t(histogram->cellsHigh());
	CameraTransform cam;
	computeCameraTransform(Wc, Hc, double(Wc) / double(Hc), *world->camera, context, cam);

	const uint32_t N = render_data.num_iterators;
	f.selection = render_data.selection_matrix.data();
	f.compiled = compiled_iterators->data();
	f.final_xform = render_data.has_final_xform ? f.compiled + N : nullptr;
	f.shading = render_data.iterator_colours.data();
	f.palette = render_data.palette.data();
	f.N = N;
	f.palette_scale = float(render_data.palette_size - 1);
	f.internal_data = internal_real_data.data();
	f.unit_rnd = unit_rnd;
	f.gauss_rnd = gauss_rnd;
	f.cam_origin = _mm_loadu_pd(cam.top_left);
	f.cam_x = _mm_loadu_pd(cam.x_axis);
	f.cam_y = _mm_loadu_pd(cam.y_axis);
	// 1 <= ix < Wc - 1 and 1 <= iy < Hc - 1, as unsigned ix - 1 < Wc - 2 (the lowest int32 wraps far above it)
	// made signed by flipping the top bits.
	f.top_bit = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
	f.limits = _mm_xor_si128(_mm_setr_epi32(Wc - 2, Hc - 2, 0, 0), f.top_bit);
}

void RenderThread::iterateBatch()
{
	if(!readyForBatch())
		return;

	sampler.beginBatch(*sobol);
	Orbit o;
	sampler.startPoint(o.p[0], o.p[1]);

	const bool animated = render_data.animated;
	double dt = 0.0;
	if(animated)
		dt = exposureOffset(sampler.nextUniform(), control->exposure_shape.load(std::memory_order_relaxed),
			control->exposure_time.load(std::memory_order_relaxed));
	startOrbit(render_data.num_iterators, sampler, o);

	const double t = control->render_time.load(std::memory_order_relaxed) + dt;
	const AnimationContext context = world->makeAnimationContext(float(t));
	if(animated)
	{
		if(init_functions)
			init_functions(t, internal_real_data.data());
		rebuildAnimatedData(context);
	}
	Frame f;
	makeFrame(context, f);

	static_assert(BATCH_SIZE <= int32_t(Histogram::MAX_SPLAT_BATCH), "a batch is splatted at once");
	SplatPoint* const first_point = histogram->beginSplatBatch(splat_scratch, uint32_t(BATCH_SIZE));
	const int32_t iterations = batch_size < BATCH_SIZE ? batch_size : BATCH_SIZE;
	if(!warmUp(f, sampler, o))
		return; // the orbit never reached the attractor: nothing is counted
	SplatPoint* next_point = first_point;
	runOrbit(f, sampler, o, iterations, next_point);

	const size_t count = size_t(next_point - first_point);
	histogram->splatBatch(splat_scratch, uint32_t(count));
	histogram->addCpuTotals(double(countedIterations(o, true)), double(count));
}

void RenderThread::iterateBatchPair()
{
	if(!readyForBatch())
		return;
	if(render_data.animated || batch_size < BATCH_SIZE)
	{
		// Each batch of an animated world has a time of its own.
		iterateBatch();
		iterateBatch();
		return;
	}

	// Two consecutive sample indices: the first batch's row is copied before the sampler moves on to the second.
	sampler.beginBatch(*sobol);
	second_sampler.copyBatch(sampler);
	sampler.beginBatch(*sobol);

	const uint32_t N = render_data.num_iterators;
	Orbit a, b;
	second_sampler.startPoint(a.p[0], a.p[1]);
	startOrbit(N, second_sampler, a);
	sampler.startPoint(b.p[0], b.p[1]);
	startOrbit(N, sampler, b);
	Frame f;
	makeFrame(world->makeAnimationContext(float(control->render_time.load(std::memory_order_relaxed))), f);

	static_assert(2 * BATCH_SIZE <= int32_t(Histogram::MAX_SPLAT_BATCH), "a pair of batches is splatted at once");
	SplatPoint* const first_point = histogram->beginSplatBatch(splat_scratch, uint32_t(2 * BATCH_SIZE));
	const bool warm_a = warmUp(f, second_sampler, a);
	const bool warm_b = warmUp(f, sampler, b);
	SplatPoint* next_point = first_point;

	// The two orbits in turn, their points stored as they come. An orbit that leaves for NaN ends; the other goes
	// on alone.
	bool live_a = warm_a, live_b = warm_b;
	while(live_a && live_b && a.i < BATCH_SIZE)
	{
		live_a = step(f, second_sampler, a, next_point);
		live_b = step(f, sampler, b, next_point);
	}
	if(live_a)
		runOrbit(f, second_sampler, a, BATCH_SIZE, next_point);
	if(live_b)
		runOrbit(f, sampler, b, BATCH_SIZE, next_point);

	const size_t count = size_t(next_point - first_point);
	histogram->splatBatch(splat_scratch, uint32_t(count));
	histogram->addCpuTotals(double(countedIterations(a, warm_a) + countedIterations(b, warm_b)), double(count));
}
