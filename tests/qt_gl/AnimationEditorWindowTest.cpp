/*
 * Drives a real animation editor window through its widgets and slots, and checks what reaches the
 * world's nodes, the curve editor and the emitted signals. A test builds a small world, hands it
 * over with setWorld, then selects a node to fill the parameter list; making a list item current
 * puts that parameter's curve in the curve editor. Signal spies are attached after this setup so
 * that their counts cover just the edits under test. The GL application must be ready before an
 * Editor is constructed, and the pointer tests also need the window exposed and painted before
 * they convert curve positions to pixels.
 */
#include "GLTestApp.h"

#include "qt/AnimationEditorWindow.h"
#include "utils/PCG32.h"
#include "world/NewWorld.h"
#include "world/WorldNodeFlam3Shader.h"
#include "world/WorldNodeFlam3Transform.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Nebulith;

namespace
{

// The generator has fixed seeds, so runs are repeatable. Two iterators are added so that a test
// can move between nodes of the same kind, and both get a transform and a shader because the
// helpers and tests dereference them without checking.
WorldNodeIFSRef makeWorld()
{
	PCG32 rng(3, 1);
	WorldNodeIFSRef world = newEmptyWorld(WorldNodeIFSRef(), 3, 64, 64, rng);
	for(int i = 0; i < 2; ++i)
	{
		Reference<WorldNodeIterator> it = new WorldNodeIterator("iterator");
		it->transform = new WorldNodeFlam3Transform("transform");
		it->shader = new WorldNodeFlam3Shader("shader");
		world->iterators->addChild(it);
	}
	return world;
}

WorldNodeAffine2Ref preAffine(const WorldNodeIFSRef& world, int i)
{
	return world->iterators->children[i].downcast<WorldNodeIterator>()->transform->pre_affine;
}

// Returns null when no row has this text, and callers use the result unchecked, so the name must
// be in the list for the selected node. Look items up again after selecting a node instead of
// keeping pointers.
QListWidgetItem* itemNamed(AnimationEditorWindow& w, const QString& name)
{
	for(int i = 0; i < w.paramListWidget->count(); ++i)
		if(w.paramListWidget->item(i)->text() == name)
			return w.paramListWidget->item(i);
	return nullptr;
}

// Member order matters: the window holds a pointer to settings, whose file lives in dir, so the
// window must be destroyed first and the directory last. The private ini file gives each Editor
// empty settings and leaves the user's own untouched.
struct Editor
{
	QTemporaryDir dir;
	QSettings settings;
	AnimationEditorWindow window;

	Editor() : settings(dir.filePath("settings.ini"), QSettings::IniFormat), window(nullptr, &settings) {}
};

} // namespace

