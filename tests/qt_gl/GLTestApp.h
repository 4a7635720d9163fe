#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "world/WorldNodeCurve.h"

// One application object for the whole test process, on the xcb platform: OpenGL widgets need an X display
// (the tests run under xvfb-run). Returns false without a display, so that the caller can skip.
inline bool ensureGLApplication()
{
	if(QApplication::instance())
		return true;
	const char* display = std::getenv("DISPLAY");
	if(!display || !*display)
		return false;
	static int argc = 1;
	static char arg0[] = "qt_gl_tests";
	static char* argv[] = {arg0, nullptr};
	new QApplication(argc, argv);
	std::setlocale(LC_NUMERIC, "C");
	return true;
}

#define REQUIRE_GL_APPLICATION()                                                                                      \
	do                                                                                                                \
	{                                                                                                                 \
		if(!ensureGLApplication())                                                                                    \
			GTEST_SKIP() << "no X display (run under xvfb-run)";                                                      \
	} while(0)

// The top-level widget of the class (one of the main window's tool windows), or null.
template <class T>
T* topLevel()
{
	for(QWidget* widget : QApplication::topLevelWidgets())
		if(T* t = qobject_cast<T*>(widget))
			return t;
	return nullptr;
}

// Shows, raises and activates the window, as a click on it does, and waits until it is active.
inline void showActive(QWidget& w)
{
	w.show();
	w.raise();
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Mouse events as a user makes them; a move carries the buttons held (QTest::mouseMove carries none).
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
	Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	QMouseEvent event(type, QPointF(pos), w->mapToGlobal(pos), button, buttons, modifiers);
	QApplication::sendEvent(w, &event);
}

inline void press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
	sendMouse(w, QEvent::MouseButtonPress, pos, button, button, mods);
}

inline void dragTo(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
	sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held, mods);
}

inline void hoverTo(QWidget* w, QPoint pos) { sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }

inline void release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
	sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

// True when some pixel within `radius` of (x, y) has every channel within `tolerance` of the colour.
inline bool colourNear(const QImage& image, int x, int y, int radius, QRgb colour, int tolerance)
{
	for(int j = y - radius; j <= y + radius; ++j)
		for(int i = x - radius; i <= x + radius; ++i)
		{
			if(i < 0 || j < 0 || i >= image.width() || j >= image.height())
				continue;
			const QRgb p = image.pixel(i, j);
			if(std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
				std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
				return true;
		}
	return false;
}

// Number of pixels whose colour is within tolerance of the given one.
inline int countColour(const QImage& image, QRgb colour, int tolerance)
{
	int n = 0;
	for(int j = 0; j < image.height(); ++j)
		for(int i = 0; i < image.width(); ++i)
		{
			const QRgb p = image.pixel(i, j);
			if(std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
				std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
				++n;
		}
	return n;
}

inline void pressKey(QWidget* w, int key)
{
	QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
	QApplication::sendEvent(w, &event);
}

// One wheel turn of `delta` eighths of a degree (120 per notch) at the position.
inline void wheel(QWidget* w, QPoint pos, int delta)
{
	QWheelEvent event(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
		Qt::NoModifier, Qt::NoScrollPhase, false);
	QApplication::sendEvent(w, &event);
}

// A scalar curve of (time, value) knots with zero tensions.
inline Nebulith::WorldNodeCurveRef makeCurve(const std::vector<std::pair<float, float>>& points, bool time_curve = false)
{
	Nebulith::WorldNodeCurveRef curve = new Nebulith::WorldNodeCurve(time_curve ? "val_curve" : "curve", time_curve);
	for(const auto& p : points)
	{
		Nebulith::CurveKnot k;
		k.time = p.first;
		k.value = p.second;
		curve->knots.push_back(k);
	}
	return curve;
}
