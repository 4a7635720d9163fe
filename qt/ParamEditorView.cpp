/*
 * Draws the affine frames of a world's iterators and camera, and turns mouse and key input into
 * edits of those nodes. A press picks a handle through pickHandle and testFrame, which also record
 * starting angles and lengths; moves go through dragHandle, and the release reports the finished
 * change. frameOf evaluates a node at the current time for both picking and drawing, so the two
 * agree. paintGL and widgetToWorld share zoom, pan and aspect and must stay inverse to each other.
 * Geometry is in world units, and pixel() converts screen sizes to them.
 */
#include "qt/ParamEditorView.h"

#include "qt/GLDrawing.h"
#include "utils/HSVToRGB.h"
#include "utils/Lock.h"
#include "world/AnimationContext.h"
#include "world/WorldNodeFlam3Transform.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace Nebulith;
using GLDrawing::Point;
using GLDrawing::Shaft;

// Stands outside any namespace because Q_INIT_RESOURCE declares a global function; inside a
// namespace the declaration would name a different one and fail to link.
static void initAxisLabelResources() { Q_INIT_RESOURCE(axis_labels); }

namespace
{

// In widget pixels; pickHandle multiplies it by pixel(), so the reach on screen is the same at any
// zoom.
const double PICK_RADIUS_PX = 8;
// The limits keep zoom above zero, which pixel() and widgetToWorld divide by.
const double MIN_ZOOM = 0.05;
const double MAX_ZOOM = 1000;
// Multiplying by it turns radians into degrees, dividing turns degrees into radians. The nodes
// store degrees.
const double DEGREES = 180.0 / M_PI;

double length(double x, double y) { return std::sqrt(x * x + y * y); }

// Distance from p to the segment a..b; a zero-length segment measures to a.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
	// u is the projection of p onto the segment, clamped to its ends. For (0,0)..(2,0) and p =
	// (3,1), u is 6 / 4 = 1.5, clamped to 1, so the distance is measured to (2,0) and is about
	// 1.41.
	const double dx = bx - ax;
	const double dy = by - ay;
	const double len2 = dx * dx + dy * dy;
	double u = 0;
	if(len2 > 0)
		u = std::min(1.0, std::max(0.0, ((px - ax) * dx + (py - ay) * dy) / len2));
	return length(px - (ax + u * dx), py - (ay + u * dy));
}

// Evaluates an angle in degrees and puts the fallback in place of NaN or infinity, so that one
// broken value does not make the whole frame undrawable.
double angleAt(const WorldNodeReal& angle, float t, bool wrap, double fallback)
{
	const double a = angle.valueAtTime(t, wrap);
	return std::isfinite(a) ? a : fallback;
}

// The smallest power of two not below n: 20 gives 32, 32 stays 32, and anything below 1 gives 1.
int nextPowerOfTwo(int n)
{
	int p = 1;
	while(p < n)
		p *= 2;
	return p;
}

// Corner c of the selected frame's square [-1, 1]^2 as the signs of X and Y.
const int CORNER_SIGNS[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

// A corner of the frame's square and the ends of its two bracket segments, 0.2 X and 0.2 Y along the edges.
struct Bracket
{
	double cx, cy; // The corner.
	double ex, ey; // Along the edge parallel to X.
	double fx, fy; // Along the edge parallel to Y.
};

// For the unit frame at the origin and c = 1, the corner is (1, 1) and the bracket ends are (0.8,
// 1) and (1, 0.8): the signs make both segments run back towards the middle of their edges.
Bracket cornerBracket(const ParamEditorView::Frame& f, int c)
{
	const int sx = CORNER_SIGNS[c][0], sy = CORNER_SIGNS[c][1];
	Bracket b;
	b.cx = f.ox + sx * f.xx + sy * f.yx;
	b.cy = f.oy + sx * f.xy + sy * f.yy;
	b.ex = b.cx - sx * 0.2 * f.xx;
	b.ey = b.cy - sx * 0.2 * f.xy;
	b.fx = b.cx - sy * 0.2 * f.yx;
	b.fy = b.cy - sy * 0.2 * f.yy;
	return b;
}

} // namespace

ParamEditorView::ParamEditorView(QWidget* parent) : QGLWidget(QGLFormat(QGL::SampleBuffers), parent)
{
	// Arrow keys need the focus, which a click or Tab now gives.
	setFocusPolicy(Qt::StrongFocus);
	// Without tracking, Qt sends move events only while a button is down, and nothing would be
	// highlighted on hover.
	setMouseTracking(true);
}

ParamEditorView::~ParamEditorView()
{
	// Textures can be deleted only with their context current. A view that never loaded a label
	// skips this.
	if(x_label.name || y_label.name)
	{
		makeCurrent();
		for(Texture* t : {&x_label, &y_label})
			if(t->name)
				glDeleteTextures(1, &t->name);
	}
}

