/*
 * Drives a pool of render threads through a shared control record to render one world at a time
 * into a small image. Starting a render stops the threads, sizes or clears the film, compiles the
 * world and gives each thread its film, image, world copy and code before rendering is requested.
 * Tone mapping reuses the same threads, which then take tiles from the film's counter. Requests go
 * out through the control record and come back as one acknowledgement per thread; the methods here
 * wait for a confirmed stop before changing what the threads share.
 */
#include "render/ThumbnailRenderer.h"

#include "render/ImagingToneMap.h"
#include "render/RequiredNode.h"
#include "utils/Exception.h"
#include "utils/Lock.h"
#include "utils/PlatformUtils.h"

#include <chrono>
#include <cmath>
#include <new>
#include <thread>
#include <utility>

using namespace Nebulith;

ThumbnailRenderer::ThumbnailRenderer(const TransformRegistryRef& transform_registry_,
	const Virel::SourceBufferRef& stdlib_source_, ThreadStarter start_thread_)
	: start_thread(std::move(start_thread_)), transform_registry(transform_registry_), stdlib_source(stdlib_source_),
	  rendering(false)
{
	if(!start_thread)
		start_thread = [](RenderThread& t) { t.launch(); };
	// A reported count of 0 becomes 1, so there is at least one thread to launch.
	const unsigned int processors = PlatformUtils::getNumActiveProcessors();
	thread_count = processors > 0 ? processors : 1;
	createThreads();
}

ThumbnailRenderer::~ThumbnailRenderer()
{
	stopThreads();
}

void ThumbnailRenderer::createThreads()
{
	if(threads.size() == thread_count)
		return;
	// stopThreads leaves Quit in the control record. Without this request, threads created again
	// afterwards would start under that old order.
	control.setRequestedState(ThreadState_Stopped);
	control.use_opencl = false;
	try
	{
		threads.reserve(thread_count);
		for(size_t i = threads.size(); i < thread_count; ++i)
		{
			RenderThreadRef t = new RenderThread(uint32_t(i), &sobol, &histogram, &output, transform_registry.getPointer(),
				&control, MyThread::Priority_Lowest);
			// Started before it is stored: if the start throws, the unstarted thread is not in the
			// list and stopThreads does not try to join it.
			start_thread(*t);
			threads.push_back(t); // No reallocation: reserved above.
		}
	}
	catch(...)
	{
		// The running threads use this renderer's members: they end before a failed constructor destroys them.
		stopThreads();
		throw;
	}
}

void ThumbnailRenderer::stopThreads()
{
	// Quit is requested once, before the first join, so the threads wind down together. The
	// emptied list lets createThreads launch a new set.
	control.setRequestedState(ThreadState_Quit);
	for(const RenderThreadRef& t : threads)
		t->join();
	threads.clear();
	rendering = false;
}

void ThumbnailRenderer::waitForState(int32_t s)
{
	std::vector<const std::atomic<int32_t>*> acks;
	acks.reserve(threads.size());
	for(const RenderThreadRef& t : threads)
		acks.push_back(t->acknowledgement());
	waitForAcknowledgedState(acks, s);
}

void ThumbnailRenderer::pause()
{
	timer.pause();
	control.setRequestedState(ThreadState_Stopped);
	// startRender relies on this wait: the film and the code are replaced next, and no thread may
	// still be using them.
	waitForState(ThreadState_Stopped);
	rendering = false;
}

bool ThumbnailRenderer::startRender(const WorldNodeIFSRef& world_, const ThumbnailSettings& settings)
{
	pause();
	try
	{
		if(!prepareRender(world_, settings))
			return false;
	}
	catch(const std::bad_alloc&)
	{
		throw Lumerin::Exception("Error: Not enough memory to render the thumbnail.");
	}

	control.setRequestedState(ThreadState_Render);
	waitForState(ThreadState_Render);

	// The stopwatch starts after every thread has acknowledged, so compiling and starting up are
	// not counted.
	timer.reset();
	timer.unpause();
	rendering = true;
	return true;
}

