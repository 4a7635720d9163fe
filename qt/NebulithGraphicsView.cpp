/*
 * With Alt held, mouse drags become camera moves measured between global cursor positions; without
 * Alt the mouse events go to QGraphicsView. A press starts a new drag record, moves emit the
 * differences, and the release of the last button reports the drag once if the camera moved. The
 * wheel and the plus and minus keys only emit zoom steps.
 */
#include "qt/NebulithGraphicsView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

NebulithGraphicsView::NebulithGraphicsView(QWidget* parent) : QGraphicsView(parent), last_pos(0, 0)
{
	setDragMode(QGraphicsView::ScrollHandDrag);
	unsetCursor();
}

void NebulithGraphicsView::setZoom(double z)
{
	const double target = z <= 0.125 ? 0.125 : (z >= 8.0 ? 8.0 : z);
	const double current = transform().m11();
	// scale() multiplies the transform already set, so the factor is a ratio: at scale 2, z = 20
	// is limited to 8 and the factor is 4.
	const double factor = target / current;
	scale(factor, factor);
}

void NebulithGraphicsView::resetZoom()
{
	setTransform(QTransform(), false);
	emit setViewZoom(7);
}

void NebulithGraphicsView::mousePressEvent(QMouseEvent* event)
{
	camera_moved = false;
	if(event->modifiers() & Qt::AltModifier)
	{
		last_pos = event->globalPos();
		return;
	}
	QGraphicsView::mousePressEvent(event);
}

void NebulithGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
	if(!(event->modifiers() & Qt::AltModifier))
	{
		QGraphicsView::mouseMoveEvent(event);
		return;
	}
	const QPoint c = event->globalPos();
	const Qt::MouseButtons buttons = event->buttons() & (Qt::LeftButton | Qt::RightButton);
	QPoint pan(0, 0);
	int zoom = 0, rotate = 0;
	// Differences are old minus new: going from x = 100 to x = 90 with the left button gives a pan
	// of 10.
	if(buttons == Qt::LeftButton)
		pan = last_pos - c;
	else if(buttons == Qt::RightButton)
		zoom = last_pos.y() - c.y();
	else if(buttons == (Qt::LeftButton | Qt::RightButton))
		rotate = last_pos.x() - c.x();
	// Stored even when no button is held, so the next drag starts from here without a jump.
	last_pos = c;
	if(pan != QPoint(0, 0) || zoom != 0 || rotate != 0)
	{
		camera_moved = true;
		emit cameraUpdated(pan, zoom, rotate);
	}
}

void NebulithGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
	// Also when Alt was let go before the button.
	if(camera_moved && event->buttons() == Qt::NoButton)
	{
		camera_moved = false;
		emit cameraDragFinished();
	}
	if(!(event->modifiers() & Qt::AltModifier))
		QGraphicsView::mouseReleaseEvent(event);
}

void NebulithGraphicsView::wheelEvent(QWheelEvent* event)
{
	if(!(event->modifiers() & Qt::AltModifier))
	{
		const int delta = event->angleDelta().y();
		if(delta > 0)
			setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
		emit viewZoomed(delta > 0 ? 1 : (delta < 0 ? -1 : 0));
	}
	event->accept();
	setFocus();
}

void NebulithGraphicsView::keyPressEvent(QKeyEvent* event)
{
	switch(event->key())
	{
	case Qt::Key_Plus:
	case Qt::Key_Equal: emit viewZoomed(1); break;
	case Qt::Key_Minus: emit viewZoomed(-1); break;
	case Qt::Key_0: resetZoom(); break;
	default: break;
	}
}

void NebulithGraphicsView::resizeEvent(QResizeEvent* event)
{
	QGraphicsView::resizeEvent(event);
}
