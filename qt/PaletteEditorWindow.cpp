/*
 * Edits three curves in place and previews the palette they give. Signals from the curve editors
 * arrive at three slots, each of which redraws the strip; two of them also pass the change on
 * through paramsUpdatedSignal. setPalette replaces the shared curve references and ends in
 * updateViews, which refits the editors and calls renderPreview. There the curves become lookup
 * tables, the tables become one colour per column, and the colours are shaded row by row into the
 * image.
 */
#include "qt/PaletteEditorWindow.h"

#include "qt/ToolWindowSettings.h"
#include "utils/HSVToRGB.h"

#include <QCloseEvent>
#include <QPixmap>
#include <QSettings>

#include <cmath>

using namespace Nebulith;

namespace
{

void buildTable(RealCurveSplineTable& table, const WorldNodeCurve& curve)
{
	// A failed build leaves an empty table, so the preview cannot go on using what an earlier
	// curve put there.
	if(!buildRealCurveTable(table, curve.knots, /*wrap=*/false, 0))
		table = RealCurveSplineTable();
}

// |v| capped at 1; a value that is not a number shows as black.
unsigned char channelByte(float v)
{
	v = std::fabs(v);
	// The test is written as a negation because every comparison with NaN is false: NaN enters the
	// branch too and becomes 0, as converting it to int would be undefined.
	if(!(v <= 1))
		v = (v > 1) ? 1 : 0;
	// The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127, and only 1 reaches 255.
	return (unsigned char)(int)(v * 255);
}

} // namespace

PaletteEditorWindow::PaletteEditorWindow(QSettings* settings_) : PaletteEditorWindow(nullptr, settings_) {}

PaletteEditorWindow::PaletteEditorWindow(QWidget* parent, QSettings* settings_) : QMainWindow(parent), settings(settings_)
{
	setupUi(this);
	restoreToolWindowSettings(*this, settings, "PaletteEditor");
	hueLabel->hide();
	satLabel->hide();
	valLabel->hide();
	for(CurveEditorWidget* editor : {hueCurveEditor, satCurveEditor, valCurveEditor})
	{
		connect(editor, SIGNAL(curveUpdated(bool)), this, SLOT(paramsUpdatedSlot(bool)));
		connect(editor, SIGNAL(updatePreview()), this, SLOT(updatePreviewSlot()));
		connect(editor, SIGNAL(curveUpdatedWithNumKnotsChanged()), this, SLOT(knotsChangedSlot()));
	}
	updateViews();
}

PaletteEditorWindow::~PaletteEditorWindow() {}

void PaletteEditorWindow::setPalette(const WorldNodeColouringRef& colouring)
{
	// Curves of a palette no longer shown must not stay editable: a colouring without them (a table, or none)
	// leaves the editors empty.
	hue_curve = colouring.nonNull() ? colouring->hue : WorldNodeCurveRef();
	saturation_curve = colouring.nonNull() ? colouring->saturation : WorldNodeCurveRef();
	value_curve = colouring.nonNull() ? colouring->value : WorldNodeCurveRef();
	const WorldNodeCurveRef* curves[] = {&hue_curve, &saturation_curve, &value_curve};
	CurveEditorWidget* editors[] = {hueCurveEditor, satCurveEditor, valCurveEditor};
	for(int i = 0; i < 3; ++i)
	{
		if(curves[i]->nonNull())
			editors[i]->setCurve(*curves[i], true);
		else
			editors[i]->clearCurve(); // An editor never holds a null curve.
	}
	// Without all three curves there are no colours to preview; the strip of another palette goes too.
	if(hue_curve.isNull() || saturation_curve.isNull() || value_curve.isNull())
	{
		preview_image = QImage();
		preview_colours.clear();
		palPreviewLabel->clear();
	}
	updateViews();
}

void PaletteEditorWindow::setPalette(const WorldNodeColouringRef& colouring, const std::vector<WorldNodeFlam3ShaderRef>&)
{
	setPalette(colouring);
}

