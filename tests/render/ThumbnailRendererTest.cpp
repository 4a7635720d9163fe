#include "render/ThumbnailRenderer.h"

#include "lang/frontend/BaseException.h"
#include "tests/render/RenderThreadRig.h"
#include "utils/Exception.h"
#include "utils/PlatformUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sched.h>
#include <thread>

using namespace RenderTest;
using Nebulith::WorldNodeIFSRef;

namespace
{

struct Thumbnails : testing::Test
{
	void SetUp() override { Virel::VirtualMachine::init(); }

	// Renders until the level passes `level`, tone-maps and pauses.
	static void finish(ThumbnailRenderer& r, double level)
	{
		const auto start = std::chrono::steady_clock::now();
		while(r.getSamplingLevel() < level && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		r.beginToneMap();
		while(!r.isToneMapDone())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		r.pause();
	}

	static size_t litPixels(const Bitmap& b)
	{
		size_t lit = 0;
		for(size_t p = 0; p < b.getWidth() * b.getHeight(); ++p)
			lit += b.getData()[4 * p] > 0 || b.getData()[4 * p + 1] > 0 || b.getData()[4 * p + 2] > 0;
		return lit;
	}
};

} // namespace

TEST_F(Thumbnails, RenderToneMapAndPause)
{
	ThumbnailRenderer r(shippedLibrary(), stdlib());
	EXPECT_EQ(r.getNumThreads(), r.getThreadCount());
	EXPECT_FALSE(r.isRendering());
	ASSERT_TRUE(r.startRender(libraryWorld("sinusoidal"), ThumbnailSettings{ 64, 48, 2 }));
	EXPECT_TRUE(r.isRendering());
	finish(r, 3.0);
	EXPECT_FALSE(r.isRendering());
	EXPECT_GE(r.getSamplingLevel(), 3.0);
	EXPECT_GT(r.getRenderTime(), 0.0);
	ASSERT_EQ(r.getOutput().getWidth(), 64u);
	ASSERT_EQ(r.getOutput().getHeight(), 48u);
	EXPECT_GT(litPixels(r.getOutput()), 200u);
}

TEST_F(Thumbnails, RepeatedStartClearsTheSameCells)
{
	ThumbnailRenderer r(shippedLibrary(), stdlib());
	ASSERT_TRUE(r.startRender(libraryWorld(), ThumbnailSettings{ 40, 30, 2 }));
	r.pause();
	const HistogramCell* cells = r.getHistogram().cells;
	const int32_t filter_size = r.getHistogram().filter_size;
	EXPECT_EQ(r.getHistogram().filter_kind, uint32_t(PixelFilterKind_Strong));

	// Same size and layers: the film is cleared, not reallocated, and keeps its filter table.
	WorldNodeIFSRef smooth = libraryWorld();
	smooth->imaging->antialiasing_mode->value = "smooth";
	ASSERT_TRUE(r.startRender(smooth, ThumbnailSettings{ 40, 30, 2 }));
	r.pause();
	EXPECT_EQ(r.getHistogram().cells, cells);
	EXPECT_EQ(r.getHistogram().filter_size, filter_size);
	EXPECT_EQ(r.getHistogram().filter_kind, uint32_t(PixelFilterKind_Strong));

	// Another size reallocates with the world's filter.
	ASSERT_TRUE(r.startRender(smooth, ThumbnailSettings{ 41, 30, 2 }));
	r.pause();
	EXPECT_EQ(r.getHistogram().filter_kind, uint32_t(PixelFilterKind_Smooth));
	EXPECT_EQ(r.getOutput().getWidth(), 41u);
}

TEST_F(Thumbnails, SamplingLevelOfAKnownCount)
{
	ThumbnailRenderer r(shippedLibrary(), stdlib());
	ASSERT_TRUE(r.startRender(libraryWorld(), ThumbnailSettings{ 256, 256, 1 }));
	r.pause();
	r.getHistogram().clear();
	r.getHistogram().addCpuTotals(0.0, 6553600.0);
	EXPECT_DOUBLE_EQ(r.getSamplingLevel(), std::log2(100.0));
}

TEST_F(Thumbnails, ToneMapIsDoneOnlyWhenEveryThreadReports)
{
	ThumbnailRenderer r(shippedLibrary(), stdlib());
	ASSERT_TRUE(r.startRender(libraryWorld(), ThumbnailSettings{ 300, 200, 1 }));
	r.pause();
	r.getHistogram().resetTileCounter();
	EXPECT_FALSE(r.isToneMapDone()); // tiles left

	r.beginToneMap();
	while(!r.isToneMapDone())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// Every tile is handed out; threads that acknowledge anything but 6 keep it from being done.
	r.control.setRequestedState(ThreadState_Stopped);
	r.waitForState(ThreadState_Stopped);
	EXPECT_FALSE(r.isToneMapDone());
	r.control.setRequestedState(ThreadState_ToneMap);
	r.waitForState(ThreadState_ToneMapFinished);
	EXPECT_TRUE(r.isToneMapDone());
	r.pause();
}

TEST_F(Thumbnails, ThreadCountFollowsTheProcessAffinity)
{
	cpu_set_t old_set;
	ASSERT_EQ(sched_getaffinity(0, sizeof(old_set), &old_set), 0);
	if(CPU_COUNT(&old_set) < 2)
		GTEST_SKIP() << "needs two processors";
	cpu_set_t two;
	CPU_ZERO(&two);
	for(int cpu = 0, added = 0; cpu < CPU_SETSIZE && added < 2; ++cpu)
		if(CPU_ISSET(cpu, &old_set))
		{
			CPU_SET(cpu, &two);
			++added;
		}
	ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
	{
		ThumbnailRenderer r(shippedLibrary(), stdlib());
		EXPECT_EQ(r.getThreadCount(), 2u);
		EXPECT_EQ(r.getNumThreads(), 2u);
	}
	ASSERT_EQ(sched_setaffinity(0, sizeof(old_set), &old_set), 0);
}

TEST_F(Thumbnails, FailedStartsLeaveEveryThreadPaused)
{
	ThumbnailRenderer r(shippedLibrary(), stdlib());
	const struct
	{
		int32_t width, height;
		uint32_t aa;
	} sizes[] = { { 0, 10, 1 }, { 10, -3, 1 }, { 10, 10, 0 } };
	for(const auto& s : sizes)
	{
		EXPECT_FALSE(r.startRender(libraryWorld(), ThumbnailSettings{ s.width, s.height, s.aa }));
		EXPECT_FALSE(r.isRendering());
	}

	testing::internal::CaptureStdout();
	EXPECT_THROW(r.startRender(libraryWorld("no_such_variation"), ThumbnailSettings{ 32, 32, 1 }),
		Virel::BaseException);
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(r.isRendering());

	WorldNodeIFSRef no_brightness = libraryWorld();
	no_brightness->imaging->brightness = nullptr;
	EXPECT_THROW(r.startRender(no_brightness, ThumbnailSettings{ 32, 32, 1 }), Lumerin::Exception);
	EXPECT_FALSE(r.isRendering());
	EXPECT_THROW(r.startRender(WorldNodeIFSRef(), ThumbnailSettings{ 32, 32, 1 }), Lumerin::Exception);

	// Nothing renders while paused after the failures; a good world starts again.
	const double iterations = r.getHistogram().getNumIterations();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(r.getHistogram().getNumIterations(), iterations);
	ASSERT_TRUE(r.startRender(libraryWorld(), ThumbnailSettings{ 32, 32, 1 }));
	EXPECT_EQ(r.getFailure(), "");
	finish(r, 2.0);
	EXPECT_GT(litPixels(r.getOutput()), 50u);
}

// Variations whose compiled code asks for an impossible varray: in the eval text the threads hold with the run-time
// library's message, in the init text the start throws it; the process goes on and a good world renders after.
TEST_F(Thumbnails, RunTimeLibraryFailuresStopTheThumbnailOnly)
{
	const Nebulith::TransformRegistryRef library =
		new Nebulith::TransformRegistry(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml");
	const std::string message = "Fatal error in the Virel run-time library: allocateVArray(): size overflow.";
	ThumbnailRenderer r(library, stdlib());
	testing::internal::CaptureStdout();
	ASSERT_TRUE(r.startRender(libraryWorld("bigvarray"), ThumbnailSettings{ 32, 32, 1 }));
	while(r.getFailure().empty())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(r.getFailure(), message);
	r.pause(); // held threads take no tiles: a tone map would never be done

	try
	{
		r.startRender(libraryWorld("bigvarrayinit"), ThumbnailSettings{ 32, 32, 1 });
		ADD_FAILURE() << "no exception";
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), message);
	}
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(r.isRendering());

