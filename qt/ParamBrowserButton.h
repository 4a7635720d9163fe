#pragma once

#include "qt/BrowserRenderQueue.h"
#include "world/WorldNodeIFS.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

/// A thumbnail button of the parameter browser: it queues its world's thumbnail and polls the job every 50 ms
/// until the picture is ready, then shows it as its icon.
class ParamBrowserButton : public QPushButton
{
	Q_OBJECT
public:
	/// The queue is not owned; a queue deleted first is noticed and no longer used.
	ParamBrowserButton(QWidget* parent, BrowserRenderQueue* queue);
	/// Withdraws a pending job from the queue.
	~ParamBrowserButton() override;

	/// Keeps the world and replaces the pending job by a new 256 x 256 job for it.
	void startRender(const Nebulith::WorldNodeIFSRef& world);
	/// Withdraws the pending job, if any, and stops polling.
	void cancelRender();

	const Nebulith::WorldNodeIFSRef& getWorld() const { return world; }
	const ThumbJobRef& getJob() const { return job; }

private slots:
	void timerFunc();

private:
	Nebulith::WorldNodeIFSRef world;
	QPointer<BrowserRenderQueue> queue;
	ThumbJobRef job;
	QTimer* timer;
};