TEST(AnimationEditorWindow, CheckingAParameterAnimatesItOnceAndUncheckingKeepsTheFirstKnot)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	WorldNodeIFSRef world = makeWorld();
	world->anim_length = new WorldNodeReal("anim_length", 4);
	e.window.setWorld(world);
	WorldNodeAffine2Ref affine = preAffine(world, 0);
	// Set before the box is checked, so that finding 2.5 in both new knots shows the static value
	// was copied into the curve.
	affine->x_axis_length->value = 2.5;
	e.window.setSelectedNode(affine);
	ASSERT_EQ(e.window.paramListWidget->count(), 5);
	EXPECT_EQ(e.window.paramCurveEditorGroupBox->title(), "Parameter curve editor - Pre affine");
	QSignalSpy rebuilds(&e.window, &AnimationEditorWindow::rebuildNeededSignal);

	QListWidgetItem* item = itemNamed(e.window, "x_axis_length");
	e.window.paramListWidget->setCurrentItem(item); // A click on the box makes the item current too.
	item->setCheckState(Qt::Checked);
	ASSERT_TRUE(affine->x_axis_length->val_curve.nonNull());
	const std::vector<CurveKnot>& knots = affine->x_axis_length->val_curve->knots;
	// Two knots, at times 0 and 1, although the animation length is 4: the starting curve does not
	// stretch to the length.
	ASSERT_EQ(knots.size(), 2u);
	EXPECT_TRUE(affine->x_axis_length->val_curve->time_curve);
	for(int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(knots[i].time, (float)i);
		EXPECT_EQ(knots[i].value, 2.5f);
		EXPECT_EQ(knots[i].back_tension, 1.f);
		EXPECT_EQ(knots[i].forw_tension, 1.f);
	}
	EXPECT_EQ(rebuilds.count(), 1);
	EXPECT_EQ(e.window.curveEditor->getCurve(), affine->x_axis_length->val_curve);
	EXPECT_EQ(e.window.curveEditor->curve_scale_y, 1.f);

	// Checked again while animated: nothing.
	const WorldNodeCurve* curve = affine->x_axis_length->val_curve.getPointer();
	// The slot is called directly because setting an already checked item to Qt::Checked changes
	// nothing and would emit no signal.
	e.window.on_paramListWidget_itemChanged(item);
	EXPECT_EQ(affine->x_axis_length->val_curve.getPointer(), curve);
	EXPECT_EQ(rebuilds.count(), 1);

	// Unchecking at another time keeps the first knot's value, not the value at the current time.
	affine->x_axis_angle->val_curve = makeCurve({{0, 10}, {2, 50}}, true);
	// The curve was attached to the node behind the window's back, so the node is selected again
	// to bring the check boxes up to date.
	e.window.setSelectedNode(affine);
	EXPECT_EQ(e.window.paramListWidget->currentItem()->text(), "x_axis_length"); // The last shown one.
	EXPECT_EQ(itemNamed(e.window, "x_axis_angle")->checkState(), Qt::Checked);
	// With no frame rate in the world the window uses 30, so frame 30 is time 1, halfway between
	// the knots at 0 and 2. The curve has left 10 there, which makes the two possible results
	// distinguishable.
	e.window.setFrame(30);
	itemNamed(e.window, "x_axis_angle")->setCheckState(Qt::Unchecked);
	EXPECT_TRUE(affine->x_axis_angle->val_curve.isNull());
	EXPECT_EQ(affine->x_axis_angle->value, 10.0);
	EXPECT_EQ(rebuilds.count(), 2);
}

TEST(AnimationEditorWindow, VectorParametersAndNodesOfTheSameKindKeepTheParameterShown)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	WorldNodeIFSRef world = makeWorld();
	e.window.setWorld(world);
	// The components differ from each other, so a swap of x and y in the new knots would be
	// caught.
	preAffine(world, 0)->offset->x = 0.25;
	preAffine(world, 0)->offset->y = -1;
	e.window.setSelectedNode(preAffine(world, 0));
	e.window.paramListWidget->setCurrentItem(itemNamed(e.window, "offset"));
	itemNamed(e.window, "offset")->setCheckState(Qt::Checked);
	const WorldNodeVec2CurveRef curve = preAffine(world, 0)->offset->val_curve;
	ASSERT_TRUE(curve.nonNull());
	ASSERT_EQ(curve->knots.size(), 2u);
	EXPECT_EQ(curve->knots[1].time, 1.f);
	EXPECT_EQ(curve->knots[1].x, 0.25f);
	EXPECT_EQ(curve->knots[1].y, -1.f);
	EXPECT_EQ(e.window.curveEditor->getVec2Curve(), curve);

	// Another affine: the same parameter stays current (its curve is absent, so the editor shows none).
	e.window.setSelectedNode(preAffine(world, 1));
	EXPECT_EQ(e.window.paramListWidget->currentItem()->text(), "offset");
	EXPECT_TRUE(e.window.curveEditor->getVec2Curve().isNull());

	// A shader has three parameters; a list node none.
	WorldNodeRef shader = world->iterators->children[0].downcast<WorldNodeIterator>()->shader;
	e.window.setSelectedNode(shader);
	EXPECT_EQ(e.window.paramListWidget->count(), 3);
	e.window.setSelectedNode(world->iterators);
	// The list is not empty for such a node: a single row carries the message, so a count of 1
	// does not by itself mean one parameter.
	ASSERT_EQ(e.window.paramListWidget->count(), 1);
	EXPECT_EQ(e.window.paramListWidget->item(0)->text(), "Node has no editable parameters.");
	EXPECT_TRUE(e.window.curveEditor->getCurve().isNull() && e.window.curveEditor->getVec2Curve().isNull());
}

