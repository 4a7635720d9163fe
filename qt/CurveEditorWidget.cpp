/*
 * Draws one curve over time, real or vec2, and lets mouse and keyboard change its knots in place.
 * Three spaces are in play: widget pixels, display coordinates, in which picking and drawing
 * happen, and curve units, which are display coordinates times curve_scale_x and curve_scale_y. At
 * most one of curve and vec2_curve is set, and the editing code branches on which. The ribbon and
 * the hover search read spline tables, not knots, so an edit rebuilds the tables before it is
 * signalled. A drag sends updatePreview on each move and curveUpdated on release.
 */
#include "qt/CurveEditorWidget.h"

#include "qt/GLDrawing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Nebulith;
using GLDrawing::Point;

// Zooming has a ceiling: without one, a few hundred wheel notches overflow the float and the view is lost
// for good.
const float CurveEditorWidget::MIN_ZOOM = 0.05f;
const float CurveEditorWidget::MAX_ZOOM = 1.0e4f;

namespace
{

// Stands for "unset" in the time marker, the range ends and the hover points; comparing with ==
// works because equal infinities compare equal.
const float INF = std::numeric_limits<float>::infinity();
// Both radii are in widget pixels and are scaled by pixel(), so the reach on screen is the same at
// every zoom. The larger one is for knots, which are also tried first, so a click beside a knot
// selects it rather than inserting another.
const float PICK_RADIUS_PX = 8;
const float INSERT_RADIUS_PX = 4;

void grey(float g) { glColor3f(g, g, g); }

// Hover is tested first, so a selected knot under the mouse shows the hover colour.
void knotColour(int index, int hover, int selected)
{
	if(index == hover)
		glColor3f(0.99215686f, 0.93333334f, 0.84313726f);
	else if(index == selected)
		glColor3f(0.125f, 0.85f, 1.0f);
	else
		glColor3f(0.95686275f, 0.627451f, 0.10980392f);
}

} // namespace

bool CurveEditorWidget::CurvePoint::isNone() const { return time == INF && value == INF; }

CurveEditorWidget::CurvePoint CurveEditorWidget::none() { return CurvePoint{INF, INF}; }

CurveEditorWidget::CurveEditorWidget(QWidget* parent)
	: QGLWidget(QGLFormat(QGL::SampleBuffers), parent), time_marker(INF), range_start(INF), range_end(INF),
	  view_width(width()), view_height(height()), hover_point(none()), hover_point_x(none()), hover_point_y(none())
{
	// Strong focus lets a click bring the keyboard here for the Delete key. Mouse tracking
	// delivers moves with no button held, which hovering depends on.
	setFocusPolicy(Qt::StrongFocus);
	setMouseTracking(true);
}

CurveEditorWidget::~CurveEditorWidget() {}

// The size of one widget pixel in display units, since the visible height spans 2 / zoom. At
// height 400 it is 0.005 at zoom 1 and 0.0025 at zoom 2. It holds for x as well, because aspect
// widens the horizontal span in proportion.
float CurveEditorWidget::pixel() const { return 2.f / ((float)std::max(view_height, 1) * zoom); }

// Not finite while either range end is unset: infinity with one missing, NaN with both.
float CurveEditorWidget::period() const { return range_end - range_start; }

// Builds the widget's own table and, on request, the one stored in the node. The first follows the
// widget's wrap flag, while a real curve's node table wraps only if the curve is also a time
// curve. Inserting, dragging and deleting knots ask for both. When a build returns false the table
// is emptied, so no spline of earlier knots stays in use.
void CurveEditorWidget::rebuildTables(bool node_table_too)
{
	if(curve.nonNull())
	{
		if(!buildRealCurveTable(curve_table, curve->knots, wrap, period()))
			curve_table = RealCurveSplineTable();
		if(node_table_too && !buildRealCurveTable(curve->table, curve->knots, wrap && curve->time_curve, period()))
			curve->table = RealCurveSplineTable();
	}
	else if(vec2_curve.nonNull())
	{
		if(!buildVec2CurveTable(vec2_curve_table, vec2_curve->knots, wrap, period()))
			vec2_curve_table = Vec2CurveSplineTable();
		if(node_table_too && !buildVec2CurveTable(vec2_curve->table, vec2_curve->knots, wrap, period()))
			vec2_curve->table = Vec2CurveSplineTable();
	}
}

