// Every action of the main window that replaces or closes its world asks first when the world has edits since it
// was loaded or saved: Save, Discard or Cancel; and Save then proposes the file the world came from. Driven by keys,
// clicks, drops and real dialogs.

#include "WindowTestSupport.h"
#include "qt/ParamBrowserButton.h"
#include "qt/ParamBrowserWindow.h"

#include <QClipboard>

#include <functional>

using namespace WindowTest;

namespace
{

const std::string EXAMPLES = std::string(NEBULITH_SOURCE_DIR) + "/data/examples/";

const QString QUESTION_START = "Do you want to save the edits to ";

double brightness(const MainWindow& w)
{
	return w.getWorld()->ifs_list[0]->imaging->brightness->value;
}

void activate(QWidget& w)
{
	w.show();
	w.raise();
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Types the number into the Brightness box and presses Return, as a user does.
void typeBrightness(MainWindow& w, const QString& text = "7")
{
	activate(w);
	w.flam3BrightnessSpinBox->setFocus();
	w.flam3BrightnessSpinBox->selectAll();
	QTest::keyClicks(w.flam3BrightnessSpinBox, text);
	QTest::keyClick(w.flam3BrightnessSpinBox, Qt::Key_Return);
}

// File > Browse examples, then a click on the thumbnail of the named example.
void pickExample(MainWindow& w, const std::string& name)
{
	w.actionBrowse_examples->trigger();
	ParamBrowserWindow* browser = nullptr;
	for(QWidget* widget : QApplication::topLevelWidgets())
		browser = browser ? browser : qobject_cast<ParamBrowserWindow*>(widget);
	ASSERT_NE(browser, nullptr);
	ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
	ParamBrowserButton* button = nullptr;
	for(ParamBrowserButton* b : browser->findChildren<ParamBrowserButton*>())
		if(b->toolTip().toStdString() == name)
			button = b;
	ASSERT_NE(button, nullptr) << name;
	QTest::mouseClick(button, Qt::LeftButton);
	browser->close();
}

// A way of replacing the window's world, and how to see that it happened.
struct Replacement
{
	const char* what;
	bool file_dialog_first; // the action asks for the file before it asks about the edits
	std::function<void(MainWindow&)> act;
	std::function<bool(const MainWindow&)> happened;
};

const std::string& sierpinski()
{
	static const std::string path = EXAMPLES + "sierpinski.nebx";
	return path;
}

bool showsSierpinski(const MainWindow& w)
{
	return w.windowTitle() == "sierpinski.nebx - Nebulith";
}

std::vector<Replacement> replacements()
{
	return {
		{ "Open world", true, [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier); }, showsSierpinski },
		{ "New empty world", false, [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier); },
			[](const MainWindow& w) { return w.getWorld()->ifs_list[0]->name == "New empty world"; } },
		{ "drop", false, [](MainWindow& w) { dropWorldFile(w, sierpinski()); }, showsSierpinski },
		{ "recent file", false, [](MainWindow& w) { openFromRecentFiles(w, sierpinski()); }, showsSierpinski },
		{ "browser pick", false, [](MainWindow& w) { pickExample(w, "heart_chain.nebx"); },
			[](const MainWindow& w) { return w.getWorld()->ifs_list[0]->name == "heart_chain.nebx"; } },
		// The pasted world is untitled: the old file's name is neither shown nor proposed any more.
		{ "paste", false, [](MainWindow& w) {
			QApplication::clipboard()->setText(QString::fromStdString(readFile(sierpinski())));
			QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
		}, [](const MainWindow& w) { return w.getWorld()->ifs_list[0]->name == "sierpinski" &&
			w.windowTitle() == "Untitled.nebx - Nebulith" && w.getCurrentFilePath() == "Untitled.nebx"; } },
		{ "file-open event", false, [](MainWindow& w) { w.openFileOSX(QString::fromStdString(sierpinski())); }, showsSierpinski },
	};
}

} // namespace

