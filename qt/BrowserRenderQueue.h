#pragma once

#include "lang/frontend/SourceBuffer.h"
#include "world/TransformRegistry.h"

#include <QObject>

/// Placeholder of the queue that renders browser thumbnails; it renders nothing yet and so never signals.
class BrowserRenderQueue : public QObject
{
	Q_OBJECT
public:
	BrowserRenderQueue(QObject* parent, const Nebulith::TransformRegistryRef& registry, const Virel::SourceBufferRef& stdlib);

signals:
	void thumbRendersStarted();
	void thumbRendersFinished();

private:
	Nebulith::TransformRegistryRef registry;
	Virel::SourceBufferRef stdlib;
};