// The knot indices and the drag belong to the previous curve, so they are cleared with it. The
// flag decides which shape resetCurve will produce for this curve.
void CurveEditorWidget::setCurve(const WorldNodeCurveRef& new_curve, bool flat_reset_)
{
	vec2_curve.reset();
	curve = new_curve;
	selected_knot = -1;
	hover_knot = -1;
	dragging = false;
	flat_reset = flat_reset_;
	rebuildTables(false);
	update();
}

void CurveEditorWidget::setVec2Curve(const WorldNodeVec2CurveRef& new_curve)
{
	curve.reset();
	vec2_curve = new_curve;
	selected_knot = -1;
	hover_knot = -1;
	dragging = false;
	rebuildTables(false);
	update();
}

void CurveEditorWidget::clearCurve()
{
	curve.reset();
	vec2_curve.reset();
	selected_knot = -1;
	hover_knot = -1;
	dragging = false;
	hover_point = hover_point_x = hover_point_y = none();
	update();
}

void CurveEditorWidget::rebuild()
{
	rebuildTables(false);
	update();
}

// With no knot selected, or an index beyond the current knots, only the table is rebuilt. Nothing
// is emitted, so reporting the change is left to the caller.
void CurveEditorWidget::setBackTension(double t)
{
	if(curve.nonNull() && selected_knot >= 0 && selected_knot < (int)curve->knots.size())
		curve->knots[selected_knot].back_tension = (float)t;
	else if(vec2_curve.nonNull() && selected_knot >= 0 && selected_knot < (int)vec2_curve->knots.size())
		vec2_curve->knots[selected_knot].back_tension = (float)t;
	rebuild();
}

void CurveEditorWidget::setForwardTension(double t)
{
	if(curve.nonNull() && selected_knot >= 0 && selected_knot < (int)curve->knots.size())
		curve->knots[selected_knot].forw_tension = (float)t;
	else if(vec2_curve.nonNull() && selected_knot >= 0 && selected_knot < (int)vec2_curve->knots.size())
		vec2_curve->knots[selected_knot].forw_tension = (float)t;
	rebuild();
}

void CurveEditorWidget::resetCurve()
{
	if(curve.isNull())
		return;
	if(flat_reset)
	{
		// assign makes two equal knots, so the second is moved to time 1 to give the curve an
		// extent.
		curve->knots.assign(2, CurveKnot());
		curve->knots[1].time = 1.f;
	}
	else
		curve->resetToIdentity();
	selected_knot = -1;
	rebuildTables(false);
	emit curveUpdatedWithNumKnotsChanged();
}

// Maps the height to -1..1 and the width to -aspect..aspect, then undoes zoom and offset; y is
// negated because Qt counts downwards. In an 800 x 400 view (aspect 2) at zoom 2 without offset,
// pixel (600, 100) gives x = 0.5 * 2 / 2 = 0.5 and y = 0.5 / 2 = 0.25. It must stay the inverse of
// the transform set in paintGL, or clicks miss what is drawn.
void CurveEditorWidget::widgetToDisplay(const QPoint& pos, float& x_out, float& y_out) const
{
	const float w = (float)std::max(view_width, 1);
	const float h = (float)std::max(view_height, 1);
	x_out = ((2.f * pos.x() / w - 1.f) * aspect) / zoom - offset_x;
	y_out = (-(2.f * pos.y() / h - 1.f)) / zoom - offset_y;
}

// The inverse of widgetToDisplay: in the same view (0.5, 0.25) gives 1.5 * 800 / 2 = 600 and 0.5 *
// 400 / 2 = 100.
QPointF CurveEditorWidget::displayToWidget(float x, float y) const
{
	const float w = (float)std::max(view_width, 1);
	const float h = (float)std::max(view_height, 1);
	return QPointF(((x + offset_x) * zoom / aspect + 1.f) * w / 2.f, (1.f - (y + offset_y) * zoom) * h / 2.f);
}

