/*
 * Drives the parameter view with synthetic mouse, wheel and key input, then checks the node values
 * it wrote, the signals it sent and the pixels it drew. A typical test builds a world, shows it in
 * a `ShownView` and reads the result back through `pre`, which refers straight into the nodes the
 * view edits. `ShownView` logs the signals in order, so a test can tell interim reports from the
 * finished one. Input follows press, `dragTo`, release, because the press picks the handle that
 * later moves act on. Pixel checks need `updateGL` first, so that the grabbed frame shows the
 * current state.
 */
#include "GLTestApp.h"

#include "qt/ParamEditorView.h"
#include "utils/HSVToRGB.h"
#include "utils/PCG32.h"
#include "world/AnimationContext.h"
#include "world/NewWorld.h"
#include "world/WorldNodeFlam3Transform.h"

#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

// A world of `n` iterators, each with an identity pre affine.
WorldNodeIFSRef makeWorld(int n)
{
	// A fixed seed, so that repeated calls start from the same generator state.
	PCG32 rng(1, 1);
	WorldNodeIFSRef world = newEmptyWorld(WorldNodeIFSRef(), 3, 64, 64, rng);
	for(int i = 0; i < n; ++i)
	{
		Reference<WorldNodeIterator> it = new WorldNodeIterator("iterator " + std::to_string(i));
		it->transform = new WorldNodeFlam3Transform("transform " + std::to_string(i));
		world->iterators->addChild(it);
	}
	return world;
}

// The result refers into the world's own node, so the caller must keep the world alive while using
// it. The index is not checked: `i` must be below the `n` given to `makeWorld`.
WorldNodeAffine2& pre(const WorldNodeIFSRef& world, int i)
{
	return *world->iterators->children[i].downcast<WorldNodeIterator>()->transform->pre_affine;
}

// Writes the plain values only and creates no animation curves. Angles are in degrees and are
// stored as given, even beyond a full turn.
void setFrame(WorldNodeAffine2& a, double ox, double oy, double xa, double xl, double ya, double yl)
{
	a.offset->x = ox;
	a.offset->y = oy;
	a.x_axis_angle->value = xa;
	a.x_axis_length->value = xl;
	a.y_axis_angle->value = ya;
	a.y_axis_length->value = yl;
}

// An 800 x 800 view at the initial zoom 0.5: pixel (px, py) shows world ((px - 400) / 200, (400 - py) / 200).
struct ShownView
{
	ParamEditorView view;
	// Signals in order of arrival. The connected lambdas hold `this`, so a `ShownView` must stay
	// where it was constructed.
	std::vector<std::string> events;

	explicit ShownView(const WorldNodeIFSRef& world)
	{
		view.resize(800, 800);
		view.show();
		// `EXPECT` rather than `ASSERT`, which returns from the function and so cannot be used in
		// a constructor.
		EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
		view.updateGL();
		// Set before the signals are connected, so nothing reported while loading the first world
		// gets into `events`.
		view.setWorld(world);
		QObject::connect(&view, &ParamEditorView::paramsUpdatedSignal,
			[this](bool f) { events.push_back(f ? "params(true)" : "params(false)"); });
		QObject::connect(&view, &ParamEditorView::rebuildNeededSignal, [this]() { events.push_back("rebuild"); });
		QObject::connect(&view, &ParamEditorView::selectedNodeUpdatedSignal,
			[this](WorldNodeRef& n) { events.push_back(n.nonNull() ? "selected" : "deselected"); });
	}

	// Rounds to whole pixels, so positions land on multiples of 0.005 world units: (-1, 0.015)
	// becomes pixel (200, 397) exactly, while a point on a slanted axis may be up to half a pixel
	// off in each direction.
	static QPoint at(double x, double y) { return QPoint((int)std::lround(400 + 200 * x), (int)std::lround(400 - 200 * y)); }
};

// Names the list for comparisons. A braced list inside `EXPECT_EQ` needs its own parentheses,
// since the macro would split it at the commas.
typedef std::vector<std::string> Events;

} // namespace

