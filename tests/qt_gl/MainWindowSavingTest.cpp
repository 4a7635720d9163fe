// The main window's undo history and its world, image and render-state saving, with the dialogs answered.

#include "WindowTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <filesystem>

using namespace WindowTest;

namespace
{

// Drives the main window through undo, redo, saving, restoring and copying, and checks both the
// window's state and the files on disk. Most tests write a small world into a temporary folder,
// open it, queue the dialog answers in a ModalAnswers object and only then trigger the action,
// since the action does not return while its dialog is open. The seen list grows over the life of
// that object, so an index into it counts all earlier dialogs of the same object too. brightness()
// reads the one value by which the undo tests tell worlds apart.
double brightness(const MainWindow& w)
{
	return w.getWorld()->ifs_list[0]->imaging->brightness->value;
}

} // namespace

TEST(MainWindowUndo, HistoryFollowsRecordsUndosAndRedos)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());

	w.on_actionRedo_triggered(); // nothing on an empty list
	EXPECT_TRUE(w.getUndoList().empty());
	EXPECT_EQ(w.getUndoIndex(), -1);

	// Opening a file records the first entry itself, so the index goes from -1 to 0 without a call
	// to recordUndoPoint().
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	EXPECT_EQ(w.getUndoList().size(), 1u);
	EXPECT_EQ(w.getUndoIndex(), 0);
	w.on_actionUndo_triggered(); // nothing before the first entry
	EXPECT_EQ(w.getUndoIndex(), 0);

	// A (brightness 4, the file), B, C; undo twice gives A; D then drops B and C.
	for(double b : { 5.0, 6.0 })
	{
		// The value is written straight into the world, past the controls, so the undo point has
		// to be recorded by hand.
		w.getWorld()->ifs_list[0]->imaging->brightness->value = b;
		w.recordUndoPoint();
	}
	w.recordUndoPoint(); // the same world again is no new step
	EXPECT_EQ(w.getUndoList().size(), 3u);
	EXPECT_EQ(w.getUndoIndex(), 2);
	w.actionUndo->trigger();
	EXPECT_EQ(brightness(w), 5.0);
	w.actionUndo->trigger();
	EXPECT_EQ(brightness(w), 4.0);
	EXPECT_EQ(w.getUndoIndex(), 0);
	EXPECT_TRUE(w.isRendering());
	EXPECT_EQ(w.flam3BrightnessSpinBox->value(), 4.0); // the controls show the restored world
	// The list is now 4, 5, 6 with the index at 0. Recording 7 cuts everything after the index and
	// appends, which leaves 4, 7 with the index at 1.
	w.getWorld()->ifs_list[0]->imaging->brightness->value = 7.0;
	w.recordUndoPoint();
	ASSERT_EQ(w.getUndoList().size(), 2u);
	EXPECT_EQ(w.getUndoIndex(), 1);
	EXPECT_NE(w.getUndoList()[1].find("7"), std::string::npos);
	w.actionRedo->trigger(); // already at the last entry
	EXPECT_EQ(w.getUndoIndex(), 1);
	EXPECT_EQ(brightness(w), 7.0);
	// One step back and one forward again shows that the new branch is joined to the first entry
	// and that 5 and 6 are out of reach.
	w.actionUndo->trigger();
	w.actionRedo->trigger();
	EXPECT_EQ(brightness(w), 7.0);
	// Undo and redo keep the title and the file.
	EXPECT_EQ(w.windowTitle(), "a.nebx - Nebulith");
	EXPECT_EQ(w.getCurrentFilePath(), dir.sub("a.nebx"));
}

