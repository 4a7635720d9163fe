/*
 * Coordinates the node tree, the node editor panel, the parameter view and the animation editor
 * around one IFS. A selection made in one of them is passed to the others, a parameter change
 * refreshes the other views before it is reported onwards, and time is passed down to the editors.
 * Commands that add or remove nodes change the world first and finish with rebuildNeededSlot. They
 * also keep one rule: every per-iterator weight list has its entries in the order of the iterators
 * list, so adding or deleting an iterator must touch all these lists.
 */
#include "qt/WorldEditorWindow.h"

#include "qt/AnimationEditorWindow.h"
#include "qt/EditorIcons.h"
#include "qt/MainWindow.h"
#include "qt/NodeEditorWidget.h"
#include "qt/ParamEditorView.h"
#include "qt/ToolWindowSettings.h"
#include "qt/WorldGraphTreeWidget.h"
#include "world/WorldNodeIterator.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSettings>

#include <string>

using namespace Nebulith;

namespace
{

WorldNodeFlam3VariationRef newLinearVariation(const std::string& name)
{
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(name);
	v->variation_name = new WorldNodeString("variation_name", "linear");
	v->params.push_back(new WorldNodeReal("linear", 1.0));
	return v;
}

// The weights selector of an iterators-list entry, when the entry is an iterator with a selector that has a
// weight list.
WorldNodeList* weightList(const WorldNodeRef& entry)
{
	// The type is tested before the static_cast below. Null simply means that there is no list to
	// keep in step, and callers skip the entry.
	if(entry.isNull() || entry->getType() != WORLD_NODE_ITERATOR_TYPE)
		return nullptr;
	const WorldNodeWeightsSelectorRef& selector = static_cast<const WorldNodeIterator&>(*entry).weights_selector;
	if(selector.isNull() || selector->getType() != WORLD_NODE_WEIGHTS_SELECTOR_TYPE)
		return nullptr;
	return selector->per_iterator_weights.getPointer();
}

// Counts from one, unlike the list index: the weight at index 2 is named "Iterator 3 weight".
std::string weightName(size_t k) { return "Iterator " + std::to_string(k) + " weight"; }

} // namespace

