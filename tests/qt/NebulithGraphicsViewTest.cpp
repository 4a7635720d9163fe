// The image view's zoom keys, wheel and Alt drags.

#include "QtTestApp.h"
#include "qt/NebulithGraphicsView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace
{

// The one point serves as local, window and screen position, so the distance between two events is
// the same in whichever of them the view measures it. The changed button is Qt::NoButton even for
// a press; the held buttons and the modifiers carry the meaning.
void sendMouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
	QMouseEvent e(type, QPointF(global), QPointF(global), QPointF(global), Qt::NoButton, buttons, modifiers);
	// The cast is unchecked, so w must be a QGraphicsView. Such a view gets its mouse events
	// through its viewport, hence the target.
	QApplication::sendEvent(static_cast<QGraphicsView*>(w)->viewport(), &e);
}

} // namespace

TEST(NebulithGraphicsView, KeysWheelAndZoomLimits)
{
	ensureQtApplication();
	NebulithGraphicsView view;
	QSignalSpy zoomed(&view, SIGNAL(viewZoomed(int)));
	QSignalSpy set_zoom(&view, SIGNAL(setViewZoom(int)));
	for(int key : { int(Qt::Key_Plus), int(Qt::Key_Equal), int(Qt::Key_Minus), int(Qt::Key_A) })
	{
		QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QKeySequence(key).toString());
		QApplication::sendEvent(&view, &press);
	}
	// Four keys give three signals: plus and equal zoom in, minus zooms out, and A is no zoom key.
	ASSERT_EQ(zoomed.count(), 3);
	EXPECT_EQ(zoomed[0][0].toInt(), 1);
	EXPECT_EQ(zoomed[1][0].toInt(), 1);
	EXPECT_EQ(zoomed[2][0].toInt(), -1);

	// Out-of-range requests are clamped: 20 ends at a scale of 8, and 0.01 at 1/8.
	view.setZoom(20);
	EXPECT_DOUBLE_EQ(view.transform().m11(), 8.0);
	view.setZoom(0.01);
	EXPECT_DOUBLE_EQ(view.transform().m11(), 0.125);
	// The rotation puts more than a scale into the transform, so the identity below shows that key
	// 0 resets the whole of it.
	view.rotate(30);
	QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, "0");
	QApplication::sendEvent(&view, &zero);
	EXPECT_TRUE(view.transform().isIdentity());
	ASSERT_EQ(set_zoom.count(), 1);
	EXPECT_EQ(set_zoom[0][0].toInt(), 7);

	// The wheel zooms by one step either way; with Alt held it does nothing.
	zoomed.clear();
	for(Qt::KeyboardModifiers modifiers : { Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier) })
		for(int delta : { 240, -120 })
		{
			QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
				Qt::NoScrollPhase, false);
			QApplication::sendEvent(view.viewport(), &wheel);
		}
	// Four wheel events give two signals. The first delta, 240, is two ordinary notches of 120 but
	// still reports 1: the sign counts, not the size.
	ASSERT_EQ(zoomed.count(), 2);
	EXPECT_EQ(zoomed[0][0].toInt(), 1);
	EXPECT_EQ(zoomed[1][0].toInt(), -1);
}

TEST(NebulithGraphicsView, AltDragsMoveTheCamera)
{
	ensureQtApplication();
	NebulithGraphicsView view;
	view.resize(200, 200);
	QSignalSpy camera(&view, SIGNAL(cameraUpdated(QPoint, int, int)));
	const QPoint start(100, 100);
	sendMouse(&view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::AltModifier);
	sendMouse(&view, QEvent::MouseMove, start + QPoint(10, 0), Qt::LeftButton, Qt::AltModifier);
	sendMouse(&view, QEvent::MouseMove, start + QPoint(10, -7), Qt::RightButton, Qt::AltModifier);
	sendMouse(&view, QEvent::MouseMove, start + QPoint(4, -7), Qt::LeftButton | Qt::RightButton, Qt::AltModifier);
	sendMouse(&view, QEvent::MouseMove, start + QPoint(4, 3), Qt::RightButton, Qt::AltModifier); // downwards: zooms out
	sendMouse(&view, QEvent::MouseMove, start + QPoint(90, 90), Qt::LeftButton, Qt::NoModifier);  // a plain scroll drag
	ASSERT_EQ(camera.count(), 4);
	// Each move is measured from the position before it. The left button pans against the motion:
	// +10 in x gives (-10, 0). The right button zooms with upward motion: y from 0 to -7 gives 7,
	// and from -7 to 3 gives -10. Both buttons together turn x from 10 to 4 into 6 in the last
	// argument. The fifth move has no Alt and adds no signal.
	const auto args = [&](int i) { return std::make_tuple(camera[i][0].toPoint(), camera[i][1].toInt(), camera[i][2].toInt()); };
	EXPECT_EQ(args(0), std::make_tuple(QPoint(-10, 0), 0, 0));
	EXPECT_EQ(args(1), std::make_tuple(QPoint(0, 0), 7, 0));
	EXPECT_EQ(args(2), std::make_tuple(QPoint(0, 0), 0, 6));
	EXPECT_EQ(args(3), std::make_tuple(QPoint(0, 0), -10, 0));
}

