#include "qt/LumerinDoubleSpinBox.h"
#include "qt/RealNodeEditorWidget.h"
#include "qt/Vec2NodeEditorWidget.h"
#include "qt/WeightsSelectorNodeEditorWidget.h"

#include "tests/qt/EditorTestWorld.h"
#include "tests/qt/MouseDrag.h"
#include "tests/qt/SpinBoxArrows.h"
#include "tests/qt/QtTestApp.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

// The editor's signals in the order they came: "R" for rebuildNeeded, "T"/"F" for valueChanged(true/false).
template <class Widget>
std::vector<std::string>* recordSignals(Widget* w)
{
	auto* log = new std::vector<std::string>();
	QObject::connect(w, &Widget::valueChanged, w, [log](bool finished) { log->push_back(finished ? "T" : "F"); });
	QObject::connect(w, &Widget::rebuildNeeded, w, [log]() { log->push_back("R"); });
	QObject::connect(w, &QObject::destroyed, [log]() { delete log; });
	return log;
}

// Types the text as a user of an English locale would, then Return.
void typeValue(QDoubleSpinBox* box, const QString& text)
{
	box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
	box->setFocus();
	box->selectAll();
	QTest::keyClicks(box, text);
	QTest::keyClick(box, Qt::Key_Return);
}

AnimationContext at(float t)
{
	AnimationContext c;
	c.time = t;
	return c;
}

const double INF = std::numeric_limits<double>::infinity();

} // namespace

TEST(RealNodeEditorWidgetTest, TypedValuesAutoKeyByTime)
{
	ensureQtApplication();
	WorldNodeIFSRef ifs = newEditorTestWorld(1);

	// At time 0 without a curve: the constant changes; only finished edits are reported.
	WorldNodeRealRef real = new WorldNodeReal("scale", 0.5);
	RealNodeEditorWidget w0(real, ifs, at(0), -INF, INF, "");
	auto* log0 = recordSignals(&w0);
	EXPECT_EQ(w0.label->text(), "scale");
	EXPECT_DOUBLE_EQ(w0.spin_box->value(), 0.5);
	EXPECT_DOUBLE_EQ(w0.spin_box->singleStep(), 0.05);
	EXPECT_EQ(w0.spin_box->minimum(), -10000000.0);
	EXPECT_EQ(w0.spin_box->maximum(), 10000000.0);
	typeValue(w0.spin_box, "2.5");
	EXPECT_DOUBLE_EQ(real->value, 2.5);
	EXPECT_TRUE(real->val_curve.isNull());
	ASSERT_FALSE(log0->empty());
	EXPECT_EQ(*log0, std::vector<std::string>(log0->size(), "T"));

	// At time 2: the curve is made from (0, old value) to (2, new value), reported as a rebuild first.
	WorldNodeRealRef animated = new WorldNodeReal("speed", 1.0);
	RealNodeEditorWidget w2(animated, ifs, at(2), -INF, INF, "");
	auto* log2 = recordSignals(&w2);
	w2.spin_box->setValue(3.0);
	ASSERT_TRUE(animated->val_curve.nonNull());
	ASSERT_EQ(animated->val_curve->knots.size(), 2u);
	EXPECT_EQ(animated->val_curve->knots[0].time, 0.f);
	EXPECT_EQ(animated->val_curve->knots[0].value, 1.f);
	EXPECT_EQ(animated->val_curve->knots[1].time, 2.f);
	EXPECT_EQ(animated->val_curve->knots[1].value, 3.f);
	EXPECT_EQ(*log2, (std::vector<std::string>{"R", "T"}));

	// Again at 2: the knot's value changes, no rebuild. At 1: a knot is added.
	log2->clear();
	w2.spin_box->setValue(4.0);
	EXPECT_EQ(animated->val_curve->knots.size(), 2u);
	EXPECT_EQ(animated->val_curve->knots[1].value, 4.f);
	EXPECT_EQ(*log2, (std::vector<std::string>{"T"}));
	w2.updateFromNode(at(1));
	EXPECT_DOUBLE_EQ(w2.spin_box->value(), animated->valueAtTime(1, false));
	log2->clear();
	w2.spin_box->setValue(7.0);
	EXPECT_EQ(animated->val_curve->knots.size(), 3u);
	EXPECT_EQ(animated->val_curve->knots[1].time, 1.f);
	EXPECT_EQ(animated->val_curve->knots[1].value, 7.f);
	EXPECT_EQ(*log2, (std::vector<std::string>{"R", "T"}));

	// Showing another time never reports anything.
	log2->clear();
	w2.updateFromNode(at(0));
	EXPECT_DOUBLE_EQ(w2.spin_box->value(), 1.0);
	w2.updateFromNode(at(2));
	EXPECT_DOUBLE_EQ(w2.spin_box->value(), 4.0);
	EXPECT_TRUE(log2->empty());
}

