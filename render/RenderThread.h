#pragma once

#include "render/AlignedBuffer.h"
#include "render/CompiledIterator.h"
#include "render/Histogram.h"
#include "render/RenderData.h"
#include "render/SobolSampler.h"
#include "render/ToneMapping.h"
#include "utils/MyThread.h"
#include "world/WorldNodeIFS.h"

#include <emmintrin.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Bitmap;
class DeviceRenderer;
class RenderControl;
class SobolSequence;
namespace BatchLoop
{
struct Frame;
}
namespace Nebulith
{
class IfsCodeGenerator;
class TransformRegistry;
}

/// A plot coordinate in f32 to its cell index: the integer part toward zero, or the lowest int32 for NaN, the
/// infinities and values outside the int32 range (such points are never plotted).
inline int32_t plotCoordinate(float v)
{
	// Truncation gives the "integer indefinite" 0x80000000 for every value outside the int32 range and for NaN.
	return _mm_cvttss_si32(_mm_set_ss(v));
}

/// plotCoordinate of each lane.
inline __m128i plotCoordinates(__m128 v)
{
	return _mm_cvttps_epi32(v);
}

/// The time offset of a batch inside the exposure window, from the uniform draw u in [0, 1): shape 0 spreads it
/// uniformly over [-exposure/2, exposure/2), shape 1 (any other value) triangularly over [-exposure/2, exposure/2],
/// most often near 0.
double exposureOffset(double u, int32_t shape, double exposure_time);

/// Init functions of a compiled world: fill a thread's internal data block for the given time in seconds.
typedef std::function<void(double time, double* internal_real_data)> InitFunctionRunner;

/// One worker of a render. It follows its controller's RenderControl and, while rendering, runs CPU batches of
/// 10,240 iterations over the compiled iterators (two at a time), driven by its Sobol sampler and splatting into
/// the shared histogram, or passes of its device renderer; between batches it tone-maps histogram tiles when asked.
///
/// The histogram, sampler, control record, compiled code and output are the controller's; it changes them (and
/// this thread's world, compiled iterators and internal data) only while the thread acknowledges a hold state.
class RenderThread : public MyThread
{
public:
	static constexpr int32_t BATCH_SIZE = 10240;
	static constexpr uint32_t WARM_UP_ITERATIONS = 20;
	/// Uniform and Gaussian slots handed to every transform evaluation.
	static constexpr uint32_t MAX_RANDOMS = 64;

	RenderThread(uint32_t index, SobolSequence* sobol, Histogram* histogram, Bitmap* output,
		Nebulith::TransformRegistry* transform_registry, RenderControl* control, int priority);
	~RenderThread();

	/// The thread body: follows the requested state until it is 0. Nothing it calls can end the process: an
	/// exception, or a failure of the Virel run-time library inside compiled code (an exhausted heap), is printed
	/// once and the thread then holds (acknowledging states without rendering or tone-mapping) until the next
	/// setWorld.
	void run() override;

	/// Takes a private clone of the IFS (makeRenderCopy) and renders it (setRenderCopy). Null does nothing.
	void setWorld(const Nebulith::WorldNodeIFSRef& ifs);

	/// A clone of the IFS brought to time 0, for setRenderCopy. Throws Lumerin::Exception when the IFS does not
	/// copy, and std::bad_alloc.
	static Nebulith::WorldNodeIFSRef makeRenderCopy(const Nebulith::WorldNodeIFSRef& ifs);

	/// Rebuilds the render data from a copy made by makeRenderCopy; the sample block in use is given up, so that a
	/// restarted sequence never sees an index twice. CPU threads only read their copy, so the threads of one
	/// render may share one (a world's weights grow with the square of its iterators); a device thread emits
	/// code from its copy and needs its own. Call it on the thread that owns the copy's references. Throws
	/// Lumerin::Exception (from the render data) and std::bad_alloc, leaving the previous world in place.
	void setRenderCopy(const Nebulith::WorldNodeIFSRef& copy);

	/// The compiled transforms to iterate (one per iterator, then the viewing transform) and the init functions
	/// that animated worlds run per batch; either may be empty. The vector stays the caller's.
	void setCompiledIterators(const std::vector<CompiledIterator>* iterators, InitFunctionRunner init_functions);

	/// The generator's compiled iterators and init functions (setCompiledIterators over the generator's records).
	void setCodeGenerator(Nebulith::IfsCodeGenerator* generator);
	Nebulith::IfsCodeGenerator* getCodeGenerator() const { return code_generator; }

	/// A zero-filled internal data block of `count` reals (at least one is allocated).
	void allocateInternalData(size_t count);
	double* getInternalData() { return internal_real_data.data(); }

	/// Takes ownership of a device renderer; with one, states 3 and 4 run its passes while use_opencl is set.
	void setDeviceRenderer(DeviceRenderer* renderer);
	bool hasDeviceRenderer() const { return opencl_renderer != nullptr; }
	DeviceRenderer* getDeviceRenderer() const { return opencl_renderer.get(); }
	/// False once a device pass has failed, or the controller found the device unusable (disableDevice), until the
	/// next setWorld or setDeviceRenderer. Read by the controller while the thread renders.
	bool isDeviceReady() const { return device_ready.load(std::memory_order_acquire); }
	/// Takes the device out of use until the next setWorld; only while the thread holds.
	void disableDevice() { device_ready.store(false, std::memory_order_release); }