void CurveEditorWidget::zoomAt(const QPoint& pos, float delta)
{
	float dx, dy;
	widgetToDisplay(pos, dx, dy);
	const float old_zoom = zoom;
	float new_zoom = old_zoom * (1.f + delta);
	// True only for NaN, which min and max below would let through; zoom and offsets would then
	// stay NaN.
	if(!(new_zoom == new_zoom))
		return;
	// A delta of -1 or less would make the zoom zero or negative; the lower bound prevents that,
	// as pixel() and the conversions divide by zoom.
	new_zoom = std::min(std::max(new_zoom, MIN_ZOOM), MAX_ZOOM);
	// Keeps the point under the mouse in place by holding (dx + offset_x) * zoom constant. With dx
	// = 0.5, offset 0 and zoom going from 1 to 2, the new offset is -0.5 / 2 = -0.25, and (0.5 -
	// 0.25) * 2 is 0.5 as before.
	offset_x = (dx * (old_zoom - new_zoom) + offset_x * old_zoom) / new_zoom;
	offset_y = (dy * (old_zoom - new_zoom) + offset_y * old_zoom) / new_zoom;
	zoom = new_zoom;
}

// Returns the nearest knot within reach, or -1. best starts at the squared radius, so one
// comparison tests both reach and nearness; at equal distances the earlier knot wins. Needs curve
// to be set.
int CurveEditorWidget::pickKnot(float dx, float dy) const
{
	const float r = PICK_RADIUS_PX * pixel();
	float best = r * r;
	int best_index = -1;
	for(size_t i = 0; i < curve->knots.size(); ++i)
	{
		const float ex = curve->knots[i].time / curve_scale_x - dx;
		const float ey = curve->knots[i].value / curve_scale_y - dy;
		const float d2 = ex * ex + ey * ey;
		if(d2 < best)
		{
			best = d2;
			best_index = (int)i;
		}
	}
	return best_index;
}

// A vec2 knot appears as two circles at one time, one for x and one for y. The nearer circle
// decides the knot and also which component a drag will change.
CurveEditorWidget::KnotPick CurveEditorWidget::pickVec2Knot(float dx, float dy) const
{
	const float r = PICK_RADIUS_PX * pixel();
	float best = r * r;
	KnotPick pick = {-1, true};
	for(size_t i = 0; i < vec2_curve->knots.size(); ++i)
	{
		const Vec2CurveKnot& k = vec2_curve->knots[i];
		const float ex = k.time / curve_scale_x - dx;
		for(int c = 0; c < 2; ++c)
		{
			const float ey = (c == 0 ? k.x : k.y) / curve_scale_y - dy;
			const float d2 = ex * ex + ey * ey;
			if(d2 < best)
			{
				best = d2;
				pick.index = (int)i;
				pick.x_component = c == 0;
			}
		}
	}
	return pick;
}

// Spreads count samples evenly with both ends included, so count must be at least 2. An i equal to
// count is allowed and lands one step beyond right.
float CurveEditorWidget::sampleTime(int i, int count, float left, float right) const
{
	return left + (float)i / (float)(count - 1) * (right - left);
}

// Finds the nearest point by sampling the visible span, one sample for every two pixels of the
// longer side: 400 samples in an 800 x 400 view. Distances are measured in display units, but the
// result is in curve units, ready for setKnot.
CurveEditorWidget::CurvePoint CurveEditorWidget::findCurvePoint(float dx, float dy) const
{
	// Fewer than two samples cannot be spread over the view.
	const int m = std::max(view_width, view_height) / 2;
	if(m < 2)
		return none();
	float left, top, right, bottom;
	widgetToDisplay(QPoint(0, 0), left, top);
	widgetToDisplay(QPoint(view_width, view_height), right, bottom);
	const float r = INSERT_RADIUS_PX * pixel();
	float best = r * r;
	CurvePoint result = none();
	for(int i = 0; i < m; ++i)
	{
		const float x = sampleTime(i, m, left, right);
		const float value = evalRealCurve(curve_table, x * curve_scale_x, wrap);
		const float ex = x - dx;
		const float ey = value / curve_scale_y - dy;
		const float d2 = ex * ex + ey * ey;
		if(d2 < best)
		{
			best = d2;
			result = CurvePoint{x * curve_scale_x, value};
		}
	}
	return result;
}