// The selection and hover refer to nodes of the old world, so they go with it. Clearing moved
// keeps a button release that comes after the switch from reporting a change to the new world.
void ParamEditorView::setWorld(const WorldNodeIFSRef& new_world)
{
	world = new_world;
	selected_node.reset();
	selected_handle = Handle();
	hovered_node.reset();
	hovered_handle = Handle();
	moved = false;
	update();
}

// World length of one widget pixel. The visible height is 2 / zoom over height_px device pixels;
// the device pixel ratio converts to widget pixels. With 400 pixels, zoom 1 and ratio 1 it is
// 0.005.
double ParamEditorView::pixel() const { return 2.0 / ((double)height_px * zoom) * devicePixelRatioF(); }

// Undoes the projection and view set in paintGL: widget pixels to -1..1, then aspect, zoom and
// pan, with y turned upwards. In an 800 x 400 view at zoom 1, pan 0 and ratio 1, the top right
// corner (800, 0) gives (2, 1).
void ParamEditorView::widgetToWorld(QPoint pos, double& x_out, double& y_out) const
{
	const double dpr = devicePixelRatioF();
	x_out = ((2.0 * pos.x() / width_px) * dpr - 1) * aspect / zoom - pan_x;
	y_out = -((2.0 * pos.y() / height_px) * dpr - 1) / zoom - pan_y;
}

// Scales the zoom by 1 + d within its limits and keeps the world point under pos where it is on
// screen.
void ParamEditorView::zoomAbout(QPoint pos, double d)
{
	double px, py;
	widgetToWorld(pos, px, py);
	const double z = zoom;
	const double new_zoom = std::min(std::max((1 + d) * z, MIN_ZOOM), MAX_ZOOM);
	// NaN passes through min and max unchanged, so it is caught here before it can spoil pan and
	// zoom for good.
	if(!(new_zoom == new_zoom))
		return;
	// Solves (p + new pan) * new_zoom = (p + pan) * z. With p = 3, pan 0 and zoom going from 1 to
	// 2, the pan becomes -1.5, and (3 - 1.5) * 2 is again 3.
	pan_x = (pan_x * z + (z - new_zoom) * px) / new_zoom;
	pan_y = (pan_y * z + (z - new_zoom) * py) / new_zoom;
	zoom = new_zoom;
}

// Gives the origin and the two axis vectors, relative to that origin, at the current time. Offset
// (1, 2), angles 0 and 90 and lengths 1 and 2 give X = (1, 0) and Y = (0, 2).
ParamEditorView::Frame ParamEditorView::frameOf(const WorldNodeAffine2& node) const
{
	const bool wrap = world.nonNull() && world->wrap_anim.nonNull() && world->wrap_anim->value;
	const float t = (float)time;
	Frame f;
	node.offset->valueAtTime(t, wrap, f.ox, f.oy);
	const double xa = angleAt(*node.x_axis_angle, t, wrap, 0) / DEGREES;
	const double ya = angleAt(*node.y_axis_angle, t, wrap, 90) / DEGREES;
	const double xl = node.x_axis_length->valueAtTime(t, wrap);
	const double yl = node.y_axis_length->valueAtTime(t, wrap);
	f.xx = std::cos(xa) * xl;
	f.xy = std::sin(xa) * xl;
	f.yx = std::cos(ya) * yl;
	f.yy = std::sin(ya) * yl;
	return f;
}

// Mirrors the bits of i behind the binary point, with every second bit inverted, so that
// neighbouring indices land far apart in 0..1: 0 gives 1/3, 1 gives 5/6, 2 gives 1/12 and 3 gives
// 7/12.
double ParamEditorView::transformHueValue(int i)
{
	double v = 0;
	for(int k = 0; k < 1100; ++k)
	{
		const double weight = std::ldexp(1.0, -(k + 1));
		// Stops once the remaining weights are too small to alter the sum.
		if(v + 2 * weight == v)
			break;
		// The shift is limited because shifting by the full width of the type or more is
		// undefined; the later bits count as 0.
		const long long shifted = k < 62 ? ((long long)i >> k) : 0;
		if((k + shifted) % 2 != 0)
			v += weight;
	}
	return v;
}

// Picks the angle b + 360 n closest to a, so that a drag across the atan2 seam does not jump by a
// turn. For b = -179 and a = 179 the candidates are -179 and 181, and 181 wins. A tie goes to the
// upper one.
double ParamEditorView::nearestEquivalentAngle(double b, double a)
{
	// A broken current angle has no equivalent to stay near; the new angle replaces it as it is.
	if(!std::isfinite(a))
		return b;
	const double k = std::floor((a - b) / 360);
	const double lower = b + 360 * k;
	const double upper = b + 360 * (k + 1);
	return std::fabs(lower - a) < std::fabs(upper - a) ? lower : upper;
}