TEST(MainWindowUndo, UndoToAWorldWithFewerIFSRendersTheFirst)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("one.nebx"), world(1));
	ASSERT_TRUE(w.on_openFractal(dir.sub("one.nebx")));
	// A second IFS appended and rendered, as the world list does.
	QApplication::clipboard()->clear();
	Nebulith::WorldNodeIFSRef copy = static_cast<Nebulith::WorldNodeIFS*>(w.getWorld()->ifs_list[0]->clone().getPointer());
	w.getWorld()->ifs_list.push_back(copy);
	// The entry with two IFS must be in the list before the undo, so that the undo steps back to
	// the one-IFS world while index 1 is being rendered. That index does not exist in the restored
	// world, so the window has to fall back to 0.
	w.recordUndoPoint();
	ASSERT_TRUE(w.restartRender(1, true));
	EXPECT_EQ(w.getCurrentIFSIndex(), 1);
	w.on_actionUndo_triggered();
	EXPECT_EQ(w.getWorld()->ifs_list.size(), 1u);
	EXPECT_EQ(w.getCurrentIFSIndex(), 0);
	EXPECT_TRUE(w.isRendering());
}

TEST(MainWindowUndo, ShortcutsReachTheActions)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	// Qt delivers shortcuts only in the active window, so the window is shown and waited for
	// before any key is sent.
	w.show();
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	w.getWorld()->ifs_list[0]->imaging->brightness->value = 5.0;
	w.recordUndoPoint();
	QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
	EXPECT_EQ(brightness(w), 4.0);
	QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
	EXPECT_EQ(brightness(w), 5.0);

	// The answer has to be queued before Ctrl+S, as keyClick() comes back only after the dialog
	// has closed. The typed name has no extension; the title shows that .nebx was added.
	ModalAnswers answers;
	answers.chooseFile(QString::fromStdString(dir.sub("by_key")));
	QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
	EXPECT_EQ(answers.pending(), 0u);
	EXPECT_EQ(w.windowTitle(), "by_key.nebx - Nebulith");
	w.activateWindow(); // the closed dialog took the activation along
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

	// Ctrl+V pastes, F5 asks for an image, Pause pauses and resumes.
	QApplication::clipboard()->setText(QString::fromStdString(AppWorlds::ifsText("Pasted", AppWorlds::triangleIterators())));
	QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
	EXPECT_EQ(w.getWorld()->ifs_list[0]->name, "Pasted");
	QTest::keyClick(&w, Qt::Key_F5);
	// The image request is a passing state: the requested state goes to tone mapping and returns
	// to rendering by itself. The test waits for that return before Pause, so that the first press
	// finds a running render and the second a paused one.
	EXPECT_EQ(w.getRenderControl().getRequestedState(), int(ThreadState_ToneMap));
	ASSERT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
	QTest::keyClick(&w, Qt::Key_Pause);
	EXPECT_EQ(w.infoText->text().toStdString(), "Rendering paused");
	EXPECT_FALSE(w.isRendering());
	QTest::keyClick(&w, Qt::Key_Pause);
	EXPECT_EQ(w.infoText->text().toStdString(), "Rendering resumed");
	EXPECT_TRUE(w.isRendering());
	appSettings().setValue("ask_before_close", false);
}