// Works as findCurvePoint does, but a hit returns both components at the same time, because one
// knot holds both. nearer_x is written only on a hit.
bool CurveEditorWidget::findVec2CurvePoint(float dx, float dy, CurvePoint& x_out, CurvePoint& y_out, bool& nearer_x) const
{
	x_out = y_out = none();
	const int m = std::max(view_width, view_height) / 2;
	if(m < 2)
		return false;
	float left, top, right, bottom;
	widgetToDisplay(QPoint(0, 0), left, top);
	widgetToDisplay(QPoint(view_width, view_height), right, bottom);
	const float r = INSERT_RADIUS_PX * pixel();
	float best = r * r;
	bool found = false;
	for(int i = 0; i < m; ++i)
	{
		const float x = sampleTime(i, m, left, right);
		const Vec2f v = evalVec2Curve(vec2_curve_table, x * curve_scale_x, wrap);
		const float ex = x - dx;
		for(int c = 0; c < 2; ++c)
		{
			const float ey = (c == 0 ? v.x : v.y) / curve_scale_y - dy;
			const float d2 = ex * ex + ey * ey;
			if(d2 < best)
			{
				best = d2;
				x_out = CurvePoint{x * curve_scale_x, v.x};
				y_out = CurvePoint{x * curve_scale_x, v.y};
				nearer_x = c == 0;
				found = true;
			}
		}
	}
	return found;
}

void CurveEditorWidget::updateHover(const QPoint& pos)
{
	hover_point = hover_point_x = hover_point_y = none();
	hover_knot = -1;
	float dx, dy;
	widgetToDisplay(pos, dx, dy);
	if(curve.nonNull())
	{
		hover_knot = pickKnot(dx, dy);
		// Sought only when no knot is in reach, the same order as in mousePressEvent, so the
		// marker shows where a click would insert.
		if(hover_knot < 0)
			hover_point = findCurvePoint(dx, dy);
	}
	else if(vec2_curve.nonNull())
	{
		hover_knot = pickVec2Knot(dx, dy).index;
		bool nearer_x;
		if(hover_knot < 0)
			findVec2CurvePoint(dx, dy, hover_point_x, hover_point_y, nearer_x);
	}
}

void CurveEditorWidget::mousePressEvent(QMouseEvent* event)
{
	// Stored for every button, before the left-button test, because panning and zooming in
	// mouseMoveEvent work on differences from it.
	last_mouse_pos = event->pos();
	dragging = false;
	if(event->button() != Qt::LeftButton)
		return;

	float dx, dy;
	widgetToDisplay(event->pos(), dx, dy);
	if(curve.nonNull())
	{
		selected_knot = pickKnot(dx, dy);
		if(selected_knot < 0)
		{
			const CurvePoint p = findCurvePoint(dx, dy);
			if(!p.isNone())
			{
				curve->setKnot(p.time, p.value);
				// The new knot's index is found by searching for the exact time and value just
				// set; a negative result makes the press end as a deselection.
				selected_knot = curve->findKnot(p.time, p.value);
				rebuildTables(true);
				// The drag of the new knot starts now, so that receivers can tell an insertion (finished by the
				// release) from a deletion or reset.
				dragging = selected_knot >= 0;
				emit curveUpdatedWithNumKnotsChanged();
			}
		}
		// Tested after the signal, because a directly connected slot that calls setCurve or
		// clearCurve resets the selection.
		if(selected_knot >= 0)
			emit knotSelected(true, selected_knot);
	}
	else if(vec2_curve.nonNull())
	{
		const KnotPick pick = pickVec2Knot(dx, dy);
		selected_knot = pick.index;
		drag_x_component = pick.x_component;
		if(selected_knot < 0)
		{
			CurvePoint px, py;
			bool nearer_x = true;
			if(findVec2CurvePoint(dx, dy, px, py, nearer_x))
			{
				// Both values are taken from the curve at one time, so the new knot lies on both
				// lines whichever was clicked.
				const Vec2f v = {px.value, py.value};
				vec2_curve->setKnot(px.time, v);
				selected_knot = vec2_curve->findKnot(px.time, v);
				drag_x_component = nearer_x;
				rebuildTables(true);
				dragging = selected_knot >= 0;
				emit curveUpdatedWithNumKnotsChanged();
			}
		}
		if(selected_knot >= 0)
			emit knotSelected(false, selected_knot);
	}
	else
		selected_knot = -1;

	// Selecting a knot already counts as a drag, so a plain click on one also ends in
	// curveUpdated(true) when the button is released.
	if(selected_knot < 0)
		emit knotDeselected();
	else
		dragging = true;
	updateHover(event->pos());
	update();
}