// Lists the frames in drawing and picking order: the iterators' first, the camera's last, each
// with pre before post. The pointers are plain and rely on the world keeping its nodes alive.
std::vector<ParamEditorView::Shown> ParamEditorView::shownFrames() const
{
	std::vector<Shown> shown;
	if(world.isNull())
		return shown;
	std::vector<WorldNodeFlam3Transform*> transforms;
	if(world->iterators.nonNull())
		for(const WorldNodeRef& child : world->iterators->children)
			if(child.nonNull() && child->getType() == WORLD_NODE_ITERATOR_TYPE)
				transforms.push_back(child.downcast<WorldNodeIterator>()->transform.getPointer());
	const size_t num_iterators = transforms.size();
	if(world->camera.nonNull() && world->camera->viewing_transform.nonNull())
		transforms.push_back(world->camera->viewing_transform.getPointer());
	for(size_t i = 0; i < transforms.size(); ++i)
	{
		WorldNodeFlam3Transform* t = transforms[i];
		// A missing transform still uses up its index, so the colours of those after it do not
		// shift.
		if(!t)
			continue;
		const bool camera = i >= num_iterators;
		if(t->pre_affine.nonNull())
			shown.push_back(Shown{t->pre_affine.getPointer(), (int)i, camera, false});
		if(t->post_affine.nonNull())
			shown.push_back(Shown{t->post_affine.getPointer(), (int)i, camera, true});
	}
	return shown;
}

void ParamEditorView::transformColour(const Shown& shown, bool selected, bool hovered, float* rgb) const
{
	// The camera stays grey even when selected or hovered. For the others, hover takes precedence
	// over selection.
	if(shown.camera)
	{
		rgb[0] = rgb[1] = rgb[2] = 0.5f;
		return;
	}
	// The sum can pass a full turn: index 0 gives 120 + 249.03, about 369 degrees.
	const float hue = (float)(transformHueValue(shown.transform_index) * 360 + 249.025284);
	float s = 0.75f, v = 0.7f;
	if(hovered)
		s = 0.25f, v = 0.9f;
	else if(selected)
		s = 0.35f, v = 0.9f;
	hsvToRGB(hue, s, v, rgb);
}

// Tries the handles of one frame and replaces the pick only by something strictly nearer than
// best. As best, picked and handle carry over from frame to frame, the earlier of two equally near
// handles is kept.
void ParamEditorView::testFrame(WorldNodeAffine2* node, bool selected, double px, double py, double& best,
	WorldNodeRef& picked, Handle& handle)
{
	const Frame f = frameOf(*node);
	// Axis and corner drags are computed from the values at the press, so these are stored with
	// the pick. Point drags need none.
	auto recordStart = [&]() {
		const bool wrap = world->wrap_anim.nonNull() && world->wrap_anim->value;
		start_x_angle = angleAt(*node->x_axis_angle, (float)time, wrap, 0);
		start_y_angle = angleAt(*node->y_axis_angle, (float)time, wrap, 90);
		start_x_length = node->x_axis_length->valueAtTime((float)time, wrap);
		start_y_length = node->y_axis_length->valueAtTime((float)time, wrap);
	};

	const double points[3][2] = {{f.ox, f.oy}, {f.ox + f.xx, f.oy + f.xy}, {f.ox + f.yx, f.oy + f.yy}};
	for(int i = 0; i < 3; ++i)
	{
		const double d = length(px - points[i][0], py - points[i][1]);
		if(d < best)
		{
			best = d;
			handle = Handle();
			handle.point = i;
			picked = node;
		}
	}
	// A point has priority over the lines. An axis segment contains its own end points, so it is
	// never farther from the cursor than they are and would otherwise take nearly every pick from
	// them. This also holds for a point picked in an earlier frame.
	if(handle.point != -1)
		return;

	for(int axis = 0; axis < 2; ++axis)
	{
		const double d = segmentDistance(px, py, f.ox, f.oy, points[axis + 1][0], points[axis + 1][1]);
		if(d < best)
		{
			best = d;
			handle = Handle();
			handle.axis = axis;
			picked = node;
			recordStart();
		}
	}

	// The brackets are drawn for the selected frame only, so only there can they be grabbed.
	if(!selected)
		return;
	for(int c = 0; c < 4; ++c)
	{
		const Bracket b = cornerBracket(f, c);
		const double d = std::min(segmentDistance(px, py, b.cx, b.cy, b.ex, b.ey), segmentDistance(px, py, b.cx, b.cy, b.fx, b.fy));
		if(d < best)
		{
			best = d;
			handle = Handle();
			handle.corner = c;
			picked = node;
			recordStart();
		}
	}
}

