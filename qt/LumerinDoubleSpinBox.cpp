#include "qt/LumerinDoubleSpinBox.h"

#include <QLocale>
#include <QMouseEvent>

#include <cmath>

LumerinDoubleSpinBox::LumerinDoubleSpinBox(QWidget* parent)
:	QDoubleSpinBox(parent)
{
	setDecimals(12);
	// A typed number is one value, reported at Return or when the box loses the focus, not one per keystroke.
	setKeyboardTracking(false);
}

void LumerinDoubleSpinBox::mousePressEvent(QMouseEvent* event)
{
	// Only the left button drags: a right press opens the context menu, which takes the release, and a drag
	// begun there would go on changing the value on every hover.
	if(event->button() != Qt::LeftButton || dragging)
	{
		QDoubleSpinBox::mousePressEvent(event);
		return;
	}
	setMouseTracking(true);
	dragging = true;
	press_pos = event->pos();
	value_at_press = value();
	saved_step = singleStep();
	// A press on an arrow steps here already: the step belongs to the drag, so that the release finishes both
	// as one edit. The drag goes on from the stepped value.
	QDoubleSpinBox::mousePressEvent(event);
	start_value = value();
}

void LumerinDoubleSpinBox::mouseMoveEvent(QMouseEvent* event)
{
	if(!dragging)
	{
		QDoubleSpinBox::mouseMoveEvent(event);
		return;
	}
	// The release went elsewhere (a popup or another window took it): the drag is over.
	if(!(event->buttons() & Qt::LeftButton))
	{
		endDrag();
		QDoubleSpinBox::mouseMoveEvent(event);
		return;
	}
	setValue(start_value + (press_pos.y() - event->pos().y()) * (saved_step * 0.1));
	setSingleStep(0); // The base class's own stepping from the press does nothing during the drag.
}

void LumerinDoubleSpinBox::mouseReleaseEvent(QMouseEvent* event)
{
	QDoubleSpinBox::mouseReleaseEvent(event);
	if(dragging && event->button() == Qt::LeftButton)
		endDrag();
}

void LumerinDoubleSpinBox::endDrag()
{
	setMouseTracking(false);
	setSingleStep(saved_step);
	dragging = false;
	const double v = value();
	if(v != value_at_press)
		emit dragFinished(v);
}

QString LumerinDoubleSpinBox::textFromValue(double v) const
{
	const QLocale loc = locale();
	QString text = loc.toString(v, 'f', decimals());
	if(std::fabs(v) >= 1000)
		text.remove(loc.groupSeparator());
	const QChar point = loc.decimalPoint();
	const int point_pos = text.indexOf(point);
	if(point_pos < 0)
		return text;
	int end = text.size();
	while(end > point_pos + 1 && text[end - 1] == QLatin1Char('0'))
		--end;
	if(end == point_pos + 1)
		++end; // Keep one "0" after the point.
	text.truncate(end);
	return text;
}