TEST(AnimationEditorWindow, FrameAndTimeRules)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	EXPECT_EQ(e.window.getCurrentTime(), 0.0);
	WorldNodeIFSRef world = makeWorld();
	world->anim_length = new WorldNodeReal("anim_length", 3.5);
	world->anim_fps = new WorldNodeReal("anim_fps", 24.9);
	e.window.setWorld(world);
	// The spin boxes show the fractional settings cut down to 3 and 24, but the frame maximum uses
	// the node values: 24.9 * 3.5 = 87.15, rounded up to 88, where the shown values would give 72.
	EXPECT_EQ(e.window.lengthSpinBox->value(), 3);
	EXPECT_EQ(e.window.FPSSpinBox->value(), 24);
	EXPECT_EQ(e.window.getFrameMaximum(), 88); // ceil(24.9 * 3.5): every frame of the animation.
	// A reset must read the nodes again; taking the numbers from the spin boxes would lose the
	// fractions and lower the maximum.
	e.window.resetTimeControls();
	EXPECT_EQ(e.window.getFrameMaximum(), 88);
	EXPECT_EQ(e.window.FPSSpinBox->value(), 24);

	std::vector<double> times;
	QObject::connect(&e.window, &AnimationEditorWindow::timeChanged, [&](double t) { times.push_back(t); });
	e.window.timeSlider->setValue(36);
	EXPECT_EQ(e.window.getFrame(), 36);
	// Time is the frame over the shown whole rate, 36 / 24 = 1.5; dividing by 24.9 would give
	// about 1.446.
	EXPECT_EQ(e.window.getCurrentTime(), 1.5);
	EXPECT_EQ(e.window.timeDoubleSpinBox->value(), 1.5);
	EXPECT_EQ(e.window.curveEditor->time_marker, 1.5f);
	// 1.52 * 24 = 36.48, which still falls on frame 36, so no second timeChanged is emitted.
	e.window.timeDoubleSpinBox->setValue(1.52); // Frame 36 still: nothing.
	EXPECT_EQ(times, (std::vector<double>{1.5}));
	e.window.timeDoubleSpinBox->setValue(2.0);
	EXPECT_EQ(e.window.getFrame(), 48);
	EXPECT_EQ(times.back(), 2.0);

	// A knot's time is reached exactly, also between frames.
	WorldNodeAffine2Ref affine = preAffine(world, 0);
	affine->offset->val_curve = new WorldNodeVec2Curve("val_curve");
	affine->offset->val_curve->setKnots({0, 1.01f}, {{0, 0}, {1, 1}});
	e.window.setSelectedNode(affine);
	// The offset must be the current parameter, because the knot index passed next refers to the
	// curve being shown.
	e.window.paramListWidget->setCurrentItem(itemNamed(e.window, "offset"));
	e.window.curveKnotDoubleClicked(1);
	// 1.01 * 24 = 24.24 gives frame 24, whose own time is 1.0, yet the reported time below is the
	// knot's. The comparison is with 1.01f because knot times are floats.
	EXPECT_EQ(e.window.getFrame(), 24);
	EXPECT_EQ(times.back(), 1.01f);
}

