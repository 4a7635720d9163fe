/*
 * Hands a world to the render queue and lets a timer watch the job's done flag, dropping the job
 * once its picture is shown.
 */
#include "qt/ParamBrowserButton.h"

#include <QIcon>

ParamBrowserButton::ParamBrowserButton(QWidget* parent, BrowserRenderQueue* queue_)
	: QPushButton(parent), queue(queue_), timer(new QTimer(this))
{
	connect(timer, SIGNAL(timeout()), this, SLOT(timerFunc()));
}

ParamBrowserButton::~ParamBrowserButton()
{
	cancelRender();
}

void ParamBrowserButton::startRender(const Nebulith::WorldNodeIFSRef& world_)
{
	// Only one job is remembered, so the old one has to be withdrawn before its reference is
	// overwritten.
	cancelRender();
	world = world_;
	if(!queue)
		return;
	job = queue->addJob(world, QSize(256, 256), QString());
	timer->start(50);
}

void ParamBrowserButton::cancelRender()
{
	timer->stop();
	if(job.nonNull() && queue)
		queue->cancelJob(job);
	job = ThumbJobRef();
}

void ParamBrowserButton::timerFunc()
{
	if(job.isNull() || !job->done)
		return;
	setIcon(QIcon(job->pixmap));
	timer->stop();
	job = ThumbJobRef();
}
