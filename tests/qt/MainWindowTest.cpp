// The main window in the test process: its form, world loading, the render restart and shutdown.

#include "MainWindowTestApp.h"
#include "AppWorlds.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/CommandLine.h"
#include "world/WorldNodeReal.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// The text of a world with num_ifs IFSs named "IFS 0", "IFS 1" and so on, which differ in nothing
// but the name: they share the triangle iterators and the options.
std::string triangleWorld(AppWorlds::IFSOptions options = AppWorlds::IFSOptions(), int num_ifs = 1)
{
	std::vector<std::string> ifs;
	for(int i = 0; i < num_ifs; ++i)
		ifs.push_back(AppWorlds::ifsText("IFS " + std::to_string(i), AppWorlds::triangleIterators(), options));
	return AppWorlds::worldText(ifs);
}

// Captures what the window prints on standard output while f runs.
template <class F>
std::string stdoutOf(F f)
{
	// GoogleTest allows one capture of standard output at a time, so f must not start another.
	// Capturing standard error around it is fine, as that is a separate stream.
	testing::internal::CaptureStdout();
	f();
	return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(MainWindow, FormHasItsNamesTextsAndDefaults)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	EXPECT_EQ(w.objectName(), "MainWindow");
	EXPECT_EQ(w.windowTitle(), "Untitled.nebx - Nebulith");
	for(const char* name : { "actionOpen", "actionExit", "actionSave_image", "actionAbout", "actionCopy",
			"actionCopy_image_to_clipboard", "actionUpdate_image", "actionPause", "actionRender", "actionSave_state",
			"actionRestore_state", "actionPaste", "actionSave", "actionNew_random_batch", "actionRandomise_palette",
			"actionRandomise_transforms", "actionRandomise_shaders", "actionRandomise_selectors", "actionWorld_editor",
			"actionPalette_editor", "actionUndo", "actionRedo", "actionPreferences", "actionBrowse_examples",
			"actionOnline_manual", "actionTutorials", "actionReset_layout", "actionAnimation_editor",
			"actionNew_empty_world", "actionForum", "actionSettings", "actionDummyRecentFile" })
		EXPECT_NE(w.findChild<QAction*>(name), nullptr) << name;
	// Looked up as plain QObjects, so this list checks the names and not the widget types.
	for(const char* name : { "centralwidget", "graphicsView", "infoBar", "progressBar", "infoText", "label_9", "zoomCombo",
			"worldBrowserDockWidget", "funcSysTreeWidget", "renderSettingsDockWidget", "imageWidthSpinBox",
			"imageHeightSpinBox", "iterDepthSpinBox", "imageLockAspectCheckBox", "imageUltraHQCheckBox",
			"imageSupersampleSpinBox", "AAModeWidget", "antiAliasingComboBox", "MNSettingsWidget", "mitchellBlurSpinBox",
			"mitchellRingSpinBox", "mitchellWidthSpinBox", "imageStoppingSLSpinBox", "batchOutputDirLineEdit",
			"batchCheckBox", "batchOutputDirButton", "imageStoppingSLCheckBox", "imagingDockWidget", "toneMappingGroupBox",
			"flam3BrightnessSpinBox", "flam3InvGammaSpinBox", "flam3HighlightPowerSpinBox", "flam3VibrancySpinBox",
			"flam3GammaThreshSpinBox", "flam3HighlightPowerCheckBox", "groupBox", "outputChannelComboBox",
			"channelResetButton", "curveEditorWidget", "backgroundColourGroupBox", "flam3BackgroundRedSpinBox",
			"flam3BackgroundGreenSpinBox", "flam3BackgroundBlueSpinBox", "applyBackgroundCurvesCheckBox",
			"randomisationDockWidget", "newRandomBatchButton", "numRandomIFSSpinBox", "minRandomItersSpinBox",
			"maxRandomItersSpinBox", "groupBox_2", "randomisePaletteButton", "numRandomColourNodesSpinBox",
			"randomiseTransformsButton", "randomiseShadersButton", "randomiseSelectorsButton", "menuBar", "menuFile",
			"menuRecentFile", "menuEdit", "menuWindow", "menuHelp", "menuRender", "menuTools" })
		EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
	// Without OpenCL rendering the OpenCL dock is gone.
	EXPECT_EQ(w.findChild<QDockWidget*>("OpenCLSettingsDockWidget"), nullptr);

	EXPECT_EQ(w.zoomCombo->currentText(), "100%");
	EXPECT_EQ(w.antiAliasingComboBox->currentText(), "Strong (default)");
	EXPECT_EQ(w.imageWidthSpinBox->value(), 1024);
	EXPECT_EQ(w.imageHeightSpinBox->singleStep(), 32);
	EXPECT_EQ(w.flam3BackgroundRedSpinBox->minimum(), -96.0);
	EXPECT_EQ(w.mitchellWidthSpinBox->decimals(), 2);
	// No shortcut here, and so no key in the tool tip checked further down.
	EXPECT_TRUE(w.actionRandomise_selectors->shortcut().isEmpty());
	EXPECT_EQ(w.actionOpen->shortcut(), QKeySequence("Ctrl+O"));
	EXPECT_EQ(w.actionCopy_image_to_clipboard->toolTip(), "Copy image to clipboard (Ctrl+Shift+C)");
	// A tool tip that names a key names the action's own shortcut.
	for(QAction* a : w.findChildren<QAction*>())
	{
		// Matches a tool tip that ends in brackets starting with a modifier or a function key.
		// "Copy image to clipboard (Ctrl+Shift+C)" gives "Ctrl+Shift+C" as group 1, which must
		// equal the shortcut's text; other bracketed endings are left alone.
		const QRegularExpressionMatch named = QRegularExpression("\\(((Ctrl|Shift|Alt|F[0-9])[^)]*)\\)$").match(a->toolTip());
		if(named.hasMatch())
		{
			EXPECT_EQ(named.captured(1).toStdString(), a->shortcut().toString().toStdString()) << a->objectName().toStdString();
		}
	}
	EXPECT_EQ(w.actionRandomise_selectors->toolTip().toStdString(), "Randomise selectors");
	// isVisibleTo asks whether the widget would show if the window did, so the answer does not
	// depend on the window being on screen.
	EXPECT_FALSE(w.MNSettingsWidget->isVisibleTo(&w));
	EXPECT_EQ(w.batchOutputDirLineEdit->text(), ".");

	QStringList help;
	// Separators are written as "-", so that the comparison covers the grouping of the entries as
	// well as their order.
	for(QAction* a : w.menuHelp->actions())
		help << (a->isSeparator() ? QString("-") : a->objectName());
	EXPECT_EQ(help, QStringList({ "actionOnline_manual", "actionTutorials", "actionForum", "-", "actionAbout" }));
	QStringList bar;
	// The qualifier picks the form's menuBar member; QMainWindow has a function of the same name.
	for(QAction* a : w.Ui_MainWindow::menuBar->actions())
		bar << a->text();
	EXPECT_EQ(bar, QStringList({ "&File", "&Edit", "&Render", "&Tools", "&Window", "&Help" }));
	// The Window menu ends with the four remaining docks' toggle actions.
	const QList<QAction*> window_menu = w.menuWindow->actions();
	// back() on an empty list is undefined, so a short menu has to stop the test here.
	ASSERT_GE(window_menu.size(), 4);
	EXPECT_EQ(window_menu.back()->text(), "Random world generator");
	// A missing key would read as 0, so 9 also shows that the setting is stored.
	EXPECT_EQ(QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION).value("MainWindow/num_randoms").toInt(), 9);
	EXPECT_GE(w.numCpuThreads(), 1);
}