TEST(AnimationEditorWindow, SettingsFromFilesAreSanitisedAndMissingOnesTakeDefaults)
{
	REQUIRE_GL_APPLICATION();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	struct Case
	{
		// When a flag is false the node is left out of the world, which is a different case from a
		// node holding 0: a missing rate shows 30, a rate of 0 shows 1.
		bool has_length;
		double length;
		bool has_fps;
		double fps;
		int shown_length;
		int shown_fps;
	};
	// Lengths are held to 0..999999 and rates to 1..120. NaN takes the lower bound, and infinities
	// go to the bound on their side.
	const Case cases[] = {
		{false, 0, false, 0, 0, 30},
		{true, nan, true, nan, 0, 1},
		{true, -5, true, 0, 0, 1},
		{true, 1e300, true, 1e300, 999999, 120},
		{true, inf, true, -inf, 999999, 1},
		{true, 2, true, 0.5, 2, 1},
	};
	for(const Case& c : cases)
	{
		Editor e;
		WorldNodeIFSRef world = makeWorld();
		if(c.has_length)
			world->anim_length = new WorldNodeReal("anim_length", c.length);
		if(c.has_fps)
			world->anim_fps = new WorldNodeReal("anim_fps", c.fps);
		world->anim_exposure_time = new WorldNodeReal("anim_exposure_time", nan);
		// Loading a world and resetting the controls both read the nodes, so the two passes expect
		// the same limits to apply.
		for(int pass = 0; pass < 2; ++pass)
		{
			if(pass == 0)
				e.window.setWorld(world);
			else
				e.window.resetTimeControls();
			EXPECT_EQ(e.window.lengthSpinBox->value(), c.shown_length) << c.length << " pass " << pass;
			EXPECT_EQ(e.window.FPSSpinBox->value(), c.shown_fps) << c.fps << " pass " << pass;
			EXPECT_GE(e.window.getFrameMaximum(), 0);
			// The last frame is the hardest one for the time calculation: a rate of 0 or NaN
			// reaching the division would give a time that is not finite.
			e.window.setFrame(e.window.getFrameMaximum());
			EXPECT_TRUE(std::isfinite(e.window.getCurrentTime()));
			EXPECT_TRUE(std::isfinite(e.window.getExposureTime()));
		}
	}
}

TEST(AnimationEditorWindow, LengthEditRewritesTheSettingsAndControlsCreateMissingNodes)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	WorldNodeIFSRef world = makeWorld();
	e.window.setWorld(world);
	QSignalSpy params(&e.window, &AnimationEditorWindow::paramsUpdatedSignal);

	// FPS and exposure create their nodes when the world has none.
	e.window.FPSSpinBox->setValue(25);
	ASSERT_TRUE(world->anim_fps.nonNull());
	EXPECT_EQ(world->anim_fps->value, 25.0);
	e.window.exposureDoubleSpinBox->setValue(0.5);
	ASSERT_TRUE(world->anim_exposure_time.nonNull());
	EXPECT_EQ(world->anim_exposure_time->value, 0.5);
	// One report for the rate and one for the exposure; creating the missing node adds no extra
	// signal.
	EXPECT_EQ(params.count(), 2);

	WorldNodeAffine2Ref affine = preAffine(world, 0);
	// The knot at 7 lies beyond the length of 6 set below, to show that a length edit without
	// wrapping leaves knots where they are.
	affine->x_axis_angle->val_curve = makeCurve({{0, 0}, {7, 1}}, true);
	e.window.exposureShapeComboBox->setCurrentIndex(1);
	EXPECT_EQ(world->anim_exposure_shape->value, "triangular");
	e.window.lengthSpinBox->setValue(6);
	// QSpinBox emits editingFinished on Enter or loss of focus, not from setValue, so the test
	// emits it to commit the length.
	emit e.window.lengthSpinBox->editingFinished();
	ASSERT_TRUE(world->anim_length.nonNull());
	EXPECT_EQ(world->anim_length->value, 6.0);
	EXPECT_EQ(world->anim_fps->value, 25.0);
	EXPECT_EQ(world->anim_exposure_time->value, 0.5);
	EXPECT_EQ(world->anim_exposure_shape->value, "triangular");
	EXPECT_EQ(e.window.getFrameMaximum(), 150);
	EXPECT_EQ(affine->x_axis_angle->val_curve->knots[1].time, 7.f);
	// Rate, exposure, shape and length: four edits, one report each.
	EXPECT_EQ(params.count(), 4);

	// The same length again: nothing.
	const WorldNodeReal* length_node = world->anim_length.getPointer();
	emit e.window.lengthSpinBox->editingFinished();
	EXPECT_EQ(world->anim_length.getPointer(), length_node);
	EXPECT_EQ(params.count(), 4);

	// No frame rate below 1: the time stays finite.
	e.window.FPSSpinBox->setValue(0);
	EXPECT_EQ(e.window.FPSSpinBox->value(), 1);
	// The length is 6 and the rate now 1, so frame 3 is within range and stands for 3 / 1 = 3
	// seconds.
	e.window.setFrame(3);
	EXPECT_EQ(e.window.getCurrentTime(), 3.0);
}

