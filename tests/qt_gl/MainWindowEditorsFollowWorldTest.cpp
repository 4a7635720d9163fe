// The editors of the main window hold the world that is open, after every open, paste, undo and redo, and
// their edits go into it: driven by keys, real dialogs and knot drags in the palette editor.

#include "WindowTestSupport.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/WorldEditorWindow.h"
#include "world/WorldDocument.h"

#include <QClipboard>

using namespace WindowTest;
using namespace Nebulith;

namespace
{

const std::string EXAMPLES = std::string(NEBULITH_SOURCE_DIR) + "/data/examples/";

// File > Open world (Ctrl+O) with the path typed into the dialog; unsaved edits are discarded.
void openByDialog(MainWindow& w, const std::string& path)
{
	showActive(w);
	ModalAnswers answers;
	answers.chooseFile(QString::fromStdString(path)).press(QMessageBox::Discard);
	QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
	ASSERT_EQ(w.getCurrentFilePath(), path) << answers.seen.join(" | ").toStdString();
}

const WorldNodeIFSRef& currentIFS(const MainWindow& w)
{
	return w.getWorld()->ifs_list[size_t(w.getCurrentIFSIndex())];
}

// Every editor holds the current IFS of the window's world, and the palette editor its colouring's curves.
void expectEditorsHoldTheWorld(const MainWindow& w, const std::string& what)
{
	const WorldNodeIFSRef& ifs = currentIFS(w);
	WorldEditorWindow* world_editor = topLevel<WorldEditorWindow>();
	ASSERT_NE(world_editor, nullptr);
	EXPECT_EQ(world_editor->getWorld().getPointer(), ifs.getPointer()) << what;
	EXPECT_EQ(w.getAnimationEditor()->getWorld().getPointer(), ifs.getPointer()) << what;
	PaletteEditorWindow* palette = topLevel<PaletteEditorWindow>();
	ASSERT_NE(palette, nullptr);
	const WorldNodeColouring* colouring = ifs->colouring.getPointer();
	const auto curveOf = [&](WorldNodeCurveRef WorldNodeColouring::*curve) {
		return colouring ? (colouring->*curve).getPointer() : nullptr;
	};
	EXPECT_EQ(palette->hueCurve().getPointer(), curveOf(&WorldNodeColouring::hue)) << what;
	EXPECT_EQ(palette->saturationCurve().getPointer(), curveOf(&WorldNodeColouring::saturation)) << what;
	EXPECT_EQ(palette->valueCurve().getPointer(), curveOf(&WorldNodeColouring::value)) << what;
	EXPECT_EQ(palette->valCurveEditor->getCurve().getPointer(), curveOf(&WorldNodeColouring::value)) << what;
	EXPECT_EQ(w.curveEditorWidget->getCurve().getPointer(), ifs->imaging->overall_curve.getPointer()) << what;
}

// Drags the end knot of the palette editor's Value curve 40 pixels down; false when the editor shows no curve.
bool dragValueEndKnotDown(PaletteEditorWindow& palette)
{
	CurveEditorWidget* editor = palette.valCurveEditor;
	const WorldNodeCurveRef curve = editor->getCurve();
	if(curve.isNull() || curve->knots.empty())
		return false;
	editor->updateGL();
	const CurveKnot end = curve->knots.back();
	const QPoint from = editor->displayToWidget(end.time / editor->curve_scale_x, end.value / editor->curve_scale_y).toPoint();
	const QPoint to = from + QPoint(0, 40);
	press(editor, from);
	for(int k = 1; k <= 4; ++k)
		dragTo(editor, from + QPoint(0, 10 * k));
	release(editor, to);
	return true;
}

// Ctrl+N, answering Cancel to the question about unsaved edits; true when the question came.
bool newWorldAsks(MainWindow& w)
{
	showActive(w);
	ModalAnswers answers;
	answers.press(QMessageBox::Cancel);
	QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
	return answers.pending() == 0 && !answers.seen.isEmpty() &&
		answers.seen.front().startsWith("Do you want to save the edits to ");
}

} // namespace

// Open julia_disc.nebx (curves), then swaying_arms.nebx (a table palette) with Ctrl+O, then Ctrl+P: the palette
// editor shows swaying_arms's palette, which has no curves, and not julia_disc's; dragging in it changes no world
// that is gone, so nothing is edited and Ctrl+N asks nothing.
TEST(MainWindowEditorsFollowWorld, PaletteEditorAfterOpeningAWorldWithATablePalette)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	openByDialog(w, EXAMPLES + "julia_disc.nebx");
	openByDialog(w, EXAMPLES + "swaying_arms.nebx");
	ASSERT_EQ(w.windowTitle(), "swaying_arms.nebx - Nebulith");
	showActive(w);
	QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
	PaletteEditorWindow* palette = topLevel<PaletteEditorWindow>();
	ASSERT_NE(palette, nullptr);
	ASSERT_TRUE(QTest::qWaitForWindowExposed(palette));
	expectEditorsHoldTheWorld(w, "after opening swaying_arms");

	const std::string before = worldToText(*w.getWorld());
	const QImage preview_before = palette->previewImage();
	const bool dragged = dragValueEndKnotDown(*palette);
	EXPECT_FALSE(dragged) << "the editor showed a curve that swaying_arms.nebx does not have";
	EXPECT_EQ(worldToText(*w.getWorld()), before);
	EXPECT_FALSE(w.hasUnsavedEdits());
	EXPECT_FALSE(newWorldAsks(w));
	EXPECT_EQ(w.windowTitle(), "Untitled.nebx - Nebulith"); // Ctrl+N made the new world
	palette->close();
}

