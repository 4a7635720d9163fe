#pragma once

#include "world/WorldNodeIFS.h"

#include <QMainWindow>

class AnimationEditorWindow;
namespace Nebulith
{
class IfsCodeGenerator;
}
class QSettings;
class TransformThumbnailCache;

/// Placeholder of the world editor window, without controls: it holds the IFS it is given and remembers no
/// selection. The editor itself comes with the editors' work.
class WorldEditorWindow : public QMainWindow
{
	Q_OBJECT
public:
	WorldEditorWindow(QWidget* main_window, AnimationEditorWindow* anim_editor, QSettings* settings,
		TransformThumbnailCache* thumbnail_cache, Nebulith::IfsCodeGenerator* code_generator);

	void setWorld(const Nebulith::WorldNodeIFSRef& ifs);
	/// Position of the selected node in the world's subtree order; -1 when nothing is selected.
	int32_t selectedSubtreeIndex() const { return -1; }

signals:
	void paramsUpdatedSignal(bool);
	void rebuildNeededSignal();
	void undoSignal();
	void redoSignal();

public slots:
	void timeChanged(double t);
	void selectedNodeUpdatedSlot(Nebulith::WorldNodeRef& node);

private:
	Nebulith::WorldNodeIFSRef world;
	double time = 0;
};