TEST(AnimationEditorWindow, TensionsFollowTheSelectedKnotAndTheirEditsAreReported)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	WorldNodeIFSRef world = makeWorld();
	e.window.setWorld(world);
	WorldNodeAffine2Ref affine = preAffine(world, 0);
	affine->x_axis_length->val_curve = makeCurve({{0, 0.2f}, {1, 0.5f}, {2, 0.2f}}, true);
	// Only this knot differs from the others in back tension, so seeing 0.4 in the spin box later
	// identifies knot 1 as the source.
	affine->x_axis_length->val_curve->knots[1].back_tension = 0.4f;
	e.window.setSelectedNode(affine);
	e.window.paramListWidget->setCurrentItem(itemNamed(e.window, "x_axis_length"));
	QSignalSpy params(&e.window, &AnimationEditorWindow::paramsUpdatedSignal);

	EXPECT_FALSE(e.window.backTensionDoubleSpinBox->isEnabled());
	e.window.curveKnotSelected(true, 7); // Out of range: enabled, values untouched.
	EXPECT_TRUE(e.window.backTensionDoubleSpinBox->isEnabled());
	e.window.curveKnotDeselected();
	EXPECT_FALSE(e.window.forwTensionDoubleSpinBox->isEnabled());

	// A knot picked in the curve editor shows its tensions without writing them.
	e.window.resize(730, 411);
	e.window.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.window));
	CurveEditorWidget* editor = e.window.curveEditor;
	// Paints at once, so the widget has drawn the curve at its final size before positions are
	// converted to pixels.
	editor->updateGL();
	// Knot 1 is at time 1 and value 0.5; dividing by the editor's scales turns these into display
	// coordinates, and toPoint rounds to the pixel to press.
	const QPoint knot = editor->displayToWidget(1 / editor->curve_scale_x, 0.5f / editor->curve_scale_y).toPoint();
	ASSERT_TRUE(editor->rect().contains(knot));
	press(editor, knot);
	release(editor, knot);
	ASSERT_EQ(editor->selectedKnot(), 1);
	EXPECT_NEAR(e.window.backTensionDoubleSpinBox->value(), 0.4, 1e-6);
	// Taken after the click, so any report made by the click itself stays out of the comparison
	// below.
	const int after_click = params.count();
	e.window.forwTensionDoubleSpinBox->setValue(0.8);
	EXPECT_EQ(affine->x_axis_length->val_curve->knots[1].forw_tension, 0.8f);
	// Exact equality matters here: editing one tension must not write the other spin box's rounded
	// value back into the knot.
	EXPECT_EQ(affine->x_axis_length->val_curve->knots[1].back_tension, 0.4f);
	EXPECT_EQ(params.count(), after_click + 1);
}