// Regression: a drag made one undo point per pixel or none at all; now it reports false for each intermediate
// value and exactly one true at the release.
TEST(RealNodeEditorWidgetTest, DragReportsUnfinishedThenOneFinished)
{
	ensureQtApplication();
	WorldNodeIFSRef ifs = newEditorTestWorld(1);
	WorldNodeRealRef real = new WorldNodeReal("x", 1.0);
	RealNodeEditorWidget w(real, ifs, at(0), -INF, INF, "");
	w.resize(300, 30);
	w.show();
	auto* log = recordSignals(&w);
	dragVertically(w.spin_box, spinBoxTextPoint(w.spin_box), 20); // 20 pixels of 0.005 each.
	EXPECT_DOUBLE_EQ(real->value, 1.1);
	std::vector<std::string> expected(20, "F");
	expected.push_back("T");
	EXPECT_EQ(*log, expected);

	// A press and release without movement reports nothing.
	log->clear();
	dragVertically(w.spin_box, spinBoxTextPoint(w.spin_box), 0);
	EXPECT_TRUE(log->empty());
}

TEST(RealNodeEditorWidgetTest, RangesToolTipsAndInertWidgets)
{
	ensureQtApplication();
	WorldNodeIFSRef ifs = newEditorTestWorld(1);
	WorldNodeRealRef real = new WorldNodeReal("<b>bold</b>", 0.5);
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct Case { double min, max, lo, hi; };
	const Case cases[] = {
		{-INF, INF, -10000000, 10000000},
		{0, 1, 0, 1},
		{-3e9, 5, -10000000, 5},
		{nan, 2, -10000000, 2},
		{-2, nan, -2, 10000000},
		{nan, nan, -10000000, 10000000},
		{1, -1, -1, 1}, // Inverted: taken the right way round instead of a range of one value.
	};
	for(const Case& c : cases)
	{
		RealNodeEditorWidget w(real, ifs, at(0), c.min, c.max, "");
		EXPECT_EQ(w.spin_box->minimum(), c.lo) << c.min << " " << c.max;
		EXPECT_EQ(w.spin_box->maximum(), c.hi) << c.min << " " << c.max;
		EXPECT_DOUBLE_EQ(w.spin_box->value(), 0.5);
	}

	// Names and notes from files are plain text.
	RealNodeEditorWidget w(real, ifs, at(0), -INF, INF, "Min: 0");
	EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
	EXPECT_EQ(w.label->text(), "<b>bold</b>");
	EXPECT_EQ(w.spin_box->toolTip(), "Min: 0");
	EXPECT_EQ(w.label->toolTip(), "Min: 0");
	RealNodeEditorWidget tagged(real, ifs, at(0), -INF, INF, "<i>a</i> & b");
	EXPECT_TRUE(tagged.spin_box->toolTip().contains("&lt;i&gt;a&lt;/i&gt; &amp; b"));
	RealNodeEditorWidget untipped(real, ifs, at(0), -INF, INF, "");
	EXPECT_TRUE(untipped.spin_box->toolTip().isEmpty());

	// A node that is not a real, or none, gives a widget that writes and reports nothing.
	WorldNodeRef not_real = new WorldNodeVec2("v", 1, 2);
	for(const WorldNodeRef& node : {not_real, WorldNodeRef()})
	{
		RealNodeEditorWidget inert(node, WorldNodeIFSRef(), at(0), 0, 1, "");
		auto* log = recordSignals(&inert);
		inert.updateFromNode(at(1));
		inert.spin_box->setValue(0.75);
		EXPECT_TRUE(log->empty());
	}
	EXPECT_EQ(static_cast<WorldNodeVec2&>(*not_real).x, 1.0);
}

