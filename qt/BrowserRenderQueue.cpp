#include "qt/BrowserRenderQueue.h"

BrowserRenderQueue::BrowserRenderQueue(QObject* parent, const Nebulith::TransformRegistryRef& registry_,
	const Virel::SourceBufferRef& stdlib_)
	: QObject(parent), registry(registry_), stdlib(stdlib_)
{
}