TEST(ParamEditorView, SnappedOriginDragMovesTheOffsetToTheNearestGridPoint)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(1);
	ShownView s(world);
	s.view.snap_to_grid = true;
	WorldNodeAffine2& a = pre(world, 0);

	press(&s.view, QPoint(400, 400));
	EXPECT_EQ(s.view.selectedNode().getPointer(), &a);
	EXPECT_EQ(s.view.selectedHandle().point, 0);

	// With a spacing of 0.25 these are 1.48 and -0.52 steps, which round to 1 and -1.
	dragTo(&s.view, QPoint(474, 426)); // World (0.37, -0.13).
	EXPECT_EQ(a.offset->x, 0.25);
	EXPECT_EQ(a.offset->y, -0.25);
	// 0.375 is exactly 1.5 steps, and the half rounds up to 2, giving 0.5.
	dragTo(&s.view, QPoint(475, 400)); // World (0.375, 0).
	EXPECT_EQ(a.offset->x, 0.5);
	EXPECT_EQ(a.offset->y, 0.0);
	release(&s.view, QPoint(475, 400));
	// The press only selects, each move gives an interim report, and the release adds the single
	// finished one.
	EXPECT_EQ(s.events, (Events{"selected", "params(false)", "params(false)", "params(true)"}));
	// At time 0 the drag writes the plain value and starts no curve.
	EXPECT_TRUE(a.offset->val_curve.isNull());
	EXPECT_EQ(a.x_axis_angle->value, 0.0);
	EXPECT_EQ(a.y_axis_angle->value, 90.0);

	// Without a usable spacing the drag follows the mouse.
	s.view.grid_spacing = 0;
	// The origin now lies at (0.5, 0), which is this pixel. Snapping is still switched on; only
	// the spacing of 0 disables it.
	press(&s.view, QPoint(500, 400));
	dragTo(&s.view, QPoint(474, 426));
	EXPECT_DOUBLE_EQ(a.offset->x, 0.37);
	EXPECT_DOUBLE_EQ(a.offset->y, -0.13);
}

TEST(ParamEditorView, AxisEndDragWritesOnlyThatAxisAndKeepsTheAngleContinuous)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(1);
	ShownView s(world);
	WorldNodeAffine2& a = pre(world, 0);
	// 451.3 is more than a full turn on purpose: had the drag normalised the untouched axis, it
	// would now read 91.3.
	setFrame(a, 0, 0, 170, 1, 451.3, 0.7);

	const double r = 170 * M_PI / 180;
	press(&s.view, ShownView::at(std::cos(r), std::sin(r)));
	ASSERT_EQ(s.view.selectedHandle().point, 1);
	// The angle here is about 179.14 degrees. The next point's plain arctangent is about -178.85,
	// so without choosing the nearest equivalent the stored angle would jump by almost a full
	// turn.
	dragTo(&s.view, ShownView::at(-1, 0.015)); // Just above the negative x axis.
	dragTo(&s.view, ShownView::at(-1, -0.02)); // Just below it.
	release(&s.view, ShownView::at(-1, -0.02));

	// -178.85 + 360 = 181.15, the equivalent closest to the previous 179.14.
	EXPECT_NEAR(a.x_axis_angle->value, 180 + std::atan(0.02) * 180 / M_PI, 1e-9);
	EXPECT_NEAR(a.x_axis_length->value, std::hypot(1, 0.02), 1e-12);
	// The other axis and the offset are exactly as they were.
	EXPECT_EQ(a.y_axis_angle->value, 451.3);
	EXPECT_EQ(a.y_axis_length->value, 0.7);
	EXPECT_EQ(a.offset->x, 0.0);
	EXPECT_EQ(a.offset->y, 0.0);
}