// Returns the node under the point, or a null reference with an empty handle. The world's lock is
// held throughout, as the tests evaluate its nodes.
WorldNodeRef ParamEditorView::pickHandle(double px, double py, Handle& handle_out)
{
	handle_out = Handle();
	WorldNodeRef picked;
	if(world.isNull())
		return picked;
	Lock lock(world->lock);
	double best = PICK_RADIUS_PX * pixel();
	// The selected frame is tried alone first and wins within the pick radius even if another
	// frame is nearer, so it stays reachable where frames overlap.
	if(selected_node.nonNull() && selected_node->getType() == WORLD_NODE_AFFINE2_TYPE)
	{
		testFrame(selected_node.downcast<WorldNodeAffine2>().getPointer(), true, px, py, best, picked, handle_out);
		if(picked.nonNull())
			return picked;
	}
	for(const Shown& s : shownFrames())
		testFrame(s.affine, s.affine == selected_node.getPointer(), px, py, best, picked, handle_out);
	return picked;
}

// Writes the parameters of the grabbed handle at the current time. The caller holds the world's
// lock, and pickHandle must have recorded the start values. A true result makes mouseMoveEvent ask
// for a rebuild in place of a plain update.
bool ParamEditorView::dragHandle(WorldNodeAffine2& node, double px, double py)
{
	const bool wrap = world->wrap_anim.nonNull() && world->wrap_anim->value;
	const float t = (float)time;
	const Frame f = frameOf(node);
	bool changed = false;
	bool wrote = false;
	// Only the parameters of the dragged handle are written: rewriting the untouched axis from its evaluated
	// vector would drift it and give it curves the user never asked for.
	auto writeAxis = [&](WorldNodeReal& angle, WorldNodeReal& len, double vx, double vy) {
		const double b = std::atan2(vy, vx) * DEGREES;
		// The |= operator evaluates its right side every time; with || a true first result would
		// skip the second write.
		changed |= angle.setValueAtTime(nearestEquivalentAngle(b, angle.valueAtTime(t, wrap)), t);
		changed |= len.setValueAtTime(length(vx, vy), t);
		wrote = true;
	};

	if(selected_handle.point == 0)
	{
		changed |= node.offset->setValueAtTime(px, py, t);
		wrote = true;
	}
	else if(selected_handle.point == 1)
		writeAxis(*node.x_axis_angle, *node.x_axis_length, px - f.ox, py - f.oy);
	else if(selected_handle.point == 2)
		writeAxis(*node.y_axis_angle, *node.y_axis_length, px - f.ox, py - f.oy);
	else if(selected_handle.axis >= 0 || selected_handle.corner >= 0)
	{
		double qx, qy;
		widgetToWorld(press_pos, qx, qy);
		if(selected_handle.axis >= 0)
		{
			// Both axes turn by the angle swept from the press to the cursor. Start 45, press at
			// 170 and cursor at -170 give d = -340 and 45 - 340 = -295; with the axis now at 64,
			// the nearest equivalent is 65, so the turn goes on smoothly.
			const double d = (std::atan2(py - f.oy, px - f.ox) - std::atan2(qy - f.oy, qx - f.ox)) * DEGREES;
			changed |= node.x_axis_angle->setValueAtTime(
				nearestEquivalentAngle(start_x_angle + d, node.x_axis_angle->valueAtTime(t, wrap)), t);
			changed |= node.y_axis_angle->setValueAtTime(
				nearestEquivalentAngle(start_y_angle + d, node.y_axis_angle->valueAtTime(t, wrap)), t);
			wrote = true;
		}
		else
		{
			const double q_len = length(qx - f.ox, qy - f.oy);
			// A press exactly on the origin gives no distance to compare with. Otherwise both
			// lengths scale by the ratio: pressed at distance 2 and dragged to 3, a length of 1
			// becomes 1.5.
			if(q_len > 0)
			{
				const double factor = length(px - f.ox, py - f.oy) / q_len;
				changed |= node.x_axis_length->setValueAtTime(factor * start_x_length, t);
				changed |= node.y_axis_length->setValueAtTime(factor * start_y_length, t);
				wrote = true;
			}
		}
	}
	// New curves and knots need their tables before the frame is evaluated again.
	if(wrote)
		node.updateAnimation(world->makeAnimationContext(t));
	return changed;
}

void ParamEditorView::mousePressEvent(QMouseEvent* event)
{
	// Set before the world is tested, so that the next move measures its distance from this press
	// in any case.
	press_pos = last_mouse_pos = event->pos();
	if(world.isNull())
		return;
	moved = false;
	if(event->button() == Qt::LeftButton)
	{
		double px, py;
		widgetToWorld(event->pos(), px, py);
		Handle handle;
		WorldNodeRef picked = pickHandle(px, py, handle);
		if(picked.nonNull())
		{
			selected_node = picked;
			selected_handle = handle;
			emit selectedNodeUpdatedSignal(selected_node);
		}
		else if(selected_node.nonNull())
		{
			// A left press on empty space deselects, and a null node tells the listeners so.
			selected_node.reset();
			selected_handle = Handle();
			WorldNodeRef none;
			emit selectedNodeUpdatedSignal(none);
		}
	}
	update();
}