TEST(MainWindow, CommandLineSettingsReachTheForm)
{
	// The two check boxes have no field of their own here: batch_mode ticks the first, and a halt
	// level given as 6.5 comes with the second ticked.
	RenderControl command_line;
	command_line.batch_mode = true;
	command_line.batch_output_dir = "/tmp/frames";
	command_line.halt_sampling_level = 6.5;
	MainWindowFixture f(command_line);
	EXPECT_TRUE(f.window->batchCheckBox->isChecked());
	EXPECT_TRUE(f.window->imageStoppingSLCheckBox->isChecked());
	EXPECT_EQ(f.window->batchOutputDirLineEdit->text(), "/tmp/frames");
	EXPECT_EQ(f.window->imageStoppingSLSpinBox->value(), 6.5);
}

// Follows the arguments through readCommandLine into the form. Without -haltsl the box shows 8,
// with or without -batch, while an explicit -1 is kept as -1 and not replaced by that default.
TEST(MainWindow, StoppingLevelOfACommandLineWithoutHaltslIsEight)
{
	const struct
	{
		std::vector<std::string> args;
		double level;
		std::string folder;
	} cases[] = {
		{ { "nebulith" }, 8.0, "." },
		{ { "nebulith", "-batch", "w.nebx" }, 8.0, "." },
		{ { "nebulith", "-batch", "-o", "out", "-haltsl", "6.5", "w.nebx" }, 6.5, "out" },
		{ { "nebulith", "-haltsl", "-1", "w.nebx" }, -1.0, "." },
	};
	for(const auto& c : cases)
	{
		const CommandLineSettings settings = readCommandLine(c.args);
		// A fresh window per case, so that no value is left over from the one before.
		MainWindowFixture f(settings.render_control);
		// The argument count is enough to name the failing case: 1, 3, 7 and 4 are all different.
		EXPECT_EQ(f.window->imageStoppingSLSpinBox->value(), c.level) << c.args.size();
		EXPECT_EQ(f.window->batchOutputDirLineEdit->text().toStdString(), c.folder) << c.args.size();
	}
}