TEST(ParamEditorView, DraggingAtALaterTimeAnimatesOnlyWhatTheHandleChanges)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(1);
	ShownView s(world);
	WorldNodeAffine2& a = pre(world, 0);
	// Must come before the drag: the view's time decides whether an edit writes the plain value or
	// a knot.
	s.view.timeChanged(2.0);

	press(&s.view, ShownView::at(1, 0));
	ASSERT_EQ(s.view.selectedHandle().point, 1);
	dragTo(&s.view, ShownView::at(0.5, 0.5));
	dragTo(&s.view, ShownView::at(0, 0.5));
	release(&s.view, ShownView::at(0, 0.5));

	// The first move creates the curves and is reported as a rebuild instead of an interim change.
	// The second only alters existing knots, so it is an ordinary interim report.
	EXPECT_EQ(s.events, (Events{"selected", "rebuild", "params(false)", "params(true)"}));
	ASSERT_TRUE(a.x_axis_angle->val_curve.nonNull());
	ASSERT_TRUE(a.x_axis_length->val_curve.nonNull());
	EXPECT_TRUE(a.y_axis_angle->val_curve.isNull());
	EXPECT_TRUE(a.y_axis_length->val_curve.isNull());
	EXPECT_TRUE(a.offset->val_curve.isNull());
	// The curve holds the old value at 0 and the dragged one at time 2.
	const std::vector<CurveKnot>& knots = a.x_axis_angle->val_curve->knots;
	// Two moves at the same time still leave one knot there: the second replaces the 45 degrees
	// written by the first.
	ASSERT_EQ(knots.size(), 2u);
	EXPECT_EQ(knots[0].value, 0.f);
	EXPECT_EQ(knots[1].time, 2.f);
	EXPECT_FLOAT_EQ(knots[1].value, 90.f);
	EXPECT_NEAR(a.x_axis_length->valueAtTime(2.f, false), 0.5, 1e-6);
}

TEST(ParamEditorView, ABrokenAngleCanBeRepairedByDragging)
{
	REQUIRE_GL_APPLICATION();
	for(double broken : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
	{
		// A fresh world for each broken value, so that the angle repaired in one pass does not
		// reach the next.
		WorldNodeIFSRef world = makeWorld(1);
		ShownView s(world);
		WorldNodeAffine2& a = pre(world, 0);
		a.x_axis_angle->value = broken;

		press(&s.view, ShownView::at(1, 0)); // The axis is shown at 0 degrees.
		ASSERT_EQ(s.view.selectedHandle().point, 1) << broken;
		dragTo(&s.view, ShownView::at(0, -0.5));
		release(&s.view, ShownView::at(0, -0.5));
		// There is no finite old angle to stay close to, so the plain arctangent, -90, is stored
		// and not an equivalent such as 270.
		EXPECT_EQ(a.x_axis_angle->value, -90.0) << broken;
		EXPECT_EQ(a.x_axis_length->value, 0.5) << broken;
	}
}

TEST(ParamEditorView, PointHandlesOfEarlierFramesBeatLaterLinesAndTheSelectedFrameComesFirst)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(2);
	ShownView s(world);
	WorldNodeAffine2& a = pre(world, 0);
	WorldNodeAffine2& b = pre(world, 1);
	setFrame(b, 0.03, -1, 0, 1, 90, 2); // B's y axis line runs through (0.03, 0).

	// 6 pixels from A's origin, on B's axis line.
	ParamEditorView::Handle h;
	// Both candidates are within reach: A's origin at 6 pixels and B's line at 0. The point wins
	// although the line is nearer.
	EXPECT_EQ(s.view.pickHandle(0.03, 0, h).getPointer(), &a);
	EXPECT_EQ(h.point, 0);

	// With B selected it is tested first and wins with its line.
	WorldNodeRef b_ref = &b;
	s.view.selectedNodeUpdatedSlot(b_ref);
	EXPECT_EQ(s.view.pickHandle(0.03, 0, h).getPointer(), &b);
	EXPECT_EQ(h.axis, 1);

	// Corners only on the selected frame.
	WorldNodeRef none;
	s.view.selectedNodeUpdatedSlot(none);
	// A's corner is exactly here, yet nothing is picked while no frame is selected.
	EXPECT_TRUE(s.view.pickHandle(1, 1, h).isNull());
	WorldNodeRef a_ref = &a;
	s.view.selectedNodeUpdatedSlot(a_ref);
	// 2 pixels across and 4 down from the corner, so a near miss still counts.
	EXPECT_EQ(s.view.pickHandle(0.99, 0.98, h).getPointer(), &a);
	EXPECT_EQ(h.corner, 1);
}

