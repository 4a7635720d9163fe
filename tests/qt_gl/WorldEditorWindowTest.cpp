// The world editor window: new iterators and transforms, the camera-transform toggle, deletion, the grid
// controls, the hub's forwarding and time, and its settings.

#include "GLTestApp.h"

#include "../qt/EditorTestWorld.h"
#include "../utils/ScopedTempDir.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/CurveEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/NodeEditorWidget.h"
#include "qt/ParamEditorView.h"
#include "qt/WorldEditorWindow.h"
#include "qt/WorldGraphTreeWidget.h"
#include "world/WorldNodeIterator.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Nebulith;

namespace
{

// Holds one world editor window together with what it depends on. A test fills world itself and
// passes it to setWorld, so it can also act on the window before it has a world.
struct Editor
{
	Editor()
		: settings(new QSettings(QString::fromStdString(dir.sub("settings.ini")), QSettings::IniFormat)),
		  anim(new AnimationEditorWindow(nullptr, settings.get())),
		  window(new WorldEditorWindow(nullptr, anim.get(), settings.get(), nullptr, nullptr))
	{
	}

	// The index counts every child of the list, including entries that are not iterators, so a
	// stray entry shifts the positions after it.
	WorldNodeIterator& iterator(size_t i) const { return *world->iterators->children[i].downcast<WorldNodeIterator>(); }
	// Gives the names in list order, so comparing them checks both which weights exist and where
	// they sit. The iterator must still have its weight list, because the reference is followed
	// without a check.
	std::vector<std::string> weightNames(size_t i) const
	{
		std::vector<std::string> names;
		for(const WorldNodeRef& w : iterator(i).weights_selector->per_iterator_weights->children)
			names.push_back(w->name);
		return names;
	}
	// Selects through the tree's current item rather than by calling the window, so whatever the
	// window does on a selection change runs as it would for a user.
	void select(WorldNode* node) { window->nodeTreeWidget->setCurrentItem(window->nodeTreeWidget->findItem(node)); }

	// Members are built in this order and destroyed in reverse. The settings need the directory's
	// path, the animation editor takes the settings, and the window takes both as plain pointers,
	// so moving a member up or down can leave one of them dangling.
	ScopedTempDir dir;
	std::unique_ptr<QSettings> settings;
	std::unique_ptr<AnimationEditorWindow> anim;
	std::unique_ptr<WorldEditorWindow> window;
	WorldNodeIFSRef world;
};

typedef std::vector<std::string> Names;

} // namespace