TEST(MainWindowSaving, SavedWorldBecomesTheWindowsFile)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world(2));
	w.actionSave->trigger(); // nothing to save yet: no dialog
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// Kept for comparison, since both a finished save and a cancelled one must leave the requested
	// state as it was before the dialog.
	const int32_t state = w.getRenderControl().getRequestedState();

	ModalAnswers answers;
	QString proposed;
	answers.chooseFile(QString::fromStdString(dir.sub("saved")), &proposed);
	w.actionSave->trigger();
	EXPECT_EQ(QFileInfo(proposed).fileName(), "a.nebx"); // no folder remembered yet: the file's name
	const std::string saved = readFile(dir.sub("saved.nebx"));
	// rfind() with position 0 can match only at the very start, so this tests how the file begins.
	EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << saved.substr(0, 80);
	EXPECT_EQ(w.windowTitle(), "saved.nebx - Nebulith");
	EXPECT_EQ(w.getCurrentFilePath(), dir.sub("saved.nebx"));
	EXPECT_EQ(w.getRenderControl().getRequestedState(), state);
	// The list and its menu need not be up to date when the save returns, so both are polled. The
	// path just saved must then stand first in each.
	ASSERT_TRUE(waitFor([&] { return !appSettings().value("MainWindow/recentFiles").toStringList().isEmpty() &&
		w.menuRecentFile->actions().size() == 2; }));
	EXPECT_EQ(appSettings().value("MainWindow/recentFiles").toStringList().front(), QString::fromStdString(dir.sub("saved.nebx")));
	EXPECT_EQ(w.menuRecentFile->actions().front()->text(), QString::fromStdString(dir.sub("saved.nebx")));

	// The saved file opens as the same world.
	ASSERT_TRUE(w.on_openFractal(dir.sub("saved.nebx")));
	EXPECT_EQ(w.getWorld()->ifs_list.size(), 2u);

	// Saving over an existing file asks first; No keeps it.
	const std::string before = readFile(dir.sub("a.nebx"));
	// No closes the question but leaves the file dialog open, so a further cancel is needed to end
	// the save. With the dialogs of the first save and of this one at 0 and 1, the question is
	// entry 2.
	answers.chooseFile(QString::fromStdString(dir.sub("a.nebx"))).press(QMessageBox::No).cancel();
	w.actionSave->trigger();
	EXPECT_EQ(readFile(dir.sub("a.nebx")), before);
	ASSERT_GE(answers.seen.size(), 3);
	EXPECT_TRUE(answers.seen[2].contains("already exists")) << answers.seen[2].toStdString();

	// Cancel writes nothing and resumes the render.
	answers.cancel();
	w.actionSave->trigger();
	EXPECT_EQ(w.windowTitle(), "saved.nebx - Nebulith");
	EXPECT_EQ(w.getRenderControl().getRequestedState(), state);
}

TEST(MainWindowSaving, FailedSavesLeaveTheOldFilesAndSayWhy)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// Image and state are saved from what has been plotted, so the test waits until there is
	// something.
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 0; }));
	QTest::qWait(20);
	// The list is filled some time after the open. It has to be complete before the copy is taken,
	// or its late arrival would look like a change made by a failed save.
	ASSERT_TRUE(waitFor([&] { return !appSettings().value("MainWindow/recentFiles").toStringList().isEmpty(); }));
	const QStringList recent = appSettings().value("MainWindow/recentFiles").toStringList();

	// The old files are written before the folder is locked, and they exist so that each save also
	// passes the replace question. The folder is unlocked again before its contents are examined.
	UnwritableFolder folder(dir.sub("locked"));
	AppWorlds::writeFile(folder.sub("old.nebx"), "old world");
	AppWorlds::writeFile(folder.sub("old.png"), "old image");
	AppWorlds::writeFile(folder.sub("old.lyc"), "old state");
	folder.lock();

	ModalAnswers answers;
	// Each save uses three answers: the file dialog, Yes to replacing, Ok to the error. Three
	// saves give nine dialogs, with the errors at entries 2, 5 and 8.
	answers.chooseFile(QString::fromStdString(folder.sub("old.nebx"))).press(QMessageBox::Yes).press(QMessageBox::Ok);
	w.actionSave->trigger();
	answers.chooseFile(QString::fromStdString(folder.sub("old.png"))).press(QMessageBox::Yes).press(QMessageBox::Ok);
	w.actionSave_image->trigger();
	answers.chooseFile(QString::fromStdString(folder.sub("old.lyc"))).press(QMessageBox::Yes).press(QMessageBox::Ok);
	w.actionSave_state->trigger();
	folder.unlock();

	EXPECT_EQ(answers.pending(), 0u);
	ASSERT_EQ(answers.seen.size(), 9) << answers.seen.join(" | ").toStdString();
	EXPECT_TRUE(answers.seen[2].startsWith("Could not open file for writing, please check access permissions for the selected "
		"location.\nFailed to save world to '" + QString::fromStdString(folder.sub("old.nebx")) + "': ")) << answers.seen[2].toStdString();
	EXPECT_TRUE(answers.seen[5].startsWith("Failed to save image \"" + QString::fromStdString(folder.sub("old.png")) + "\": "))
		<< answers.seen[5].toStdString();
	EXPECT_TRUE(answers.seen[8].startsWith("Error while saving state: ")) << answers.seen[8].toStdString();
	EXPECT_EQ(readFile(folder.sub("old.nebx")), "old world");
	EXPECT_EQ(readFile(folder.sub("old.png")), "old image");
	EXPECT_EQ(readFile(folder.sub("old.lyc")), "old state");
	size_t entries = 0; // no temporary file left behind
	for(const auto& e : std::filesystem::directory_iterator(folder.path))
		entries += e.is_regular_file() ? 1 : 0;
	EXPECT_EQ(entries, 3u);
	EXPECT_EQ(w.windowTitle(), "a.nebx - Nebulith");
	EXPECT_EQ(w.getCurrentFilePath(), dir.sub("a.nebx"));
	EXPECT_EQ(appSettings().value("MainWindow/recentFiles").toStringList(), recent);
	EXPECT_TRUE(w.isRendering());
}

