/*
 * Steps a BrowserRenderQueue by calling timerFunc directly, so a test decides when the queue may
 * act. In the normal path one tick starts the render of the front job, a later tick asks for tone
 * mapping once the sampling level or the render time is high enough, and another stores the pixmap
 * and marks the job done. The render threads work on between ticks, so tests poll the renderer and
 * then tick to see the job change. Other tests leave that path by cancelling or clearing jobs, or
 * with worlds that fail to start or to render.
 */
#include "qt/BrowserRenderQueue.h"

#include "tests/qt/ThumbnailTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ThumbnailTest;
using Nebulith::WorldNodeIFSRef;

TEST(BrowserRenderQueue, JobsFinishInOrderAtTheirSizeBetweenOneStartedAndOneFinishedSignal)
{
	std::unique_ptr<BrowserRenderQueue> queue = makeQueue();
	QSignalSpy started(queue.get(), SIGNAL(thumbRendersStarted()));
	QSignalSpy finished(queue.get(), SIGNAL(thumbRendersFinished()));
	const QSize sizes[] = { QSize(32, 24), QSize(40, 40), QSize(20, 48) };
	std::vector<ThumbJobRef> jobs;
	for(const QSize& size : sizes)
		jobs.push_back(queue->addJob(RenderTest::libraryWorld("sinusoidal"), size, "job"));
	EXPECT_FALSE(jobs[0]->done);
	EXPECT_EQ(jobs[0]->name, "job");

	queue->timerFunc();
	EXPECT_EQ(started.count(), 1);
	EXPECT_TRUE(queue->getRenderer().isRendering());

	// Each job is done only after every earlier one; no finished signal while any is pending.
	ASSERT_TRUE(tickUntil(*queue, [&] {
		// With done flags of 1, 0, 1 the check at i = 2 fails, as job 2 would have overtaken job
		// 1.
		for(size_t i = 1; i < jobs.size(); ++i)
			EXPECT_TRUE(!jobs[i]->done || jobs[i - 1]->done) << i;
		// This also holds in the call that finds the last job done, so the finished signal has to
		// come from a later tick than the one that completes that job.
		EXPECT_EQ(finished.count(), 0);
		return jobs.back()->done;
	}));
	EXPECT_EQ(queue->numPendingJobs(), 0u);
	for(size_t i = 0; i < jobs.size(); ++i)
	{
		EXPECT_EQ(jobs[i]->pixmap.size(), sizes[i]) << i;
		// More than a twentieth of the area has to be lit, so an empty picture fails: for 32 x 24
		// that is 768 / 20 = 38, so 39 pixels or more.
		EXPECT_GT(litPixels(jobs[i]->pixmap), sizes[i].width() * sizes[i].height() / 20) << i;
	}

	// The first extra tick leaves room for the finished signal, the second shows that an idle
	// queue does not repeat it.
	queue->timerFunc();
	queue->timerFunc();
	EXPECT_EQ(started.count(), 1);
	EXPECT_EQ(finished.count(), 1);
}

