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

	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	EXPECT_EQ(w.getUndoList().size(), 1u);
	EXPECT_EQ(w.getUndoIndex(), 0);
	w.on_actionUndo_triggered(); // nothing before the first entry
	EXPECT_EQ(w.getUndoIndex(), 0);

	// A (brightness 4, the file), B, C; undo twice gives A; D then drops B and C.
	for(double b : { 5.0, 6.0 })
	{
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
	w.getWorld()->ifs_list[0]->imaging->brightness->value = 7.0;
	w.recordUndoPoint();
	ASSERT_EQ(w.getUndoList().size(), 2u);
	EXPECT_EQ(w.getUndoIndex(), 1);
	EXPECT_NE(w.getUndoList()[1].find("7"), std::string::npos);
	w.actionRedo->trigger(); // already at the last entry
	EXPECT_EQ(w.getUndoIndex(), 1);
	EXPECT_EQ(brightness(w), 7.0);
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
	const int32_t state = w.getRenderControl().getRequestedState();

	ModalAnswers answers;
	QString proposed;
	answers.chooseFile(QString::fromStdString(dir.sub("saved")), &proposed);
	w.actionSave->trigger();
	EXPECT_EQ(QFileInfo(proposed).fileName(), "a.nebx"); // no folder remembered yet: the file's name
	const std::string saved = readFile(dir.sub("saved.nebx"));
	EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << saved.substr(0, 80);
	EXPECT_EQ(w.windowTitle(), "saved.nebx - Nebulith");
	EXPECT_EQ(w.getCurrentFilePath(), dir.sub("saved.nebx"));
	EXPECT_EQ(w.getRenderControl().getRequestedState(), state);
	ASSERT_TRUE(waitFor([&] { return !appSettings().value("MainWindow/recentFiles").toStringList().isEmpty() &&
		w.menuRecentFile->actions().size() == 2; }));
	EXPECT_EQ(appSettings().value("MainWindow/recentFiles").toStringList().front(), QString::fromStdString(dir.sub("saved.nebx")));
	EXPECT_EQ(w.menuRecentFile->actions().front()->text(), QString::fromStdString(dir.sub("saved.nebx")));

	// The saved file opens as the same world.
	ASSERT_TRUE(w.on_openFractal(dir.sub("saved.nebx")));
	EXPECT_EQ(w.getWorld()->ifs_list.size(), 2u);

	// Saving over an existing file asks first; No keeps it.
	const std::string before = readFile(dir.sub("a.nebx"));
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
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 0; }));
	QTest::qWait(20);
	ASSERT_TRUE(waitFor([&] { return !appSettings().value("MainWindow/recentFiles").toStringList().isEmpty(); }));
	const QStringList recent = appSettings().value("MainWindow/recentFiles").toStringList();

	UnwritableFolder folder(dir.sub("locked"));
	AppWorlds::writeFile(folder.sub("old.nebx"), "old world");
	AppWorlds::writeFile(folder.sub("old.png"), "old image");
	AppWorlds::writeFile(folder.sub("old.lyc"), "old state");
	folder.lock();

	ModalAnswers answers;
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
	answers.chooseFile(QString::fromStdString(dir.sub("opaque")), &proposed);
	w.actionSave_image->trigger();
	EXPECT_EQ(QFileInfo(proposed).fileName().toStdString(), "a.png"); // no image yet: the world's name
	QImageReader opaque(QString::fromStdString(dir.sub("opaque.png")));
	EXPECT_EQ(opaque.format(), QByteArray("png"));
	EXPECT_FALSE(opaque.read().hasAlphaChannel());

	appSettings().setValue("image_save_alpha", true);
	answers.chooseFile(QString::fromStdString(dir.sub("alpha.png")), &proposed);
	w.actionSave_image->trigger();
	EXPECT_EQ(proposed.toStdString(), dir.sub("opaque.png")); // the same world: its last image
	const QImage alpha(QString::fromStdString(dir.sub("alpha.png")));
	EXPECT_EQ(alpha.size(), QSize(160, 120));
	EXPECT_TRUE(alpha.hasAlphaChannel());

	ASSERT_TRUE(w.on_openFractal(dir.sub("b.nebx")));
	answers.cancel();
	w.actionSave_image->trigger();
	EXPECT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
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

	AppWorlds::IFSOptions options;
	options.width = 96;
	options.height = 64;
	AppWorlds::writeFile(dir.sub("a.nebx"), world(1, options));
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 0; }));
	answers.chooseFile(QString::fromStdString(dir.sub("render")));
	w.actionSave_state->trigger();
	ASSERT_GT(readFile(dir.sub("render.lyc")).size(), 64u);
	EXPECT_EQ(appSettings().value("MainWindow/lastLycOpenedDir").toString(), QString::fromStdString(dir.path));

	// The controls show other sizes; restoring the state puts the film's back with the aspect locked.
	w.stopRender();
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
	ASSERT_EQ(answers.seen.size(), 6);
	EXPECT_TRUE(answers.seen[5].startsWith("Error while restoring state: ")) << answers.seen[5].toStdString();
	EXPECT_EQ(w.getRenderControl().getRequestedState(), int(ThreadState_Stopped));
}

TEST(MainWindowSaving, CopyTakesTheCurrentIFSOnly)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world(2));
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	ASSERT_TRUE(w.restartRender(1, true));
	w.actionCopy->trigger();
	const QString text = QApplication::clipboard()->text();
	EXPECT_TRUE(text.startsWith("<IFS name=\"IFS 1\"")) << text.left(60).toStdString();
	EXPECT_FALSE(text.contains("<?xml"));
	EXPECT_FALSE(text.contains("IFS 0"));
	w.actionPaste->trigger();
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 1u);
	EXPECT_EQ(w.getWorld()->ifs_list[0]->name, "IFS 1");

	w.actionCopy_image_to_clipboard->trigger();
	EXPECT_EQ(QApplication::clipboard()->pixmap().size(), QSize(160, 120));
}