TEST(MainWindowSaving, ImagesKeepAlphaByTheSettingAndProposeTheirLastPath)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	AppWorlds::writeFile(dir.sub("b.nebx"), world());
	ModalAnswers answers;
	w.actionSave_image->trigger(); // no world: no dialog
	EXPECT_TRUE(answers.seen.isEmpty());
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));

	QString proposed;
	// The name is typed without an extension, and the image lands in opaque.png. The alpha setting
	// has not been turned on in this test yet, so this picture must come out without an alpha
	// channel.
	answers.chooseFile(QString::fromStdString(dir.sub("opaque")), &proposed);
	w.actionSave_image->trigger();
	EXPECT_EQ(QFileInfo(proposed).fileName().toStdString(), "a.png"); // no image yet: the world's name
	QImageReader opaque(QString::fromStdString(dir.sub("opaque.png")));
	EXPECT_EQ(opaque.format(), QByteArray("png"));
	EXPECT_FALSE(opaque.read().hasAlphaChannel());

	// The setting is read at the time of saving: the same window and world now give a picture with
	// alpha.
	appSettings().setValue("image_save_alpha", true);
	answers.chooseFile(QString::fromStdString(dir.sub("alpha.png")), &proposed);
	w.actionSave_image->trigger();
	EXPECT_EQ(proposed.toStdString(), dir.sub("opaque.png")); // the same world: its last image
	const QImage alpha(QString::fromStdString(dir.sub("alpha.png")));
	EXPECT_EQ(alpha.size(), QSize(160, 120));
	EXPECT_TRUE(alpha.hasAlphaChannel());

	ASSERT_TRUE(w.on_openFractal(dir.sub("b.nebx")));
	// Cancelling the image dialog must also let the render go on, which is polled for because it
	// need not happen at once.
	answers.cancel();
	w.actionSave_image->trigger();
	EXPECT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
	// The arguments are the last image, the world it was saved from and the world open now. When
	// the worlds differ, the proposal is the open world's path without its extension, so a.nebx
	// against b.nebx gives b; when they are equal, the last image's path comes back unchanged.
	EXPECT_EQ(proposedImagePath(dir.sub("alpha.png"), dir.sub("a.nebx"), dir.sub("b.nebx")), dir.sub("b"));
	EXPECT_EQ(proposedImagePath("", "", "Untitled.nebx"), "Untitled");
	EXPECT_EQ(proposedImagePath("/x/i.png", "w", "w"), "/x/i.png");
}