TEST(Vec2NodeEditorWidgetTest, WritesThePairAtTheShownTime)
{
	ensureQtApplication();
	WorldNodeIFSRef ifs = newEditorTestWorld(1);

	// Between two knots of an animated vec2, X adds a knot holding the new x and the curve's current y.
	WorldNodeVec2Ref v = new WorldNodeVec2("pos", 0, 0);
	v->setValueAtTime(0, 0, 0);
	v->setValueAtTime(2, 4, 2); // Curve (0, (0, 0)) to (2, (2, 4)).
	AnimationContext ctx = at(1);
	v->updateAnimation(ctx);
	double cx, cy;
	v->valueAtTime(1, false, cx, cy);
	Vec2NodeEditorWidget w(v, ifs);
	auto* log = recordSignals(&w);
	EXPECT_EQ(w.label->text(), "pos");
	EXPECT_DOUBLE_EQ(w.x_spin_box->value(), 0.0); // Constants until the first update.
	w.updateFromNode(ctx);
	EXPECT_DOUBLE_EQ(w.x_spin_box->value(), cx);
	EXPECT_DOUBLE_EQ(w.y_spin_box->value(), cy);
	EXPECT_TRUE(log->empty());
	w.x_spin_box->setValue(5.0);
	ASSERT_EQ(v->val_curve->knots.size(), 3u);
	EXPECT_EQ(v->val_curve->knots[1].time, 1.f);
	EXPECT_EQ(v->val_curve->knots[1].x, 5.f);
	EXPECT_EQ(v->val_curve->knots[1].y, (float)cy);
	EXPECT_EQ(*log, (std::vector<std::string>{"R", "T"}));

	// Regression: right after the curve is made, the other component was read from its unbuilt table (0).
	WorldNodeVec2Ref u = new WorldNodeVec2("offset", 3, 4);
	Vec2NodeEditorWidget wu(u, ifs);
	wu.updateFromNode(at(2));
	wu.x_spin_box->setValue(6.0);
	wu.y_spin_box->setValue(8.0);
	ASSERT_TRUE(u->val_curve.nonNull());
	ASSERT_EQ(u->val_curve->knots.size(), 2u);
	EXPECT_EQ(u->val_curve->knots[0].x, 3.f);
	EXPECT_EQ(u->val_curve->knots[0].y, 4.f);
	EXPECT_EQ(u->val_curve->knots[1].x, 6.f);
	EXPECT_EQ(u->val_curve->knots[1].y, 8.f);

	// Unanimated at time 0: the constants; a drag reports its values unfinished and its release finished.
	WorldNodeVec2Ref c = new WorldNodeVec2("c", 1, 1);
	Vec2NodeEditorWidget wc(c, ifs);
	wc.resize(300, 30);
	wc.show();
	auto* logc = recordSignals(&wc);
	dragVertically(wc.y_spin_box, spinBoxTextPoint(wc.y_spin_box), 10); // Default step 1: 0.1 per pixel.
	EXPECT_DOUBLE_EQ(c->y, 2.0);
	EXPECT_DOUBLE_EQ(c->x, 1.0);
	EXPECT_TRUE(c->val_curve.isNull());
	std::vector<std::string> expected(10, "F");
	expected.push_back("T");
	EXPECT_EQ(*logc, expected);
}