// Has no parent widget, so this is a top-level window. The main window, animation editor and
// settings may each be null and are tested before use; none of the pointers passed in is deleted
// here.
WorldEditorWindow::WorldEditorWindow(MainWindow* main_window_, AnimationEditorWindow* anim_editor_, QSettings* settings_,
	TransformThumbnailCache* thumbnail_cache_, IfsCodeGenerator* code_generator_)
	: QMainWindow(nullptr), main_window(main_window_), anim_editor(anim_editor_), settings(settings_),
	  thumbnail_cache(thumbnail_cache_), code_generator(code_generator_)
{
	initEditorIcons();
	// Creates the widgets that all the following lines use.
	setupUi(this);
	nodeTreeWidget->header()->setDefaultSectionSize(200);

	nodeEditorWidget->settings = settings;
	nodeEditorWidget->thumbnail_cache = thumbnail_cache;
	nodeEditorWidget->code_generator = code_generator;

	// These string-based connections are checked only at run time: a misspelt signature gives a
	// console warning and no connection. Argument types must be written as in the declarations,
	// including the Nebulith namespace.
	connect(nodeEditorWidget, SIGNAL(paramsUpdatedSignal(bool)), this, SLOT(paramsUpdatedSlot(bool)));
	connect(nodeEditorWidget, SIGNAL(rebuildNeededSignal()), this, SLOT(rebuildNeededSlot()));
	connect(this, SIGNAL(timeChangedSignal(double)), nodeEditorWidget, SLOT(timeChanged(double)));
	connect(paramEditorWidget, SIGNAL(paramsUpdatedSignal(bool)), this, SLOT(paramsUpdatedSlot(bool)));
	connect(paramEditorWidget, SIGNAL(rebuildNeededSignal()), this, SLOT(rebuildNeededSlot()));
	connect(this, SIGNAL(timeChangedSignal(double)), paramEditorWidget, SLOT(timeChanged(double)));
	connect(this, SIGNAL(selectedNodeUpdatedSignal(Nebulith::WorldNodeRef&)), paramEditorWidget,
		SLOT(selectedNodeUpdatedSlot(Nebulith::WorldNodeRef&)));
	// The window listens to its own signal, so a click in the tree also ends up in
	// selectedNodeUpdatedSlot. Slots run in the order of connection, so the parameter view hears
	// of the selection before the window does.
	connect(this, SIGNAL(selectedNodeUpdatedSignal(Nebulith::WorldNodeRef&)), this,
		SLOT(selectedNodeUpdatedSlot(Nebulith::WorldNodeRef&)));
	// Goes straight to the slot and is not emitted again from there, so a selection made in the
	// view does not bounce back by itself.
	connect(paramEditorWidget, SIGNAL(selectedNodeUpdatedSignal(Nebulith::WorldNodeRef&)), this,
		SLOT(selectedNodeUpdatedSlot(Nebulith::WorldNodeRef&)));
	connect(nodeTreeWidget, SIGNAL(deleteNodeSignal(Nebulith::WorldNodeRef&)), this, SLOT(deleteNodeSlot(Nebulith::WorldNodeRef&)));
	if(anim_editor)
	{
		connect(anim_editor, SIGNAL(paramsUpdatedSignal(bool)), this, SLOT(paramsUpdatedSlot(bool)));
		connect(anim_editor, SIGNAL(rebuildNeededSignal()), this, SLOT(rebuildNeededSlot()));
	}

	// Adding the actions to the window makes their shortcuts work while it is active.
	addAction(actionUndo);
	addAction(actionRedo);
	addAction(actionDuplicate_iterator);

	restoreToolWindowSettings(*this, settings, "WorldEditor");
	const bool show_all_paths = settings && settings->value("WorldEditor/showAllPaths", false).toBool();
	// setChecked does not emit triggered, so on_actionShowAllPaths_triggered does not run here and
	// the flag has to be copied to the view by hand.
	actionShowAllPaths->setChecked(show_all_paths);
	paramEditorWidget->show_all_paths = show_all_paths;

	// Shown after the saved layout is restored, so a dock that was hidden when the layout was
	// saved appears again.
	nodeEditorDockWidget->show();
	if(main_window)
		nodeEditorWidget->setTransformLibrary(main_window->getTransformRegistry());
	nodeEditorWidget->tree = nodeTreeWidget;
	iteratorsDockWidget->show();
	toolBar->show();
}

WorldEditorWindow::~WorldEditorWindow()
{
}

// Everything that refers to the former world is replaced or cleared here: selection, time, tree,
// panel and remembered camera transform. A null IFS is accepted and leaves the window without a
// world.
void WorldEditorWindow::setWorld(const WorldNodeIFSRef& ifs)
{
	world = ifs;
	selected_node = WorldNodeRef();
	// Set directly, without timeChangedSignal; the parameter view is told by its own call below.
	time = 0;
	paramEditorWidget->setWorld(ifs);
	paramEditorWidget->timeChanged(0.0);
	paramEditorWidget->update();
	nodeTreeWidget->rebuild(ifs);
	// The old world's node must not stay in the panel: a later browser click or type change would edit it.
	nodeEditorWidget->reset();
	nodeTreeWidget->expandAll();

	const WorldNodeFlam3TransformRef camera_transform =
		ifs.nonNull() && ifs->camera.nonNull() ? ifs->camera->viewing_transform : WorldNodeFlam3TransformRef();
	{
		// Matches the button to the new world without signalling a toggle, since nothing in the
		// world is to change.
		QSignalBlocker blocker(actionToggleCamXform);
		actionToggleCamXform->setChecked(camera_transform.nonNull());
	}
	// Replaced even when null, so that switching the camera transform on cannot bring in the one
	// from the previous world.
	remembered_camera_transform = camera_transform;
}

// Returns false with an empty path when there is no world or no selection; otherwise the search
// decides.
bool WorldEditorWindow::selectedPath(WorldNodePath& path_out) const
{
	path_out.clear();
	return world.nonNull() && selected_node.nonNull() && findWorldNodePath(*world, selected_node.getPointer(), path_out);
}