// After each open, paste, undo and redo every editor holds the world on screen, and a drag of the palette
// editor's Value knot goes into that world: its value curve changes, the render restarts from it, the drag is one
// undo point and Ctrl+N asks about the edit.
TEST(MainWindowEditorsFollowWorld, EditorsHoldTheWorldAfterOpensPastesUndosAndRedos)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	showActive(w);
	QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
	QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
	QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
	PaletteEditorWindow* palette = topLevel<PaletteEditorWindow>();
	ASSERT_NE(palette, nullptr);
	ASSERT_TRUE(QTest::qWaitForWindowExposed(palette));

	ScopedTempDir dir;
	const std::string unrenderable = dir.sub("zero_width.nebx");
	std::string text = readFile(EXAMPLES + "julia_disc.nebx");
	const std::string width = "<int name=\"image_width\">640</int>";
	ASSERT_NE(text.find(width), std::string::npos);
	AppWorlds::writeFile(unrenderable, text.replace(text.find(width), width.size(), "<int name=\"image_width\">0</int>"));
	const auto paste = [&](const std::string& path) {
		QApplication::clipboard()->setText(QString::fromStdString(readFile(path)));
		showActive(w);
		ModalAnswers answers;
		answers.press(QMessageBox::Discard); // the question about unsaved edits, when it comes
		QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
	};
	const auto key = [&](Qt::Key k) {
		showActive(w);
		ModalAnswers render_errors; // a world that cannot render says so
		QTest::keyClick(&w, k, Qt::ControlModifier);
	};
	struct Step
	{
		const char* what;
		std::function<void()> act;
		bool drag; // no redo follows, which the drag's undo point would drop
	};
	const std::vector<Step> steps = {
		{ "open julia_disc", [&] { openByDialog(w, EXAMPLES + "julia_disc.nebx"); }, true },
		{ "paste spiral (table)", [&] { paste(EXAMPLES + "spiral.nebx"); }, true },
		{ "undo to julia_disc", [&] { key(Qt::Key_Z); }, false },
		{ "redo to spiral", [&] { key(Qt::Key_Y); }, true },
		{ "paste carpet_lens", [&] { paste(EXAMPLES + "carpet_lens.nebx"); }, true },
		{ "undo to spiral", [&] { key(Qt::Key_Z); }, false },
		{ "redo to carpet_lens", [&] { key(Qt::Key_Y); }, true },
		{ "open heart_chain (table)", [&] { openByDialog(w, EXAMPLES + "heart_chain.nebx"); }, true },
		{ "paste golden_spiral", [&] { paste(EXAMPLES + "golden_spiral.nebx"); }, true },
		{ "paste julia_disc 0 pixels wide, whose render cannot start", [&] { paste(unrenderable); }, true },
		{ "undo to golden_spiral", [&] { key(Qt::Key_Z); }, false },
		{ "redo to the unrenderable julia_disc", [&] { key(Qt::Key_Y); }, true },
	};
	for(const Step& step : steps)
	{
		step.act();
		expectEditorsHoldTheWorld(w, step.what);
		const WorldNodeColouringRef colouring = currentIFS(w)->colouring;
		if(!step.drag || colouring.isNull() || colouring->value.isNull())
			continue;
		// The drag edits this world.
		const float end_value = colouring->value->knots.back().value;
		const int undo_index = w.getUndoIndex();
		{
			ModalAnswers render_errors; // a world that cannot render says so again after the drag
			ASSERT_TRUE(dragValueEndKnotDown(*palette)) << step.what;
		}
		EXPECT_LT(colouring->value->knots.back().value, end_value - 0.01f) << step.what;
		EXPECT_EQ(w.getUndoIndex(), undo_index + 1) << step.what;
		EXPECT_EQ(w.getUndoList().size(), size_t(undo_index) + 2) << step.what;
		EXPECT_EQ(w.getUndoList().back(), worldToText(*w.getWorld())) << step.what;
		EXPECT_TRUE(newWorldAsks(w)) << step.what;
		// Undone again, so that the next step starts from the world as the step left it.
		key(Qt::Key_Z);
		EXPECT_FLOAT_EQ(currentIFS(w)->colouring->value->knots.back().value, end_value) << step.what;
		expectEditorsHoldTheWorld(w, std::string(step.what) + ", drag undone");
	}
	palette->close();
}

// During the real-time preview the controls stay as they are, but the editors still follow the world: a paste,
// an undo and a redo hand each of them the world on screen.
TEST(MainWindowEditorsFollowWorld, EditorsFollowTheWorldDuringThePreview)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	openByDialog(w, EXAMPLES + "julia_disc.nebx");
	AnimationEditorWindow* anim = w.getAnimationEditor();
	anim->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(anim));
	QTest::mouseClick(anim->playPauseButton, Qt::LeftButton);
	ASSERT_EQ(anim->playPauseButton->text(), "Pause");
	const auto key = [&](Qt::Key k) {
		showActive(w);
		ModalAnswers answers;
		answers.press(QMessageBox::Discard); // the question about unsaved edits, when it comes
		QTest::keyClick(&w, k, Qt::ControlModifier);
		QTest::qWait(150); // a frame or two of the preview
	};
	QApplication::clipboard()->setText(QString::fromStdString(readFile(EXAMPLES + "swaying_arms.nebx")));
	key(Qt::Key_V);
	expectEditorsHoldTheWorld(w, "paste during the preview");
	key(Qt::Key_Z);
	expectEditorsHoldTheWorld(w, "undo during the preview");
	key(Qt::Key_Y);
	expectEditorsHoldTheWorld(w, "redo during the preview");
	EXPECT_EQ(anim->playPauseButton->text(), "Pause");
	QTest::mouseClick(anim->playPauseButton, Qt::LeftButton);
	EXPECT_EQ(anim->playPauseButton->text(), "Play");
}