TEST(WeightsSelectorNodeEditorWidgetTest, RowsFollowTheIterators)
{
	ensureQtApplication();
	WorldNodeIFSRef ifs = newEditorTestWorld(3);
	const auto iterator = [&](int i) { return ifs->iterators->children[i].downcast<WorldNodeIterator>(); };
	iterator(1)->name = "<i>second</i>";
	WorldNodeWeightsSelectorRef sel = iterator(0)->weights_selector;

	WeightsSelectorNodeEditorWidget w(sel, ifs, at(0));
	ASSERT_TRUE(w.base_weight_editor);
	EXPECT_EQ(w.base_weight_editor->label->text(), "Base weight");
	ASSERT_EQ(w.weight_editors.size(), 3u);
	EXPECT_EQ(w.weight_editors[0]->label->text(), "Iterator 1");
	EXPECT_EQ(w.weight_editors[1]->label->text(), "<i>second</i>");
	EXPECT_EQ(w.weight_editors[1]->label->textFormat(), Qt::PlainText);
	EXPECT_EQ(w.weight_editors[2]->label->text(), "Iterator 3");
	EXPECT_EQ(w.weight_editors[2]->spin_box->minimum(), 0.0);
	EXPECT_EQ(w.weight_editors[2]->spin_box->maximum(), 1000000.0);

	std::vector<bool> reports;
	int rebuilds = 0;
	QObject::connect(&w, &WeightsSelectorNodeEditorWidget::valueChanged, [&](bool b) { reports.push_back(b); });
	QObject::connect(&w, &WeightsSelectorNodeEditorWidget::rebuildNeeded, [&]() { ++rebuilds; });
	w.weight_editors[2]->spin_box->setValue(0.25);
	w.base_weight_editor->spin_box->setValue(2.0);
	EXPECT_DOUBLE_EQ(static_cast<WorldNodeReal&>(*sel->per_iterator_weights->children[2]).value, 0.25);
	EXPECT_DOUBLE_EQ(sel->base_weight->value, 2.0);
	EXPECT_EQ(reports, (std::vector<bool>{true, true}));
	EXPECT_EQ(rebuilds, 0);

	// Every editor follows the time; nothing is reported. A weight animated there asks for a rebuild.
	w.updateFromNode(at(3));
	EXPECT_EQ(w.animationContext().time, 3.f);
	EXPECT_EQ(w.weight_editors[0]->animationContext().time, 3.f);
	EXPECT_EQ(reports.size(), 2u);
	w.weight_editors[0]->spin_box->setValue(5.0);
	EXPECT_EQ(rebuilds, 1);
	EXPECT_EQ(reports.size(), 3u);
	EXPECT_TRUE(static_cast<WorldNodeReal&>(*sel->per_iterator_weights->children[0]).val_curve.nonNull());

	// A list longer than the iterators keeps the extra weights' own names; entries that are not reals get no
	// editor; a missing list or base weight gives no rows.
	sel->per_iterator_weights->addChild(new WorldNodeReal("spare weight", 1.0));
	sel->per_iterator_weights->children.insert(sel->per_iterator_weights->children.begin() + 1,
		WorldNodeRef(new WorldNodeString("junk", "x")));
	WeightsSelectorNodeEditorWidget odd(sel, ifs, at(0));
	ASSERT_EQ(odd.weight_editors.size(), 4u);
	EXPECT_EQ(odd.weight_editors[1]->label->text(), "Iterator 3");
	EXPECT_EQ(odd.weight_editors[3]->label->text(), "spare weight");

	WorldNodeWeightsSelectorRef bare = new WorldNodeWeightsSelector("bare");
	bare->base_weight.reset();
	WeightsSelectorNodeEditorWidget empty(bare, ifs, at(0));
	EXPECT_FALSE(empty.base_weight_editor);
	EXPECT_TRUE(empty.weight_editors.empty());
	WeightsSelectorNodeEditorWidget no_ifs(iterator(2)->weights_selector, WorldNodeIFSRef(), at(0));
	ASSERT_EQ(no_ifs.weight_editors.size(), 3u);
	EXPECT_EQ(no_ifs.weight_editors[0]->label->text(), "Iterator 1 weight");
	WeightsSelectorNodeEditorWidget wrong_kind(WorldNodeRef(new WorldNodeReal("r", 1)), ifs, at(0));
	EXPECT_FALSE(wrong_kind.base_weight_editor);
}

// Regression: typing "0.5" into a weight wrote and reported 0 first; a drag begun on an arrow made two finished
// edits. A typed number is one finished edit at Return, a drag one at its release, in every value editor.
TEST(RealNodeEditorWidgetTest, ATypedNumberOrAnArrowDragIsOneFinishedEdit)
{
	ensureQtApplication();
	WorldNodeIFSRef ifs = newEditorTestWorld(1);
	WorldNodeRealRef real = new WorldNodeReal("weight", 1.0);
	RealNodeEditorWidget w(real, ifs, at(0), -INF, INF, "");
	w.resize(300, 30);
	w.show();
	auto* log = recordSignals(&w);
	std::vector<double> written;
	QObject::connect(&w, &RealNodeEditorWidget::valueChanged, [&](bool) { written.push_back(real->value); });
	typeValue(w.spin_box, "0.5");
	EXPECT_EQ(*log, (std::vector<std::string>{ "T" }));
	EXPECT_EQ(written, std::vector<double>{ 0.5 });

	log->clear();
	dragVertically(w.spin_box, spinBoxArrowPoint(w.spin_box, true), 10); // a step of 0.05, then 10 x 0.005
	EXPECT_DOUBLE_EQ(real->value, 0.6);
	std::vector<std::string> expected(11, "F");
	expected.push_back("T");
	EXPECT_EQ(*log, expected);
	log->clear();
	dragVertically(w.spin_box, spinBoxArrowPoint(w.spin_box, false), 0); // a click on an arrow
	EXPECT_DOUBLE_EQ(real->value, 0.55);
	EXPECT_EQ(*log, (std::vector<std::string>{ "F", "T" }));

	WorldNodeVec2Ref v = new WorldNodeVec2("offset", 1, 2);
	Vec2NodeEditorWidget wv(v, ifs);
	wv.updateFromNode(at(0));
	auto* logv = recordSignals(&wv);
	typeValue(wv.x_spin_box, "-0.75");
	typeValue(wv.y_spin_box, "45");
	EXPECT_EQ(v->x, -0.75);
	EXPECT_EQ(v->y, 45);
	EXPECT_EQ(*logv, (std::vector<std::string>{ "T", "T" }));
}
