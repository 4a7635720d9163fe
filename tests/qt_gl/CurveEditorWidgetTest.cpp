/*
 * Drives a curve editor widget with synthetic mouse, wheel and key events, and checks the curve's
 * knots, the selected index and the signals sent. A test fills a curve, hands it to the editor and
 * aims at pixels computed from display coordinates. The editor changes that same curve object, so
 * results are read straight from its knots, while handlers log the signals in order. View settings
 * such as offset and zoom must be set before a pixel is computed, because the mapping uses them.
 * The last test reads the painted picture instead.
 */
#include "GLTestApp.h"

#include "qt/CurveEditorWidget.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

// A shown editor of size w x h with the view mapping pixel (px, py) to display (px / (w / 2) - 1, ...) at zoom
// 1 and offset 0, unless the test changes them.
struct ShownEditor
{
	CurveEditorWidget editor;
	// Signals in the order they were sent. Tests that check only the last action clear this log
	// just before it.
	std::vector<std::string> events;

	ShownEditor(int w, int h)
	{
		editor.resize(w, h);
		editor.show();
		EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
		// Painting is forced before the handlers are connected, so the log starts empty whatever
		// showing and painting the widget may send.
		editor.updateGL();
		// The handlers capture this struct's address, so it must stay where it was built while the
		// editor can still send signals.
		QObject::connect(&editor, &CurveEditorWidget::curveUpdated, [this](bool f) { events.push_back(f ? "updated(true)" : "updated(false)"); });
		QObject::connect(&editor, &CurveEditorWidget::curveUpdatedWithNumKnotsChanged, [this]() { events.push_back("knots"); });
		QObject::connect(&editor, &CurveEditorWidget::updatePreview, [this]() { events.push_back("preview"); });
		QObject::connect(&editor, &CurveEditorWidget::knotSelected, [this](bool s, int i) {
			events.push_back(std::string("selected(") + (s ? "scalar," : "vec2,") + std::to_string(i) + ")");
		});
		QObject::connect(&editor, &CurveEditorWidget::knotDeselected, [this]() { events.push_back("deselected"); });
		QObject::connect(&editor, &CurveEditorWidget::knotDoubleClicked, [this](int i) { events.push_back("double(" + std::to_string(i) + ")"); });
	}

	// Rounds to the nearest whole pixel, since mouse events are sent at integer positions. In a
	// 200 x 200 view at zoom 1 and offset 0, display (0.5, 0.5) gives pixel (150, 50).
	QPoint at(float x, float y) const
	{
		const QPointF p = editor.displayToWidget(x, y);
		return QPoint((int)std::lround(p.x()), (int)std::lround(p.y()));
	}
};

// Expected logs are written as (Events{...}) with outer parentheses, as the preprocessor would
// otherwise split the braced list at its commas into extra macro arguments.
typedef std::vector<std::string> Events;

} // namespace

TEST(CurveEditorWidget, PressOnKnotAndReleaseSelectsThenFinishes)
{
	// Must come before the first widget, which needs the application object, and stand in the test
	// body itself, because the skip works by returning from the enclosing function.
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200);
	WorldNodeCurveRef curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {1, 0}});
	s.editor.setCurve(curve, true);

	press(&s.editor, s.at(0.5f, 0.5f) + QPoint(3, 2)); // Within 8 pixels.
	EXPECT_TRUE(s.editor.isDragging());
	release(&s.editor, s.at(0.5f, 0.5f) + QPoint(3, 2));
	// There was no move in between, so no "preview" appears, yet the release still reports a
	// finished update.
	EXPECT_EQ(s.events, (Events{"selected(scalar,1)", "updated(true)"}));
	EXPECT_EQ(s.editor.selectedKnot(), 1);
	EXPECT_EQ(curve->knots.size(), 3u);

	// A double click on the selected knot reports it.
	sendMouse(&s.editor, QEvent::MouseButtonDblClick, s.at(0.5f, 0.5f), Qt::LeftButton, Qt::LeftButton);
	EXPECT_EQ(s.events.back(), "double(1)");
}

