/*
 * Turns queued worlds into small pictures, one at a time, from a timer. Each tick takes one step,
 * chosen by the renderer's state and by the front of the job deque: an idle tick starts the front
 * job, later ticks poll it until it may be tone-mapped, and a last one copies the picture out and
 * pops the job. The job being rendered stays at the front until it is finished, dropped or
 * withdrawn, and the other methods rely on that.
 */
#include "qt/BrowserRenderQueue.h"

#include "qt/CaughtErrors.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/MyThread.h"

#include <QImage>

#include <algorithm>

using Nebulith::WorldNodeIFSRef;

namespace
{
const double MAX_THUMBNAIL_RENDER_TIME = 0.15; // seconds
const double MAX_THUMBNAIL_SAMPLING_LEVEL = 7.0;
} // namespace

BrowserRenderQueue::BrowserRenderQueue(QObject* parent, const Nebulith::TransformRegistryRef& registry_,
	const Virel::SourceBufferRef& stdlib_)
	: QObject(parent), timer(this), registry(registry_), stdlib(stdlib_), renders_started(false)
{
	connect(&timer, SIGNAL(timeout()), this, SLOT(timerFunc()));
	timer.start(50);
}

BrowserRenderQueue::~BrowserRenderQueue()
{
	timer.stop();
}

ThumbnailRenderer& BrowserRenderQueue::getRenderer()
{
	// A thread error is rethrown as Lumerin::Exception, a type runCatchingWorldErrors catches, so
	// startFrontJob can drop the job instead of letting the error leave the timer slot.
	if(!renderer)
	{
		try
		{
			renderer.reset(new ThumbnailRenderer(registry, stdlib));
		}
		catch(const MyThreadExcep& e)
		{
			throw Lumerin::Exception("Error: " + e.what());
		}
	}
	return *renderer;
}

ThumbJobRef BrowserRenderQueue::addJob(const WorldNodeIFSRef& world, QSize size, const QString& name)
{
	ThumbJobRef job = new ThumbJob(world, size, name);
	jobs.push_back(job);
	return job;
}

void BrowserRenderQueue::cancelJob(const ThumbJobRef& job)
{
	const auto found = std::find(jobs.begin(), jobs.end(), job);
	if(found == jobs.end())
		return;
	// Only the front job can be the one in the renderer, so withdrawing another leaves the render
	// running.
	if(found == jobs.begin() && renderer && renderer->isRendering())
		renderer->pause();
	jobs.erase(found);
}

void BrowserRenderQueue::clearJobs()
{
	jobs.clear();
	if(renderer)
		renderer->pause();
}

void BrowserRenderQueue::timerFunc()
{
	if(renderer && renderer->isRendering())
	{
		if(renderer->control.getRequestedState() == ThreadState_ToneMap)
		{
			if(!renderer->isToneMapDone())
				return;
			renderer->pause();
			if(!jobs.empty())
				finishFrontJob();
		}
		else if(!renderer->getFailure().empty())
			dropFrontJob(renderer->getFailure());
		else if(renderer->getRenderTime() >= MAX_THUMBNAIL_RENDER_TIME ||
				renderer->getSamplingLevel() > MAX_THUMBNAIL_SAMPLING_LEVEL)
			renderer->beginToneMap();
		// A tick that found a render running starts nothing; the next job waits for a later tick.
		return;
	}

	if(!jobs.empty())
	{
		if(!renders_started)
		{
			renders_started = true;
			emit thumbRendersStarted();
		}
		startFrontJob();
	}
	else if(renders_started)
	{
		renders_started = false;
		emit thumbRendersFinished();
	}
}

void BrowserRenderQueue::finishFrontJob()
{
	ThumbJob& job = *jobs.front();
	const Bitmap& output = renderer->getOutput();
	// The image below takes its row length from the job, so output of another size is not read and
	// the pixmap stays null.
	if(output.getWidth() == size_t(job.width) && output.getHeight() == size_t(job.height))
	{
		// The output is laid out blue, green, red, alpha: Qt's ARGB32 on a little-endian machine.
		const QImage image(output.getData(), job.width, job.height, job.width * 4, QImage::Format_ARGB32);
		job.pixmap = QPixmap::fromImage(image);
	}
	job.done = true;
	jobs.pop_front();
}

void BrowserRenderQueue::startFrontJob()
{
	ThumbJob& job = *jobs.front();
	bool started = false;
	std::string error;
	// A thrown error drops the job at once; only a refusal, which returns false, is tried again.
	if(runCatchingWorldErrors([&] { started = getRenderer().startRender(job.world, ThumbnailSettings{ job.width, job.height, 2 }); }, error))
	{
		if(started)
			return;
		// Refused (a size below 1 or a film that cannot be allocated): tried again next tick, a few times.
		if(++job.start_failures < MAX_START_FAILURES)
			return;
		// Reached on the fifth refusal; the first four return above and leave the job at the
		// front.
		error = "the renderer refused it " + std::to_string(MAX_START_FAILURES) + " times";
	}
	dropFrontJob(error);
}

void BrowserRenderQueue::dropFrontJob(const std::string& error)
{
	if(renderer)
		renderer->pause();
	if(jobs.empty())
		return;
	ThumbJob& job = *jobs.front();
	consolePrint("Failed to render thumbnail of '" + (job.world.nonNull() ? job.world->name : std::string()) + "': " + error);
	job.done = true; // finished without a picture
	jobs.pop_front();
}
