#pragma once

#include <QGraphicsView>
#include <QPoint>

/// The view of the rendered image: zooms by keys and wheel (as steps the main window's zoom box turns into
/// scales) and, with Alt held, turns mouse drags into camera moves.
class NebulithGraphicsView : public QGraphicsView
{
	Q_OBJECT
public:
	explicit NebulithGraphicsView(QWidget* parent = nullptr);

	/// Scales the view so that its horizontal scale becomes z limited to [0.125, 8].
	void setZoom(double z);

signals:
	void setViewZoom(int factor);
	void viewZoomed(int delta);
	void cameraUpdated(QPoint pan_delta, int zoom_delta, int rotate_delta);
	void imageZoomUpdated(int);
	/// The release that ends a drag which moved the camera: the drag is one finished edit.
	void cameraDragFinished();

public slots:
	/// Identity transform, then setViewZoom(7).
	void resetZoom();

protected:
	void mousePressEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void wheelEvent(QWheelEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;

private:
	QPoint last_pos; // Global cursor position of the last Alt press or move.
	bool camera_moved = false; // since the last press
};