void ParamEditorView::mouseReleaseEvent(QMouseEvent* event)
{
	// Moves report unfinished changes; this closes them with one finished report. A click without
	// a drag reports nothing.
	if(moved)
	{
		moved = false;
		emit paramsUpdatedSignal(true);
	}
}

void ParamEditorView::mouseMoveEvent(QMouseEvent* event)
{
	if(world.isNull())
		return;
	const Qt::MouseButtons buttons = event->buttons();
	if(!(buttons & (Qt::LeftButton | Qt::RightButton)))
	{
		double px, py;
		widgetToWorld(event->pos(), px, py);
		// The hover is picked only here, so during a drag the highlight stays on the handle it was
		// on.
		hovered_node = pickHandle(px, py, hovered_handle);
		update();
	}
	else if(selected_node.nonNull() && (buttons & Qt::LeftButton))
	{
		double px, py;
		widgetToWorld(event->pos(), px, py);
		// A spacing of 0 (or none at all) has no grid to snap to; it would write NaN.
		const bool snap = snap_to_grid || (event->modifiers() & Qt::ControlModifier);
		if(snap && grid_spacing > 0 && std::isfinite(grid_spacing))
		{
			// Rounds to the nearest grid line: with spacing 0.1, 0.26 becomes floor(3.1) * 0.1 =
			// 0.3. It is the cursor that snaps, so rotated angles and scaled lengths do not
			// themselves land on round values.
			px = std::floor(px / grid_spacing + 0.5) * grid_spacing;
			py = std::floor(py / grid_spacing + 0.5) * grid_spacing;
		}
		if(selected_node->getType() == WORLD_NODE_AFFINE2_TYPE)
		{
			bool structure_changed;
			{
				// The inner block releases the lock before the signals go out, so slots called
				// directly run without it.
				Lock lock(world->lock);
				structure_changed = dragHandle(*selected_node.downcast<WorldNodeAffine2>(), px, py);
			}
			moved = true;
			if(structure_changed)
				emit rebuildNeededSignal();
			else
				emit paramsUpdatedSignal(false);
			update();
		}
	}
	else
	{
		const double s = 2.0 / (std::min(width_px, height_px) * zoom);
		const double dx = event->pos().x() - last_mouse_pos.x();
		// Widget y grows downwards and world y upwards, hence the reversed difference. With Alt,
		// moving up by 10 pixels in one event zooms by a factor of 1.1.
		const double dy = last_mouse_pos.y() - event->pos().y();
		if((buttons & Qt::RightButton) && (event->modifiers() & Qt::AltModifier))
			zoomAbout(event->pos(), 0.01 * dy);
		else if(buttons & (Qt::RightButton | Qt::MiddleButton))
		{
			pan_x += dx * s;
			pan_y += dy * s;
		}
		update();
	}
	last_mouse_pos = event->pos();
}

void ParamEditorView::wheelEvent(QWheelEvent* event)
{
	// A usual wheel notch is 120, which at device pixel ratio 1 gives d = 0.24 and so a zoom
	// factor of 1.24.
	zoomAbout(event->position().toPoint(), event->angleDelta().y() * devicePixelRatioF() * 0.002);
	update();
	event->accept();
}

void ParamEditorView::keyPressEvent(QKeyEvent* event)
{
	if(selected_node.isNull())
	{
		// With nothing selected the key is left for the parent widget.
		event->ignore();
		return;
	}
	double dx = 0, dy = 0;
	switch(event->key())
	{
	case Qt::Key_Left: dx = -1; break;
	case Qt::Key_Right: dx = 1; break;
	case Qt::Key_Up: dy = -1; break;
	case Qt::Key_Down: dy = 1; break;
	default: QGLWidget::keyPressEvent(event); return;
	}
	// The selection can also come from selectedNodeUpdatedSlot and be another type of node, so the
	// type is tested before the downcast.
	if(world.isNull() || selected_node->getType() != WORLD_NODE_AFFINE2_TYPE)
		return;
	{
		Lock lock(world->lock);
		WorldNodeVec2& offset = *selected_node.downcast<WorldNodeAffine2>()->offset;
		offset.x += dx * grid_spacing;
		offset.y += dy * grid_spacing;
	}
	// Each key press counts as a finished change, since no release handler follows it up.
	emit paramsUpdatedSignal(true);
	update();
}

void ParamEditorView::paramsUpdatedSlot() { update(); }

void ParamEditorView::timeChanged(double t)
{
	time = t;
	update();
}

// Takes over a selection made elsewhere. It sends no signal back, so two connected views cannot
// keep notifying each other.
void ParamEditorView::selectedNodeUpdatedSlot(WorldNodeRef& node)
{
	selected_node = node;
	update();
}

void ParamEditorView::timeOutSlot() { update(); }