void CurveEditorWidget::mouseReleaseEvent(QMouseEvent* event)
{
	// The button is not examined: releasing any of them ends the drag.
	if(dragging)
	{
		dragging = false;
		emit curveUpdated(true);
	}
}

void CurveEditorWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
	// Qt delivers this event in place of the second press, so the knot is the one the first press
	// selected or inserted.
	if(selected_knot >= 0)
		emit knotDoubleClicked(selected_knot);
}

void CurveEditorWidget::mouseMoveEvent(QMouseEvent* event)
{
	updateHover(event->pos());
	update();

	if(dragging && selected_knot >= 0 && (curve.nonNull() || vec2_curve.nonNull()))
	{
		float dx, dy;
		widgetToDisplay(event->pos(), dx, dy);
		const float time = dx * curve_scale_x;
		const float value = dy * curve_scale_y;
		// The selection takes over the index moveKnot returns, so the next move event continues
		// with that knot. Until the release, receivers get updatePreview only.
		if(curve.nonNull())
			selected_knot = curve->moveKnot(selected_knot, time, value);
		else
			selected_knot = vec2_curve->moveKnot(selected_knot, drag_x_component, time, value);
		rebuildTables(true);
		emit updatePreview();
		update();
	}
	else
	{
		const float dpx = (float)(event->pos().x() - last_mouse_pos.x());
		// Counted upwards, against Qt's direction, to match display y. Multiplied by pixel(), the
		// offsets make the curve follow the mouse: 10 pixels at height 400 and zoom 2 shift it by
		// 0.025.
		const float dpy = (float)(last_mouse_pos.y() - event->pos().y());
		const float px = pixel();
		if(event->buttons() & Qt::RightButton)
		{
			// With Alt a vertical drag zooms about the mouse instead of panning: 10 pixels up at
			// pixel ratio 1 is a delta of 0.1, a factor of 1.1.
			if(event->modifiers() & Qt::AltModifier)
				zoomAt(event->pos(), dpy * (float)devicePixelRatioF() * 0.01f);
			else
			{
				offset_x += dpx * px;
				offset_y += dpy * px;
			}
			update();
		}
		else if(event->buttons() & Qt::MiddleButton)
		{
			offset_x += dpx * px;
			offset_y += dpy * px;
			update();
		}
	}
	last_mouse_pos = event->pos();
	QGLWidget::mouseMoveEvent(event);
}

void CurveEditorWidget::wheelEvent(QWheelEvent* event)
{
	// A usual wheel notch of 120 units at pixel ratio 1 gives 0.24, so a notch up multiplies the
	// zoom by 1.24 and a notch down by 0.76.
	zoomAt(event->position().toPoint(), (float)event->angleDelta().y() * (float)devicePixelRatioF() * 0.002f);
	update();
	event->accept();
}

