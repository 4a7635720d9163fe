#pragma once

#include "lang/frontend/SourceBuffer.h"
#include "render/ThumbnailRenderer.h"
#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeIFS.h"

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>

/// One thumbnail to render. The queue sets `done` and `pixmap` from its timer; the GUI thread alone uses a job.
/// A job finished without a picture (its world failed to compile or could not be rendered) has a null pixmap.
class ThumbJob : public RefCounted
{
public:
	ThumbJob(const Nebulith::WorldNodeIFSRef& world_, QSize size, const QString& name_)
		: done(false), width(size.width()), height(size.height()), name(name_), world(world_), start_failures(0)
	{
	}

	bool done;
	QPixmap pixmap;
	int32_t width;
	int32_t height;
	QString name;
	Nebulith::WorldNodeIFSRef world;
	int start_failures; // Starts of this job that the renderer refused.
};

typedef Reference<ThumbJob> ThumbJobRef;

/// Renders the parameter browser's thumbnails one after another on its own thumbnail renderer, driven by a
/// 50 ms timer on the GUI thread. A job renders until its sampling level passes 7 or it has rendered for
/// 0.15 s, is then tone-mapped and turned into its pixmap.
class BrowserRenderQueue : public QObject
{
	Q_OBJECT
public:
	BrowserRenderQueue(QObject* parent, const Nebulith::TransformRegistryRef& registry, const Virel::SourceBufferRef& stdlib);
	~BrowserRenderQueue();

	/// Queues a job at the back and returns it.
	ThumbJobRef addJob(const Nebulith::WorldNodeIFSRef& world, QSize size, const QString& name);
	/// Withdraws a queued job; the front job's render is paused first. A job not in the queue is ignored.
	void cancelJob(const ThumbJobRef& job);
	/// Withdraws every queued job and pauses the renderer. The jobs stay unfinished.
	void clearJobs();

	size_t numPendingJobs() const { return jobs.size(); }
	/// The renderer, made (with its threads) when first needed: a window that never shows a thumbnail, such as a
	/// silent render's, never has one.
	ThumbnailRenderer& getRenderer();
	QTimer& getTimer() { return timer; }

	/// Starts refused this many times finish the job without a picture.
	static const int MAX_START_FAILURES = 5;

signals:
	void thumbRendersStarted();
	void thumbRendersFinished();

public slots:
	void timerFunc();

private:
	void finishFrontJob();
	/// Starts the front job; one that fails to compile or keeps being refused is finished without a picture.
	void startFrontJob();
	/// Pauses the renderer and finishes the front job without a picture, printing why.
	void dropFrontJob(const std::string& error);

	std::deque<ThumbJobRef> jobs;
	QTimer timer;
	Nebulith::TransformRegistryRef registry;
	Virel::SourceBufferRef stdlib;
	std::unique_ptr<ThumbnailRenderer> renderer;
	bool renders_started;
};