void PaletteEditorWindow::updateViews()
{
	// A hidden window is neither fitted nor drawn.
	if(!isVisible())
		return;
	CurveEditorWidget* editors[] = {hueCurveEditor, satCurveEditor, valCurveEditor};
	for(int i = 0; i < 3; ++i)
	{
		CurveEditorWidget* e = editors[i];
		const float w = (float)std::max(e->width(), 1);
		const float h = (float)std::max(e->height(), 1);
		// The factors w / h here and h / w in curve_scale_x cancel: their product is -0.5 whatever
		// the shape of the editor. Offset and zoom are overwritten, so a resize or a new palette
		// drops the view an editor had.
		e->offset_x = -0.8333333f * w / h;
		e->offset_y = -0.5f;
		e->zoom = 1.0f;
		e->curve_scale_x = 0.6f * h / w;
		e->curve_scale_y = i == 2 ? 0.9f : 0.6f;
		e->update();
	}
	renderPreview();
}

void PaletteEditorWindow::renderPreview()
{
	if(hue_curve.isNull() || saturation_curve.isNull() || value_curve.isNull())
		return;
	buildTable(hue_table, *hue_curve);
	buildTable(saturation_table, *saturation_curve);
	buildTable(value_table, *value_curve);

	const int w = palPreviewLabel->width();
	const int h = palPreviewLabel->height();
	if(w < 1 || h < 1)
		return;
	preview_image = QImage(w, h, QImage::Format_RGB888);
	preview_colours.resize(w);
	// A single column shows the start of the palette.
	const float step = w > 1 ? 1.f / (float)(w - 1) : 0.f;
	for(int x = 0; x < w; ++x)
	{
		const float t = (float)x * step;
		float rgb[3];
		// The hue curve counts in turns, so 0.5 becomes 180 degrees.
		hsvToRGB(evalRealCurve(hue_table, t, false) * 360.f, evalRealCurve(saturation_table, t, false),
			evalRealCurve(value_table, t, false), rgb);
		preview_colours[x] = {rgb[0], rgb[1], rgb[2], 0.f};
	}
	for(int y = 0; y < h; ++y)
	{
		// Darkens the strip towards its top and bottom edges, symmetrically. With h = 100, row 0
		// gets 1 - exp(-0.085), about 0.08, and row 49 about 0.99.
		const float f = 1.f - std::max(std::exp(-0.085f * (float)(y + 1)), std::exp(-0.085f * (float)(h - y)));
		unsigned char* row = preview_image.scanLine(y);
		for(int x = 0; x < w; ++x)
			for(int c = 0; c < 3; ++c)
				row[x * 3 + c] = channelByte(preview_colours[x][c] * f);
	}
	palPreviewLabel->setPixmap(QPixmap::fromImage(preview_image));
}

void PaletteEditorWindow::paramsUpdatedSlot(bool finished)
{
	renderPreview();
	emit paramsUpdatedSignal(finished);
}

void PaletteEditorWindow::updatePreviewSlot() { renderPreview(); }

void PaletteEditorWindow::knotsChangedSlot()
{
	renderPreview();
	// sender() is null when the slot is called directly and not by a signal; the change then
	// counts as finished.
	const CurveEditorWidget* editor = qobject_cast<const CurveEditorWidget*>(sender());
	if(editor && editor->isDragging())
		return;
	emit paramsUpdatedSignal(true);
}

void PaletteEditorWindow::saveWindowSettings()
{
	saveToolWindowSettings(*this, settings, "PaletteEditor");
}

void PaletteEditorWindow::closeEvent(QCloseEvent* event)
{
	saveWindowSettings();
	hide();
	// An accepted event would let Qt close the window itself; ignoring it leaves the window merely
	// hidden, ready to be shown again.
	event->ignore();
}

void PaletteEditorWindow::resizeEvent(QResizeEvent* event)
{
	QMainWindow::resizeEvent(event);
	updateViews();
}
