#pragma once

#include <QDoubleSpinBox>
#include <QPoint>

/// The spin box of every real-valued field: prints its value without group separators or trailing zeros, and
/// changes it while the left mouse button is dragged vertically over the box (up raises; ten pixels make one step).
/// A typed value is taken (valueChanged) only at Return or when the box loses the focus.
class LumerinDoubleSpinBox : public QDoubleSpinBox
{
	Q_OBJECT

public:
	/// 12 decimals.
	explicit LumerinDoubleSpinBox(QWidget* parent = nullptr);

	/// True from a left-button press until its release (or until a move shows the button no longer held),
	/// including the step of a press on an arrow.
	bool isDragging() const { return dragging; }

signals:
	/// Emitted once when a drag ends with a value different from the one before the press, after isDragging has
	/// become false, so that the intermediate changes of a drag can be committed as one finished edit.
	void dragFinished(double value);

protected:
	void mousePressEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	QString textFromValue(double value) const override;

private:
	void endDrag();

	bool dragging = false;
	QPoint press_pos;
	double value_at_press = 0;
	double start_value = 0; // After the step of a press on an arrow.
	double saved_step = 0;
};