// Open spiral.nebx, type 7 into Brightness, then replace the world in each way: the question comes first. Cancel
// keeps the edited world and its history; Discard replaces it; Save writes the edits and then replaces it.
TEST(MainWindowUnsavedEdits, EveryReplacementOfAnEditedWorldAsksFirst)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("spiral.nebx"), readFile(EXAMPLES + "spiral.nebx"));
	activate(w);

	for(const Replacement& r : replacements())
	{
		for(const QMessageBox::StandardButton answer : { QMessageBox::Cancel, QMessageBox::Discard, QMessageBox::Save })
		{
			const std::string what = std::string(r.what) + ", answer " +
				(answer == QMessageBox::Cancel ? "Cancel" : answer == QMessageBox::Discard ? "Discard" : "Save");
			ASSERT_TRUE(openWorldFile(w, dir.sub("spiral.nebx"))) << what;
			typeBrightness(w);
			ASSERT_EQ(brightness(w), 7.0) << what;
			const Nebulith::WorldNodeRoot* edited = w.getWorld().getPointer();
			const std::vector<std::string> history = w.getUndoList();
			const std::string saved_path = dir.sub("kept.nebx");
			std::remove(saved_path.c_str());

			ModalAnswers answers;
			if(r.file_dialog_first)
				answers.chooseFile(QString::fromStdString(sierpinski()));
			answers.press(answer);
			if(answer == QMessageBox::Save)
				answers.chooseFile(QString::fromStdString(saved_path));
			r.act(w);
			EXPECT_EQ(answers.pending(), 0u) << what << ": " << answers.seen.join(" | ").toStdString();
			const int question = r.file_dialog_first ? 1 : 0;
			ASSERT_GT(answers.seen.size(), question) << what;
			EXPECT_EQ(answers.seen[question].toStdString(), "Do you want to save the edits to spiral.nebx?\n"
				"Edits that are not saved are lost.") << what;
			activate(w);

			if(answer == QMessageBox::Cancel)
			{
				// Everything as it was: the edited world, its history, its file.
				EXPECT_FALSE(r.happened(w)) << what;
				EXPECT_EQ(w.getWorld().getPointer(), edited) << what;
				EXPECT_EQ(brightness(w), 7.0) << what;
				EXPECT_EQ(w.getUndoList(), history) << what;
				EXPECT_EQ(w.windowTitle(), "spiral.nebx - Nebulith") << what;
				EXPECT_EQ(w.getCurrentFilePath(), dir.sub("spiral.nebx")) << what;
				EXPECT_TRUE(w.isRendering()) << what;
				// Undo still brings the loaded value back.
				QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
				EXPECT_EQ(brightness(w), 4.0) << what;
				continue;
			}
			EXPECT_TRUE(r.happened(w)) << what;
			if(answer == QMessageBox::Save)
			{
				ASSERT_TRUE(openWorldFile(w, saved_path)) << what;
				EXPECT_EQ(brightness(w), 7.0) << what;
			}
			else
				EXPECT_FALSE(std::filesystem::exists(saved_path)) << what;
		}
	}
	appSettings().setValue("ask_before_close", false);
}

// No question without edits: a fresh load, an undo back to the loaded world, a world just saved, an edit typed back
// to the loaded value, a browsed world.
TEST(MainWindowUnsavedEdits, NoQuestionWithoutEdits)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("spiral.nebx"), readFile(EXAMPLES + "spiral.nebx"));
	activate(w);
	ModalAnswers answers;

	const std::vector<std::pair<const char*, std::function<void()>>> ways = {
		{ "fresh load", [] {} },
		{ "undo to the loaded world", [&] {
			typeBrightness(w);
			QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
		} },
		{ "typed back", [&] {
			typeBrightness(w, "9");
			typeBrightness(w, "4");
		} },
		{ "saved", [&] {
			typeBrightness(w);
			answers.chooseFile(QString::fromStdString(dir.sub("spiral.nebx"))).press(QMessageBox::Yes);
			QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
			activate(w);
		} },
	};
	for(const auto& way : ways)
	{
		ASSERT_TRUE(openWorldFile(w, dir.sub("spiral.nebx"))) << way.first;
		way.second();
		const int seen = answers.seen.size();
		dropWorldFile(w, sierpinski());
		EXPECT_TRUE(showsSierpinski(w)) << way.first;
		EXPECT_EQ(answers.seen.size(), seen) << way.first << ": " << answers.seen.join(" | ").toStdString();
	}
	pickExample(w, "heart_chain.nebx");
	QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
	EXPECT_EQ(w.getWorld()->ifs_list[0]->name, "New empty world");
	EXPECT_EQ(answers.seen.size(), 2) << answers.seen.join(" | ").toStdString(); // the save dialog and its replace question
	EXPECT_EQ(answers.pending(), 0u);
	appSettings().setValue("ask_before_close", false);
}

