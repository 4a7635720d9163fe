#pragma once

#include "ui_WorldEditorWindow.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodePath.h"

#include <QMainWindow>

#include <cstdint>

class AnimationEditorWindow;
class MainWindow;
namespace Nebulith
{
class IfsCodeGenerator;
}
class QCloseEvent;
class QSettings;
class QTreeWidgetItem;
class TransformThumbnailCache;

/// The tool window that edits the current fractal: the node tree, the node editor panel and the affine-frame
/// view. It is the hub of the editors: every change report of the panel, the view and the animation editor
/// refreshes the others and goes on to the main window, which decides how to re-render. It also adds
/// iterators and variations, toggles the camera transform and deletes the nodes the tree asks it to.
/// Closing it only hides it.
class WorldEditorWindow : public QMainWindow, public Ui_worldEditorWindow
{
	Q_OBJECT
public:
	/// A top-level window; the main window gives the transform library (it may be null, then the panel gets
	/// none). Nothing is owned.
	WorldEditorWindow(MainWindow* main_window, AnimationEditorWindow* anim_editor, QSettings* settings,
		TransformThumbnailCache* thumbnail_cache, Nebulith::IfsCodeGenerator* code_generator);
	~WorldEditorWindow() override;

	/// Edits the IFS of a world just loaded, pasted, generated, undone or redone: time 0, a fresh tree, an
	/// empty panel and no selection (the main window restores it from selectedPath, taken before).
	void setWorld(const Nebulith::WorldNodeIFSRef& ifs);
	const Nebulith::WorldNodeIFSRef& getWorld() const { return world; }
	/// Where the selected node lies in the world now; false when nothing is selected or the node has left it.
	bool selectedPath(Nebulith::WorldNodePath& path_out) const;
	/// Position of the selected node in the world's subtree order; -1 when nothing is selected.
	int32_t selectedSubtreeIndex() const;
	double getTime() const { return time; }
	const Nebulith::WorldNodeRef& rememberedCameraTransform() const { return remembered_camera_transform; }
	void saveWindowSettings();

signals:
	void paramsUpdatedSignal(bool finished);
	void rebuildNeededSignal();
	void timeChangedSignal(double t);
	void undoSignal();
	void redoSignal();
	void selectedNodeUpdatedSignal(Nebulith::WorldNodeRef& node);

public slots:
	void paramsUpdatedSlot(bool finished);
	void rebuildNeededSlot();
	void timeChanged(double t);
	void selectedNodeUpdatedSlot(Nebulith::WorldNodeRef& node);
	void deleteNodeSlot(Nebulith::WorldNodeRef& node);
	void on_nodeTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
	void on_displayTransformsPushButton_toggled(bool checked);
	void on_displayShadersPushButton_toggled(bool checked);
	void on_displaySelectorsPushButton_toggled(bool checked);
	void on_actionNew_iterator_triggered();
	void on_actionNew_transform_triggered();
	void on_actionDuplicate_iterator_triggered();
	void on_actionUndo_triggered();
	void on_actionRedo_triggered();
	void on_actionToggleCamXform_triggered();
	void on_actionShowAllPaths_triggered();
	void on_gridStepsDoubleSpinBox_valueChanged(double steps);
	void on_gridSpacingDoubleSpinBox_valueChanged(double spacing);
	void on_snapToGridCheckBox_stateChanged(int state);

protected:
	void closeEvent(QCloseEvent* event) override;

private:
	/// The refreshes of the views that did not send the report.
	void refreshOthers();
	void applyDisplayFilters();

	Nebulith::WorldNodeIFSRef world;
	MainWindow* main_window;
	AnimationEditorWindow* anim_editor;
	double time = 0;
	QSettings* settings;
	Nebulith::WorldNodeRef remembered_camera_transform;
	TransformThumbnailCache* thumbnail_cache;
	Nebulith::IfsCodeGenerator* code_generator;
	Nebulith::WorldNodeRef selected_node; // The node the user picked last, in the tree or the view.
};