TEST(MainWindowSaving, StateFilesRoundTripAndSetTheSizeControls)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	ModalAnswers answers;
	answers.press(QMessageBox::Ok).press(QMessageBox::Ok);
	w.actionSave_state->trigger();
	w.actionRestore_state->trigger();
	ASSERT_EQ(answers.seen.size(), 2);
	EXPECT_EQ(answers.seen[0], "You must have a world file open before saving state.");
	EXPECT_EQ(answers.seen[1], "You must have a world file open before restoring state.");

	// A size unlike the 160 by 120 of the other tests, so that the numbers found in the controls
	// later can only be this film's.
	AppWorlds::IFSOptions options;
	options.width = 96;
	options.height = 64;
	AppWorlds::writeFile(dir.sub("a.nebx"), world(1, options));
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// The state must hold some plotted points, or the check of the restored histogram at the end
	// would have nothing to find.
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 0; }));
	answers.chooseFile(QString::fromStdString(dir.sub("render")));
	w.actionSave_state->trigger();
	ASSERT_GT(readFile(dir.sub("render.lyc")).size(), 64u);
	EXPECT_EQ(appSettings().value("MainWindow/lastLycOpenedDir").toString(), QString::fromStdString(dir.path));

	// The controls show other sizes; restoring the state puts the film's back with the aspect locked.
	w.stopRender();
	// Each control is moved away from the film's value first: lock off, width 300, supersampling
	// 1. The checks below can then pass only if restoring sets them.
	w.imageLockAspectCheckBox->setChecked(false);
	w.imageWidthSpinBox->setValue(300);
	w.imageSupersampleSpinBox->setValue(1);
	answers.chooseFile(QString::fromStdString(dir.sub("render.lyc")));
	w.actionRestore_state->trigger();
	EXPECT_EQ(w.imageWidthSpinBox->value(), 96);
	EXPECT_EQ(w.imageHeightSpinBox->value(), 64);
	EXPECT_EQ(w.imageSupersampleSpinBox->value(), 2);
	EXPECT_TRUE(w.imageLockAspectCheckBox->isChecked());
	EXPECT_GT(w.getHistogram().getNumPlotted(), 0.0);

	// A file that is no state file is reported; the render state stays as it was.
	AppWorlds::writeFile(dir.sub("bad.lyc"), "not a state file at all, not even close to one; longer than a header? no.");
	answers.chooseFile(QString::fromStdString(dir.sub("bad.lyc"))).press(QMessageBox::Ok);
	w.actionRestore_state->trigger();
	// Two messages without a world, one save dialog, two restore dialogs and this error make six,
	// so the error is entry 5.
	ASSERT_EQ(answers.seen.size(), 6);
	EXPECT_TRUE(answers.seen[5].startsWith("Error while restoring state: ")) << answers.seen[5].toStdString();
	// The render was stopped before the controls were changed, and the failed restore must not
	// start it.
	EXPECT_EQ(w.getRenderControl().getRequestedState(), int(ThreadState_Stopped));
}

TEST(MainWindowSaving, CopyTakesTheCurrentIFSOnly)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world(2));
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// Makes the second IFS the current one, so that a copy that took the first or the whole world
	// would be noticed.
	ASSERT_TRUE(w.restartRender(1, true));
	w.actionCopy->trigger();
	const QString text = QApplication::clipboard()->text();
	// The text is a bare IFS element without declaration or world around it, and the paste below
	// shows that this is enough to make a world of one IFS.
	EXPECT_TRUE(text.startsWith("<IFS name=\"IFS 1\"")) << text.left(60).toStdString();
	EXPECT_FALSE(text.contains("<?xml"));
	EXPECT_FALSE(text.contains("IFS 0"));
	w.actionPaste->trigger();
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 1u);
	EXPECT_EQ(w.getWorld()->ifs_list[0]->name, "IFS 1");

	w.actionCopy_image_to_clipboard->trigger();
	EXPECT_EQ(QApplication::clipboard()->pixmap().size(), QSize(160, 120));
}

