#include "qt/LumerinDoubleSpinBox.h"

#include "tests/qt/MouseDrag.h"
#include "tests/qt/SpinBoxArrows.h"
#include "tests/qt/QtTestApp.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace
{

class TestSpinBox : public LumerinDoubleSpinBox
{
public:
	using LumerinDoubleSpinBox::textFromValue;
	QLineEdit* edit() const { return lineEdit(); }
};

struct Box : QtApplicationFirst
{
	Box()
	{
		box.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
		box.resize(120, 24);
		box.show();
	}
	QPoint centre() const { return spinBoxTextPoint(&box); }
	TestSpinBox box;
};

} // namespace

TEST(LumerinDoubleSpinBoxTest, TextHasNoGroupSeparatorsOrTrailingZeros)
{
	ensureQtApplication();
	TestSpinBox box;
	EXPECT_EQ(box.decimals(), 12);
	struct Case { QLocale locale; double value; const char* text; };
	const Case cases[] = {
		{QLocale(QLocale::English, QLocale::UnitedStates), 2.5, "2.5"},
		{QLocale(QLocale::English, QLocale::UnitedStates), 4, "4.0"},
		{QLocale(QLocale::English, QLocale::UnitedStates), 12345.678, "12345.678"},
		{QLocale(QLocale::English, QLocale::UnitedStates), 1234.5, "1234.5"},
		{QLocale(QLocale::English, QLocale::UnitedStates), -1234567, "-1234567.0"},
		{QLocale(QLocale::English, QLocale::UnitedStates), 0, "0.0"},
		{QLocale(QLocale::English, QLocale::UnitedStates), -0.25, "-0.25"},
		{QLocale(QLocale::English, QLocale::UnitedStates), 100, "100.0"},
		{QLocale(QLocale::German, QLocale::Germany), 1234.5, "1234,5"},
		{QLocale(QLocale::German, QLocale::Germany), 0.125, "0,125"},
	};
	for(const Case& c : cases)
	{
		box.setLocale(c.locale);
		EXPECT_EQ(box.textFromValue(c.value).toStdString(), c.text) << c.value;
	}
}

TEST(LumerinDoubleSpinBoxTest, DragChangesTheValueByATenthOfAStepPerPixel)
{
	Box b;
	b.box.setRange(-10, 10);
	b.box.setSingleStep(0.2);
	b.box.setValue(1.0);
	QSignalSpy changed(&b.box, SIGNAL(valueChanged(double)));
	QSignalSpy finished(&b.box, SIGNAL(dragFinished(double)));
	std::vector<bool> dragging_at_change;
	QObject::connect(&b.box, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
		[&](double) { dragging_at_change.push_back(b.box.isDragging()); });

	dragVertically(&b.box, b.centre(), 25);
	EXPECT_DOUBLE_EQ(b.box.value(), 1.5);
	EXPECT_FALSE(b.box.isDragging());
	EXPECT_EQ(changed.count(), 25);
	EXPECT_EQ(dragging_at_change, std::vector<bool>(25, true)); // false ... false for the editors.
	ASSERT_EQ(finished.count(), 1); // then one finished edit at the release
	EXPECT_DOUBLE_EQ(finished.at(0).at(0).toDouble(), 1.5);

	// After the release the arrows step by the single step in force before the press.
	EXPECT_DOUBLE_EQ(b.box.singleStep(), 0.2);
	QTest::keyClick(&b.box, Qt::Key_Up);
	EXPECT_DOUBLE_EQ(b.box.value(), 1.7);

	// Down past the minimum leaves the minimum.
	b.box.setValue(-9.0);
	dragVertically(&b.box, b.centre(), -80);
	EXPECT_DOUBLE_EQ(b.box.value(), -10.0);
	EXPECT_EQ(finished.count(), 2);

	// A press and release without a change reports no finished edit.
	dragVertically(&b.box, b.centre(), 0);
	EXPECT_EQ(finished.count(), 2);
	EXPECT_FALSE(b.box.isDragging());
}