TEST(ParamEditorView, CornerDragScalesAndAxisLineDragRotatesBothAxes)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(1);
	ShownView s(world);
	WorldNodeAffine2& a = pre(world, 0);
	WorldNodeRef a_ref = &a;
	s.view.selectedNodeUpdatedSlot(a_ref);

	press(&s.view, ShownView::at(1, 1));
	ASSERT_EQ(s.view.selectedHandle().corner, 1);
	// The corner moves halfway to the origin, so both unit axes shrink to 0.5.
	dragTo(&s.view, ShownView::at(0.5, 0.5));
	release(&s.view, ShownView::at(0.5, 0.5));
	EXPECT_NEAR(a.x_axis_length->value, 0.5, 1e-12);
	EXPECT_NEAR(a.y_axis_length->value, 0.5, 1e-12);

	// The x axis is now 0.5 long, so this is its middle, 50 pixels from either end and clear of
	// the point handles.
	press(&s.view, ShownView::at(0.25, 0)); // On the x axis line.
	ASSERT_EQ(s.view.selectedHandle().axis, 0);
	// The grabbed point turns from 0 to 90 degrees about the origin, and the y axis turns with it
	// from 90 to 180.
	dragTo(&s.view, ShownView::at(0, 0.25));
	release(&s.view, ShownView::at(0, 0.25));
	EXPECT_NEAR(a.x_axis_angle->value, 90, 1e-9);
	EXPECT_NEAR(a.y_axis_angle->value, 180, 1e-9);
}

TEST(ParamEditorView, ANewWorldDropsTheOldSelection)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef old_world = makeWorld(1);
	ShownView s(old_world);
	press(&s.view, QPoint(400, 400));
	ASSERT_EQ(s.view.selectedNode().getPointer(), &pre(old_world, 0));

	// The world changes in mid-drag, with the button still down. The later moves must not reach
	// the old frame, which `old_world` keeps alive for the check below.
	s.view.setWorld(makeWorld(1));
	EXPECT_TRUE(s.view.selectedNode().isNull());
	// Drops the "selected" of the press and anything reported by the change of world.
	s.events.clear();
	dragTo(&s.view, QPoint(500, 300));
	release(&s.view, QPoint(500, 300));
	EXPECT_EQ(pre(old_world, 0).offset->x, 0.0);
	EXPECT_TRUE(s.events.empty());
}

TEST(ParamEditorView, WheelZoomsWithinBoundsAndArrowKeysStepTheOffset)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(1);
	ShownView s(world);
	// The pixel shows (-0.5, -0.5), and zooming must keep that point under the cursor.
	wheel(&s.view, QPoint(300, 500), 120);
	EXPECT_DOUBLE_EQ(s.view.getZoom(), 0.5 * 1.24);
	double x, y;
	s.view.widgetToWorld(QPoint(300, 500), x, y);
	EXPECT_NEAR(x, -0.5, 1e-12);
	EXPECT_NEAR(y, -0.5, 1e-12);
	wheel(&s.view, QPoint(300, 500), -120);
	// One notch up and one down do not cancel out: 1.24 x 0.76 = 0.9424.
	EXPECT_DOUBLE_EQ(s.view.getZoom(), 0.5 * 1.24 * 0.76);
	// 9 notches are enough to get from 0.4712 to the lower bound; the rest check that it holds.
	// Going up from there to 1000 takes 47.
	for(int i = 0; i < 100; ++i)
		wheel(&s.view, QPoint(300, 500), -120);
	EXPECT_EQ(s.view.getZoom(), 0.05);
	for(int i = 0; i < 200; ++i)
		wheel(&s.view, QPoint(300, 500), 120);
	EXPECT_EQ(s.view.getZoom(), 1000.0);

	// Keys do nothing without a selection; Up moves the selected frame down by one grid spacing.
	pressKey(&s.view, Qt::Key_Up);
	// Also shows that zooming reports nothing, as `events` has been collecting since the start.
	EXPECT_TRUE(s.events.empty());
	WorldNodeRef a_ref = &pre(world, 0);
	s.view.selectedNodeUpdatedSlot(a_ref);
	pressKey(&s.view, Qt::Key_Up);
	pressKey(&s.view, Qt::Key_Right);
	EXPECT_EQ(pre(world, 0).offset->y, -0.25);
	EXPECT_EQ(pre(world, 0).offset->x, 0.25);
	// One finished report for each key and no "selected": a selection made through the slot is not
	// reported back.
	EXPECT_EQ(s.events, (Events{"params(true)", "params(true)"}));
}