TEST(CurveEditorWidget, PressNearTheCurveInsertsAKnotWithoutChangingItsShape)
{
	REQUIRE_GL_APPLICATION();
	// 202 pixels: 101 insertion samples, spread 0.02 display units apart; with the offset the view shows
	// x in [-0.5, 1.5], so sample 50 lies at x = 0.5 under pixel 101.
	ShownEditor s(202, 202);
	s.editor.offset_x = -0.5f;
	s.editor.offset_y = -0.25f;
	WorldNodeCurveRef curve = makeCurve({{0, 0}, {1, 0.5f}});
	curve->knots[0].forw_tension = 1; // Some bend, so that a wrong insertion would show.
	s.editor.setCurve(curve, true);

	// The reference table is built before the press, because the press changes the knots it is
	// built from.
	RealCurveSplineTable before;
	ASSERT_TRUE(buildRealCurveTable(before, curve->knots, false, 0));
	const float expected_value = evalRealCurve(before, 0.5f, false);

	// The column is fixed at 101 to hit sample 50, which allows the exact comparison of the new
	// knot's time; only the row follows the curve.
	press(&s.editor, QPoint(101, s.at(0.5f, expected_value).y()));
	ASSERT_EQ(curve->knots.size(), 3u);
	EXPECT_EQ(curve->knots[1].time, 0.5f);
	EXPECT_EQ(curve->knots[1].value, expected_value);
	EXPECT_EQ(s.editor.selectedKnot(), 1);
	EXPECT_TRUE(s.editor.isDragging());
	// The new knot count is announced before the selection, so a listener knows of the knot before
	// it receives its index.
	EXPECT_EQ(s.events, (Events{"knots", "selected(scalar,1)"}));

	RealCurveSplineTable after;
	ASSERT_TRUE(buildRealCurveTable(after, curve->knots, false, 0));
	for(float t : {0.f, 0.1f, 0.25f, 0.5f, 0.75f, 1.f})
		EXPECT_NEAR(evalRealCurve(after, t, false), evalRealCurve(before, t, false), 0.02f) << t;
}

TEST(CurveEditorWidget, PressAwayFromTheCurveDeselectsAndOtherButtonsSelectNothing)
{
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200);
	WorldNodeCurveRef curve = makeCurve({{0, 0}, {1, 0}});
	s.editor.setCurve(curve, true);

	// This pixel lies exactly on the first knot, so only the button can be the reason that nothing
	// is selected.
	press(&s.editor, s.at(0.f, 0.f), Qt::RightButton);
	EXPECT_TRUE(s.events.empty());
	EXPECT_EQ(s.editor.selectedKnot(), -1);

	// The flat curve passes 50 pixels below this point. "deselected" is sent although nothing was
	// selected, and the release adds no update because no drag began.
	press(&s.editor, s.at(0.5f, 0.5f));
	release(&s.editor, s.at(0.5f, 0.5f));
	EXPECT_EQ(s.events, (Events{"deselected"}));
	EXPECT_FALSE(s.editor.isDragging());
	EXPECT_EQ(curve->knots.size(), 2u);
}

TEST(CurveEditorWidget, DraggingAKnotPastItsNeighbourResortsAndKeepsItSelected)
{
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200); // Pixel (px, py) shows display (px / 100 - 1, 1 - py / 100).
	WorldNodeCurveRef curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}}, true);
	s.editor.setCurve(curve, true);

	press(&s.editor, QPoint(100, 100));
	// Display (0.5, 0.5), exactly on the neighbour: for this step two knots share the same time.
	dragTo(&s.editor, QPoint(150, 50));
	dragTo(&s.editor, QPoint(175, 25)); // Display (0.75, 0.75): past the knot at 0.5.
	release(&s.editor, QPoint(175, 25));

	ASSERT_EQ(curve->knots.size(), 3u);
	EXPECT_EQ(curve->knots[0].time, 0.5f);
	EXPECT_FLOAT_EQ(curve->knots[1].time, 0.75f);
	EXPECT_FLOAT_EQ(curve->knots[1].value, 0.75f);
	// The selection moves from index 0 to 1 with the re-sorted knot, and the log below shows no
	// second "selected" for it.
	EXPECT_EQ(s.editor.selectedKnot(), 1);
	EXPECT_EQ(s.events, (Events{"selected(scalar,0)", "preview", "preview", "updated(true)"}));
	// The node's own table follows the drag, so the render sees the moved knot.
	EXPECT_NEAR(curve->evaluate(0.75f, false), 0.75f, 1e-6f);
}

