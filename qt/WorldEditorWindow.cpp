#include "qt/WorldEditorWindow.h"

WorldEditorWindow::WorldEditorWindow(QWidget* main_window, AnimationEditorWindow*, QSettings*,
	TransformThumbnailCache*, Nebulith::IfsCodeGenerator*)
	: QMainWindow(main_window, Qt::Window)
{
	setWindowTitle("World Editor");
}

void WorldEditorWindow::setWorld(const Nebulith::WorldNodeIFSRef& ifs)
{
	world = ifs;
	time = 0;
}

void WorldEditorWindow::timeChanged(double t)
{
	time = t;
}

void WorldEditorWindow::selectedNodeUpdatedSlot(Nebulith::WorldNodeRef&) {}