// Loads a grey image as a white texture with the grey level as alpha. On failure the texture is
// left as it was, and drawLabel skips one without a name.
void ParamEditorView::loadTexture(const QString& path, Texture& texture)
{
	const QImage image(path);
	if(image.isNull() || !image.isGrayscale())
		return;
	texture.image_width = image.width();
	texture.image_height = image.height();
	texture.width = nextPowerOfTwo(image.width());
	texture.height = nextPowerOfTwo(image.height());
	// The share of padding: an image 20 wide in a texture 32 wide gives 1.6, and drawLabel stops
	// at 1 / 1.6 = 0.625 to leave the padding out.
	texture.ratio_x = (double)texture.width / image.width();
	texture.ratio_y = (double)texture.height / image.height();
	std::vector<unsigned char> texels((size_t)texture.width * texture.height * 4, 0);
	for(int y = 0; y < texture.height; ++y)
		for(int x = 0; x < texture.width; ++x)
		{
			unsigned char* t = &texels[((size_t)y * texture.width + x) * 4];
			t[0] = t[1] = t[2] = 255;
			t[3] = (x < image.width() && y < image.height()) ? (unsigned char)qRed(image.pixel(x, y)) : 0;
		}
	glGenTextures(1, &texture.name);
	glBindTexture(GL_TEXTURE_2D, texture.name);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
}

void ParamEditorView::initializeGL()
{
	static std::once_flag resources_once;
	// The resource must be registered before the images are loaded from it; one registration
	// serves all views.
	std::call_once(resources_once, initAxisLabelResources);
	makeCurrent();
	glClearColor(32 / 255.f, 32 / 255.f, 32 / 255.f, 1);
	loadTexture(":/images/axes_x.png", x_label);
	loadTexture(":/images/axes_y.png", y_label);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ParamEditorView::resizeGL(int w, int h)
{
	// At least 1, because aspect, pixel() and widgetToWorld divide by these sizes.
	width_px = std::max(w, 1);
	height_px = std::max(h, 1);
	aspect = (double)width_px / height_px;
	makeCurrent();
	glViewport(0, 0, w, h);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	update();
}

// The radius is in world units; callers pass multiples of pixel() to keep the mark the same size
// on screen.
void ParamEditorView::drawOctagon(double cx, double cy, double r)
{
	glBegin(GL_LINE_LOOP);
	for(int i = 0; i < 8; ++i)
		glVertex2d(cx + r * std::cos(i * M_PI / 4), cy + r * std::sin(i * M_PI / 4));
	glEnd();
}

void ParamEditorView::drawArc(double cx, double cy, double r, double a0, double a1)
{
	glBegin(GL_LINE_STRIP);
	for(int j = 0; j < 64; ++j)
	{
		// 64 points make 63 steps, so the first falls on a0 and the last on a1.
		const double a = a0 + j * (a1 - a0) / 63;
		glVertex2d(cx + r * std::cos(a), cy + r * std::sin(a));
	}
	glEnd();
	const double u = 3 * pixel();
	glBegin(GL_LINES);
	for(int end = 0; end < 2; ++end)
	{
		const double a = end == 0 ? a0 : a1;
		// The radial half-width of an arrowhead, 3 pixels; its tip lies 2.65 times as far along
		// the tangent, about 8 pixels.
		const double ux = std::cos(a) * u, uy = std::sin(a) * u;
		const double ex = cx + r * std::cos(a), ey = cy + r * std::sin(a);
		// Clockwise at the start, counter-clockwise at the end.
		const double tx = end == 0 ? ex + 2.65 * uy : ex - 2.65 * uy;
		const double ty = end == 0 ? ey - 2.65 * ux : ey + 2.65 * ux;
		glVertex2d(ex + ux, ey + uy);
		glVertex2d(tx, ty);
		glVertex2d(tx, ty);
		glVertex2d(ex - ux, ey - uy);
		glVertex2d(ex + ux, ey + uy);
		glVertex2d(ex - ux, ey - uy);
	}
	glEnd();
}

void ParamEditorView::drawLabel(const Texture& texture, double cx, double cy)
{
	if(!texture.name)
		return;
	// A device pixel is 2 * aspect / (zoom * width_px) wide, so the label comes out at half its
	// image size: 40 image pixels cover 20 on screen.
	const double w = texture.image_width * aspect / (zoom * width_px);
	const double h = texture.image_height / (zoom * height_px);
	const double s = 1.0 / texture.ratio_x;
	const double t = 1.0 / texture.ratio_y;
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, texture.name);
	// White leaves the texture's colour unchanged. The shape is in the alpha alone, so the caller
	// has to enable blending, or a solid box would appear.
	glColor4f(1, 1, 1, 1);
	glBegin(GL_QUADS);
	glTexCoord2d(0, t);
	glVertex2d(cx - w / 2, cy - h / 2);
	glTexCoord2d(s, t);
	glVertex2d(cx + w / 2, cy - h / 2);
	glTexCoord2d(s, 0);
	glVertex2d(cx + w / 2, cy + h / 2);
	glTexCoord2d(0, 0);
	glVertex2d(cx - w / 2, cy + h / 2);
	glEnd();
	glBindTexture(GL_TEXTURE_2D, 0);
	glDisable(GL_TEXTURE_2D);
}

