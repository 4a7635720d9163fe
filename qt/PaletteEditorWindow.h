#pragma once

#include "world/WorldNodeColouring.h"
#include "world/WorldNodeFlam3Shader.h"

#include <QMainWindow>
#include <vector>

class QSettings;

/// Placeholder of the palette editor window: holds the palette and shaders the main window gives it and shows
/// no controls. The editor itself comes with the editors' work.
class PaletteEditorWindow : public QMainWindow
{
	Q_OBJECT
public:
	explicit PaletteEditorWindow(QSettings* settings);

	void setPalette(const Nebulith::WorldNodeColouringRef& colouring, const std::vector<Nebulith::WorldNodeFlam3ShaderRef>& shaders);
	/// Redraws the editor's views.
	void updateViews();

signals:
	void paramsUpdatedSignal(bool);

private:
	QSettings* settings;
	Nebulith::WorldNodeColouringRef colouring;
	std::vector<Nebulith::WorldNodeFlam3ShaderRef> shaders;
};