TEST(WorldEditor, NewIteratorsAndTransforms)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	// Without a world nothing happens.
	e.window->actionNew_iterator->trigger();
	e.window->actionToggleCamXform->trigger();
	e.world = newEditorTestWorld(2);
	// Entries that are not iterators, or have no weight list, are passed over.
	e.world->iterators->addChild(new WorldNodeReal("stray", 1));
	// The stray entry was added first, so the window takes it in along with the two iterators.
	e.window->setWorld(e.world);
	// Leaves the second iterator with a null weight list, which adding an iterator has to step
	// over.
	e.iterator(1).weights_selector->per_iterator_weights = WorldNodeListRef();
	QSignalSpy rebuilds(e.window.get(), SIGNAL(rebuildNeededSignal()));

	e.window->actionNew_iterator->trigger();
	EXPECT_EQ(rebuilds.count(), 1);
	// Two iterators, the stray entry and the new iterator make four.
	ASSERT_EQ(e.world->iterators->children.size(), 4u);
	WorldNodeIterator& added = e.iterator(3);
	EXPECT_EQ(added.name, "Iterator 4");
	// The new iterator gets one weight for each position in the list, the stray's included. Names
	// are numbered by position, which is why the new one is "Iterator 4" although only two real
	// iterators came before it.
	EXPECT_EQ(e.weightNames(3), (Names{ "Iterator 1 weight", "Iterator 2 weight", "Iterator 3 weight", "Iterator 4 weight" }));
	EXPECT_EQ(added.weights_selector->base_weight->name, "Base weight");
	EXPECT_EQ(added.weights_selector->base_weight->value, 1.0);
	// An existing iterator gains just the weight for the new one. It has no "Iterator 3 weight",
	// since the stray was added directly and not through the action.
	EXPECT_EQ(e.weightNames(0), (Names{ "Iterator 1 weight", "Iterator 2 weight", "Iterator 4 weight" }));
	EXPECT_EQ(added.parent, e.world->iterators.getPointer());
	QTreeWidgetItem* item = e.window->nodeTreeWidget->findItem(&added);
	ASSERT_NE(item, nullptr);
	EXPECT_TRUE(item->isExpanded());
	// A null parent item means that iterators sit at the top level of the tree.
	EXPECT_EQ(item->parent(), nullptr);

	// New transform with a variation selected: appended at the end of its list.
	WorldNodeList& list = *e.iterator(0).transform->transforms;
	// This changes the list without the window knowing, so setWorld is called again to give the
	// tree an item for the added variation.
	list.addChild(newVariation("second", "linear"));
	e.window->setWorld(e.world);
	// Selecting the first of two variations tells appending apart from inserting after the
	// selection: the new one must land at index 2, not 1.
	e.select(list.children[0].getPointer());
	e.window->actionNew_transform->trigger();
	ASSERT_EQ(list.children.size(), 3u);
	EXPECT_EQ(list.children[2]->name, "New variation");
	EXPECT_EQ(list.children[1]->name, "second");
	EXPECT_EQ(e.window->nodeTreeWidget->findItem(&list)->child(2)->text(0), "New variation");
	// The panel showing the new variation means it has also become the selected node.
	EXPECT_EQ(e.window->nodeEditorWidget->getNode().getPointer(), list.children[2].getPointer());
	// With the list itself selected; then with a list of another name, which changes nothing.
	e.select(&list);
	e.window->actionNew_transform->trigger();
	EXPECT_EQ(list.children.size(), 4u);
	// The weights are held in a child list too, so this selection shows that being a list is not
	// enough to receive a variation.
	e.select(e.iterator(0).weights_selector->per_iterator_weights.getPointer());
	const int before = rebuilds.count();
	e.window->actionNew_transform->trigger();
	EXPECT_EQ(rebuilds.count(), before);
	EXPECT_EQ(e.iterator(0).weights_selector->per_iterator_weights->children.size(), 3u);
}

TEST(WorldEditor, DeletingAnIteratorRemovesItsWeights)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	e.world = newEditorTestWorld(3);
	e.window->setWorld(e.world);
	// This reference keeps the iterator alive once it has left the list, as it is handed to the
	// window again below.
	WorldNodeRef second = e.world->iterators->children[1];
	e.window->nodeTreeWidget->setCurrentItem(e.window->nodeTreeWidget->findItem(second.getPointer()));
	pressKey(e.window->nodeTreeWidget, Qt::Key_Delete);
	ASSERT_EQ(e.world->iterators->children.size(), 2u);
	EXPECT_EQ(e.iterator(1).name, "Iterator 3");
	// Both remaining iterators lose the middle weight, so the weights still match the iterators by
	// position.
	EXPECT_EQ(e.weightNames(0), (Names{ "Iterator 1 weight", "Iterator 3 weight" }));
	EXPECT_EQ(e.weightNames(1), (Names{ "Iterator 1 weight", "Iterator 3 weight" }));
	// An iterator that is no longer in the list changes nothing.
	QSignalSpy rebuilds(e.window.get(), SIGNAL(rebuildNeededSignal()));
	// With its parent pointer put back, the node claims to belong to the list while the list no
	// longer holds it. Deletion therefore can't rely on the parent alone, or it would remove a
	// weight that belongs to another iterator.
	second->parent = e.world->iterators.getPointer();
	e.window->deleteNodeSlot(second);
	EXPECT_EQ(rebuilds.count(), 0);
	EXPECT_EQ(e.weightNames(0).size(), 2u);
}