TEST(ParamEditorView, TransformHuesAndNearestEquivalentAngles)
{
	// Equal to 1/3 plus 0, 1/2, 3/4, 1/4 and 1/8, modulo 1; for instance 1/3 + 3/4 = 13/12 wraps
	// to 1/12.
	const double hues[] = {1.0 / 3, 5.0 / 6, 1.0 / 12, 7.0 / 12, 11.0 / 24};
	for(int i = 0; i < 5; ++i)
		EXPECT_NEAR(ParamEditorView::transformHueValue(i), hues[i], 1e-15) << i;

	struct Case
	{
		double b, a, expected;
	};
	// `b` is shifted by whole turns until it is closest to `a`: -90 + 3 x 360 = 990 for 1000. A
	// tie goes upward, so 0 near 180 gives 360. If `a` is not finite, `b` comes back unchanged.
	const Case cases[] = {{-179, 179, 181}, {10, 10, 10}, {0, 180, 360}, {725, 0, 5}, {-90, 1000, 990},
		{33, std::numeric_limits<double>::quiet_NaN(), 33}, {33, -std::numeric_limits<double>::infinity(), 33}};
	for(const Case& c : cases)
		EXPECT_EQ(ParamEditorView::nearestEquivalentAngle(c.b, c.a), c.expected) << c.b << " near " << c.a;
}

TEST(ParamEditorView, PicturesShowBlackWithoutAWorldFramesInTheirColourAndLabelsOnceSelected)
{
	REQUIRE_GL_APPLICATION();
	// Braces, because with parentheses this would declare a function.
	ShownView s{WorldNodeIFSRef()};
	s.view.updateGL();
	QImage image = s.view.grabFrameBuffer();
	ASSERT_EQ(image.size(), QSize(800, 800));
	// The whole area must be black, so without a world not even the grid or the axes are drawn.
	EXPECT_EQ(countColour(image, qRgb(0, 0, 0), 0), 800 * 800);

	WorldNodeIFSRef world = makeWorld(2);
	// Frame 0's x axis shaft lies along the centre of pixel row 339, clear of grid lines and the axes.
	setFrame(pre(world, 0), -0.6, 0.3025, 0, 1, 90, 0.5);
	// Its origin is at pixel column 520 and its x axis, 60 pixels long, runs along the centre of
	// row 539. The sample at column 535 is therefore on the shaft.
	setFrame(pre(world, 1), 0.6, -0.6975, 0, 0.3, 90, 0.3);
	s.view.setWorld(world);
	s.view.updateGL();
	image = s.view.grabFrameBuffer();

	float rgb[3];
	hsvToRGB((float)(1.0 / 3 * 360 + 249.025284), 0.75f, 0.7f, rgb);
	const QRgb unselected = qRgb((int)std::lround(rgb[0] * 255), (int)std::lround(rgb[1] * 255), (int)std::lround(rgb[2] * 255));
	EXPECT_TRUE(colourNear(image, 330, 339, 0, unselected, 6)) << std::hex << image.pixel(330, 339);
	EXPECT_TRUE(colourNear(image, 430, 339, 0, unselected, 6)) << std::hex << image.pixel(430, 339);
	hsvToRGB((float)(5.0 / 6 * 360 + 249.025284), 0.75f, 0.7f, rgb);
	const QRgb second = qRgb((int)std::lround(rgb[0] * 255), (int)std::lround(rgb[1] * 255), (int)std::lround(rgb[2] * 255));
	EXPECT_TRUE(colourNear(image, 520 + 15, 539, 0, second, 6)) << std::hex << image.pixel(535, 539);

	// The labels sit 8 pixels beyond each axis end of the selected frame: x at pixel (488, 339), y at
	// (280, 231).
	const QRgb white = qRgb(255, 255, 255);
	// Counts nearly white pixels in a 17 x 17 square, so a label is found without relying on its
	// exact glyph shape.
	auto whiteAround = [&](const QImage& im, int cx, int cy) {
		int n = 0;
		for(int y = cy - 8; y <= cy + 8; ++y)
			for(int x = cx - 8; x <= cx + 8; ++x)
				n += colourNear(im, x, y, 0, white, 20);
		return n;
	};
	EXPECT_EQ(whiteAround(image, 488, 339), 0);
	EXPECT_EQ(whiteAround(image, 280, 231), 0);

	press(&s.view, QPoint(280, 339)); // Frame 0's origin.
	release(&s.view, QPoint(280, 339));
	s.view.updateGL();
	image = s.view.grabFrameBuffer();
	EXPECT_GT(whiteAround(image, 488, 339), 10);
	EXPECT_GT(whiteAround(image, 280, 231), 10);
	// Selection keeps the hue and changes only saturation and value, from 0.75 and 0.7 to 0.35 and
	// 0.9.
	hsvToRGB((float)(1.0 / 3 * 360 + 249.025284), 0.35f, 0.9f, rgb);
	const QRgb selected = qRgb((int)std::lround(rgb[0] * 255), (int)std::lround(rgb[1] * 255), (int)std::lround(rgb[2] * 255));
	EXPECT_TRUE(colourNear(image, 430, 339, 0, selected, 6)) << std::hex << image.pixel(430, 339);
}

