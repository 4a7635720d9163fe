// Edits in the world editor's panel, view and actions and in the animation editor, through the real main
// window: each finished edit restarts the render and adds one undo entry, and Undo goes back one edit at a time.

#include "GLTestApp.h"

#include "../qt/AppWorlds.h"
#include "../qt/MainWindowTestApp.h"
#include "../qt/SpinBoxArrows.h"
#include "qt/Affine2NodeEditorWidget.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/NodeEditorWidget.h"
#include "qt/ParamEditorView.h"
#include "qt/RealNodeEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/TransformTypeWidget.h"
#include "qt/Vec2NodeEditorWidget.h"
#include "qt/WorldEditorWindow.h"
#include "qt/WorldGraphTreeWidget.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIterator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

using namespace Nebulith;

namespace
{

// The state the edits change, read from the main window's current world.
struct State
{
	double weight;
	std::string name;
	std::string type;
	double offset_x;
	double fps; // 0 when absent
	size_t iterators;
	bool operator==(const State& o) const
	{
		return weight == o.weight && name == o.name && type == o.type && offset_x == o.offset_x && fps == o.fps &&
			iterators == o.iterators;
	}
};

std::ostream& operator<<(std::ostream& s, const State& st)
{
	return s << "{" << st.weight << ", " << st.name << ", " << st.type << ", " << st.offset_x << ", " << st.fps << ", "
			 << st.iterators << "}";
}

} // namespace

TEST(WorldEditorEndToEnd, EveryFinishedEditIsOneUndoEntryAndRestartsTheRender)
{
	REQUIRE_GL_APPLICATION();
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("E2E", AppWorlds::triangleIterators()) }));
	ASSERT_TRUE(w.on_openFractal(dir.sub("w.nebx")));
	WorldEditorWindow* editor = nullptr;
	for(QWidget* widget : QApplication::topLevelWidgets())
		if(WorldEditorWindow* e = qobject_cast<WorldEditorWindow*>(widget))
			editor = e;
	ASSERT_NE(editor, nullptr);
	editor->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
	AnimationEditorWindow* anim = w.getAnimationEditor();

	auto ifs = [&] { return w.getWorld()->ifs_list[size_t(w.getCurrentIFSIndex())]; };
	auto iterator = [&](size_t i) { return ifs()->iterators->children[i].downcast<WorldNodeIterator>(); };
	auto variation = [&] { return iterator(0)->transform->transforms->children[0].downcast<WorldNodeFlam3Variation>(); };
	auto state = [&] {
		const WorldNodeFlam3VariationRef v = variation();
		return State{ v->params[0].downcast<WorldNodeReal>()->value, v->name, v->variationName(),
			iterator(1)->transform->pre_affine->offset->x, ifs()->anim_fps.nonNull() ? ifs()->anim_fps->value : 0.0,
			ifs()->iterators->children.size() };
	};
	auto select = [&](WorldNode* node) {
		editor->nodeTreeWidget->setCurrentItem(editor->nodeTreeWidget->findItem(node));
	};
	const double plenty = 20.0 * 10240 * w.numCpuThreads();
	// Runs the edit once the render is well under way and checks that it started afresh.
	std::vector<State> states{ state() };
	auto edit = [&](const char* what, const std::function<void()>& f) {
		ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumIterations() > plenty; })) << what;
		const double before = w.getHistogram().getNumIterations();
		f();
		// A fresh film: getting back to the count before takes as long as the whole run up to it.
		EXPECT_LT(w.getHistogram().getNumIterations(), before) << what;
		EXPECT_TRUE(waitFor([&] { return w.getHistogram().getNumIterations() > 0; })) << what;
		EXPECT_FALSE(state() == states.back()) << what;
		states.push_back(state());
	};

	edit("panel value", [&] {
		select(variation().getPointer());
		NodeEditorWidget* panel = editor->nodeEditorWidget;
		ASSERT_EQ(panel->getNode().getPointer(), variation().getPointer());
		RealNodeEditorWidget* weight = qobject_cast<RealNodeEditorWidget*>(panel->getEditors()[0]);
		ASSERT_NE(weight, nullptr);
		weight->spin_box->setValue(0.75);
	});
	edit("rename", [&] {
		QLineEdit* field = editor->nodeEditorWidget->getNameField();
		field->setFocus();
		field->selectAll();
		QTest::keyClicks(field, "renamed");
		QTest::keyClick(field, Qt::Key_Return);
	});
	edit("type change", [&] { editor->nodeEditorWidget->getTypeWidget()->typeComboBox->setCurrentText("spherical"); });
	edit("view", [&] {
		select(iterator(1)->transform->pre_affine.getPointer());
		ASSERT_EQ(editor->paramEditorWidget->selectedNode().getPointer(), iterator(1)->transform->pre_affine.getPointer());
		pressKey(editor->paramEditorWidget, Qt::Key_Right);
	});
	edit("animation editor", [&] { anim->FPSSpinBox->setValue(12); });
	edit("new iterator", [&] { editor->actionNew_iterator->trigger(); });
	EXPECT_EQ(states[2].name, "renamed");
	EXPECT_EQ(states[3].type, "spherical");
	EXPECT_EQ(states[4].offset_x, 1.25);

	// Undo steps back one edit at a time, and the world editor edits each restored world.
	for(size_t k = states.size() - 1; k > 0; --k)
	{
		w.on_actionUndo_triggered();
		EXPECT_EQ(state(), states[k - 1]) << "undo of edit " << k;
		EXPECT_EQ(editor->getWorld().getPointer(), ifs().getPointer());
	}
	w.on_actionUndo_triggered();
	EXPECT_EQ(state(), states[0]);
	// The selection survives by its position: the affine frame selected last is shown again.
	ASSERT_NE(editor->nodeTreeWidget->currentItem(), nullptr);
	EXPECT_EQ(WorldGraphTreeWidget::itemNode(editor->nodeTreeWidget->currentItem()), iterator(1)->transform->pre_affine.getPointer())
		<< editor->nodeTreeWidget->currentItem()->text(0).toStdString() << " " << editor->selectedSubtreeIndex();
	w.on_actionRedo_triggered();
	EXPECT_EQ(state(), states[1]);
}