TEST(CurveEditorWidget, DeleteRemovesOnlyAValidSelectedKnotOfACurveWithMoreThanTwo)
{
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200);
	WorldNodeCurveRef curve = makeCurve({{-0.5f, 0}, {0, 0.5f}, {0.5f, 0}, {0.9f, 0.2f}});
	s.editor.setCurve(curve, true);

	// A stale selection: the knot was removed behind the editor's back.
	press(&s.editor, s.at(0.9f, 0.2f));
	release(&s.editor, s.at(0.9f, 0.2f));
	ASSERT_EQ(s.editor.selectedKnot(), 3);
	// Three knots remain, with indices 0 to 2, while the editor still holds 3. Deleting must check
	// the index against the current size.
	curve->knots.pop_back();
	s.events.clear();
	pressKey(&s.editor, Qt::Key_Delete);
	EXPECT_EQ(curve->knots.size(), 3u);
	EXPECT_TRUE(s.events.empty());

	press(&s.editor, s.at(0.f, 0.5f));
	release(&s.editor, s.at(0.f, 0.5f));
	s.events.clear();
	pressKey(&s.editor, Qt::Key_Delete);
	ASSERT_EQ(curve->knots.size(), 2u);
	EXPECT_EQ(curve->knots[0].time, -0.5f);
	EXPECT_EQ(curve->knots[1].time, 0.5f);
	EXPECT_EQ(s.editor.selectedKnot(), -1);
	// The selection is cleared along with the knot, but only the count change is reported, without
	// "deselected".
	EXPECT_EQ(s.events, (Events{"knots"}));

	// Selects a valid knot, so the refusal that follows comes from the minimum of two knots and
	// not from a missing selection.
	press(&s.editor, s.at(0.5f, 0.f));
	release(&s.editor, s.at(0.5f, 0.f));
	s.events.clear();
	pressKey(&s.editor, Qt::Key_Delete);
	EXPECT_EQ(curve->knots.size(), 2u);
	EXPECT_TRUE(s.events.empty());
}

TEST(CurveEditorWidget, WheelZoomsAboutTheCursorWithinBounds)
{
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200);
	const QPoint cursor(150, 60);
	float x0, y0;
	s.editor.widgetToDisplay(cursor, x0, y0);

	wheel(&s.editor, cursor, 120);
	// A notch changes the zoom by 24 percent: a factor of 1.24 in and 0.76 out. These are not
	// inverses (1.24 * 0.76 = 0.9424), so the zoom is set back to 1 before the other direction is
	// checked.
	EXPECT_FLOAT_EQ(s.editor.zoom, 1.24f);
	float x1, y1;
	s.editor.widgetToDisplay(cursor, x1, y1);
	EXPECT_NEAR(x1, x0, 1e-5f);
	EXPECT_NEAR(y1, y0, 1e-5f);

	s.editor.zoom = 1;
	wheel(&s.editor, cursor, -120);
	EXPECT_FLOAT_EQ(s.editor.zoom, 0.76f);
	for(int i = 0; i < 50; ++i)
		wheel(&s.editor, cursor, -120);
	EXPECT_EQ(s.editor.zoom, CurveEditorWidget::MIN_ZOOM);

	// Hundreds of notches in leave a usable view: the zoom stops at its ceiling and a notch out works again.
	for(int i = 0; i < 600; ++i)
		wheel(&s.editor, cursor, 120);
	EXPECT_EQ(s.editor.zoom, CurveEditorWidget::MAX_ZOOM);
	// 600 notches would multiply the zoom by about 1e56, beyond the range of a float, so without
	// the ceiling it would become infinite.
	EXPECT_TRUE(std::isfinite(s.editor.offset_x) && std::isfinite(s.editor.offset_y));
	float x2, y2;
	// Measured again here, since the many notches at the bounds may have shifted the point under
	// the cursor through rounding.
	s.editor.widgetToDisplay(cursor, x2, y2);
	wheel(&s.editor, cursor, -120);
	EXPECT_FLOAT_EQ(s.editor.zoom, CurveEditorWidget::MAX_ZOOM * 0.76f);
	float x3, y3;
	s.editor.widgetToDisplay(cursor, x3, y3);
	EXPECT_NEAR(x3, x2, 1e-5f);
	EXPECT_NEAR(y3, y2, 1e-5f);
}

TEST(CurveEditorWidget, ResetGivesFlatOrIdentityKnots)
{
	REQUIRE_GL_APPLICATION();
	// This editor is never shown: a reset works on the knots alone and needs no painted view.
	CurveEditorWidget editor;
	WorldNodeCurveRef curve = makeCurve({{0, 0.3f}, {0.4f, 1}, {1, 0.2f}});
	QSignalSpy spy(&editor, &CurveEditorWidget::curveUpdatedWithNumKnotsChanged);

	editor.setCurve(curve, true);
	editor.resetCurve();
	ASSERT_EQ(curve->knots.size(), 2u);
	for(int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(curve->knots[i].time, (float)i);
		EXPECT_EQ(curve->knots[i].value, 0.f);
		EXPECT_EQ(curve->knots[i].back_tension, 0.f);
		EXPECT_EQ(curve->knots[i].forw_tension, 0.f);
	}

	// The second argument decides the reset shape: true gave two flat knots at 0, false gives five
	// on the identity line.
	editor.setCurve(curve, false);
	editor.resetCurve();
	ASSERT_EQ(curve->knots.size(), 5u);
	EXPECT_EQ(curve->knots[2].time, 0.5f);
	EXPECT_EQ(curve->knots[2].value, 0.5f);
	EXPECT_EQ(spy.count(), 2);
}