void ParamEditorView::drawFrame(const Shown& shown, const float* rgb, bool selected, bool hovered)
{
	const double px = pixel();
	const Frame f = frameOf(*shown.affine);
	const Point o = {f.ox, f.oy};
	// Dashed arrows tell post transforms from pre transforms.
	const Shaft shaft = shown.post ? Shaft::Dashed : Shaft::Solid;
	glColor3f(rgb[0], rgb[1], rgb[2]);

	if(selected)
	{
		glBegin(GL_LINES);
		for(int c = 0; c < 4; ++c)
		{
			const Bracket b = cornerBracket(f, c);
			glVertex2d(b.cx, b.cy);
			glVertex2d(b.ex, b.ey);
			glVertex2d(b.cx, b.cy);
			glVertex2d(b.fx, b.fy);
		}
		glEnd();
	}
	drawOctagon(f.ox, f.oy, 4 * px);
	GLDrawing::drawArrow(o, Point{f.ox + f.xx, f.oy + f.xy}, 4, px, shaft);
	GLDrawing::drawArrow(o, Point{f.ox + f.yx, f.oy + f.yy}, 4, px, shaft);

	if(selected)
	{
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		const double xl = length(f.xx, f.xy), yl = length(f.yx, f.yy);
		// Puts the label 8 pixels beyond the arrow tip. With a length of 0.5 and a pixel of 0.005
		// the factor is 1.08, which gives 0.54. An axis of length zero keeps its label at the
		// origin.
		const double xs = xl > 0 ? 1 + 8 * px / xl : 1, ys = yl > 0 ? 1 + 8 * px / yl : 1;
		drawLabel(x_label, f.ox + f.xx * xs, f.oy + f.xy * xs);
		drawLabel(y_label, f.ox + f.yx * ys, f.oy + f.yy * ys);
		glDisable(GL_BLEND);
	}

	if(!hovered)
		return;
	glColor4f(0.6f, 0.6f, 0.6f, 1);
	// hovered_handle belongs to hovered_node, so it is read only when this frame is the hovered
	// one.
	const Handle& h = hovered_handle;
	if(h.point >= 0)
	{
		const double hx = h.point == 0 ? f.ox : h.point == 1 ? f.ox + f.xx : f.ox + f.yx;
		const double hy = h.point == 0 ? f.oy : h.point == 1 ? f.oy + f.xy : f.oy + f.yy;
		// The arrows show that a point moves freely: from 30 to 90 pixels around the origin, from
		// 10 to 30 around an axis tip.
		const double r0 = (h.point == 0 ? 30 : 10) * px, r1 = (h.point == 0 ? 90 : 30) * px;
		const double dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
		for(const auto& d : dirs)
			GLDrawing::drawArrow(Point{hx + d[0] * r0, hy + d[1] * r0}, Point{hx + d[0] * r1, hy + d[1] * r1}, 3, px, shaft);
	}
	else if(h.corner >= 0)
	{
		const Bracket b = cornerBracket(f, h.corner);
		const double cx = b.cx, cy = b.cy;
		double ux = cx - f.ox, uy = cy - f.oy;
		const double ul = length(ux, uy);
		// When the corner coincides with the origin there is no direction in which to show the
		// scaling.
		if(ul > 0)
		{
			ux /= ul;
			uy /= ul;
			GLDrawing::drawArrow(Point{cx + ux * 10 * px, cy + uy * 10 * px}, Point{cx + ux * 50 * px, cy + uy * 50 * px}, 3, px, shaft);
			GLDrawing::drawArrow(Point{cx - ux * 10 * px, cy - uy * 10 * px}, Point{cx - ux * 50 * px, cy - uy * 50 * px}, 3, px, shaft);
		}
	}
	else if(h.axis >= 0)
	{
		const double a = std::atan2(f.xy, f.xx);
		// Three quarters of a circle, from 90 degrees before the X axis to 180 after it, show the
		// rotation.
		drawArc(f.ox, f.oy, 0.7 * std::max(length(f.xx, f.xy), length(f.yx, f.yy)), a - M_PI / 2, a + M_PI);
	}
}