TEST(MainWindow, FilesAreReadByTheirExtension)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("upper.NEBX"), triangleWorld());
	// The same text as upper.NEBX, which loads. That this one is refused shows that the extension
	// decides and not the content, while the case of its letters does not matter.
	AppWorlds::writeFile(dir.sub("other.xml"), triangleWorld());
	AppWorlds::writeFile(dir.sub("mixed.Flame"), "<flame name=\"f\" size=\"64 48\" scale=\"20\"><xform weight=\"1\" linear=\"1\" "
		"coefs=\"0.5 0 0 0.5 0 0\"/><color index=\"0\" rgb=\"255 255 255\"/></flame>");

	EXPECT_TRUE(w.on_openFractal(dir.sub("upper.NEBX")));
	EXPECT_EQ(w.windowTitle(), "upper.NEBX - Nebulith");
	EXPECT_EQ(w.getHistogram().width, 160u);
	EXPECT_TRUE(w.on_openFractal(dir.sub("mixed.Flame")));
	// The width comes from the flame's size attribute, "64 48".
	EXPECT_EQ(w.getHistogram().width, 64u);
	// Holding a reference keeps this root alive, so the pointer comparison below cannot be met by
	// a new root at a reused address.
	const Nebulith::WorldNodeRootRef flame_world = w.getWorld();

	testing::internal::CaptureStderr();
	EXPECT_FALSE(w.on_openFractal(dir.sub("other.xml")));
	EXPECT_FALSE(w.on_openFractal(dir.sub("absent.nebx")));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Error while loading world: Error: unrecognised file format."), std::string::npos) << err;
	EXPECT_NE(err.find("Error while loading world: Failed to open file '" + dir.sub("absent.nebx") + "' for reading."),
		std::string::npos) << err;
	// A failed load keeps the previous world and title.
	EXPECT_EQ(w.getWorld().getPointer(), flame_world.getPointer());
	EXPECT_EQ(w.windowTitle(), "mixed.Flame - Nebulith");
	// The flag is still set after both failed loads, although the window goes on with the earlier
	// world.
	EXPECT_TRUE(w.hasReportedFailure());
}

TEST(MainWindow, PastingKeepsTheWorldWhenTheTextDoesNotImport)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	// A bare IFS without a world element around it: pasting has to supply the root that holds it.
	QApplication::clipboard()->setText(QString::fromStdString(AppWorlds::ifsText("Pasted", AppWorlds::triangleIterators())));
	w.on_actionPaste_triggered();
	ASSERT_TRUE(w.getWorld().nonNull());
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 1u);
	EXPECT_EQ(w.getWorld()->ifs_list[0]->name, "Pasted");
	EXPECT_TRUE(w.isRendering());
	const Nebulith::WorldNodeRootRef pasted = w.getWorld();

	testing::internal::CaptureStderr();
	// Three ways to fail: well-formed XML without a known element, a flame without any xform, and
	// text that is not XML. After each one the window must still hold the very same root, not an
	// equal copy.
	for(const char* text : { "<flames><nothing/></flames>", "<flame name=\"no xforms\"></flame>", "not xml at all" })
	{
		QApplication::clipboard()->setText(text);
		w.on_actionPaste_triggered();
		EXPECT_EQ(w.getWorld().getPointer(), pasted.getPointer()) << text;
	}
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Error while loading world: Failed to find world, IFS, or flame element."), std::string::npos) << err;
}

