#pragma once

#include <QDoubleSpinBox>
#include <QPoint>

/// The spin box of every real-valued field: prints its value without group separators or trailing zeros, and
/// changes it while the left mouse button is dragged vertically over the box (up raises; ten pixels make one step).
class LumerinDoubleSpinBox : public QDoubleSpinBox
{
	Q_OBJECT

public:
	/// 12 decimals.
	explicit LumerinDoubleSpinBox(QWidget* parent = nullptr);

	/// True from a left-button press until its release (or until a move shows the button no longer held).
	bool isDragging() const { return dragging; }

signals:
	/// Emitted once when a drag ends with a value different from the one at the press, after isDragging has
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
	double start_value = 0;
	double saved_step = 0;
};