	ASSERT_TRUE(r.startRender(libraryWorld(), ThumbnailSettings{ 32, 32, 1 }));
	EXPECT_EQ(r.getFailure(), "");
	finish(r, 2.0);
	EXPECT_GT(litPixels(r.getOutput()), 50u);
}

TEST_F(Thumbnails, ThreadThatCannotStartEndsTheOnesStartedBeforeIt)
{
	// Starts threads until the call numbered fail_at (from 0), which fails as pthread_create does; keeps a reference to
	// each thread it was given, so that the test sees whether the started ones have ended.
	struct Starter
	{
		size_t fail_at;
		size_t calls = 0;
		std::vector<RenderThreadRef> started;
		void operator()(RenderThread& t)
		{
			if(calls++ == fail_at)
				throw MyThreadExcep("Thread creation failed.");
			t.launch();
			started.push_back(&t);
		}
		// Only this reference left: each started thread has returned from run and released its own.
		bool allEnded() const
		{
			for(const RenderThreadRef& t : started)
				if(t->getRefCount() != 1)
					return false;
			return true;
		}
	};
	const size_t count = std::max(1u, PlatformUtils::getNumActiveProcessors());

	// In the constructor: the last thread fails.
	auto in_constructor = std::make_shared<Starter>(Starter{ count - 1, 0, {} });
	try
	{
		ThumbnailRenderer r(shippedLibrary(), stdlib(), [in_constructor](RenderThread& t) { (*in_constructor)(t); });
		ADD_FAILURE() << "no exception";
	}
	catch(const MyThreadExcep& e)
	{
		EXPECT_EQ(e.what(), "Thread creation failed.");
	}
	EXPECT_EQ(in_constructor->started.size(), count - 1);
	EXPECT_TRUE(in_constructor->allEnded());

	// Again on a renderer whose threads were stopped: the second of the new threads fails, and a later call starts all.
	auto later = std::make_shared<Starter>(Starter{ count + (count > 1 ? 1 : 0), 0, {} });
	ThumbnailRenderer r(shippedLibrary(), stdlib(), [later](RenderThread& t) { (*later)(t); });
	r.stopThreads();
	EXPECT_THROW(r.createThreads(), MyThreadExcep);
	EXPECT_EQ(r.getNumThreads(), 0u);
	EXPECT_TRUE(later->allEnded());
	r.createThreads();
	EXPECT_EQ(r.getNumThreads(), count);
	ASSERT_TRUE(r.startRender(libraryWorld(), ThumbnailSettings{ 32, 32, 1 }));
	finish(r, 2.0);
	EXPECT_GT(litPixels(r.getOutput()), 50u);
}