TEST(MainWindow, RestartReusesTheFilmForTheSameGeometry)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.aa_level = 6; // renders with 4
	AppWorlds::writeFile(dir.sub("a.nebx"), triangleWorld(options, 2));
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	EXPECT_EQ(w.getHistogram().aa_level, 4u);
	// The address of the cells stands for the film: as long as it stays the same, the restart has
	// cleared the buffer and not replaced it.
	const HistogramCell* cells = w.getHistogram().cells;
	// Let the render run far beyond what the threads can do between the restart and the stop below.
	const double plenty = 100.0 * 10240 * w.numCpuThreads();
	// With 4 threads plenty is 100 * 10240 * 4 = 4096000 iterations. The wait must succeed, or the
	// low count after the restart would prove nothing.
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumIterations() > plenty; }));
	ASSERT_TRUE(w.restartRender(1, false));
	// Stopping first keeps the render threads from adding iterations while the count is compared.
	w.stopRender();
	EXPECT_EQ(w.getHistogram().cells, cells);
	EXPECT_EQ(w.getCurrentIFSIndex(), 1);
	// With 4 threads the limit is 409600: room for what the threads did before the stop, yet far
	// below the 4096000 passed earlier, so an uncleared count fails.
	EXPECT_LT(w.getHistogram().getNumIterations(), plenty / 10); // cleared by the restart

	// aa_level 4 in the world: the same film again.
	w.getWorld()->ifs_list[0]->imaging->image_aa_level->value = 4;
	ASSERT_TRUE(w.restartRender(0, true));
	// The first load asked for level 6 and rendered with 4, so asking for 4 changes nothing in the
	// film's geometry.
	EXPECT_EQ(w.getHistogram().cells, cells);
	// Another width: a new film, shown in the size box.
	w.getWorld()->ifs_list[1]->imaging->image_width->value = 96;
	ASSERT_TRUE(w.restartRender(1, true));
	EXPECT_EQ(w.getHistogram().width, 96u);
	EXPECT_EQ(w.imageWidthSpinBox->value(), 96);

	// No IFS at that index, and image sizes that cannot be rendered.
	EXPECT_FALSE(w.restartRender(2, true));
	w.getWorld()->ifs_list[0]->imaging->image_height->value = 0;
	testing::internal::CaptureStderr();
	EXPECT_FALSE(w.restartRender(0, true));
	EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be rendered"), std::string::npos);
}

TEST(MainWindow, ExposureFollowsTheAnimationSettings)
{
	// One world file and what its load must give: animation is XML placed among the IFS's
	// settings, exposure_time is in seconds, and console is text that the output must contain.
	struct Case
	{
		std::string animation;
		double exposure_time;
		int shape;
		std::string console;
	};
	// By default the exposure lasts one frame at 30 frames per second. A fractional rate loses its
	// fraction (24.9 gives 1/24), a rate of 0 falls back to 30, and an explicit exposure time is
	// taken as it is. The shape name is case sensitive: "triangular" gives 1, "Triangular" is
	// reported and gives 0.
	const std::vector<Case> cases = {
		{ "", 1.0 / 30, 0, "" },
		{ "<real name=\"anim_fps\">24.9</real>", 1.0 / 24, 0, "" },
		{ "<real name=\"anim_exposure_time\">0.5</real><string name=\"anim_exposure_shape\">triangular</string>", 0.5, 1, "" },
		{ "<string name=\"anim_exposure_shape\">Triangular</string>", 1.0 / 30, 0, "Unknown exposure shape 0" },
		{ "<real name=\"anim_fps\">0</real>", 1.0 / 30, 0, "Warning: frame rate 0 is not usable, using 30." },
	};
	// One window serves all cases, so from the second case on each world replaces one with other
	// animation settings.
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.animation);
		AppWorlds::IFSOptions options;
		options.animation = c.animation;
		AppWorlds::writeFile(dir.sub("a.nebx"), triangleWorld(options));
		// An ASSERT inside the lambda leaves only the lambda. The test then goes on, with the
		// failure recorded.
		const std::string out = stdoutOf([&] { ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx"))); });
		// After the first load the animation editor still holds the previous world while the new one starts: its
		// exposure must not be taken for the new world's.
		EXPECT_NEAR(w.getRenderControl().exposure_time.load(), c.exposure_time, 1e-12);
		EXPECT_EQ(w.getRenderControl().render_time.load(), 0.0);
		EXPECT_EQ(w.getRenderControl().exposure_shape.load(), c.shape);
		// An empty console text means that the output is not looked at, not that it must be empty.
		if(!c.console.empty())
			EXPECT_NE(out.find(c.console), std::string::npos) << out;
	}
}