// Gives -1 when there is no world or no selection.
int32_t WorldEditorWindow::selectedSubtreeIndex() const
{
	return world.nonNull() && selected_node.nonNull() ? world->subtreeIndexOf(selected_node.getPointer()) : -1;
}

void WorldEditorWindow::saveWindowSettings()
{
	saveToolWindowSettings(*this, settings, "WorldEditor");
}

// sender() names the object whose signal is being handled, and that panel is left out because it
// already shows its own change. When a menu command leads here, the sender is the action, so both
// panels are refreshed.
void WorldEditorWindow::refreshOthers()
{
	if(sender() != nodeEditorWidget)
		nodeEditorWidget->refreshEditors();
	if(sender() != paramEditorWidget)
		paramEditorWidget->update();
	if(anim_editor)
		anim_editor->refresh();
}

void WorldEditorWindow::paramsUpdatedSlot(bool finished)
{
	refreshOthers();
	emit paramsUpdatedSignal(finished);
}

void WorldEditorWindow::rebuildNeededSlot()
{
	refreshOthers();
	emit rebuildNeededSignal();
}

void WorldEditorWindow::timeChanged(double t)
{
	// An unchanged time is dropped, which also ends loops between views that report time to each
	// other. The test t != t is true only for NaN; once stored, NaN would compare unequal to every
	// later time.
	if(t == time || t != t)
		return;
	time = t;
	emit timeChangedSignal(t);
}

void WorldEditorWindow::on_actionUndo_triggered()
{
	emit undoSignal();
}

void WorldEditorWindow::on_actionRedo_triggered()
{
	emit redoSignal();
}

void WorldEditorWindow::on_actionDuplicate_iterator_triggered()
{
}

void WorldEditorWindow::on_nodeTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
	// Items without a node leave the selection as it was.
	WorldNode* node = WorldGraphTreeWidget::itemNode(current);
	if(!node)
		return;
	// The signal takes a non-const reference, so it needs a named variable.
	WorldNodeRef ref = node;
	nodeEditorWidget->setNode(ref, world);
	emit selectedNodeUpdatedSignal(ref);
}

void WorldEditorWindow::selectedNodeUpdatedSlot(WorldNodeRef& node)
{
	// Stored before the null test, so that a null node really clears the selection.
	selected_node = node;
	if(node.isNull())
	{
		nodeTreeWidget->clearSelection();
		return;
	}
	// The comparison stops a loop. Setting the current item calls
	// on_nodeTreeWidget_currentItemChanged, which emits the selection again and returns here; by
	// then the item is current and nothing more is set.
	if(QTreeWidgetItem* item = nodeTreeWidget->findItem(node.getPointer()))
		if(nodeTreeWidget->currentItem() != item)
			nodeTreeWidget->setCurrentItem(item);
	// The same guard for the animation editor, which is told only of a node it has not already
	// selected.
	if(anim_editor && anim_editor->selectedNode().getPointer() != node.getPointer())
		anim_editor->setSelectedNode(node);
}

void WorldEditorWindow::applyDisplayFilters()
{
	nodeTreeWidget->show_transforms = displayTransformsPushButton->isChecked();
	nodeTreeWidget->show_shaders = displayShadersPushButton->isChecked();
	nodeTreeWidget->show_selectors = displaySelectorsPushButton->isChecked();
	// The flags are followed by a rebuild of the same world, so the tree is made afresh with the
	// new filter.
	nodeTreeWidget->rebuild(nodeTreeWidget->world);
}

void WorldEditorWindow::on_displayTransformsPushButton_toggled(bool) { applyDisplayFilters(); }
void WorldEditorWindow::on_displayShadersPushButton_toggled(bool) { applyDisplayFilters(); }
void WorldEditorWindow::on_displaySelectorsPushButton_toggled(bool) { applyDisplayFilters(); }