void ParamEditorView::drawPath(const WorldNodeVec2Curve& curve, const float* rgb)
{
	const std::vector<Vec2CurveKnot>& knots = curve.knots;
	if(knots.size() < 2)
		return;
	const bool wrap = world->wrap_anim.nonNull() && world->wrap_anim->value;
	const int n = (int)knots.size() - 1;
	int c = 0;
	for(int k = 0; k <= n; ++k)
		if(knots[k].time <= time)
			c = k;
	// Knots are one more than segments, so the index is limited to the last segment: with knots at
	// 0, 1 and 2 and time 2.5, c goes from 2 to 1.
	c = std::min(c, n - 1);
	if(time <= knots[0].time)
		c = 0;

	const double px = pixel();
	// A fixed number of points per segment: the cost grows with the knots, not with their square.
	const int points_per_segment = 64;
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	for(int k = 0; k < n; ++k)
	{
		// Segments fade with their distance from the current one: 1, then about 0.90, 0.67 and
		// 0.41, and 0.4 from there on.
		const float f = (float)std::max(std::exp(-0.1 * (k - c) * (k - c)), 0.4);
		glColor4f(rgb[0] * f, rgb[1] * f, rgb[2] * f, f);
		drawOctagon(knots[k].x, knots[k].y, 3 * px);
		drawOctagon(knots[k + 1].x, knots[k + 1].y, 3 * px);
		if(k == c)
		{
			glColor4f(f, f, f, f);
			for(int e = k; e <= k + 1; ++e)
			{
				double tx = 0, ty = 0;
				// The table may have fewer entries than there are knots; the arrow then has zero
				// length.
				if(e < (int)curve.table.entries.size())
				{
					tx = curve.table.entries[e].in_tangent_x;
					ty = curve.table.entries[e].in_tangent_y;
				}
				GLDrawing::drawArrow(Point{knots[e].x, knots[e].y}, Point{knots[e].x + 10 * tx, knots[e].y + 10 * ty}, 4, px, Shaft::Dashed);
			}
		}
		// The tangent arrows were drawn in white, so the path's own colour is set again.
		glColor4f(rgb[0] * f, rgb[1] * f, rgb[2] * f, f);
		const float t0 = knots[k].time, t1 = knots[k + 1].time;
		glBegin(GL_LINE_STRIP);
		for(int j = 0; j <= points_per_segment; ++j)
		{
			const Vec2f v = curve.evaluate(t0 + j * (t1 - t0) / points_per_segment, wrap);
			glVertex2d(v.x, v.y);
		}
		glEnd();
	}
	glDisable(GL_BLEND);
}

void ParamEditorView::paintGL()
{
	glClearColor(0, 0, 0, 0);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	if(world.isNull())
		return;
	const double dpr = devicePixelRatioF();
	const double px = pixel();

	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// Content must stay between 0.001 and 10 in front of the eye. The frames lie at 5, and the
	// later shifts by 4 and 3 put the grid at 1 and the axes at 2.
	glOrtho(-aspect, aspect, -1, 1, 0.001, 10);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	// A point lands at (x + pan) * zoom. widgetToWorld inverts exactly this, so a change of order
	// here would make picks miss what is drawn.
	glScaled(zoom, zoom, 1);
	glTranslated(pan_x, pan_y, -5);

	// Grid.
	double x0, y0, x1, y1;
	widgetToWorld(QPoint(0, 0), x0, y0);
	// widgetToWorld expects widget pixels, so the device sizes are divided by the ratio first. y0
	// is the top and therefore greater than y1.
	widgetToWorld(QPoint((int)(width_px / dpr), (int)(height_px / dpr)), x1, y1);
	glPushMatrix();
	glTranslated(0, 0, 4);
	glLineWidth((float)dpr);
	glColor3f(0.125f, 0.125f, 0.125f);
	GLDrawing::drawGrid(x0, y0, x1, y1, grid_spacing, grid_spacing);
	glPopMatrix();

	// Coordinate axes.
	glPushMatrix();
	glTranslated(0, 0, 3);
	glLineWidth((float)(1.35 * dpr));
	glColor3f(0.6f, 0.6f, 0.6f);
	GLDrawing::drawArrow(Point{0, 0}, Point{1, 0}, 4, px, Shaft::Dashed);
	GLDrawing::drawArrow(Point{0, 0}, Point{0, 1}, 4, px, Shaft::Dashed);
	glPopMatrix();

	const std::vector<Shown> shown = shownFrames();
	glLineWidth((float)dpr);
	// Paths get a pass of their own before the frames, so that no path is drawn over a frame's
	// handles.
	for(const Shown& s : shown)
	{
		const bool selected = s.affine == selected_node.getPointer();
		if((selected || show_all_paths) && s.affine->offset->val_curve.nonNull())
		{
			float rgb[3];
			transformColour(s, selected, false, rgb);
			drawPath(*s.affine->offset->val_curve, rgb);
		}
	}

	glLineWidth((float)(1.5 * dpr));
	for(const Shown& s : shown)
	{
		// Nodes are matched by address. A listed frame is never null, so an empty selection or
		// hover matches none.
		const bool selected = s.affine == selected_node.getPointer();
		const bool hovered = s.affine == hovered_node.getPointer();
		float rgb[3];
		transformColour(s, selected, hovered, rgb);
		drawFrame(s, rgb, selected, hovered);
	}
}
