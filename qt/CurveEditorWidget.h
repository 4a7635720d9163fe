#pragma once

#include "world/WorldNodeCurve.h"
#include "world/WorldNodeVec2Curve.h"

#include <QGLWidget>
#include <QPoint>

/// OpenGL editor of one scalar or vec2 curve of the world, changed in place: knots are selected, inserted on
/// the curve, dragged and deleted, the view pans and zooms. Every change is reported by a signal; the widget
/// re-renders nothing itself. Its users write the public view and animation settings and then repaint or call
/// rebuild.
class CurveEditorWidget : public QGLWidget
{
	Q_OBJECT

public:
	explicit CurveEditorWidget(QWidget* parent = nullptr);
	~CurveEditorWidget();

	/// Edits this scalar curve (non-null) and releases any vec2 curve; nothing selected.
	void setCurve(const Nebulith::WorldNodeCurveRef& curve, bool flat_reset);
	/// Edits this vec2 curve (non-null) and releases any scalar curve; nothing selected.
	void setVec2Curve(const Nebulith::WorldNodeVec2CurveRef& curve);
	/// Edits nothing.
	void clearCurve();
	Nebulith::WorldNodeCurveRef getCurve() const { return curve; }
	Nebulith::WorldNodeVec2CurveRef getVec2Curve() const { return vec2_curve; }

	/// Rebuilds the table of the edited curve with the current wrap and range, then repaints.
	void rebuild();
	/// Set the selected knot's tension (when the index is valid), then rebuild.
	void setBackTension(double t);
	void setForwardTension(double t);
	/// Scalar curve only: two flat knots (0, 0) and (1, 0) with flat_reset, else the five identity knots.
	/// Emits curveUpdatedWithNumKnotsChanged; does not repaint.
	void resetCurve();

	/// Zooms by the factor 1 + delta keeping the display point under the widget position fixed. The zoom stays
	/// within [MIN_ZOOM, MAX_ZOOM].
	void zoomAt(const QPoint& pos, float delta);

	/// Display point of a widget position in logical pixels, and the widget position of a display point.
	void widgetToDisplay(const QPoint& pos, float& x_out, float& y_out) const;
	QPointF displayToWidget(float x, float y) const;

	int selectedKnot() const { return selected_knot; }
	int hoverKnot() const { return hover_knot; }
	/// True from a press that selected or inserted a knot until the release (also while an insertion is reported).
	bool isDragging() const { return dragging; }

	static const float MIN_ZOOM;
	static const float MAX_ZOOM;

	// View settings.
	float offset_x = 0;
	float offset_y = 0;
	float zoom = 1;
	float grid_spacing_x = 0.2f;
	float grid_spacing_y = 0.2f;
	float curve_scale_x = 1; // Curve time per display unit.
	float curve_scale_y = 1; // Curve value per display unit.
	bool show_tangents = false;

	// Animation settings; +inf means unset.
	float time_marker;
	float range_start;
	float range_end; // range_end - range_start is the wrap period.
	bool wrap = false;

signals:
	/// A finished edit (mouse released after a knot was pressed or dragged); always true.
	void curveUpdated(bool finished);
	/// A knot was inserted, deleted, or the curve reset.
	void curveUpdatedWithNumKnotsChanged();
	/// An intermediate drag position.
	void updatePreview();
	/// A press selected or inserted a knot; scalar is false for a vec2 curve.
	void knotSelected(bool scalar, int index);
	void knotDeselected();
	void knotDoubleClicked(int index);

protected:
	void mousePressEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void wheelEvent(QWheelEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;
	void initializeGL() override;
	void resizeGL(int w, int h) override;
	void paintGL() override;

public slots:
	virtual void timeOutSlot();

private:
	struct CurvePoint
	{
		float time;
		float value;
		bool isNone() const;
	};
	struct KnotPick
	{
		int index;
		bool x_component;
	};

	static CurvePoint none();
	float pixel() const; // One logical pixel in display units.
	float period() const;
	void rebuildTables(bool node_table_too);

	int pickKnot(float dx, float dy) const;
	KnotPick pickVec2Knot(float dx, float dy) const;
	// The nearest curve sample within 4 pixels of the display point, or none. For vec2 curves both component
	// points come back and nearer_x tells which one won.
	CurvePoint findCurvePoint(float dx, float dy) const;
	bool findVec2CurvePoint(float dx, float dy, CurvePoint& x_out, CurvePoint& y_out, bool& nearer_x) const;
	void updateHover(const QPoint& pos);
	float sampleTime(int i, int count, float left, float right) const;

	void drawTangentHandles(float x, float y, float in_slope, float out_slope) const;
	void drawRibbon(int component) const; // 0 scalar, 1 vec2 x, 2 vec2 y.
	void drawKnotCircle(float x, float y, int index) const;
	void drawInsertionMarker(const CurvePoint& p) const;

	bool ready = false;
	int view_width;
	int view_height;
	float aspect = 1;
	bool flat_reset = true;
	Nebulith::WorldNodeCurveRef curve;
	Nebulith::RealCurveSplineTable curve_table;
	Nebulith::WorldNodeVec2CurveRef vec2_curve;
	Nebulith::Vec2CurveSplineTable vec2_curve_table;
	QPoint last_mouse_pos;
	int selected_knot = -1;
	int hover_knot = -1;
	bool drag_x_component = true;
	bool dragging = false;
	CurvePoint hover_point;
	CurvePoint hover_point_x;
	CurvePoint hover_point_y;
};