TEST(WorldEditor, CameraTransformToggleRestoresTheEditedTransform)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	e.world = newEditorTestWorld(1);
	e.window->setWorld(e.world);
	EXPECT_FALSE(e.window->actionToggleCamXform->isChecked());
	e.window->actionToggleCamXform->trigger();
	// Holding a reference keeps the transform available for comparison after the toggle takes it
	// off the camera.
	WorldNodeFlam3TransformRef made = e.world->camera->viewing_transform;
	ASSERT_TRUE(made.nonNull());
	EXPECT_EQ(made->name, "Camera transform");
	ASSERT_EQ(made->transforms->children.size(), 1u);
	EXPECT_EQ(made->transforms->children[0]->name, "linear");
	EXPECT_NE(e.window->nodeTreeWidget->findItem(made.getPointer()), nullptr);
	// An edited value that has to survive switching the transform off and on.
	made->pre_affine->offset->x = 0.75;

	e.window->actionToggleCamXform->trigger();
	EXPECT_TRUE(e.world->camera->viewing_transform.isNull());
	EXPECT_EQ(e.window->nodeTreeWidget->findItem(made.getPointer()), nullptr);
	e.window->actionToggleCamXform->trigger();
	// The same object has to come back, not an equal copy or a new default.
	EXPECT_EQ(e.world->camera->viewing_transform.getPointer(), made.getPointer());
	EXPECT_EQ(made->pre_affine->offset->x, 0.75);

	// A new world's own transform is the one remembered.
	WorldNodeIFSRef other = newEditorTestWorld(1, true);
	e.window->setWorld(other);
	EXPECT_TRUE(e.window->actionToggleCamXform->isChecked());
	EXPECT_EQ(e.window->rememberedCameraTransform().getPointer(), other->camera->viewing_transform.getPointer());
	// Off and on again must bring back this world's transform and not the one remembered from the
	// previous world.
	e.window->actionToggleCamXform->trigger();
	e.window->actionToggleCamXform->trigger();
	EXPECT_EQ(e.window->rememberedCameraTransform().getPointer(), other->camera->viewing_transform.getPointer());
}

TEST(WorldEditor, GridControlsFollowEachOther)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	// Steps and spacing are reciprocals: 4 steps give a spacing of 1 / 4 = 0.25.
	EXPECT_EQ(e.window->gridStepsDoubleSpinBox->value(), 4.0);
	EXPECT_EQ(e.window->gridSpacingDoubleSpinBox->value(), 0.25);
	QSignalSpy spacing_changes(e.window->gridSpacingDoubleSpinBox, SIGNAL(valueChanged(double)));
	e.window->gridStepsDoubleSpinBox->setValue(2);
	EXPECT_EQ(e.window->gridSpacingDoubleSpinBox->value(), 0.5);
	EXPECT_EQ(e.window->paramEditorWidget->grid_spacing, 0.5);
	EXPECT_EQ(spacing_changes.count(), 0); // set with its signals blocked
	e.window->gridSpacingDoubleSpinBox->setValue(0.1);
	// 1 / 0.1 gives 10 steps. The comparison allows for rounding because 0.1 has no exact binary
	// form.
	EXPECT_DOUBLE_EQ(e.window->gridStepsDoubleSpinBox->value(), 10.0);
	EXPECT_EQ(e.window->paramEditorWidget->grid_spacing, 0.1);
	e.window->snapToGridCheckBox->setChecked(true);
	EXPECT_TRUE(e.window->paramEditorWidget->snap_to_grid);
}