void CurveEditorWidget::keyPressEvent(QKeyEvent* event)
{
	// Other keys go to the base class, so that parent widgets can still handle them.
	if(event->key() != Qt::Key_Delete)
	{
		QGLWidget::keyPressEvent(event);
		return;
	}
	// The selection may be stale when the knots changed from outside; such an index deletes nothing.
	bool removed = false;
	// Requires more than two knots, so at least two remain; with exactly two the key does nothing.
	if(curve.nonNull() && curve->knots.size() > 2 && selected_knot >= 0 && selected_knot < (int)curve->knots.size())
	{
		curve->knots.erase(curve->knots.begin() + selected_knot);
		removed = true;
	}
	else if(vec2_curve.nonNull() && vec2_curve->knots.size() > 2)
		removed = vec2_curve->removeKnot(selected_knot);
	if(!removed)
		return;
	selected_knot = -1;
	hover_knot = -1;
	rebuildTables(true);
	update();
	emit curveUpdatedWithNumKnotsChanged();
}

void CurveEditorWidget::timeOutSlot() { update(); }

void CurveEditorWidget::initializeGL()
{
	glClearColor(0, 0, 0, 0);
	// Without a depth test later shapes cover earlier ones, so the drawing order in paintGL is the
	// stacking order.
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_CULL_FACE);
}

void CurveEditorWidget::resizeGL(int w, int h)
{
	// The viewport takes device pixels, while view_width and view_height hold widget pixels, the
	// unit of mouse positions. At pixel ratio 2, 1600 x 800 becomes 800 x 400.
	glViewport(0, 0, w, h);
	const int dpr = std::max(1, (int)devicePixelRatio());
	view_width = w / dpr;
	view_height = h / dpr;
	aspect = (float)view_width / (float)std::max(view_height, 1);
	// Until a size has been set here, paintGL returns at once.
	ready = true;
}

void CurveEditorWidget::drawTangentHandles(float x, float y, float in_slope, float out_slope) const
{
	const double px = pixel();
	const double len = std::min(50.0 * px, 1.0);
	const double in_norm = std::sqrt(1.0 + (double)in_slope * in_slope);
	const double out_norm = std::sqrt(1.0 + (double)out_slope * out_slope);
	const Point knot = {x, y};
	GLDrawing::drawArrow(knot, Point{x - len / in_norm, y - len * in_slope / in_norm}, 2.5, px, GLDrawing::Shaft::Solid);
	GLDrawing::drawArrow(knot, Point{x + len / out_norm, y + len * out_slope / out_norm}, 2.5, px, GLDrawing::Shaft::Solid);
}

// Component 0 draws the real curve, 1 and 2 the x and y of the vec2 curve. The caller sets the
// colour first.
void CurveEditorWidget::drawRibbon(int component) const
{
	const int n = std::max(view_width, view_height);
	if(n < 2)
		return;
	float left, top, right, bottom;
	widgetToDisplay(QPoint(0, 0), left, top);
	widgetToDisplay(QPoint(view_width, view_height), right, bottom);

	// One sample more than is drawn: each point takes its direction from its successor, so the
	// last visible one needs a point beyond the right edge.
	std::vector<Point> samples(n + 1);
	for(int i = 0; i <= n; ++i)
	{
		const float x = sampleTime(i, n, left, right);
		float v;
		if(component == 0)
			v = evalRealCurve(curve_table, x * curve_scale_x, wrap);
		else
		{
			const Vec2f p = evalVec2Curve(vec2_curve_table, x * curve_scale_x, wrap);
			v = component == 1 ? p.x : p.y;
		}
		samples[i] = Point{x, v / curve_scale_y};
	}

	// Each sample is moved to both sides along the normal (-dy, dx), which gives a band 1.3 pixels
	// wide at every zoom.
	const double half_width = 0.65 * pixel();
	glBegin(GL_QUAD_STRIP);
	for(int i = 0; i < n; ++i)
	{
		double dx = samples[i + 1].x - samples[i].x;
		double dy = samples[i + 1].y - samples[i].y;
		const double len = std::sqrt(dx * dx + dy * dy);
		// Two coinciding samples have no direction; skipping the division avoids NaN and the pair
		// collapses to one point.
		if(len > 0)
		{
			dx /= len;
			dy /= len;
		}
		glVertex2d(samples[i].x - dy * half_width, samples[i].y + dx * half_width);
		glVertex2d(samples[i].x + dy * half_width, samples[i].y - dx * half_width);
	}
	glEnd();
}