TEST(MainWindow, ClosingJoinsTheThreads)
{
	MainWindowFixture f;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), triangleWorld());
	ASSERT_TRUE(f.window->on_openFractal(dir.sub("a.nebx")));
	// Closing is only a real test while threads are at work, so wait until they have counted some
	// iterations.
	EXPECT_TRUE(waitFor([&] { return f.window->getHistogram().getNumIterations() > 0.0; }));
	f.window->close();
	f.window.reset(); // the destructor stops and joins every render thread
}

TEST(MainWindow, FailedFilmAllocationLeavesNothingToToneMap)
{
#if defined(__SANITIZE_ADDRESS__)
	// GTEST_SKIP returns from the test, so nothing below runs in such a build.
	GTEST_SKIP() << "AddressSanitizer aborts on the oversized allocation instead of failing it";
#endif
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	// 16000000 squared is 2.56e14 pixels. Even at one byte each that passes the 47-bit address
	// space (about 1.4e14 bytes) usual for a 64-bit process, so the allocation fails whatever
	// memory the machine has.
	options.width = 16000000;
	options.height = 16000000;
	AppWorlds::writeFile(dir.sub("huge.nebx"), triangleWorld(options));
	testing::internal::CaptureStderr();
	// The failure is reported twice, with the approximate size on standard output and as an error
	// on standard error, hence the two captures around one load.
	const std::string out = stdoutOf([&] { EXPECT_FALSE(w.on_openFractal(dir.sub("huge.nebx"))); });
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(out.find("Error: Failed to allocate histogram of approx "), std::string::npos) << out;
	EXPECT_NE(err.find("Error: Insufficient memory to allocate histogram."), std::string::npos) << err;
	EXPECT_EQ(w.getHistogram().cells, nullptr);
	EXPECT_FALSE(w.isRendering());
	// Neither an image update nor a start may reach the threads now.
	w.updateImage();
	w.on_actionRender_triggered();
	// Without cells, a tone mapping or render request would send the threads to a null film. Both
	// calls above must therefore leave the requested state at something else.
	EXPECT_NE(w.getRenderControl().getRequestedState(), int(ThreadState_ToneMap));
	EXPECT_NE(w.getRenderControl().getRequestedState(), int(ThreadState_Render));
	// With no film the sampling level reads as infinite, not as zero or NaN.
	EXPECT_TRUE(std::isinf(w.getSamplingLevel()));

	// A world that fits renders again afterwards.
	AppWorlds::writeFile(dir.sub("small.nebx"), triangleWorld());
	// The failed allocation must not stick: the next load has to allocate a film of its own.
	EXPECT_TRUE(w.on_openFractal(dir.sub("small.nebx")));
	EXPECT_NE(w.getHistogram().cells, nullptr);
}

TEST(MainWindow, DroppedFileIsOpenedByItsLocalPath)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	// Read as URL text, "#" would start a fragment and "%" an escape, and the blanks would be
	// encoded. The file is found only if the drop handler turns the URL back into a local path.
	const std::string path = dir.sub("my world #1%.NEBX"); // characters that a URL encodes
	AppWorlds::writeFile(path, triangleWorld());
	QMimeData data;
	data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(path)) });
	QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	// sendEvent delivers at once, so the result can be checked on the next line without running
	// the event loop.
	QApplication::sendEvent(&w, &enter);
	EXPECT_TRUE(enter.isAccepted());
	QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(&w, &drop);
	EXPECT_EQ(w.windowTitle(), "my world #1%.NEBX - Nebulith");
	EXPECT_TRUE(w.isRendering());
}