namespace
{

// Presses Return in Qt's own file dialog, taking the name it proposes; `proposed` receives that name.
ModalAnswers::Answer returnOnProposedName(QString* proposed)
{
	// Nothing is typed, so the name in use is exactly the one the program proposed. The pointer is
	// captured as it is, so the string must outlive the answer.
	return [proposed](QWidget* w) {
		QFileDialog* dialog = qobject_cast<QFileDialog*>(w);
		// Another dialog is rejected, so that the program's call returns and the test can fail on
		// its checks instead of hanging.
		if(!dialog)
			return qobject_cast<QDialog*>(w) ? qobject_cast<QDialog*>(w)->reject() : void();
		const QStringList selected = dialog->selectedFiles();
		*proposed = selected.isEmpty() ? QString() : selected.front();
		// This object name belongs to Qt's own dialog; a native one has no such child.
		QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
	};
}

// Called again before further keys, because a closed dialog may leave the window inactive. A
// failed ASSERT_TRUE leaves only this function, and the calling test goes on.
void showActive(MainWindow& w)
{
	w.show();
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

} // namespace

// Open a flam3 file through File > Open world, press Ctrl+S and Return (and Yes, should the dialog ask): the world
// goes to pick.nebx and the flam3 file stays. A typed name of another kind gets .nebx appended; the replace question
// is asked about the file that would be replaced.
TEST(MainWindowSaving, AWorldIsWrittenOnlyUnderTheWorldFileExtension)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	const std::string flame = readFile(NEBULITH_TEST_DATA_DIR "/flam3/genome_random_seed1.flame");
	AppWorlds::writeFile(dir.sub("pick.flame"), flame);
	showActive(w);
	{
		ModalAnswers answers;
		answers.chooseFile(QString::fromStdString(dir.sub("pick.flame")));
		QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
		ASSERT_EQ(w.windowTitle().toStdString(), "pick.flame - Nebulith");
	}
	showActive(w);
	{
		ModalAnswers answers;
		QString proposed;
		// The Yes is a spare for a replace question that should not come. It may stay unused, so
		// pending() is not checked here; the seen list shows that only the save dialog appeared.
		answers.then(returnOnProposedName(&proposed)).press(QMessageBox::Yes);
		QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
		EXPECT_EQ(proposed.toStdString(), dir.sub("pick.nebx"));
		EXPECT_EQ(answers.seen.join(" | ").toStdString(), "Save"); // nothing to replace
	}
	// Compared inside EXPECT_TRUE, which keeps a failure from printing two whole flame files.
	EXPECT_TRUE(readFile(dir.sub("pick.flame")) == flame);
	const std::string written = readFile(dir.sub("pick.nebx"));
	EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << written.substr(0, 80);
	EXPECT_NE(written.find("<world name=\"World\">"), std::string::npos);
	EXPECT_EQ(w.windowTitle().toStdString(), "pick.nebx - Nebulith");
	EXPECT_EQ(w.getCurrentFilePath(), dir.sub("pick.nebx"));
	// The flam3 file still opens as the flame it was.
	ASSERT_TRUE(openWorldFile(w, dir.sub("pick.flame")));

	// Both flame files exist under the names typed below. Only for taken.flame does the name with
	// .nebx appended exist as well, so only that case may bring a question, and it must name the
	// longer file.
	AppWorlds::writeFile(dir.sub("other.flame"), flame);
	AppWorlds::writeFile(dir.sub("taken.flame"), flame);
	AppWorlds::writeFile(dir.sub("taken.flame.nebx"), "an older world");
	struct Case
	{
		const char* typed;
		const char* written;  // empty when nothing may be written
		const char* question; // the replace question, when one comes
	};
	// An extension in capitals counts as the world extension and gets nothing appended. Any other
	// ending is treated as part of the name, so image.png becomes image.png.nebx.
	const std::vector<Case> cases = {
		{ "other.flame", "other.flame.nebx", nullptr },
		{ "copy", "copy.nebx", nullptr },
		{ "UPPER.NEBX", "UPPER.NEBX", nullptr },
		{ "image.png", "image.png.nebx", nullptr },
		{ "taken.flame", "", "taken.flame.nebx already exists.\nDo you want to replace it?" },
	};
	for(const Case& c : cases)
	{
		showActive(w);
		ModalAnswers answers;
		answers.chooseFile(QString::fromStdString(dir.sub(c.typed)));
		if(c.question)
			answers.press(QMessageBox::No).cancel(); // No keeps the dialog open
		QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
		EXPECT_EQ(answers.pending(), 0u) << c.typed;
		EXPECT_TRUE(readFile(dir.sub("other.flame")) == flame) << c.typed;
		EXPECT_TRUE(readFile(dir.sub("taken.flame")) == flame) << c.typed;
		EXPECT_EQ(readFile(dir.sub("taken.flame.nebx")), "an older world") << c.typed;
		if(c.question)
		{
			// The file dialog, the question, and the file dialog again for the cancel.
			ASSERT_EQ(answers.seen.size(), 3) << c.typed;
			EXPECT_EQ(answers.seen[1].toStdString(), c.question);
			continue;
		}
		EXPECT_EQ(answers.seen.size(), 1) << c.typed << ": " << answers.seen.join(" | ").toStdString();
		EXPECT_EQ(w.getCurrentFilePath(), dir.sub(c.written)) << c.typed;
		// Opening the written file proves that it holds a world, whatever the typed ending was.
		ASSERT_TRUE(openWorldFile(w, dir.sub(c.written))) << c.typed;
	}
	appSettings().setValue("ask_before_close", false);
}