TEST(ParamEditorView, TheSelectedFramesMotionPathIsDrawnInItsColour)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(1);
	WorldNodeAffine2& a = pre(world, 0);
	// Axes of 40 pixels keep the frame's own lines away from the sampled pixel (280, 360): from
	// the path's start at row 500 the y axis reaches only row 460.
	setFrame(a, 0, 0, 0, 0.2, 90, 0.2);
	// A straight path up the centre of pixel column 280, from y = -0.5 to 0.5.
	a.offset->val_curve = new WorldNodeVec2Curve("val_curve");
	a.offset->val_curve->setKnots({0, 1}, {{-0.5975f, -0.5f}, {-0.5975f, 0.5f}});
	a.updateAnimation(world->makeAnimationContext(0));
	ShownView s(world);

	float rgb[3];
	hsvToRGB((float)(1.0 / 3 * 360 + 249.025284), 0.35f, 0.9f, rgb);
	const QRgb selected = qRgb((int)std::lround(rgb[0] * 255), (int)std::lround(rgb[1] * 255), (int)std::lround(rgb[2] * 255));
	// The picture before the selection is the control: the same pixel must not have the path's
	// colour yet.
	s.view.updateGL();
	QImage image = s.view.grabFrameBuffer();
	EXPECT_FALSE(colourNear(image, 280, 360, 0, selected, 6)) << std::hex << image.pixel(280, 360);

	WorldNodeRef a_ref = &a;
	s.view.selectedNodeUpdatedSlot(a_ref);
	s.view.updateGL();
	image = s.view.grabFrameBuffer();
	EXPECT_TRUE(colourNear(image, 280, 360, 0, selected, 6)) << std::hex << image.pixel(280, 360);
}

TEST(ParamEditorView, HoverFollowsTheMouseAndShowsTheMoveCross)
{
	REQUIRE_GL_APPLICATION();
	WorldNodeIFSRef world = makeWorld(1);
	setFrame(pre(world, 0), -0.6, 0.3025, 0, 1, 90, 0.5);
	ShownView s(world);
	const QRgb grey = qRgb(153, 153, 153);

	// One pixel beside the origin, so the hover need not be exact.
	hoverTo(&s.view, QPoint(281, 339)); // Frame 0's origin.
	EXPECT_EQ(s.view.hoveredNode().getPointer(), &pre(world, 0));
	EXPECT_EQ(s.view.hoveredHandle().point, 0);
	s.view.updateGL();
	QImage image = s.view.grabFrameBuffer();
	// The move cross's left arrow runs from 30 to 90 pixels left of the origin, along row 339.
	EXPECT_TRUE(colourNear(image, 240, 339, 0, grey, 8)) << std::hex << image.pixel(240, 339);

	hoverTo(&s.view, QPoint(700, 700));
	EXPECT_TRUE(s.view.hoveredNode().isNull());
	EXPECT_FALSE(s.view.hoveredHandle().any());
	s.view.updateGL();
	image = s.view.grabFrameBuffer();
	EXPECT_FALSE(colourNear(image, 240, 339, 0, grey, 8)) << std::hex << image.pixel(240, 339);
	// Hovering changes only what is drawn and sends none of the recorded signals.
	EXPECT_TRUE(s.events.empty());
}
