#pragma once

#include "ui_PaletteEditorWindow.h"
#include "world/WorldNodeColouring.h"
#include "world/WorldNodeFlam3Shader.h"

#include <QImage>
#include <QMainWindow>

#include <array>
#include <vector>

class QSettings;

/// Editor of the world's palette: the hue (in turns), saturation and value curves of the colouring node, one
/// curve editor each, over a preview strip of the colours. The curves change in place; every change is
/// reported by paramsUpdatedSignal. Created once, hidden, and kept for the main window's life.
class PaletteEditorWindow : public QMainWindow, public Ui_paletteEditorWindow
{
	Q_OBJECT

public:
	/// A top-level window; geometry and state from the settings.
	PaletteEditorWindow(QWidget* parent, QSettings* settings);
	explicit PaletteEditorWindow(QSettings* settings);
	~PaletteEditorWindow();

	/// Takes the colouring's three curves; a missing curve (all three for a table palette or a null colouring)
	/// leaves its editor empty, and without all three the preview strip is empty. Then updateViews.
	void setPalette(const Nebulith::WorldNodeColouringRef& colouring);
	/// The same; the shaders play no part in the palette's editing.
	void setPalette(const Nebulith::WorldNodeColouringRef& colouring, const std::vector<Nebulith::WorldNodeFlam3ShaderRef>& shaders);
	/// While the window is visible: the curve editors' views fitted to their sizes, then renderPreview.
	void updateViews();
	/// Draws the preview strip into palPreviewLabel when all three curves exist.
	void renderPreview();
	void saveWindowSettings();

	const Nebulith::WorldNodeCurveRef& hueCurve() const { return hue_curve; }
	const Nebulith::WorldNodeCurveRef& saturationCurve() const { return saturation_curve; }
	const Nebulith::WorldNodeCurveRef& valueCurve() const { return value_curve; }
	const QImage& previewImage() const { return preview_image; }

signals:
	void paramsUpdatedSignal(bool finished);

public slots:
	void paramsUpdatedSlot(bool finished);
	void updatePreviewSlot();
	/// A knot added, deleted or reset. An insertion by a press is reported by the release that ends its drag;
	/// anything else is a finished change of its own.
	void knotsChangedSlot();

protected:
	void closeEvent(QCloseEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;

private:
	QSettings* settings;
	Nebulith::WorldNodeCurveRef hue_curve;
	Nebulith::WorldNodeCurveRef saturation_curve;
	Nebulith::WorldNodeCurveRef value_curve;
	Nebulith::RealCurveSplineTable hue_table;
	Nebulith::RealCurveSplineTable saturation_table;
	Nebulith::RealCurveSplineTable value_table;
	std::vector<std::array<float, 4>> preview_colours;
	QImage preview_image;
};