// Regression: a right press used to start a drag whose release the context menu took, so that the value then
// followed the mouse on hover.
TEST(LumerinDoubleSpinBoxTest, RightButtonDoesNotDrag)
{
	Box b;
	b.box.setRange(-100, 100);
	b.box.setSingleStep(0.5);
	b.box.setValue(3.0);
	QSignalSpy changed(&b.box, SIGNAL(valueChanged(double)));
	const QPoint p = b.centre();
	sendMouse(&b.box, QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
	EXPECT_FALSE(b.box.isDragging());
	for(int i = 1; i <= 30; ++i)
		sendMouse(&b.box, QEvent::MouseMove, p - QPoint(0, i), Qt::NoButton, Qt::NoButton);
	EXPECT_DOUBLE_EQ(b.box.value(), 3.0);
	EXPECT_EQ(changed.count(), 0);
	QTest::keyClick(&b.box, Qt::Key_Up);
	EXPECT_DOUBLE_EQ(b.box.value(), 3.5);
	QTest::keyClick(&b.box, Qt::Key_Down);
	QTest::keyClick(&b.box, Qt::Key_Down);
	EXPECT_DOUBLE_EQ(b.box.value(), 2.5);
}

// A left drag whose release went elsewhere ends at the first move without the button, restoring the step.
TEST(LumerinDoubleSpinBoxTest, LostReleaseEndsTheDrag)
{
	Box b;
	b.box.setRange(-100, 100);
	b.box.setSingleStep(1.0);
	b.box.setValue(0.0);
	QSignalSpy finished(&b.box, SIGNAL(dragFinished(double)));
	const QPoint p = b.centre();
	sendMouse(&b.box, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
	sendMouse(&b.box, QEvent::MouseMove, p - QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
	EXPECT_DOUBLE_EQ(b.box.value(), 2.0);
	sendMouse(&b.box, QEvent::MouseMove, p - QPoint(0, 40), Qt::NoButton, Qt::NoButton);
	EXPECT_FALSE(b.box.isDragging());
	EXPECT_DOUBLE_EQ(b.box.value(), 2.0);
	EXPECT_EQ(finished.count(), 1);
	EXPECT_DOUBLE_EQ(b.box.singleStep(), 1.0);
	sendMouse(&b.box, QEvent::MouseMove, p - QPoint(0, 60), Qt::NoButton, Qt::NoButton);
	EXPECT_DOUBLE_EQ(b.box.value(), 2.0);
}

// Regression: a typed number was taken at every keystroke ("45" over 20 gave 4, then 45).
TEST(LumerinDoubleSpinBoxTest, ATypedNumberIsTakenAtReturnOrFocusOut)
{
	Box b;
	b.box.setRange(-1000, 1000);
	b.box.setValue(20);
	std::vector<double> taken;
	QObject::connect(&b.box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), [&](double v) { taken.push_back(v); });
	b.box.setFocus();
	b.box.selectAll();
	QTest::keyClicks(&b.box, "45");
	EXPECT_TRUE(taken.empty());
	QTest::keyClick(&b.box, Qt::Key_Return);
	EXPECT_EQ(taken, std::vector<double>{ 45 });
	// Return again without a change takes nothing.
	QTest::keyClick(&b.box, Qt::Key_Return);
	EXPECT_EQ(taken.size(), 1u);

	b.box.selectAll();
	QTest::keyClicks(&b.box, "-2.5");
	EXPECT_EQ(taken.size(), 1u);
	QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
	QApplication::sendEvent(&b.box, &out);
	EXPECT_EQ(taken, (std::vector<double>{ 45, -2.5 }));

	// Arrow keys step at once, one value each.
	QTest::keyClick(&b.box, Qt::Key_Up);
	EXPECT_EQ(taken, (std::vector<double>{ 45, -2.5, -1.5 }));
}

// Regression: a drag begun on an arrow reported the arrow's step as a finished edit of its own, and the release
// a second one.
TEST(LumerinDoubleSpinBoxTest, ADragFromAnArrowIsOneDragWithItsStep)
{
	Box b;
	b.box.setRange(-100, 100);
	b.box.setSingleStep(1.0);
	b.box.setValue(0.0);
	std::vector<bool> dragging_at_change;
	QObject::connect(&b.box, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
		[&](double) { dragging_at_change.push_back(b.box.isDragging()); });
	QSignalSpy finished(&b.box, SIGNAL(dragFinished(double)));

	struct Case { bool up; int dy; double value; size_t changes; };
	const Case cases[] = {
		{ true, 0, 1.0, 1 },    // a click on the up arrow
		{ false, 0, -1.0, 1 },  // and on the down arrow
		{ true, 10, 2.0, 11 },  // the arrow's step, then ten pixels of a tenth of a step each
		{ false, -20, -3.0, 21 },
		{ true, -10, 0.0, 11 }, // back where it was: no edit
	};
	for(const Case& c : cases)
	{
		b.box.setValue(0.0);
		dragging_at_change.clear();
		finished.clear();
		dragVertically(&b.box, spinBoxArrowPoint(&b.box, c.up), c.dy);
		EXPECT_DOUBLE_EQ(b.box.value(), c.value) << c.up << " " << c.dy;
		EXPECT_EQ(dragging_at_change, std::vector<bool>(c.changes, true)) << c.up << " " << c.dy;
		ASSERT_EQ(finished.count(), c.value != 0.0 ? 1 : 0) << c.up << " " << c.dy;
		if(c.value != 0.0)
			EXPECT_DOUBLE_EQ(finished.at(0).at(0).toDouble(), c.value);
		EXPECT_FALSE(b.box.isDragging());
		EXPECT_DOUBLE_EQ(b.box.singleStep(), 1.0);
	}
}