TEST(BrowserRenderQueue, AWorldPastLevelSevenIsToneMappedAtTheNextTickAndCollectedAfter)
{
	std::unique_ptr<BrowserRenderQueue> queue = makeQueue();
	ThumbJobRef job = queue->addJob(RenderTest::libraryWorld(), QSize(8, 8), QString());
	queue->timerFunc();
	ThumbnailRenderer& renderer = queue->getRenderer();
	ASSERT_TRUE(renderer.isRendering());
	EXPECT_EQ(renderer.control.getRequestedState(), ThreadState_Render);

	const auto start = std::chrono::steady_clock::now();
	// No tick happens in this wait, so the level rises by the render threads alone; the ten-second
	// limit keeps a stalled render from hanging the test.
	while(renderer.getSamplingLevel() <= 7.0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(renderer.control.getRequestedState(), ThreadState_Render); // nothing happens between ticks

	// A level above 7 makes the tick ask for tone mapping, but it does not wait for it: the job
	// stays open until a tick finds the tone mapping done.
	queue->timerFunc();
	EXPECT_EQ(renderer.control.getRequestedState(), ThreadState_ToneMap);
	EXPECT_FALSE(job->done);
	while(!renderer.isToneMapDone())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_FALSE(job->done);

	queue->timerFunc();
	EXPECT_TRUE(job->done);
	EXPECT_FALSE(renderer.isRendering());
	EXPECT_EQ(job->pixmap.size(), QSize(8, 8));
}

TEST(BrowserRenderQueue, ALowLevelRenderIsToneMappedOnceItHasRenderedForFifteenHundredthsOfASecond)
{
	// A big thumbnail stays far below level 7 for long, so only the render time ends it.
	std::unique_ptr<BrowserRenderQueue> queue = makeQueue();
	ThumbJobRef job = queue->addJob(RenderTest::libraryWorld("spherical"), QSize(768, 768), QString());
	queue->timerFunc();
	ThumbnailRenderer& renderer = queue->getRenderer();
	ASSERT_TRUE(renderer.isRendering());
	queue->timerFunc();
	// On a slow machine 0.15 seconds may have passed already. A time read after the tick and still
	// below the limit means that the tick saw less too, so the render must be running on.
	if(renderer.getRenderTime() < 0.15)
	{
		EXPECT_EQ(renderer.control.getRequestedState(), ThreadState_Render);
	}

	while(renderer.getRenderTime() < 0.15)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// With the level still at 7 or less, only the render time can explain the tone mapping asked
	// for by the next tick.
	ASSERT_LE(renderer.getSamplingLevel(), 7.0);
	queue->timerFunc();
	EXPECT_EQ(renderer.control.getRequestedState(), ThreadState_ToneMap);
	ASSERT_TRUE(tickUntil(*queue, [&] { return job->done; }));
	EXPECT_EQ(job->pixmap.size(), QSize(768, 768));
}

TEST(BrowserRenderQueue, CancellingJobs)
{
	std::unique_ptr<BrowserRenderQueue> queue = makeQueue();
	ThumbnailRenderer& renderer = queue->getRenderer();
	std::vector<ThumbJobRef> jobs;
	for(int i = 0; i < 4; ++i)
		jobs.push_back(queue->addJob(RenderTest::libraryWorld(), QSize(300, 300), QString()));
	queue->timerFunc();
	ASSERT_TRUE(renderer.isRendering());

	// Not at the front: removed, the running render goes on.
	queue->cancelJob(jobs[1]);
	EXPECT_EQ(queue->numPendingJobs(), 3u);
	EXPECT_TRUE(renderer.isRendering());
	EXPECT_EQ(renderer.control.getRequestedState(), ThreadState_Render);

	// At the front: its render stops at once and the next tick starts the following job.
	queue->cancelJob(jobs[0]);
	EXPECT_FALSE(renderer.isRendering());
	EXPECT_EQ(queue->numPendingJobs(), 2u);
	queue->timerFunc();
	EXPECT_TRUE(renderer.isRendering());

	ASSERT_TRUE(tickUntil(*queue, [&] { return jobs[3]->done; }));
	EXPECT_FALSE(jobs[0]->done);
	EXPECT_FALSE(jobs[1]->done);
	EXPECT_TRUE(jobs[2]->done);

	// Done jobs and jobs never queued are ignored.
	queue->cancelJob(jobs[2]);
	queue->cancelJob(jobs[0]);
	EXPECT_EQ(queue->numPendingJobs(), 0u);
}

TEST(BrowserRenderQueue, ClearingWithdrawsEveryJobAndPausesTheRenderer)
{
	std::unique_ptr<BrowserRenderQueue> queue = makeQueue();
	QSignalSpy finished(queue.get(), SIGNAL(thumbRendersFinished()));
	std::vector<ThumbJobRef> jobs;
	for(int i = 0; i < 3; ++i)
		jobs.push_back(queue->addJob(RenderTest::libraryWorld(), QSize(200, 200), QString()));
	queue->timerFunc();
	ASSERT_TRUE(queue->getRenderer().isRendering());

	queue->clearJobs();
	EXPECT_EQ(queue->numPendingJobs(), 0u);
	EXPECT_FALSE(queue->getRenderer().isRendering());
	EXPECT_EQ(queue->getRenderer().control.getRequestedState(), ThreadState_Stopped);
	queue->timerFunc();
	// The signal has come once by now although no job completed, so a listener that saw the start
	// is also told of the end when the queue is cleared.
	EXPECT_EQ(finished.count(), 1);
	for(const ThumbJobRef& job : jobs)
		EXPECT_FALSE(job->done);
}

TEST(BrowserRenderQueue, JobsThatCannotRenderFinishWithoutAPictureAndTheQueueMovesOn)
{
	std::unique_ptr<BrowserRenderQueue> queue = makeQueue();
	WorldNodeIFSRef unknown = RenderTest::libraryWorld("no_such_variation"); // fails to compile
	WorldNodeIFSRef no_imaging = RenderTest::libraryWorld();
	no_imaging->imaging = Nebulith::WorldNodeImagingRef();
	const struct
	{
		WorldNodeIFSRef world;
		QSize size;
		int ticks; // ticks until it is given up
	} cases[] = {
		{ unknown, QSize(16, 16), 1 },
		{ no_imaging, QSize(16, 16), 1 },
		{ WorldNodeIFSRef(), QSize(16, 16), 1 },
		{ RenderTest::libraryWorld(), QSize(0, 16), BrowserRenderQueue::MAX_START_FAILURES }, // refused by the renderer
	};
	for(const auto& c : cases)
	{
		ThumbJobRef bad = queue->addJob(c.world, c.size, QString());
		ThumbJobRef good = queue->addJob(RenderTest::libraryWorld(), QSize(16, 16), QString());
		// For 1 tick this loop is skipped and the tick below has to drop the job at once;
		// otherwise the first c.ticks - 1 ticks must leave it queued for another try.
		for(int tick = 1; tick < c.ticks; ++tick)
		{
			queue->timerFunc();
			EXPECT_FALSE(bad->done);
		}
		queue->timerFunc();
		EXPECT_TRUE(bad->done);
		EXPECT_TRUE(bad->pixmap.isNull());
		EXPECT_EQ(queue->numPendingJobs(), 1u);
		ASSERT_TRUE(tickUntil(*queue, [&] { return good->done; }));
		EXPECT_EQ(good->pixmap.size(), QSize(16, 16));
	}
}

// A world whose compiled transform the run-time library fails (an impossible varray) ends its job at the next tick
// with the library's message, instead of rendering on to the time limit and tone-mapping; the next job renders.
TEST(BrowserRenderQueue, AThumbnailThatTheRunTimeLibraryFailsIsDroppedAtOnce)
{
	std::unique_ptr<BrowserRenderQueue> queue =
		makeQueue(new Nebulith::TransformRegistry(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml"));
	WorldNodeIFSRef failing = RenderTest::libraryWorld("bigvarray");
	failing->name = "Failing";
	ThumbJobRef bad = queue->addJob(failing, QSize(16, 16), QString());
	ThumbJobRef good = queue->addJob(RenderTest::libraryWorld(), QSize(16, 16), QString());
	testing::internal::CaptureStdout();
	queue->timerFunc();
	ThumbnailRenderer& renderer = queue->getRenderer();
	ASSERT_TRUE(renderer.isRendering());
	const auto start = std::chrono::steady_clock::now();
	// The failure is raised while the render threads work, so it is polled for; the queue reacts
	// to it only at the tick that follows.
	while(renderer.getFailure().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	queue->timerFunc();
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_TRUE(bad->done);
	EXPECT_TRUE(bad->pixmap.isNull());
	EXPECT_NE(out.find("Failed to render thumbnail of 'Failing': Fatal error in the Virel run-time library: "
		"allocateVArray(): size overflow.\n"), std::string::npos) << out;
	ASSERT_TRUE(tickUntil(*queue, [&] { return good->done; }));
	EXPECT_EQ(good->pixmap.size(), QSize(16, 16));
}