// In a folder X holding flames/pick.flame and flames/sp.nebx, `nebulith flames/pick.flame` started from X: Ctrl+S
// proposes flames/pick.nebx. Then flames/sp.nebx opened by a drop, from the recent files and by File > Open (followed
// by Add Worlds from another folder); each time type 7 into Brightness, Ctrl+S, Return: flames/sp.nebx is written.
// Only an untitled world (a new empty one, a pasted one) is proposed in the last folder used.
TEST(MainWindowUnsavedEdits, SaveProposesTheFolderOfTheOpenFile)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir x;
	std::filesystem::create_directories(x.sub("flames"));
	std::filesystem::create_directories(x.sub("elsewhere"));
	const std::string spiral = readFile(EXAMPLES + "spiral.nebx");
	AppWorlds::writeFile(x.sub("flames/pick.flame"), readFile(NEBULITH_TEST_DATA_DIR "/flam3/genome_random_seed1.flame"));
	AppWorlds::writeFile(x.sub("elsewhere/other.nebx"), readFile(sierpinski()));
	const std::filesystem::path previous_dir = std::filesystem::current_path();
	std::filesystem::current_path(x.path);
	activate(w);

	// The proposal of Ctrl+S, cancelled.
	const auto proposal = [&] {
		QString proposed;
		ModalAnswers answers;
		answers.then([&proposed](QWidget* d) {
			if(QFileDialog* dialog = qobject_cast<QFileDialog*>(d))
				proposed = dialog->selectedFiles().value(0);
			static_cast<QDialog*>(d)->reject();
		});
		QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
		activate(w);
		return proposed.toStdString();
	};
	ASSERT_TRUE(openWorldFile(w, "flames/pick.flame"));
	EXPECT_EQ(proposal(), x.sub("flames/pick.nebx"));

	const std::vector<std::pair<const char*, std::function<void()>>> ways = {
		{ "drop", [&] { dropWorldFile(w, x.sub("flames/sp.nebx")); } },
		{ "recent file", [&] { openFromRecentFiles(w, x.sub("flames/sp.nebx")); } },
		{ "Open, then Add Worlds", [&] {
			ModalAnswers answers;
			answers.chooseFile(QString::fromStdString(x.sub("flames/sp.nebx")));
			QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
			activate(w);
			answers.chooseFiles(QString::fromStdString(x.sub("elsewhere")), { "other.nebx" });
			w.addWorldsActionTriggered();
		} },
	};
	for(const auto& way : ways)
	{
		AppWorlds::writeFile(x.sub("flames/sp.nebx"), spiral);
		appSettings().setValue("MainWindow/lastWorldOpenedDir", QString::fromStdString(x.sub("elsewhere")));
		way.second();
		ASSERT_EQ(w.windowTitle(), "sp.nebx - Nebulith") << way.first;
		activate(w);
		typeBrightness(w);
		ModalAnswers answers;
		QString proposed;
		answers.then([&proposed](QWidget* d) {
			QFileDialog* dialog = qobject_cast<QFileDialog*>(d);
			if(!dialog)
				return static_cast<QDialog*>(d)->reject();
			proposed = dialog->selectedFiles().value(0);
			QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
		}).press(QMessageBox::Yes); // replace the file
		QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
		activate(w);
		EXPECT_EQ(proposed.toStdString(), x.sub("flames/sp.nebx")) << way.first;
		EXPECT_FALSE(std::filesystem::exists(x.sub("sp.nebx"))) << way.first;
		EXPECT_FALSE(std::filesystem::exists(x.sub("elsewhere/sp.nebx"))) << way.first;
		ASSERT_TRUE(openWorldFile(w, x.sub("flames/sp.nebx"))) << way.first;
		EXPECT_EQ(brightness(w), 7.0) << way.first;
	}

	appSettings().setValue("MainWindow/lastWorldOpenedDir", QString::fromStdString(x.sub("elsewhere")));
	activate(w);
	QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
	ASSERT_EQ(w.windowTitle(), "Untitled.nebx - Nebulith");
	EXPECT_EQ(proposal(), x.sub("elsewhere/Untitled.nebx"));
	ASSERT_TRUE(openWorldFile(w, x.sub("flames/sp.nebx")));
	QApplication::clipboard()->setText(QString::fromStdString(readFile(sierpinski())));
	QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
	ASSERT_EQ(w.getWorld()->ifs_list[0]->name, "sierpinski");
	EXPECT_EQ(proposal(), x.sub("elsewhere/Untitled.nebx"));
	std::filesystem::current_path(previous_dir);
	appSettings().setValue("ask_before_close", false);
}

