#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events sent by hand: QTest's mouse moves carry no held button in Qt 5.
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
	QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
	QApplication::sendEvent(w, &event);
}

// A drag of dy pixels upward (negative: downward) in steps of one pixel with the button held, then the release.
inline void dragVertically(QWidget* w, QPoint from, int dy, Qt::MouseButton button = Qt::LeftButton)
{
	sendMouse(w, QEvent::MouseButtonPress, from, button, button);
	const int dir = dy < 0 ? -1 : 1;
	for(int i = 1; i <= dy * dir; ++i)
		sendMouse(w, QEvent::MouseMove, from - QPoint(0, i * dir), Qt::NoButton, button);
	sendMouse(w, QEvent::MouseButtonRelease, from - QPoint(0, dy), button, Qt::NoButton);
}

// A point on the text of a spin box, away from its arrows.
inline QPoint spinBoxTextPoint(const QWidget* box)
{
	return QPoint(10, box->height() / 2);
}
