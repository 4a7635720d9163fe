// A world or flam3 file dragged from outside and dropped anywhere on the main window opens, after the question
// about unsaved edits: on the picture, on the docks and on the status line.

#include "WindowTestSupport.h"

#include "utils/FileUtils.h"

using namespace WindowTest;

namespace
{

const std::string EXAMPLES = std::string(NEBULITH_SOURCE_DIR) + "/data/examples/";

// Leaves the world with an unsaved edit, made by real key presses; without it a drop would raise
// no question.
void typeBrightness(MainWindow& w, const QString& text)
{
	showActive(w);
	w.flam3BrightnessSpinBox->setFocus();
	w.flam3BrightnessSpinBox->selectAll();
	QTest::keyClicks(w.flam3BrightnessSpinBox, text);
	QTest::keyClick(w.flam3BrightnessSpinBox, Qt::Key_Return);
}

} // namespace

TEST(MainWindowDrop, AWorldOrFlameFileDroppedAnywhereOpensAfterTheQuestion)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	showActive(w);
	w.resize(1200, 900);
	const struct
	{
		const char* where;
		QWidget* widget;
	} targets[] = {
		{ "the picture", w.graphicsView->viewport() },
		{ "the world list", w.funcSysTreeWidget },
		{ "the imaging dock", w.imagingDockWidget },
		{ "the render settings dock", w.renderSettingsDockWidget },
		{ "the status line", w.infoText },
	};
	const std::string files[] = { EXAMPLES + "sierpinski.nebx", std::string(NEBULITH_TEST_DATA_DIR) + "/flam3/one_xform.flame",
		EXAMPLES + "spiral.nebx" };
	ASSERT_TRUE(openWorldFile(w, EXAMPLES + "julia_disc.nebx"));
	int k = 0;
	for(const auto& target : targets)
		for(const bool cancel : { true, false })
		{
			// Three files against two answers keep the dropped file different from the open one:
			// at k = 3, files[0] is dropped while files[1] is open. The path check below can
			// therefore tell a load from a cancel.
			const std::string& file = files[size_t(k++) % 3];
			const std::string what = std::string(target.where) + ", " + FileUtils::getFilename(file) + (cancel ? ", cancelled" : "");
			ASSERT_TRUE(target.widget->isVisible()) << what;
			// k has already moved on, so the values typed run from 6 to 15, a new one for each
			// drop.
			typeBrightness(w, QString::number(5 + k));
			const std::string before = w.getCurrentFilePath();
			ModalAnswers answers;
			// Queued before the drop, because the question must be answered while the drop call is
			// still running.
			answers.press(cancel ? QMessageBox::Cancel : QMessageBox::Discard);
			EXPECT_TRUE(dragAndDropFileOnto(w, target.widget, file)) << what << ": the drop was refused";
			EXPECT_EQ(answers.pending(), 0u) << what;
			EXPECT_EQ(answers.seen.size(), 1) << what;
			// A failed EXPECT above does not stop the test, so an empty list must be ruled out
			// before indexing.
			EXPECT_TRUE(!answers.seen.isEmpty() && answers.seen[0].startsWith("Do you want to save the edits to ")) << what;
			EXPECT_EQ(w.getCurrentFilePath(), cancel ? before : file) << what;
			// Cancel keeps the typed brightness as an unsaved edit; Discard leaves the newly
			// opened file unedited.
			EXPECT_EQ(w.hasUnsavedEdits(), cancel) << what;
		}
}
