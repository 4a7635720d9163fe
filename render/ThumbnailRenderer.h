#pragma once

#include "lang/frontend/SourceBuffer.h"
#include "render/Histogram.h"
#include "render/IfsCodeGenerator.h"
#include "render/RenderControl.h"
#include "render/RenderThread.h"
#include "render/SobolSequence.h"
#include "utils/Bitmap.h"
#include "utils/Timer.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeIFS.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

/// Size and supersampling of one thumbnail.
struct ThumbnailSettings
{
	int32_t width;
	int32_t height;
	uint32_t aa_level;
};

/// A small self-contained renderer of browser thumbnails: its own control record, one CPU render thread per active
/// processor, sampler, film, output image and code generator. It renders one world at a time, at time 0 without
/// motion blur. Every call comes from one (the GUI) thread.
class ThumbnailRenderer
{
public:
	/// Starts one render thread; throws MyThreadExcep when it cannot. Empty: MyThread::launch.
	using ThreadStarter = std::function<void(RenderThread& thread)>;

	/// Throws MyThreadExcep when a thread cannot be started; the threads started before it have then ended.
	ThumbnailRenderer(const Nebulith::TransformRegistryRef& transform_registry, const Virel::SourceBufferRef& stdlib_source,
		ThreadStarter start_thread = ThreadStarter());
	~ThumbnailRenderer();

	ThumbnailRenderer(const ThumbnailRenderer&) = delete;
	ThumbnailRenderer& operator=(const ThumbnailRenderer&) = delete;

	/// Creates and launches the threads (holding in state 2) unless they exist. Throws MyThreadExcep when one cannot
	/// be started, after stopping and joining every thread of the renderer.
	void createThreads();
	/// Ends and joins every thread.
	void stopThreads();

	/// Pauses, sizes or clears the film, compiles the world and starts every thread on it. False (paused, nothing
	/// rendering) when the size is not positive or the film cannot be allocated. Compile errors propagate as
	/// Virel::BaseException, a world the render cannot use as Lumerin::Exception (also for exhausted memory); the
	/// threads are then paused and nothing is rendering.
	bool startRender(const Nebulith::WorldNodeIFSRef& world, const ThumbnailSettings& settings);

	/// Stops the stopwatch and the threads (state 2).
	void pause();
	/// Stops the threads and lets them tone-map every tile (state 5).
	void beginToneMap();
	/// Every tile handed out and every thread reporting 6.
	bool isToneMapDone();
	/// The message of the error that stopped a thread of the current render (a failure of the Virel run-time library
	/// inside compiled code, such as an exhausted heap), or an empty text.
	std::string getFailure() const;
	/// log2(plotted points / pixels).
	double getSamplingLevel();
	/// Polls every thread's acknowledgement until all equal s, sleeping 1 ms between passes.
	void waitForState(int32_t s);

	bool isRendering() const { return rendering; }
	/// Render time of the current thumbnail in seconds, pauses excluded.
	double getRenderTime() const { return timer.elapsed(); }
	const Bitmap& getOutput() const { return output; }
	const Histogram& getHistogram() const { return histogram; }
	Histogram& getHistogram() { return histogram; }
	size_t getThreadCount() const { return thread_count; }
	size_t getNumThreads() const { return threads.size(); }

	RenderControl control;

private:
	bool prepareRender(const Nebulith::WorldNodeIFSRef& world, const ThumbnailSettings& settings);

	size_t thread_count;
	ThreadStarter start_thread;
	std::vector<RenderThreadRef> threads;
	SobolSequence sobol;
	Histogram histogram;
	Bitmap output;
	Nebulith::WorldNodeIFSRef world;
	Nebulith::IfsCodeGenerator code_generator;
	Nebulith::TransformRegistryRef transform_registry;
	Virel::SourceBufferRef stdlib_source;
	Timer timer;
	bool rendering;
};