bool ThumbnailRenderer::prepareRender(const WorldNodeIFSRef& world_, const ThumbnailSettings& settings)
{
	if(settings.width <= 0 || settings.height <= 0 || settings.aa_level == 0)
		return false;
	world = world_;
	const WorldNodeIFS& ifs = requiredNode(world, "There is no world to render.");
	const WorldNodeImaging& imaging = requiredNode(ifs.imaging, "The IFS has no imaging node.");
	// The threads tone-map with these settings; a world that lacks one is refused now rather than mid-render.
	{
		const ImagingToneMap check(imaging);
	}

	const uint32_t width = uint32_t(settings.width);
	const uint32_t height = uint32_t(settings.height);
	const uint32_t layers = imaging.image_layers.nonNull() ? uint32_t(imaging.image_layers->value) : 1u;
	const uint32_t aa = settings.aa_level;
	// A film with the same size, layers and supersampling is cleared in place, and the output
	// image keeps its size too.
	if(histogram.cells && histogram.width == width && histogram.height == height && histogram.aa_level == aa &&
		histogram.layers == layers)
		histogram.clear();
	else
	{
		const std::string mode = imaging.antialiasing_mode.nonNull() ? imaging.antialiasing_mode->value : "";
		histogram.filter_kind = mode == "fine" ? PixelFilterKind_Fine
							  : mode == "smooth" ? PixelFilterKind_Smooth
												 : PixelFilterKind_Strong;
		if(!histogram.allocate(width, height, layers, aa))
			return false;
		output.resize(size_t(width), size_t(height));
	}

	// Packing reads the curves' tables, which a copied or edited world may not have built yet.
	world->updateAnimation(world->makeAnimationContext(0.0f));
	if(!threads.empty())
	{
		code_generator.build(world, requiredNode(transform_registry, "No transform library is loaded."), stdlib_source);
		if(!code_generator.packInputData(world))
			throw Lumerin::Exception("Error: The world changed while its transforms were compiled.");
	}

	const WorldNodeIFSRef render_copy = threads.empty() ? WorldNodeIFSRef() : RenderThread::makeRenderCopy(world);
	for(const RenderThreadRef& t : threads)
	{
		t->setHistogram(&histogram);
		t->setOutput(&output);
		t->setRenderCopy(render_copy);
		t->setCodeGenerator(&code_generator);
		// Each thread has its own block, sized from the code just built. It must exist before the
		// init functions write into it.
		t->allocateInternalData(code_generator.internalCount());
		code_generator.runInitFunctions(0.0, t->getInternalData());
	}
	return true;
}

void ThumbnailRenderer::beginToneMap()
{
	control.setRequestedState(ThreadState_Stopped);
	// Resetting the counter while a thread was still working on tiles could hand out the same tile
	// twice.
	waitForState(ThreadState_Stopped);
	histogram.resetTileCounter();
	control.setRequestedState(ThreadState_ToneMap);
}

bool ThumbnailRenderer::isToneMapDone()
{
	{
		Lock lock(histogram.accumulation_lock);
		if(histogram.next_tile < histogram.numTiles())
			return false;
	}
	// An exhausted counter only means that the last tiles were handed out. A thread may still be
	// writing one, so each must also report that it finished.
	for(const RenderThreadRef& t : threads)
		if(t->getAcknowledgedState() != ThreadState_ToneMapFinished)
			return false;
	return true;
}

std::string ThumbnailRenderer::getFailure() const
{
	for(const RenderThreadRef& t : threads)
		if(t->isHeld())
			return t->getHoldMessage();
	return std::string();
}

double ThumbnailRenderer::getSamplingLevel()
{
	double plotted;
	{
		Lock lock(histogram.accumulation_lock);
		plotted = histogram.getNumPlotted();
	}
	// For example, 32768 points on 64 x 64 = 4096 pixels are 8 per pixel, a level of 3. Before the
	// first point the level is minus infinity.
	const uint64_t pixels = uint64_t(histogram.width) * uint64_t(histogram.height);
	return std::log2(plotted / double(pixels));
}