void CurveEditorWidget::drawKnotCircle(float x, float y, int index) const
{
	knotColour(index, hover_knot, selected_knot);
	GLDrawing::drawCircle(Point{x, y}, 3.75 * pixel(), 16 * std::max(1, (int)devicePixelRatioF()));
}

// Draws a grey circle at the insertion point and a small plus sign centred 12 pixels above it; an
// unset point draws nothing.
void CurveEditorWidget::drawInsertionMarker(const CurvePoint& p) const
{
	if(p.isNone())
		return;
	const double px = pixel();
	const double x = p.time / curve_scale_x;
	const double y = p.value / curve_scale_y;
	grey(0.6f);
	GLDrawing::drawCircle(Point{x, y}, 3.75 * px, 16 * std::max(1, (int)devicePixelRatioF()));
	glBegin(GL_LINES);
	glVertex2d(x - 3 * px, y + 12 * px);
	glVertex2d(x + 3 * px, y + 12 * px);
	glVertex2d(x, y + 9 * px);
	glVertex2d(x, y + 15 * px);
	glEnd();
}

void CurveEditorWidget::paintGL()
{
	if(!ready)
		return;
	const float dpr = (float)devicePixelRatioF();
	const double px = pixel();
	// The copy of the first knot is placed one period later, so it needs both range ends to be
	// set.
	const bool wrap_ghost = wrap && std::isfinite(period());

	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// Together with the scale and translation below, this puts a display point at (x + offset_x) *
	// zoom / aspect, the mapping displayToWidget computes. The -1 in z places the drawing between
	// the near and far planes.
	glOrtho(-aspect, aspect, -1, 1, 0.001, 10);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glScalef(zoom, zoom, 1);
	glTranslatef(offset_x, offset_y, -1);

	float left, top, right, bottom;
	widgetToDisplay(QPoint(0, 0), left, top);
	widgetToDisplay(QPoint(view_width, view_height), right, bottom);

	// Grid.
	glLineWidth(dpr);
	grey(0.125f);
	GLDrawing::drawGrid(left, top, right, bottom, grid_spacing_x, grid_spacing_y);

	// Animation range and time marker.
	glBegin(GL_LINES);
	grey(0.325f);
	for(float t : {range_start, range_end})
		if(t != INF)
		{
			glVertex2d(t / curve_scale_x, -10000);
			glVertex2d(t / curve_scale_x, 10000);
		}
	if(time_marker != INF)
	{
		grey(0.625f);
		glVertex2d(time_marker / curve_scale_x, -10000);
		glVertex2d(time_marker / curve_scale_x, 10000);
	}
	glEnd();

	// Unit axes.
	glLineWidth(1.35f * dpr);
	grey(0.6f);
	// The arrows end at one curve unit on each axis, so their lengths show the two scales.
	GLDrawing::drawArrow(Point{0, 0}, Point{1.0 / curve_scale_x, 0}, 4, px, GLDrawing::Shaft::Solid);
	GLDrawing::drawArrow(Point{0, 0}, Point{0, 1.0 / curve_scale_y}, 4, px, GLDrawing::Shaft::Solid);

	if(curve.nonNull())
	{
		const std::vector<CurveKnot>& knots = curve->knots;
		if(show_tangents)
		{
			glLineWidth(1.6f * dpr);
			// Slopes come from the node's table, not the widget's own. The loop is bounded by both
			// sizes, because a table emptied by a failed build has fewer entries than there are
			// knots.
			const std::vector<RealCurveEntry>& entries = curve->table.entries;
			for(size_t i = 0; i < knots.size() && i < entries.size(); ++i)
			{
				if((int)i == selected_knot)
					glColor3f(0.5f, 0.5f, 0.9f);
				else
					glColor3f(0.3f, 0.3f, 0.45f);
				drawTangentHandles(knots[i].time / curve_scale_x, knots[i].value / curve_scale_y,
					entries[i].in_tangent / curve_scale_y, entries[i].out_tangent / curve_scale_y);
			}
			if(wrap_ghost && !knots.empty() && !entries.empty())
			{
				glColor3f(0.3f, 0.3f, 0.45f);
				drawTangentHandles((knots[0].time + period()) / curve_scale_x, knots[0].value / curve_scale_y,
					entries[0].in_tangent / curve_scale_y, entries[0].out_tangent / curve_scale_y);
			}
		}

		glColor3f(1, 1, 1);
		drawRibbon(0);

		glLineWidth(1.6f * dpr);
		for(size_t i = 0; i < knots.size(); ++i)
			drawKnotCircle(knots[i].time / curve_scale_x, knots[i].value / curve_scale_y, (int)i);
		// The darker copy of knot 0 marks where the wrapped curve starts over: with a range of 0
		// to 4 and a first knot at 0.5 it appears at 4.5. It cannot be picked, as pickKnot tests
		// knots at their own times only.
		if(wrap_ghost && !knots.empty())
		{
			glColor3f(0.47843137f, 0.3137255f, 0.05490196f);
			GLDrawing::drawCircle(Point{(knots[0].time + period()) / curve_scale_x, knots[0].value / curve_scale_y},
				3.75 * px, 16 * std::max(1, (int)dpr));
		}
		drawInsertionMarker(hover_point);
	}
	else if(vec2_curve.nonNull())
	{
		const std::vector<Vec2CurveKnot>& knots = vec2_curve->knots;
		if(show_tangents)
		{
			glLineWidth(1.6f * dpr);
			const std::vector<Vec2CurveEntry>& entries = vec2_curve->table.entries;
			for(size_t i = 0; i < knots.size() && i < entries.size(); ++i)
			{
				if((int)i == selected_knot)
					glColor3f(0.5f, 0.5f, 0.9f);
				else
					glColor3f(0.3f, 0.3f, 0.45f);
				const float x = knots[i].time / curve_scale_x;
				drawTangentHandles(x, knots[i].x / curve_scale_y, entries[i].in_tangent_x / curve_scale_y,
					entries[i].out_tangent_x / curve_scale_y);
				drawTangentHandles(x, knots[i].y / curve_scale_y, entries[i].in_tangent_y / curve_scale_y,
					entries[i].out_tangent_y / curve_scale_y);
			}
		}

		// x is red and y green; y is drawn second and covers x where they cross.
		glColor3f(0.6f, 0.2f, 0.2f);
		drawRibbon(1);
		glColor3f(0.2f, 0.6f, 0.2f);
		drawRibbon(2);

		glLineWidth(1.65f * dpr);
		for(size_t i = 0; i < knots.size(); ++i)
		{
			const float x = knots[i].time / curve_scale_x;
			// Both circles carry the same knot index, so hovering over or selecting one colours
			// both.
			drawKnotCircle(x, knots[i].x / curve_scale_y, (int)i);
			drawKnotCircle(x, knots[i].y / curve_scale_y, (int)i);
		}
		if(wrap_ghost && !knots.empty())
		{
			glColor3f(0.47843137f, 0.3137255f, 0.05490196f);
			const float x = (knots[0].time + period()) / curve_scale_x;
			GLDrawing::drawCircle(Point{x, knots[0].x / curve_scale_y}, 3.75 * px, 16 * std::max(1, (int)dpr));
			GLDrawing::drawCircle(Point{x, knots[0].y / curve_scale_y}, 3.75 * px, 16 * std::max(1, (int)dpr));
		}
		drawInsertionMarker(hover_point_x);
		drawInsertionMarker(hover_point_y);
	}
}