// Uses no fixture, because the settings must be written before the first window is constructed.
// Both windows then read the same three keys.
TEST(MainWindow, SilentWindowShowsNoEditorRememberedAsOpen)
{
	ScopedTempDir xdg;
	setenv("XDG_DATA_HOME", xdg.sub("data").c_str(), 1);
	ensureQtApplication();
	// setPath affects only QSettings objects created afterwards, so it has to come before the
	// block below and before any window.
	QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
	{
		// The scope ends before a window is built: the destructor of QSettings writes out pending
		// changes.
		QSettings settings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
		settings.setValue("MainWindow/world_editor_open", true);
		settings.setValue("MainWindow/anim_editor_open", true);
		settings.setValue("MainWindow/pal_editor_open", true);
	}
	{
		// The silent window gets its own scope so that its widgets are gone before the second
		// count. It must also leave the three keys as they are, or the next window would open no
		// editors.
		MainWindow silent("out.png", true, RenderControl());
		for(QWidget* w : QApplication::topLevelWidgets())
			EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
	}
	MainWindow shown("", false, RenderControl());
	int visible = 0;
	for(QWidget* w : QApplication::topLevelWidgets())
		visible += w->isVisible() ? 1 : 0;
	// The main window is a top-level widget too, but constructing it does not show it, so it is
	// not part of the 3.
	EXPECT_EQ(visible, 3); // world, animation and palette editors
}

TEST(MainWindow, CameraDragsMoveZoomAndTurnTheCamera)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), triangleWorld());
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// The drags change the nodes of this camera in place, so the reference shows each new value
	// without fetching the world again.
	Nebulith::WorldNodeCamera& camera = *w.getWorld()->ifs_list[0]->camera;
	// 100 pixels of upward right-button travel multiply the sensor width by 2^-0.25.
	w.cameraUpdated(QPoint(0, 0), 100, 0);
	// The width starts at 5, so it becomes 5 * 0.8409, about 4.204.
	EXPECT_NEAR(camera.sensor_width->value, 5 * std::exp2(-0.25), 1e-12);
	w.cameraUpdated(QPoint(0, 0), 0, -20);
	// Turning starts from 0, and -20 gives -1 degree: a twentieth of a degree per pixel.
	EXPECT_NEAR(camera.rotate->value, -1.0, 1e-12);
	// A pan of 500 pixels to the left moves the camera 1 unit along the image's x axis: at rotation -1 degree that
	// is mostly -x with a little y.
	w.cameraUpdated(QPoint(500, 0), 0, 0);
	// The length is checked apart from the direction, since the rotation spreads the move over
	// both axes: cos(1 degree) is 0.99985 and sin(1 degree) 0.01745, so x alone falls just short
	// of 1.
	EXPECT_NEAR(std::hypot(camera.pos->x, camera.pos->y), 1.0, 1e-9);
	EXPECT_GT(std::abs(camera.pos->x), 0.99);
	EXPECT_TRUE(w.isRendering());
}

TEST(MainWindow, FileOpenRequestsAndFlam3Warnings)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	// The content is a valid world, so only the extension can be the reason that no world is
	// loaded. The empty path after it must be ignored in the same way.
	AppWorlds::writeFile(dir.sub("state.LYC"), triangleWorld());
	w.openFileOSX(QString::fromStdString(dir.sub("state.LYC")));
	w.openFileOSX(QString());
	EXPECT_TRUE(w.getWorld().isNull());
	AppWorlds::writeFile(dir.sub("odd.flame"), "<flame name=\"f\" size=\"64 48\" scale=\"20\"><xform weight=\"1\" linear=\"1\" "
		"zorblax=\"0.5\" coefs=\"0.5 0 0 0.5 0 0\"/><color index=\"0\" rgb=\"255 255 255\"/></flame>");
	// An unknown attribute costs only a warning: the flame is still imported.
	const std::string out = stdoutOf([&] { w.openFileOSX(QString::fromStdString(dir.sub("odd.flame"))); });
	EXPECT_TRUE(w.getWorld().nonNull());
	EXPECT_NE(out.find("Warning: Parameters contain unrecognised attributes, possibly missing transforms: \"zorblax\"\n"),
		std::string::npos) << out;

	// The plain warnings come first, one per line, and the attributes share a single last line,
	// quoted and sorted: "b", "a" goes in and "a" "b" comes out.
	Nebulith::Flam3FlameReport report;
	report.warnings = { "Warning: one", "Warning: two" };
	report.unrecognised_attributes = { "b", "a" };
	EXPECT_EQ(report.warningText(), "Warning: one\nWarning: two\n"
		"Warning: Parameters contain unrecognised attributes, possibly missing transforms: \"a\" \"b\"\n");
	// With nothing to report the text is empty, without even a line break.
	EXPECT_EQ(Nebulith::Flam3FlameReport().warningText(), "");
}
