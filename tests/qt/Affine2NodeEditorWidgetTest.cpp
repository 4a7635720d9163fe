#include "qt/Affine2NodeEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"

#include "tests/qt/MouseDrag.h"
#include "tests/qt/QtTestApp.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

AnimationContext at(float t)
{
	AnimationContext c;
	c.time = t;
	return c;
}

struct Recorder
{
	explicit Recorder(Affine2NodeEditorWidget* w)
	{
		QObject::connect(w, &Affine2NodeEditorWidget::valueChanged, [this](bool b) { log.push_back(b ? "T" : "F"); });
		QObject::connect(w, &Affine2NodeEditorWidget::rebuildNeeded, [this]() { log.push_back("R"); });
	}
	std::vector<std::string> log;
};

} // namespace

TEST(Affine2NodeEditorWidgetTest, FormShowsTheNodesNumbers)
{
	ensureQtApplication();
	WorldNodeAffine2Ref a = new WorldNodeAffine2("Pre affine");
	a->x_axis_angle->value = 30;
	a->x_axis_length->value = 0.5;
	a->y_axis_angle->value = 120;
	a->y_axis_length->value = 2;
	a->offset->x = -0.25;
	a->offset->y = 0.75;
	Affine2NodeEditorWidget w(a, at(0));
	Recorder r(&w);

	EXPECT_EQ(w.objectName(), "Affine2NodeEditorWidget");
	EXPECT_EQ(w.windowTitle(), "Form");
	EXPECT_TRUE(w.qt_metacast("Ui_Affine2NodeEditorWidget"));
	struct Field { LumerinDoubleSpinBox* box; double value, min, max, step; };
	const Field fields[] = {
		{w.XAngleDoubleSpinBox, 30, -360000, 360000, 1.0},
		{w.XLengthDoubleSpinBox, 0.5, -100000, 100000, 0.1},
		{w.YAngleDoubleSpinBox, 120, -360000, 360000, 1.0},
		{w.YLengthDoubleSpinBox, 2, -100000, 100000, 0.1},
		{w.xOffsetDoubleSpinBox, -0.25, -10000000, 10000000, 0.05},
		{w.yOffsetDoubleSpinBox, 0.75, -10000000, 10000000, 0.05},
	};
	for(const Field& f : fields)
	{
		SCOPED_TRACE(f.box->objectName().toStdString());
		EXPECT_EQ(f.box->value(), f.value);
		EXPECT_EQ(f.box->minimum(), f.min);
		EXPECT_EQ(f.box->maximum(), f.max);
		EXPECT_EQ(f.box->singleStep(), f.step);
		EXPECT_EQ(f.box->decimals(), 12);
	}
	w.show();
	EXPECT_FALSE(w.interactionWidget->isVisible());
	EXPECT_TRUE(w.XAxisWidget->isVisible());

	// Showing the node writes and reports nothing.
	EXPECT_TRUE(r.log.empty());
	EXPECT_TRUE(a->x_axis_angle->val_curve.isNull());
	EXPECT_EQ(a->x_axis_angle->value, 30);

	// Without a node: the form's initial values and the interaction row; changes are ignored.
	Affine2NodeEditorWidget none(WorldNodeRef(), at(0));
	Recorder rn(&none);
	EXPECT_EQ(none.YAngleDoubleSpinBox->value(), 90.0);
	EXPECT_EQ(none.XLengthDoubleSpinBox->value(), 1.0);
	EXPECT_EQ(none.interactionModeComboBox->count(), 1);
	EXPECT_EQ(none.interactionModeComboBox->itemText(0), "None");
	none.XAngleDoubleSpinBox->setValue(5);
	none.xOffsetDoubleSpinBox->setValue(5);
	EXPECT_TRUE(rn.log.empty());
}

TEST(Affine2NodeEditorWidgetTest, ChangesAutoKeyAtTheShownTime)
{
	ensureQtApplication();
	WorldNodeAffine2Ref a = new WorldNodeAffine2("Pre affine");
	Affine2NodeEditorWidget w(a, at(2));
	Recorder r(&w);

	// An unanimated angle changed at time 2 gets a curve with knots at 0 and 2.
	w.XAngleDoubleSpinBox->setValue(45);
	ASSERT_TRUE(a->x_axis_angle->val_curve.nonNull());
	const std::vector<CurveKnot>& k = a->x_axis_angle->val_curve->knots;
	ASSERT_EQ(k.size(), 2u);
	EXPECT_EQ(k[0].time, 0.f);
	EXPECT_EQ(k[0].value, 0.f);
	EXPECT_EQ(k[1].time, 2.f);
	EXPECT_EQ(k[1].value, 45.f);
	EXPECT_EQ(r.log, (std::vector<std::string>{"R", "T"}));

	// Setting the number that is shown writes nothing.
	r.log.clear();
	w.updateFromNode(at(2));
	w.XAngleDoubleSpinBox->setValue(45);
	w.YLengthDoubleSpinBox->setValue(1.0);
	EXPECT_TRUE(r.log.empty());

	// Offset x at a time between two knots: a knot with the new x and the current y.
	a->offset->setValueAtTime(0, 0, 0);
	a->offset->setValueAtTime(2, 2, 2); // (0, 0) at 0 to (2, 2) at 2.
	a->offset->updateAnimation(at(1));
	w.updateFromNode(at(1));
	double cx, cy;
	a->offset->valueAtTime(1, false, cx, cy);
	EXPECT_DOUBLE_EQ(w.yOffsetDoubleSpinBox->value(), cy);
	w.xOffsetDoubleSpinBox->setValue(1.5);
	const std::vector<Vec2CurveKnot>& ok = a->offset->val_curve->knots;
	ASSERT_EQ(ok.size(), 3u);
	EXPECT_EQ(ok[1].time, 1.f);
	EXPECT_EQ(ok[1].x, 1.5f);
	EXPECT_EQ(ok[1].y, (float)cy);
	EXPECT_EQ(r.log, (std::vector<std::string>{"R", "T"}));

	// Regression: y changed right after x made the offset's curve used to read x from the curve's unbuilt table.
	WorldNodeAffine2Ref b = new WorldNodeAffine2("Post affine");
	b->offset->x = 3;
	b->offset->y = 4;
	Affine2NodeEditorWidget wb(b, at(2));
	wb.xOffsetDoubleSpinBox->setValue(6);
	wb.yOffsetDoubleSpinBox->setValue(8);
	const std::vector<Vec2CurveKnot>& bk = b->offset->val_curve->knots;
	ASSERT_EQ(bk.size(), 2u);
	EXPECT_EQ(bk[1].x, 6.f);
	EXPECT_EQ(bk[1].y, 8.f);
	EXPECT_EQ(bk[0].x, 3.f);
	EXPECT_EQ(bk[0].y, 4.f);
}

// A drag's values are unfinished changes and its release one finished change (each dragged pixel was one).
TEST(Affine2NodeEditorWidgetTest, DraggedChangesAreReportedUnfinishedThenOneFinished)
{
	ensureQtApplication();
	WorldNodeAffine2Ref a = new WorldNodeAffine2("Pre affine");
	Affine2NodeEditorWidget w(a, at(0));
	w.resize(600, 200);
	w.show();
	Recorder r(&w);
	LumerinDoubleSpinBox* box = w.XLengthDoubleSpinBox;
	dragVertically(box, spinBoxTextPoint(box), 30); // Step 0.1: 0.01 per pixel.
	EXPECT_DOUBLE_EQ(a->x_axis_length->value, 1.3);
	std::vector<std::string> expected(30, "F");
	expected.push_back("T");
	EXPECT_EQ(r.log, expected);
}