TEST(WorldEditor, HubForwardsReportsAndResetsTimeOnANewWorld)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	e.world = newEditorTestWorld(2);
	e.window->setWorld(e.world);
	QSignalSpy params(e.window.get(), SIGNAL(paramsUpdatedSignal(bool)));
	QSignalSpy rebuilds(e.window.get(), SIGNAL(rebuildNeededSignal()));
	QSignalSpy times(e.window.get(), SIGNAL(timeChangedSignal(double)));
	// Emitting the children's signals directly tests the forwarding alone, without an edit. The
	// differing flags show that the argument is passed on unchanged.
	emit e.window->paramEditorWidget->paramsUpdatedSignal(false);
	emit e.anim->paramsUpdatedSignal(true);
	emit e.anim->rebuildNeededSignal();
	ASSERT_EQ(params.count(), 2);
	EXPECT_FALSE(params[0][0].toBool());
	EXPECT_TRUE(params[1][0].toBool());
	EXPECT_EQ(rebuilds.count(), 1);

	// The selection reaches the panel, the view and the animation editor, and is remembered by position.
	WorldNode* variation = e.iterator(1).transform->transforms->children[0].getPointer();
	e.select(variation);
	EXPECT_EQ(e.window->nodeEditorWidget->getNode().getPointer(), variation);
	EXPECT_EQ(e.window->paramEditorWidget->selectedNode().getPointer(), variation);
	EXPECT_EQ(e.anim->selectedNode().getPointer(), variation);
	EXPECT_EQ(e.window->selectedSubtreeIndex(), e.world->subtreeIndexOf(variation));

	e.window->timeChanged(1.5);
	// Repeating the current time emits nothing, so the count stays at one.
	e.window->timeChanged(1.5);
	EXPECT_EQ(times.count(), 1);
	EXPECT_EQ(e.window->paramEditorWidget->getTime(), 1.5);
	e.window->setWorld(newEditorTestWorld(1));
	EXPECT_EQ(e.window->getTime(), 0.0);
	EXPECT_EQ(e.window->paramEditorWidget->getTime(), 0.0);
	EXPECT_TRUE(e.window->nodeEditorWidget->getNode().isNull());
	e.window->timeChanged(1.5);
	// The reset to 0 makes 1.5 a change again. A count of two, not three, also shows that setWorld
	// reset the time without emitting the signal.
	EXPECT_EQ(times.count(), 2);
}

TEST(WorldEditor, ClosingKeepsGeometryAndShowAllPaths)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	EXPECT_EQ(e.window->windowTitle(), "World editor");
	e.window->show();
	// Resizing waits until the window is really on screen.
	ASSERT_TRUE(QTest::qWaitForWindowExposed(e.window.get()));
	e.window->resize(1200, 800);
	e.window->actionShowAllPaths->setChecked(true);
	e.window->close();
	EXPECT_FALSE(e.window->isVisible());
	// A second window on the same settings object stands in for a restart: it can get the size and
	// the flag only from what closing the first one stored.
	WorldEditorWindow again(nullptr, e.anim.get(), e.settings.get(), nullptr, nullptr);
	EXPECT_EQ(again.size(), QSize(1200, 800));
	EXPECT_TRUE(again.actionShowAllPaths->isChecked());
	EXPECT_TRUE(again.paramEditorWidget->show_all_paths);
}

TEST(WorldEditor, PanelCurveEditorAsksForARebuildWhenKnotsComeOrGo)
{
	REQUIRE_GL_APPLICATION();
	Editor e;
	e.world = newEditorTestWorld(1);
	e.window->setWorld(e.world);
	WorldNodeReal& weight = *e.iterator(0).transform->transforms->children[0].downcast<WorldNodeFlam3Variation>()
		->params[0].downcast<WorldNodeReal>();
	weight.val_curve = makeCurve({ { 0.f, 1.f }, { 1.f, 0.5f } }, true);
	NodeEditorWidget* panel = e.window->nodeEditorWidget;
	// The curve goes straight to the panel, without a selection in the tree.
	panel->setNode(weight.val_curve, e.world);
	CurveEditorWidget* curve_editor = panel->getContent()->findChild<CurveEditorWidget*>();
	ASSERT_NE(curve_editor, nullptr);
	EXPECT_EQ(curve_editor->getCurve().getPointer(), weight.val_curve.getPointer());
	// Not one of the editors a time change refreshes.
	EXPECT_TRUE(panel->getEditors().empty());

	// The spies start after the panel is set up, so they count only what the curve editor causes.
	QSignalSpy params(e.window.get(), SIGNAL(paramsUpdatedSignal(bool)));
	QSignalSpy rebuilds(e.window.get(), SIGNAL(rebuildNeededSignal()));
	// Resetting the curve is reported as a rebuild alone, with no parameter update beside it.
	curve_editor->resetCurve();
	EXPECT_EQ(rebuilds.count(), 1);
	EXPECT_EQ(params.count(), 0);
	// A plain curve update takes the other route: one parameter update, and the rebuild count
	// stays where it was.
	emit curve_editor->curveUpdated(true);
	EXPECT_EQ(params.count(), 1);
	EXPECT_EQ(rebuilds.count(), 1);
}