namespace
{

WorldEditorWindow* worldEditorOf()
{
	for(QWidget* widget : QApplication::topLevelWidgets())
		if(WorldEditorWindow* e = qobject_cast<WorldEditorWindow*>(widget))
			return e;
	return nullptr;
}

// The spiral example open in the main window, its world editor shown.
struct SpiralInEditor
{
	MainWindowFixture f;
	MainWindow& w;
	WorldEditorWindow* editor;

	SpiralInEditor() : w(*f.window), editor(worldEditorOf())
	{
		EXPECT_TRUE(w.on_openFractal(std::string(NEBULITH_SOURCE_DIR) + "/data/examples/spiral.nebx"));
		if(editor)
			editor->show();
	}
	bool shown() const { return editor && QTest::qWaitForWindowExposed(editor); }
	WorldNodeIFSRef ifs() const { return w.getWorld()->ifs_list[size_t(w.getCurrentIFSIndex())]; }
};

// Clicks the node's item in the world editor's tree (scrolled into view first).
void clickTreeItem(WorldEditorWindow* editor, const WorldNode* node)
{
	QTreeWidgetItem* item = editor->nodeTreeWidget->findItem(node);
	ASSERT_NE(item, nullptr);
	editor->nodeTreeWidget->scrollToItem(item);
	QTest::mouseClick(editor->nodeTreeWidget->viewport(), Qt::LeftButton, Qt::NoModifier,
		editor->nodeTreeWidget->visualItemRect(item).center());
}

// Types the text into the box as a user does and confirms it with Return.
void typeNumber(QAbstractSpinBox* box, const QString& text)
{
	box->setFocus();
	box->selectAll();
	QTest::keyClicks(box, text);
	QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

TEST(WorldEditorEndToEnd, UndoAfterACameraTransformKeepsTheSelectedPreAffine)
{
	REQUIRE_GL_APPLICATION();
	SpiralInEditor o;
	ASSERT_TRUE(o.shown());
	MainWindow& w = o.w;
	WorldEditorWindow* editor = o.editor;
	AnimationEditorWindow* anim = w.getAnimationEditor();
	auto ifs = [&] { return o.ifs(); };
	auto pre = [&] { return ifs()->iterators->children[1].downcast<WorldNodeIterator>()->transform->pre_affine; };
	auto currentNode = [&] { return WorldGraphTreeWidget::itemNode(editor->nodeTreeWidget->currentItem()); };

	editor->nodeTreeWidget->setCurrentItem(editor->nodeTreeWidget->findItem(pre().getPointer()));
	ASSERT_EQ(editor->nodeEditorWidget->getNode().getPointer(), pre().getPointer());
	editor->actionToggleCamXform->trigger(); // the toolbar button
	ASSERT_TRUE(ifs()->camera->viewing_transform.nonNull());
	Affine2NodeEditorWidget* affine = qobject_cast<Affine2NodeEditorWidget*>(editor->nodeEditorWidget->getEditors()[0]);
	ASSERT_NE(affine, nullptr);
	typeNumber(affine->XAngleDoubleSpinBox, "7");
	EXPECT_EQ(pre()->x_axis_angle->value, 7.0);

	w.on_actionUndo_triggered();
	EXPECT_EQ(pre()->x_axis_angle->value, 0.0);
	EXPECT_TRUE(ifs()->camera->viewing_transform.nonNull());
	// The restored world's Iterator 1 > Pre affine is selected in the tree, the panel and the animation editor.
	EXPECT_EQ(currentNode(), pre().getPointer());
	EXPECT_EQ(editor->nodeEditorWidget->getNode().getPointer(), pre().getPointer());
	EXPECT_EQ(anim->selectedNode().getPointer(), pre().getPointer()) << anim->selectedNode()->name;
	w.on_actionUndo_triggered();
	EXPECT_TRUE(ifs()->camera->viewing_transform.isNull());
	EXPECT_EQ(currentNode(), pre().getPointer());
	EXPECT_EQ(anim->selectedNode().getPointer(), pre().getPointer()) << anim->selectedNode()->name;
	w.on_actionRedo_triggered();
	w.on_actionRedo_triggered();
	EXPECT_EQ(pre()->x_axis_angle->value, 7.0);
	EXPECT_EQ(currentNode(), pre().getPointer());
	EXPECT_EQ(editor->nodeEditorWidget->getNode().getPointer(), pre().getPointer());
	EXPECT_EQ(anim->selectedNode().getPointer(), pre().getPointer()) << anim->selectedNode()->name;

	// A node the restored world lacks leaves nothing selected, in no editor.
	WorldNode* camera_transform = ifs()->camera->viewing_transform.getPointer();
	editor->nodeTreeWidget->setCurrentItem(editor->nodeTreeWidget->findItem(camera_transform));
	ASSERT_EQ(editor->nodeEditorWidget->getNode().getPointer(), camera_transform);
	w.on_actionUndo_triggered();
	w.on_actionUndo_triggered();
	ASSERT_TRUE(ifs()->camera->viewing_transform.isNull());
	EXPECT_EQ(editor->nodeTreeWidget->currentItem(), nullptr);
	EXPECT_TRUE(editor->nodeEditorWidget->getNode().isNull());
	EXPECT_TRUE(editor->paramEditorWidget->selectedNode().isNull());
	EXPECT_TRUE(anim->selectedNode().isNull());
	EXPECT_EQ(editor->selectedSubtreeIndex(), -1);
}

TEST(WorldEditorEndToEnd, ATypedNumberIsOneUndoEntryAndOneRestart)
{
	REQUIRE_GL_APPLICATION();
	SpiralInEditor o;
	ASSERT_TRUE(o.shown());
	MainWindow& w = o.w;
	WorldEditorWindow* editor = o.editor;
	auto ifs = [&] { return o.ifs(); };
	auto iterator = [&](size_t i) { return ifs()->iterators->children[i].downcast<WorldNodeIterator>(); };
	auto select = [&](WorldNode* node) { editor->nodeTreeWidget->setCurrentItem(editor->nodeTreeWidget->findItem(node)); };
	// Each report to the main window restarts the render: the values the restarts rendered.
	std::vector<double> rendered;
	std::function<double()> watched;
	QObject::connect(editor, &WorldEditorWindow::paramsUpdatedSignal, [&](bool) { rendered.push_back(watched()); });
	QObject::connect(editor, &WorldEditorWindow::rebuildNeededSignal, [&] { rendered.push_back(watched()); });

	struct Case
	{
		const char* what;
		std::function<WorldNode*()> node;
		std::function<QAbstractSpinBox*()> box;
		std::function<double()> value;
		QString typed;
		bool by_return; // else by leaving the box
		double before, after;
	};
	const auto editorAt = [&](size_t k) { return editor->nodeEditorWidget->getEditors()[k]; };
	const auto weightOf = [&](size_t i) {
		return iterator(i)->transform->transforms->children[0].downcast<WorldNodeFlam3Variation>()->params[0].downcast<WorldNodeReal>();
	};
	const std::vector<Case> cases = {
		{ "x-axis angle", [&] { return iterator(0)->transform->pre_affine.getPointer(); },
			[&] { return qobject_cast<Affine2NodeEditorWidget*>(editorAt(0))->XAngleDoubleSpinBox; },
			[&] { return iterator(0)->transform->pre_affine->x_axis_angle->value; }, "45", true, 20, 45 },
		{ "offset", [&] { return iterator(1)->transform->pre_affine.getPointer(); },
			[&] { return qobject_cast<Affine2NodeEditorWidget*>(editorAt(0))->xOffsetDoubleSpinBox; },
			[&] { double x, y; iterator(1)->transform->pre_affine->offset->valueAtTime(0, false, x, y); return x; }, "-0.75", false, 1.2, -0.75 },
		{ "variation weight", [&] { return iterator(0)->transform->transforms->children[0].getPointer(); },
			[&] { return qobject_cast<RealNodeEditorWidget*>(editorAt(0))->spin_box; },
			[&] { return weightOf(0)->value; }, "0.5", true, 1, 0.5 },
		{ "variation weight, focus out", [&] { return iterator(2)->transform->transforms->children[0].getPointer(); },
			[&] { return qobject_cast<RealNodeEditorWidget*>(editorAt(0))->spin_box; },
			[&] { return weightOf(2)->value; }, "12.25", false, 0.7, 12.25 },
	};
	for(const Case& c : cases)
	{
		select(c.node());
		ASSERT_EQ(editor->nodeEditorWidget->getNode().getPointer(), c.node()) << c.what;
		QAbstractSpinBox* box = c.box();
		ASSERT_NE(box, nullptr) << c.what;
		ASSERT_EQ(c.value(), c.before) << c.what;
		watched = c.value;
		rendered.clear();
		const size_t entries = w.getUndoList().size();
		editor->activateWindow();
		ASSERT_TRUE(QTest::qWaitForWindowActive(editor)) << c.what;
		box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); // the typed decimal point
		box->setFocus();
		box->selectAll();
		QTest::keyClicks(box, c.typed);
		if(c.by_return)
			QTest::keyClick(box, Qt::Key_Return);
		else
		{
			editor->nodeEditorWidget->getNameField()->setFocus();
			EXPECT_FALSE(box->hasFocus()) << c.what;
		}
		EXPECT_EQ(c.value(), c.after) << c.what;
		EXPECT_EQ(rendered, std::vector<double>{ c.after }) << c.what;
		EXPECT_EQ(w.getUndoList().size(), entries + 1) << c.what;
		// Undo goes straight back to the value before the typing.
		w.on_actionUndo_triggered();
		EXPECT_EQ(c.value(), c.before) << c.what;
		w.on_actionRedo_triggered();
		EXPECT_EQ(c.value(), c.after) << c.what;
	}

	// A drag begun on an arrow of a real parameter: one entry at the release.
	select(iterator(1)->transform->transforms->children[0].getPointer());
	LumerinDoubleSpinBox* weight_box = qobject_cast<RealNodeEditorWidget*>(editorAt(0))->spin_box;
	{
		const size_t entries = w.getUndoList().size();
		const QPoint arrow = spinBoxArrowPoint(weight_box, true);
		press(weight_box, arrow);
		for(int dy = 1; dy <= 10; ++dy)
			dragTo(weight_box, arrow - QPoint(0, dy));
		release(weight_box, arrow - QPoint(0, 10));
		EXPECT_DOUBLE_EQ(weightOf(1)->value, 1.1);
		EXPECT_EQ(w.getUndoList().size(), entries + 1);
		w.on_actionUndo_triggered();
		EXPECT_EQ(weightOf(1)->value, 1.0);
	}

	// The animation editor's whole numbers alike: one frame rate, one time.
	AnimationEditorWindow* anim = w.getAnimationEditor();
	anim->show();
	watched = [&] { return ifs()->anim_fps.nonNull() ? ifs()->anim_fps->value : 0.0; };
	rendered.clear();
	const int undo_index = w.getUndoIndex();
	anim->FPSSpinBox->setFocus();
	anim->FPSSpinBox->selectAll();
	QTest::keyClicks(anim->FPSSpinBox, "12");
	QTest::keyClick(anim->FPSSpinBox, Qt::Key_Return);
	EXPECT_EQ(rendered, std::vector<double>{ 12 });
	EXPECT_EQ(w.getUndoIndex(), undo_index + 1);
	EXPECT_EQ(w.getUndoList().size(), size_t(undo_index) + 2);
	anim->frameSpinBox->setMaximum(100);
	std::vector<double> times;
	QObject::connect(anim, &AnimationEditorWindow::timeChanged, [&](double t) { times.push_back(t); });
	anim->frameSpinBox->setFocus();
	anim->frameSpinBox->selectAll();
	QTest::keyClicks(anim->frameSpinBox, "36");
	QTest::keyClick(anim->frameSpinBox, Qt::Key_Return);
	EXPECT_EQ(times, std::vector<double>{ 3.0 });
}

TEST(WorldEditorEndToEnd, UndoAndRedoOfARenameKeepTheRenamedNodeSelected)
{
	REQUIRE_GL_APPLICATION();
	SpiralInEditor o;
	ASSERT_TRUE(o.shown());
	WorldEditorWindow* editor = o.editor;
	auto pre = [&] { return o.ifs()->iterators->children[1].downcast<WorldNodeIterator>()->transform->pre_affine; };
	auto currentNode = [&] { return WorldGraphTreeWidget::itemNode(editor->nodeTreeWidget->currentItem()); };

	// Iterator 1 > Pre affine, clicked in the tree.
	clickTreeItem(editor, pre().getPointer());
	ASSERT_EQ(editor->nodeEditorWidget->getNode().getPointer(), pre().getPointer());

	QLineEdit* field = editor->nodeEditorWidget->getNameField();
	field->setFocus();
	field->selectAll();
	QTest::keyClicks(field, "abcd");
	QTest::keyClick(field, Qt::Key_Return);
	ASSERT_EQ(pre()->name, "abcd");

	const std::vector<std::pair<QAction*, std::string>> steps = {
		{ editor->actionUndo, "Pre affine" }, { editor->actionRedo, "abcd" }, { editor->actionUndo, "Pre affine" } };
	for(const auto& step : steps)
	{
		step.first->trigger();
		ASSERT_EQ(pre()->name, step.second);
		EXPECT_EQ(currentNode(), pre().getPointer()) << step.second;
		EXPECT_EQ(editor->nodeEditorWidget->getNode().getPointer(), pre().getPointer()) << step.second;
		EXPECT_EQ(editor->paramEditorWidget->selectedNode().getPointer(), pre().getPointer()) << step.second;
		EXPECT_EQ(o.w.getAnimationEditor()->selectedNode().getPointer(), pre().getPointer()) << step.second;
	}
}

// The lists of a transform are read back by their names: a name typed into the panel for Iterator 1's
// "transforms" list does not take, so that the list and its variation survive undo and redo and a saved file.
TEST(WorldEditorEndToEnd, AListKeepsTheNameItIsReadBackBy)
{
	REQUIRE_GL_APPLICATION();
	SpiralInEditor o;
	ASSERT_TRUE(o.shown());
	WorldEditorWindow* editor = o.editor;
	auto list = [&] { return o.ifs()->iterators->children[1].downcast<WorldNodeIterator>()->transform->transforms; };
	ASSERT_EQ(list()->numChildren(), 1u);
	clickTreeItem(editor, list().getPointer());
	ASSERT_EQ(editor->nodeEditorWidget->getNode().getPointer(), list().getPointer());

	QLineEdit* field = editor->nodeEditorWidget->getNameField();
	field->setFocus();
	field->selectAll();
	QTest::keyClicks(field, "renamed");
	QTest::keyClick(field, Qt::Key_Return);
	EXPECT_EQ(list()->name, "transforms");
	const std::string shown = worldToText(*o.w.getWorld());
	EXPECT_EQ(worldToText(*loadWorldFromText(shown)), shown); // as a saved file reopens
	editor->actionUndo->trigger();
	editor->actionRedo->trigger();
	EXPECT_EQ(list()->numChildren(), 1u);
	EXPECT_EQ(worldToText(*o.w.getWorld()), shown);
}

namespace
{

// A render thread's view of one value: it holds the IFS's parameter lock, reads the value, waits a moment and
// reads it again. An editor that writes under the same lock never changes the value between the two reads.
class LockedReader
{
public:
	LockedReader(const WorldNodeIFSRef& ifs_, std::function<double()> value_) : ifs(ifs_), value(std::move(value_))
	{
		thread = std::thread([this] {
			while(!stop)
			{
				ifs->lock.acquire();
				const double first = value();
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				if(value() != first)
					++changed_under_lock;
				ifs->lock.release();
				std::this_thread::sleep_for(std::chrono::microseconds(50));
			}
		});
	}
	~LockedReader() { finish(); }
	int finish()
	{
		stop = true;
		if(thread.joinable())
			thread.join();
		return changed_under_lock;
	}

private:
	WorldNodeIFSRef ifs;
	std::function<double()> value;
	std::atomic<bool> stop{ false };
	std::atomic<int> changed_under_lock{ 0 };
	std::thread thread;
};

} // namespace

TEST(WorldEditorEndToEnd, Vec2AndAffineBoxesWriteUnderTheLockAndADragIsOneUndoEntry)
{
	REQUIRE_GL_APPLICATION();
	SpiralInEditor o;
	ASSERT_TRUE(o.shown());
	MainWindow& w = o.w;
	WorldEditorWindow* editor = o.editor;
	auto ifs = [&] { return o.ifs(); };
	auto pre = [&] { return ifs()->iterators->children[1].downcast<WorldNodeIterator>()->transform->pre_affine; };
	const auto editorAt = [&](size_t k) { return editor->nodeEditorWidget->getEditors()[k]; };
	const auto affine = [&] { return qobject_cast<Affine2NodeEditorWidget*>(editorAt(0)); };
	struct Case
	{
		const char* what;
		std::function<WorldNode*()> node;
		std::function<LumerinDoubleSpinBox*()> box;
		std::function<const double*()> field; // in the window's world as it is now
		double value() const { return *field(); }
	};
	const std::vector<Case> cases = {
		{ "camera position y", [&] { return ifs()->camera.getPointer(); },
			[&] { return qobject_cast<Vec2NodeEditorWidget*>(editorAt(0))->y_spin_box; },
			[&] { return &ifs()->camera->pos->y; } },
		{ "x-axis angle", [&] { return pre().getPointer(); }, [&] { return affine()->XAngleDoubleSpinBox; },
			[&] { return &pre()->x_axis_angle->value; } },
		{ "offset y", [&] { return pre().getPointer(); }, [&] { return affine()->yOffsetDoubleSpinBox; },
			[&] { return &pre()->offset->y; } },
	};
	for(const Case& c : cases)
	{
		editor->nodeTreeWidget->setCurrentItem(editor->nodeTreeWidget->findItem(c.node()));
		ASSERT_EQ(editor->nodeEditorWidget->getNode().getPointer(), c.node()) << c.what;
		LumerinDoubleSpinBox* box = c.box();
		ASSERT_NE(box, nullptr) << c.what;
		const WorldNodeIFSRef edited = ifs();
		// The reader thread reads the edited world's value through a plain pointer: node references count without
		// atomics, so it must not copy any.
		const double* const field = c.field();
		LockedReader reader(edited, [field] { return *field; });
		for(const char* typed : { "3", "4", "5" })
			typeNumber(box, typed);
		EXPECT_EQ(c.value(), 5.0) << c.what;

		const size_t entries = w.getUndoList().size();
		// Twenty pixels upward over the text, away from the arrows.
		const QPoint from(10, box->height() / 2);
		press(box, from);
		for(int dy = 1; dy <= 20; ++dy)
			dragTo(box, from - QPoint(0, dy));
		release(box, from - QPoint(0, 20));
		const double dragged = c.value();
		EXPECT_NE(dragged, 5.0) << c.what;
		EXPECT_EQ(reader.finish(), 0) << c.what << ": written while a render thread held the lock";
		EXPECT_EQ(w.getUndoList().size(), entries + 1) << c.what;
		w.on_actionUndo_triggered();
		EXPECT_EQ(c.value(), 5.0) << c.what;
		w.on_actionRedo_triggered();
		EXPECT_EQ(c.value(), dragged) << c.what;
	}
}
