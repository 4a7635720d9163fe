#include "qt/PaletteEditorWindow.h"

PaletteEditorWindow::PaletteEditorWindow(QSettings* settings_) : QMainWindow(nullptr), settings(settings_)
{
	setWindowTitle("Palette Editor");
}

void PaletteEditorWindow::setPalette(const Nebulith::WorldNodeColouringRef& colouring_,
	const std::vector<Nebulith::WorldNodeFlam3ShaderRef>& shaders_)
{
	colouring = colouring_;
	shaders = shaders_;
}

void PaletteEditorWindow::updateViews()
{
	update();
}