	void setHistogram(Histogram* h) { histogram = h; }
	Histogram* getHistogram() const { return histogram; }
	RenderControl* getControl() const { return control; }
	SobolSequence* getSobol() const { return sobol; }
	void setOutput(Bitmap* o) { output = o; }

	/// One CPU batch. Some of its points may stay in the thread's splat scratch until the next batch or
	/// finishSplats. The thread runs it under the run-time library's guard, which leaves it by a long jump from
	/// inside compiled code: no object with a destructor may be alive across its calls of compiled code.
	void iterateBatch();
	/// Two batches of consecutive sample indices, their orbits iterated in turn and their points splatted together:
	/// the cells of two iterateBatch calls up to the order of the additions. Animated worlds (whose batches each
	/// have a time of their own) and short batches run two iterateBatch calls. The thread's own loop runs this.
	void iterateBatchPair();
	/// Adds the points the last batches left in the splat scratch. The thread does it itself before it
	/// acknowledges a state other than 3 or tone-maps; a caller that drives iterateBatch directly calls it.
	void finishSplats();

	/// Tone-maps the next histogram tile into the output with the world clone's imaging; false when the thread has
	/// no world or no tile is left.
	bool toneMapNextTile();

	/// The last acknowledged state, written with release after the work of the previous state is finished.
	int32_t getAcknowledgedState() const { return acknowledged_state.load(std::memory_order_acquire); }
	const std::atomic<int32_t>* acknowledgement() const { return &acknowledged_state; }

	/// Whether an exception has stopped this thread's rendering until the next setWorld.
	bool isHeld() const { return held.load(std::memory_order_acquire); }
	/// The message of the exception that held the thread last.
	std::string getHoldMessage() const;

	uint32_t getIndex() const { return index; }
	const SobolSampler& getSampler() const { return sampler; }
	const RenderData& getRenderData() const { return render_data; }
	const Nebulith::WorldNodeIFSRef& getWorld() const { return world; }
	Nebulith::TransformRegistry* getTransformRegistry() const { return transform_registry; }

private:
	/// Collects the world clone's animated shader and weight parameters for the per-batch rebuild.
	struct AnimatedIterator
	{
		const Nebulith::WorldNodeReal* colour;
		const Nebulith::WorldNodeReal* colour_speed;
		const Nebulith::WorldNodeReal* opacity;
		const Nebulith::WorldNodeReal* base_weight;
		std::vector<const Nebulith::WorldNodeReal*> weights;
	};

	void acknowledge(int32_t state) { acknowledged_state.store(state, std::memory_order_release); }
	/// Acknowledges the state before working in it and reads the request again; false when it has changed. A
	/// controller that requests another state and then finds every thread acknowledging it (waitForAcknowledgedState)
	/// thus never meets an acknowledgement left from before this thread took up its work.
	bool acknowledgeWork(int32_t state);
	void followState(int32_t state);
	/// A device pass or a CPU batch, as use_opencl says (state 3 and the iterate branch of state 4); a thread that
	/// owns a device renderer runs no CPU batches.
	void iterateOnce();
	void runDevicePass();
	/// iterateBatch under the run-time library's guard; its failure is thrown as Lumerin::Exception.
	void runGuardedBatch();
	void hold(const std::string& message);
	void applyPriority(int p);
	bool compiledIteratorsFit() const;
	void rebuildAnimatedData(const Nebulith::AnimationContext& context);
	bool readyForBatch() const;
	/// The camera and the render data of a batch at the given time, in the batch's locals.
	void makeFrame(const Nebulith::AnimationContext& context, BatchLoop::Frame& frame);

	std::unique_ptr<DeviceRenderer> opencl_renderer;
	uint32_t index;
	Nebulith::WorldNodeIFSRef world;
	Nebulith::TransformRegistry* transform_registry;
	RenderControl* control;
	SobolSequence* sobol;
	Histogram* histogram;
	RenderData render_data;
	Nebulith::IfsCodeGenerator* code_generator;
	const std::vector<CompiledIterator>* compiled_iterators;
	InitFunctionRunner init_functions;
	AlignedBuffer<double, 16> internal_real_data;
	Bitmap* output;
	SobolSampler sampler;
	SobolSampler second_sampler; // the first batch of iterateBatchPair
	int32_t batch_size;
	ToneMapScratch tile_scratch;
	SplatScratch splat_scratch;
	std::vector<AnimatedIterator> animated_iterators;
	std::vector<float> base_weights;
	std::vector<float> row_weights;
	alignas(16) double unit_rnd[MAX_RANDOMS];
	alignas(16) double gauss_rnd[MAX_RANDOMS];
	std::atomic<int32_t> acknowledged_state;
	std::atomic<bool> held;
	mutable std::mutex hold_message_mutex;
	std::string hold_message;
	std::atomic<bool> device_ready;
	int applied_priority;
	int priority;
};

typedef Reference<RenderThread> RenderThreadRef;
