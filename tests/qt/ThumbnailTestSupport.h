#pragma once

// Driving a browser render queue by hand: its own timer is stopped and the test calls timerFunc itself.

#include "lang/vm/VirtualMachine.h"
#include "qt/BrowserRenderQueue.h"
#include "tests/qt/QtTestApp.h"
#include "tests/render/RenderThreadRig.h"

#include <QImage>
#include <QPixmap>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace ThumbnailTest
{

inline std::unique_ptr<BrowserRenderQueue> makeQueue(
	const Nebulith::TransformRegistryRef& library = RenderTest::shippedLibrary())
{
	ensureQtApplication();
	Virel::VirtualMachine::init();
	std::unique_ptr<BrowserRenderQueue> queue(new BrowserRenderQueue(nullptr, library, RenderTest::stdlib()));
	queue->getTimer().stop();
	return queue;
}

/// Ticks every 5 ms until the condition holds; false after 20 s.
inline bool tickUntil(BrowserRenderQueue& queue, const std::function<bool()>& condition)
{
	const auto start = std::chrono::steady_clock::now();
	while(!condition())
	{
		if(std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		queue.timerFunc();
	}
	return true;
}

/// Pixels of which some channel is brighter than a dark grey.
inline int litPixels(const QPixmap& pixmap)
{
	const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
	int lit = 0;
	for(int y = 0; y < image.height(); ++y)
		for(int x = 0; x < image.width(); ++x)
		{
			const QRgb c = image.pixel(x, y);
			lit += qRed(c) > 24 || qGreen(c) > 24 || qBlue(c) > 24;
		}
	return lit;
}

} // namespace ThumbnailTest