// With spiral.nebx open, Ctrl+Shift+S, type the world's own path (or a link to it, or a path through a linked
// folder), Return and Yes to "already exists": nothing is written, a message says why. Other images are written.
TEST(MainWindowSaving, AnImageIsNeverWrittenOverTheOpenWorld)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	const std::string spiral = readFile(std::string(NEBULITH_SOURCE_DIR) + "/data/examples/spiral.nebx");
	AppWorlds::writeFile(dir.sub("spiral.nebx"), spiral);
	// Three more ways to reach the same file: two links to it and a folder link that points back
	// to its own folder. Their path texts differ from the world's, so comparing texts would not
	// recognise them.
	std::filesystem::create_symlink(dir.sub("spiral.nebx"), dir.sub("link.png"));
	std::filesystem::create_symlink(dir.sub("spiral.nebx"), dir.sub("link.nebx"));
	std::filesystem::create_directory_symlink(dir.path, dir.sub("via"));
	showActive(w);

	struct Case
	{
		const char* opened;
		const char* typed;
	};
	// The last case turns the link round: the world is opened through the link and the image is
	// aimed at the real file.
	const std::vector<Case> cases = {
		{ "spiral.nebx", "spiral.nebx" },
		{ "spiral.nebx", "link.png" },
		{ "spiral.nebx", "via/spiral.nebx" },
		{ "link.nebx", "spiral.nebx" },
	};
	for(const Case& c : cases)
	{
		const std::string what = std::string(c.opened) + " saved as " + c.typed;
		ASSERT_TRUE(openWorldFile(w, dir.sub(c.opened))) << what;
		ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 0; })) << what;
		showActive(w);
		ModalAnswers answers;
		// Every typed path exists already, so the replace question comes first and is answered
		// Yes. The refusal must come after that consent, as the third dialog.
		answers.chooseFile(QString::fromStdString(dir.sub(c.typed))).press(QMessageBox::Yes).press(QMessageBox::Ok);
		QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
		EXPECT_TRUE(readFile(dir.sub("spiral.nebx")) == spiral) << what;
		EXPECT_EQ(answers.pending(), 0u) << what;
		ASSERT_EQ(answers.seen.size(), 3) << what << ": " << answers.seen.join(" | ").toStdString();
		// The message names the path as it was typed, not the file it leads to.
		EXPECT_EQ(answers.seen[2].toStdString(), "Error: The image path \"" + dir.sub(c.typed) +
			"\" is the world file itself; the image is not saved.") << what;
		// Putting a new file in place of the link would leave spiral.nebx whole and pass the check
		// above, so the link itself is checked too.
		EXPECT_TRUE(std::filesystem::is_symlink(dir.sub("link.png"))) << what;
		EXPECT_TRUE(w.isRendering()) << what;
	}
	showActive(w);
	ModalAnswers answers;
	// The counterpart: a new name beside the world, differing only in its extension, is saved with
	// a single dialog, so the refusal does not reach too far.
	answers.chooseFile(QString::fromStdString(dir.sub("spiral.png")));
	QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
	EXPECT_EQ(QImageReader(QString::fromStdString(dir.sub("spiral.png"))).format(), QByteArray("png"));
	EXPECT_EQ(answers.seen.size(), 1) << answers.seen.join(" | ").toStdString();
	appSettings().setValue("ask_before_close", false);
}