TEST(CurveEditorWidget, Vec2CurveInsertsBothComponentsAndDragsThePickedOne)
{
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200);
	WorldNodeVec2CurveRef curve = new WorldNodeVec2Curve("val_curve");
	// Both components are flat, x at 0.5 and y at -0.5, so they lie 100 pixels apart and a press
	// can only mean one of them.
	curve->setKnots({-1, 1}, {{0.5f, -0.5f}, {0.5f, -0.5f}});
	s.editor.setVec2Curve(curve);

	press(&s.editor, s.at(0.f, -0.5f)); // On the flat y component, far from any knot.
	ASSERT_EQ(curve->knots.size(), 3u);
	EXPECT_EQ(curve->knots[1].x, 0.5f);
	EXPECT_EQ(curve->knots[1].y, -0.5f);
	EXPECT_EQ(s.events, (Events{"knots", "selected(vec2,1)"}));

	dragTo(&s.editor, QPoint(100, 125)); // Display (0, -0.25).
	release(&s.editor, QPoint(100, 125));
	EXPECT_FLOAT_EQ(curve->knots[1].y, -0.25f);
	// The insertion added one knot holding both components, but the drag moves only the picked
	// one; x keeps its value.
	EXPECT_EQ(curve->knots[1].x, 0.5f);
	EXPECT_EQ(curve->knots[1].time, 0.f);
	EXPECT_EQ(s.events.back(), "updated(true)");
}

namespace
{
// Adds no data; the using declarations only let a test call the two paint handlers directly.
struct TinyEditor : CurveEditorWidget
{
	using CurveEditorWidget::paintGL;
	using CurveEditorWidget::resizeGL;
};
} // namespace

TEST(CurveEditorWidget, AViewTooSmallForTwoSamplesInsertsNothing)
{
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200);
	TinyEditor& editor = static_cast<TinyEditor&>(s.editor);
	WorldNodeCurveRef curve = makeCurve({{0, 0}, {1, 1}});
	editor.setCurve(curve, true);
	// With one insertion sample per two pixels, as in the 202 pixel view above, neither size
	// reaches two samples.
	for(int size : {3, 1})
	{
		// The handlers are called directly and not through updateGL, so the test must make the
		// OpenGL context current itself.
		editor.makeCurrent();
		editor.resizeGL(size, size);
		editor.paintGL();
		press(&editor, QPoint(1, 1));
		release(&editor, QPoint(1, 1));
		EXPECT_EQ(curve->knots.size(), 2u) << size;
	}
}

TEST(CurveEditorWidget, PicturesShowRibbonKnotsAndTheWrappedFirstKnot)
{
	REQUIRE_GL_APPLICATION();
	ShownEditor s(200, 200);
	s.editor.offset_x = 0.25f; // Display x from -1.25 to 0.75.
	WorldNodeCurveRef curve = makeCurve({{-1, 0.5f}, {0, -0.25f}}, true);
	s.editor.wrap = true;
	// The period is range_end - range_start = 1.5, so the knot at -1 appears again at 0.5, inside
	// the view.
	s.editor.range_start = 0;
	s.editor.range_end = 1.5f;
	s.editor.setCurve(curve, true);
	// Grabbing reads the frame buffer as it is, so the changed view has to be painted first.
	s.editor.updateGL();
	const QImage image = s.editor.grabFrameBuffer();
	ASSERT_EQ(image.size(), QSize(200, 200));

	const QPoint k0 = s.at(-1, 0.5f);
	const QPoint k1 = s.at(0, -0.25f);
	const QPoint ghost = s.at(0.5f, 0.5f); // The first knot one period (1.5) later.
	const QRgb orange = qRgb(244, 160, 28);
	const QRgb dim_orange = qRgb(122, 80, 14);
	// Half of each orange channel. The tolerances keep the two apart: red is at most 122 + 30 =
	// 152 for the dim colour and at least 244 - 40 = 204 for the full one.
	EXPECT_TRUE(colourNear(image, k0.x() + 4, k0.y(), 2, orange, 40));
	EXPECT_TRUE(colourNear(image, k1.x() + 4, k1.y(), 2, orange, 40));
	EXPECT_TRUE(colourNear(image, ghost.x() + 4, ghost.y(), 2, dim_orange, 30));
	EXPECT_FALSE(colourNear(image, ghost.x() + 4, ghost.y(), 2, orange, 40));
	// The ribbon between the knots is white.
	RealCurveSplineTable wrapped;
	// Uses the editor's wrap setting and period, because wrapping can change the curve's slope at
	// the knots and with it the height at the middle.
	ASSERT_TRUE(buildRealCurveTable(wrapped, curve->knots, true, 1.5f));
	const QPoint mid = s.at(-0.5f, evalRealCurve(wrapped, -0.5f, true));
	EXPECT_TRUE(colourNear(image, mid.x(), mid.y(), 3, qRgb(255, 255, 255), 60));
}