void WorldEditorWindow::on_actionShowAllPaths_triggered()
{
	if(world.isNull())
		return;
	paramEditorWidget->show_all_paths = actionShowAllPaths->isChecked();
	paramEditorWidget->update();
}

void WorldEditorWindow::on_gridStepsDoubleSpinBox_valueChanged(double steps)
{
	{
		// The two boxes hold reciprocal values, so 4 steps show a spacing of 0.25. Without the
		// blocker the spacing box would call its own handler, which would set the steps again from
		// a rounded number.
		QSignalBlocker blocker(gridSpacingDoubleSpinBox);
		gridSpacingDoubleSpinBox->setValue(1.0 / steps);
	}
	// Computed from the steps and not read back from the spacing box, so 3 steps give a
	// full-precision third.
	paramEditorWidget->grid_spacing = 1.0 / steps;
	paramEditorWidget->update();
}

void WorldEditorWindow::on_gridSpacingDoubleSpinBox_valueChanged(double spacing)
{
	{
		// The mirror case: a spacing of 0.5 shows 2 steps, and the blocker keeps the steps handler
		// from overwriting the spacing typed.
		QSignalBlocker blocker(gridStepsDoubleSpinBox);
		gridStepsDoubleSpinBox->setValue(1.0 / spacing);
	}
	paramEditorWidget->grid_spacing = spacing;
	paramEditorWidget->update();
}

void WorldEditorWindow::on_snapToGridCheckBox_stateChanged(int state)
{
	// A partially checked state counts as off.
	paramEditorWidget->snap_to_grid = state == Qt::Checked;
}

void WorldEditorWindow::on_actionNew_iterator_triggered()
{
	if(world.isNull() || world->iterators.isNull())
		return;
	// The number of iterators including the new one. With two present n is 3: both existing lists
	// gain "Iterator 3 weight", and the new iterator gets weights 1 to 3.
	const size_t n = world->iterators->children.size() + 1;
	// Done before the new iterator joins the list; otherwise its own list would be extended here
	// as well and end up one entry too long.
	for(const WorldNodeRef& entry : world->iterators->children)
		if(WorldNodeList* weights = weightList(entry))
			weights->addChild(new WorldNodeReal(weightName(n), 1.0));

	WorldNodeIteratorRef iterator = new WorldNodeIterator("Iterator " + std::to_string(n));
	iterator->transform = new WorldNodeFlam3Transform("flam3 transform");
	iterator->shader = new WorldNodeFlam3Shader("Shader");
	iterator->weights_selector = new WorldNodeWeightsSelector("weights");
	iterator->weights_selector->base_weight = new WorldNodeReal("Base weight", 1.0);
	iterator->weights_selector->per_iterator_weights = new WorldNodeList("per_iterator_weights");
	for(size_t k = 1; k <= n; ++k)
		iterator->weights_selector->per_iterator_weights->addChild(new WorldNodeReal(weightName(k), 1.0));
	world->iterators->addChild(iterator);

	// The tree is extended by hand instead of rebuilt, which leaves the other items and their
	// expansion alone.
	QTreeWidgetItem* item = nodeTreeWidget->addChildItems(iterator.getPointer(), nullptr);
	nodeTreeWidget->addTopLevelItem(item);
	item->setExpanded(true);

	paramEditorWidget->update();
	rebuildNeededSlot();
}

void WorldEditorWindow::on_actionNew_transform_triggered()
{
	QTreeWidgetItem* current = nodeTreeWidget->currentItem();
	WorldNode* selected = WorldGraphTreeWidget::itemNode(current);
	if(!selected)
		return;
	WorldNodeFlam3VariationRef variation = newLinearVariation("New variation");
	// The lists that can take a variation are recognised by name, so renaming these nodes would
	// disable the command for them.
	if(selected->getType() == WORLD_NODE_LIST_TYPE &&
		(selected->name == "pre_transforms" || selected->name == "transforms" || selected->name == "post_transforms"))
	{
		static_cast<WorldNodeList*>(selected)->addChild(variation);
		current->addChild(nodeTreeWidget->addChildItems(variation.getPointer(), nullptr));
	}
	else if(selected->getType() == WORLD_NODE_FLAM3_VARIATION_TYPE && selected->parent &&
		selected->parent->getType() == WORLD_NODE_LIST_TYPE)
	{
		// With a variation selected, the new one goes to the end of the same list, not directly
		// after the selection; the tree item is appended likewise to keep both orders equal.
		static_cast<WorldNodeList*>(selected->parent)->addChild(variation);
		if(current->parent())
			current->parent()->addChild(nodeTreeWidget->addChildItems(variation.getPointer(), nullptr));
	}
	else
		return;
	rebuildNeededSlot();
	// Opens the new variation in the panel only; the tree's current item stays as it was.
	nodeEditorWidget->setNode(variation, world);
}