// File > Exit and the window's close button with edits: Cancel keeps the window, Save saves and closes, Discard
// closes. The render-progress question still follows when it is asked for.
TEST(MainWindowUnsavedEdits, ExitAsksBeforeTheEditsGo)
{
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("spiral.nebx"), readFile(EXAMPLES + "spiral.nebx"));
	for(const QMessageBox::StandardButton answer : { QMessageBox::Discard, QMessageBox::Save })
	{
		WINDOW_FIXTURE(f);
		MainWindow& w = *f.window;
		appSettings().setValue("ask_before_close", false);
		ASSERT_TRUE(openWorldFile(w, dir.sub("spiral.nebx")));
		typeBrightness(w);
		{
			ModalAnswers answers;
			answers.press(QMessageBox::Cancel);
			w.actionExit->trigger();
			EXPECT_TRUE(w.isVisible());
			ASSERT_EQ(answers.seen.size(), 1);
			EXPECT_TRUE(answers.seen[0].startsWith(QUESTION_START)) << answers.seen[0].toStdString();
			EXPECT_EQ(brightness(w), 7.0);
		}
		ModalAnswers answers;
		answers.press(answer);
		if(answer == QMessageBox::Save)
			answers.chooseFile(QString::fromStdString(dir.sub("kept.nebx")));
		EXPECT_TRUE(w.close());
		EXPECT_FALSE(w.isVisible());
		EXPECT_EQ(answers.pending(), 0u);
		EXPECT_EQ(std::filesystem::exists(dir.sub("kept.nebx")), answer == QMessageBox::Save);
	}
	// With the render-progress question on, it follows the edits question.
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ASSERT_TRUE(openWorldFile(w, dir.sub("spiral.nebx")));
	typeBrightness(w);
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 0; }));
	w.updateImage();
	ASSERT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
	QTest::qWait(20);
	ModalAnswers answers;
	answers.press(QMessageBox::Discard).press(QMessageBox::Cancel);
	EXPECT_FALSE(w.close());
	ASSERT_EQ(answers.seen.size(), 2) << answers.seen.join(" | ").toStdString();
	EXPECT_EQ(answers.seen[1].toStdString(), "Do you want to close Nebulith?\nYou will lose any unsaved render progress.");
	EXPECT_EQ(brightness(w), 7.0);
	appSettings().setValue("ask_before_close", false);
}

// Silent and batch runs never ask: an edited world is replaced and closed without a question.
TEST(MainWindowUnsavedEdits, UnattendedRunsNeverAsk)
{
	REQUIRE_GL_APPLICATION();
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("spiral.nebx"), readFile(EXAMPLES + "spiral.nebx"));
	for(const bool silent : { true, false })
	{
		ScopedTempDir xdg;
		setenv("XDG_CONFIG_HOME", xdg.sub("config").c_str(), 1);
		QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
		RenderControl batch;
		batch.batch_mode = !silent;
		batch.batch_output_dir = dir.sub("out");
		std::filesystem::create_directories(batch.batch_output_dir);
		std::unique_ptr<MainWindow> w(new MainWindow(silent ? dir.sub("out.png") : "", silent, batch));
		ModalAnswers answers;
		openWorldFile(*w, dir.sub("spiral.nebx"));
		w->flam3BrightnessSpinBox->setValue(7.0);
		ASSERT_EQ(brightness(*w), 7.0);
		dropWorldFile(*w, sierpinski());
		EXPECT_TRUE(showsSierpinski(*w)) << silent;
		w->flam3BrightnessSpinBox->setValue(7.0);
		EXPECT_TRUE(w->close()) << silent;
		EXPECT_TRUE(answers.seen.isEmpty()) << silent << ": " << answers.seen.join(" | ").toStdString();
	}
}