TEST(AnimationEditorWindow, WrapTrimsBeyondTheLengthButNotWithoutALength)
{
	REQUIRE_GL_APPLICATION();
	// The same curves are used with a length of 10 and of 0; a length of 0 counts as no length,
	// and trimming to it would destroy the curves.
	for(double length : {10.0, 0.0})
	{
		Editor e;
		WorldNodeIFSRef world = makeWorld();
		world->anim_length = new WorldNodeReal("anim_length", length);
		WorldNodeAffine2Ref affine = preAffine(world, 0);
		// The two knots left at length 10 fit a span measured from the first knot: 11 - 1 = 10
		// stays and 11.5 - 1 = 10.5 goes. Measured from time 0, the knot at 11 would go too.
		affine->x_axis_angle->val_curve = makeCurve({{1, 0}, {11, 1}, {11.5f, 2}}, true);
		affine->offset->val_curve = new WorldNodeVec2Curve("val_curve");
		// A knot exactly at the limit is kept: 10 stays and 12 goes.
		affine->offset->val_curve->setKnots({0, 10, 12}, {{0, 0}, {1, 1}, {2, 2}});
		e.window.setWorld(world);
		QSignalSpy rebuilds(&e.window, &AnimationEditorWindow::rebuildNeededSignal);

		e.window.wrapAnimationCheckBox->setChecked(true);
		ASSERT_TRUE(world->wrap_anim.nonNull());
		EXPECT_TRUE(world->wrap_anim->value);
		EXPECT_TRUE(e.window.curveEditor->wrap);
		EXPECT_EQ(rebuilds.count(), 1);
		EXPECT_EQ(affine->x_axis_angle->val_curve->knots.size(), length > 0 ? 2u : 3u) << length;
		EXPECT_EQ(affine->offset->val_curve->knots.size(), length > 0 ? 2u : 3u) << length;
		e.window.wrapAnimationCheckBox->setChecked(false);
		EXPECT_FALSE(world->wrap_anim->value);
		// Trimming is permanent; turning wrapping off changes the flag but does not bring removed
		// knots back.
		EXPECT_EQ(affine->x_axis_angle->val_curve->knots.size(), length > 0 ? 2u : 3u) << length;
	}
}

TEST(AnimationEditorWindow, ANewWorldDropsTheOldNodesAndCurveEditsAreReported)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	WorldNodeIFSRef world = makeWorld();
	world->anim_length = new WorldNodeReal("anim_length", 2);
	e.window.setWorld(world);
	WorldNodeAffine2Ref affine = preAffine(world, 0);
	// Both knots have value 1, so the curve is flat and the point at time 1 lies on it, well away
	// from either knot. A press there therefore inserts a knot instead of picking one up.
	affine->x_axis_length->val_curve = makeCurve({{0, 1}, {2, 1}}, true);
	e.window.setSelectedNode(affine);
	e.window.paramListWidget->setCurrentItem(itemNamed(e.window, "x_axis_length"));
	ASSERT_EQ(e.window.curveEditor->getCurve(), affine->x_axis_length->val_curve);

	// A press on the curve between the knots inserts one (a rebuild) and the release finishes the edit.
	e.window.resize(730, 411);
	e.window.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.window));
	CurveEditorWidget* editor = e.window.curveEditor;
	editor->updateGL();
	QSignalSpy rebuilds(&e.window, &AnimationEditorWindow::rebuildNeededSignal);
	QSignalSpy params(&e.window, &AnimationEditorWindow::paramsUpdatedSignal);
	const QPointF on_curve = editor->displayToWidget(1.0f, 1.0f);
	press(editor, on_curve.toPoint());
	release(editor, on_curve.toPoint());
	EXPECT_EQ(affine->x_axis_length->val_curve->knots.size(), 3u);
	EXPECT_EQ(rebuilds.count(), 1);
	// Asserted because the next line indexes the first recorded signal.
	ASSERT_EQ(params.count(), 1);
	EXPECT_TRUE(params[0][0].toBool());
	// The inserted knot becomes the selected one, which is what enables the tension boxes.
	EXPECT_TRUE(e.window.backTensionDoubleSpinBox->isEnabled());

	e.window.setWorld(makeWorld());
	// The test still holds the old world and its curve, so an empty editor means the window let go
	// of them, not that they were destroyed.
	EXPECT_TRUE(e.window.curveEditor->getCurve().isNull());
	ASSERT_EQ(e.window.paramListWidget->count(), 1);
	EXPECT_EQ(e.window.paramListWidget->item(0)->text(), "Select a node in the World editor to animate its parameters.");
	EXPECT_FALSE(e.window.backTensionDoubleSpinBox->isEnabled());

	// Closing hides the window, which lives on.
	e.window.close();
	EXPECT_FALSE(e.window.isVisible());
	// Closing also stores the window geometry, in the settings object that was passed to the
	// constructor.
	EXPECT_TRUE(e.settings.contains("AnimationEditor/geometry"));
	e.window.show();
	EXPECT_TRUE(e.window.isVisible());
}