void WorldEditorWindow::on_actionToggleCamXform_triggered()
{
	if(world.isNull() || world->camera.isNull())
		return;
	WorldNodeCamera& camera = *world->camera;
	QTreeWidgetItem* camera_item = nodeTreeWidget->findItem(&camera);
	// A checkable action has already changed state when triggered is emitted, so this is the state
	// wanted now.
	if(actionToggleCamXform->isChecked())
	{
		if(camera.viewing_transform.isNull())
		{
			// Switching off and on again brings back the same transform with its edits. A new one
			// holding a single linear variation is made only when none is remembered.
			if(remembered_camera_transform.nonNull())
				camera.viewing_transform = remembered_camera_transform.downcast<WorldNodeFlam3Transform>();
			else
			{
				camera.viewing_transform = new WorldNodeFlam3Transform("Camera transform");
				camera.viewing_transform->transforms->addChild(newLinearVariation("linear"));
			}
			if(camera_item)
				camera_item->addChild(nodeTreeWidget->addChildItems(camera.viewing_transform.getPointer(), nullptr));
		}
	}
	else if(camera.viewing_transform.nonNull())
	{
		// Remembered before the camera lets go of it, and its tree item is looked up while the
		// camera still points to it.
		remembered_camera_transform = camera.viewing_transform;
		if(QTreeWidgetItem* item = nodeTreeWidget->findItem(camera.viewing_transform.getPointer()))
			nodeTreeWidget->deleteItem(item);
		camera.viewing_transform = WorldNodeFlam3TransformRef();
	}
	paramEditorWidget->update();
	rebuildNeededSlot();
}

void WorldEditorWindow::deleteNodeSlot(WorldNodeRef& node)
{
	// A node without a parent cannot be detached from anything, so it is left alone.
	if(world.isNull() || node.isNull() || !node->parent || world->iterators.isNull())
		return;
	if(node->getType() == WORLD_NODE_ITERATOR_TYPE)
	{
		const std::vector<WorldNodeRef>& entries = world->iterators->children;
		// The list size stands for "not found", since it is never a valid index.
		size_t position = entries.size();
		for(size_t i = 0; i < entries.size(); ++i)
			if(entries[i].getPointer() == node.getPointer())
				position = i;
		if(position == entries.size())
			return;
		// Weights are matched by position, so this must happen while the position is still known.
		// Deleting the second of three iterators removes index 1 from each weight list, the
		// deleted iterator's own included.
		for(const WorldNodeRef& entry : entries)
			if(WorldNodeList* weights = weightList(entry))
				if(position < weights->children.size())
					weights->removeChild(WorldNodeRef(weights->children[position]));
	}
	// Only members of a list are detached here; a node held in a named field of its parent stays
	// in place.
	if(node->parent->getType() == WORLD_NODE_LIST_TYPE)
		static_cast<WorldNodeList*>(node->parent)->removeChild(node);
	paramEditorWidget->update();
	rebuildNeededSlot();
}

void WorldEditorWindow::closeEvent(QCloseEvent* event)
{
	// Closing only hides the window, and ignoring the event keeps Qt from carrying out the close
	// itself, so pointers to the window stay valid and it can be shown again. The settings are
	// therefore saved here and not in the destructor.
	saveWindowSettings();
	if(settings)
		settings->setValue("WorldEditor/showAllPaths", actionShowAllPaths->isChecked());
	hide();
	event->ignore();
}
