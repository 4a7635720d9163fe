// The main window on a real X display (Xvfb): built, shown, rendering a world into its image view, closed.

#include "GLTestApp.h"
#include "WindowTestSupport.h"
#include "../qt/AppWorlds.h"
#include "../utils/ScopedTempDir.h"
#include "qt/CommandLine.h"
#include "qt/MainWindow.h"
#include "world/TransformRegistry.h"
#include "../render/StubOpenCL.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/NodeEditorWidget.h"
#include "qt/RealNodeEditorWidget.h"
#include "qt/WorldEditorWindow.h"
#include "qt/WorldGraphTreeWidget.h"
#include "world/WorldNodeIterator.h"

#include <QGraphicsPixmapItem>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace
{

/// One stub device whose program builds always fail, chosen for rendering in settings of a folder of their own.
struct FailingDeviceSettings
{
	StubOpenCL stub{ STUB_OPENCL_FULL, 4 };
	ScopedTempDir xdg;

	FailingDeviceSettings()
	{
		stub.setFailure("clBuildProgram", CL_BUILD_PROGRAM_FAILURE);
		setenv("XDG_DATA_HOME", xdg.sub("data").c_str(), 1);
		setenv("XDG_CONFIG_HOME", xdg.sub("config").c_str(), 1);
		QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
		WindowTest::appSettings().setValue("opencl/use_opencl", true);
		WindowTest::appSettings().setValue("opencl/selected_devices", "0");
		WindowTest::appSettings().setValue("ask_before_close", false);
	}
};

} // namespace

TEST(MainWindowXcb, ShowsARenderedWorldAndClosesCleanly)
{
	ScopedTempDir xdg;
	setenv("XDG_DATA_HOME", xdg.sub("data").c_str(), 1);
	REQUIRE_GL_APPLICATION();
	QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
	QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION).setValue("ask_before_close", false);
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.width = 128;
	options.height = 96;
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Shown", AppWorlds::triangleIterators(), options) }));

	std::unique_ptr<MainWindow> window(new MainWindow("", false, RenderControl()));
	EXPECT_EQ(window->findChild<QObject*>("graphicsView"), window->graphicsView);
	window->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
	ASSERT_TRUE(window->on_openFractal(dir.sub("w.nebx")));
	EXPECT_EQ(window->windowTitle(), "w.nebx - Nebulith");
	EXPECT_EQ(window->funcSysTreeWidget->topLevelItemCount(), 1);

	// The UI timer updates the image on its own; wait until the view's pixmap shows something.
	QGraphicsPixmapItem* item = nullptr;
	for(QGraphicsItem* i : window->graphicsView->scene()->items())
		item = item ? item : dynamic_cast<QGraphicsPixmapItem*>(i);
	ASSERT_NE(item, nullptr);
	bool lit = false;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while(!lit && std::chrono::steady_clock::now() < deadline)
	{
		QTest::qWait(50);
		const QImage image = item->pixmap().toImage();
		if(image.size() != QSize(128, 96))
			continue;
		for(int y = 0; y < image.height() && !lit; ++y)
			for(int x = 0; x < image.width() && !lit; ++x)
				lit = qGray(image.pixel(x, y)) > 40;
	}
	EXPECT_TRUE(lit);

	window->close(); // the stopwatch has run; with ask_before_close off nothing is asked
	window.reset();  // joins every render thread
}

TEST(MainWindowXcb, IFSWithoutIteratorsIsShownWithItsReasonAndNothingRenders)
{
	WINDOW_FIXTURE(f);
	std::unique_ptr<MainWindow>& window = f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("empty.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Empty", {}) }));
	window->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
	ModalAnswers answers; // a world being built is no error: no dialog may ask for an answer
	const auto cpuSeconds = [] {
		rusage usage{};
		getrusage(RUSAGE_SELF, &usage);
		return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
	};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	const double idle_processor_seconds = 0.6; // the sanitizers' own bookkeeping makes the event loop costlier
#else
	const double idle_processor_seconds = 0.15;
#endif
	// A file's IFS without iterators, then a new empty world (which has none either), each also after Render.
	const std::vector<std::pair<std::string, std::function<void()>>> steps = {
		{ "Empty", [&] { window->on_openFractal(dir.sub("empty.nebx")); } },
		{ "Empty", [&] { window->actionRender->trigger(); } },
		{ "Empty", [&] { window->actionPause->trigger(); } },
		{ "New empty world", [&] { window->actionNew_empty_world->trigger(); } },
		{ "New empty world", [&] { window->actionRender->trigger(); } },
	};
	for(const auto& step : steps)
	{
		step.second();
		QTest::qWait(100);
		EXPECT_EQ(window->infoText->text().toStdString(), "Nothing to render: the IFS \"" + step.first + "\" has no iterators.");
		ASSERT_EQ(window->funcSysTreeWidget->topLevelItemCount(), 1);
		EXPECT_EQ(window->funcSysTreeWidget->topLevelItem(0)->text(0).toStdString(), step.first);
		// The processors stay idle: the process uses (almost) no processor time while the window waits. Every render
		// thread that spun would add 0.3 processor-seconds.
		const double before = cpuSeconds();
		QTest::qWait(300);
		EXPECT_LT(cpuSeconds() - before, idle_processor_seconds) << step.first;
	}
	// Past the second after which the status line would tell of a render or a pause, it still gives the reason.
	QTest::qWait(1100);
	EXPECT_EQ(window->infoText->text().toStdString(), "Nothing to render: the IFS \"New empty world\" has no iterators.");
	EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(" | ").toStdString();
	window.reset();
}

// A transform whose compiled code asks for an impossible varray: the render stops with the run-time library's message
// in a box, once, and the window goes on; another world renders afterwards.
TEST(MainWindowXcb, RunTimeLibraryFailureStopsTheRenderWithABox)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	const Nebulith::TransformRegistry fixtures(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml");
	w.getTransformRegistry()->definitions_by_name["bigvarray"] = fixtures.definitions_by_name.at("bigvarray");
	ScopedTempDir dir;
	std::vector<AppWorlds::Iterator> its = AppWorlds::triangleIterators();
	its[1].variations = { { "bigvarray", { { "bigvarray", 1 } } } };
	AppWorlds::writeFile(dir.sub("failing.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Failing", its) }));
	AppWorlds::writeFile(dir.sub("good.nebx"), WindowTest::world());

	ModalAnswers answers;
	answers.press(QMessageBox::Ok);
	testing::internal::CaptureStdout();
	ASSERT_TRUE(w.on_openFractal(dir.sub("failing.nebx")));
	ASSERT_TRUE(waitFor([&] { return answers.seen.size() == 1; }));
	EXPECT_EQ(answers.seen[0].toStdString(), "Fatal error in the Virel run-time library: allocateVArray(): size overflow.");
	EXPECT_FALSE(w.isRendering());
	EXPECT_EQ(w.getRenderControl().getRequestedState(), int(ThreadState_Stopped));
	QTest::qWait(200); // no second box for the same failure
	EXPECT_EQ(answers.seen.size(), 1);

	ASSERT_TRUE(w.on_openFractal(dir.sub("good.nebx")));
	EXPECT_TRUE(waitFor([&] { return w.getHistogram().getNumIterations() > 0.0; }));
	QTest::qWait(200);
	EXPECT_TRUE(w.isRendering());
	EXPECT_EQ(answers.seen.size(), 1);
	testing::internal::GetCapturedStdout();
}

// A device whose program build keeps failing: its box comes once for the world's source, not at every edit, and
// again once the source or the device choice changes.
TEST(MainWindowXcb, ADeviceThatKeepsFailingToBuildIsReportedOncePerSourceAndDeviceChoice)
{
	REQUIRE_GL_APPLICATION();
	FailingDeviceSettings failing;
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	ASSERT_NE(runtime, nullptr);
	ASSERT_FALSE(runtime->devices.empty());
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("w.nebx"), WindowTest::world());

	std::unique_ptr<MainWindow> w(new MainWindow("", false, RenderControl(), runtime));
	w->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
	WorldEditorWindow* editor = nullptr;
	for(QWidget* widget : QApplication::topLevelWidgets())
		if(WorldEditorWindow* e = qobject_cast<WorldEditorWindow*>(widget))
			editor = e;
	ASSERT_NE(editor, nullptr);
	ModalAnswers answers;
	const auto deviceBoxes = [&] {
		QTest::qWait(150);
		int n = 0;
		for(const QString& text : answers.seen)
			n += text.startsWith("Error initialising OpenCL (GPU rendering: ");
		return n;
	};
	const auto typeInto = [&](QAbstractSpinBox* box, const char* text) {
		box->setFocus();
		box->selectAll();
		QTest::keyClicks(box, text);
		QTest::keyClick(box, Qt::Key_Return);
	};
	const auto ok = [&] { answers.press(QMessageBox::Ok); };
	const auto weightBox = [&] {
		Nebulith::WorldNodeIFSRef ifs = w->getWorld()->ifs_list[0];
		Nebulith::WorldNode* variation =
			ifs->iterators->children[0].downcast<Nebulith::WorldNodeIterator>()->transform->transforms->children[0].getPointer();
		editor->nodeTreeWidget->setCurrentItem(editor->nodeTreeWidget->findItem(variation));
		return qobject_cast<RealNodeEditorWidget*>(editor->nodeEditorWidget->getEditors()[0])->spin_box;
	};
	// What each step restarts: the whole build, or the data only.
	const struct
	{
		const char* what;
		std::function<void()> step;
		int boxes;
	} steps[] = {
		{ "open", [&] { ok(); ASSERT_TRUE(w->on_openFractal(dir.sub("w.nebx"))); }, 1 },
		{ "image width (a build of the same source)", [&] { typeInto(w->imageWidthSpinBox, "96"); }, 1 },
		{ "variation weight (data only)", [&] { typeInto(weightBox(), "0.5"); }, 1 },
		{ "new iterator", [&] { ok(); editor->actionNew_iterator->trigger(); }, 2 },
		{ "variation weight again", [&] { typeInto(weightBox(), "0.75"); }, 2 },
		{ "undo to the old source", [&] { ok(); w->actionUndo->trigger(); w->actionUndo->trigger(); }, 3 },
		{ "OpenCL off", [&] { w->UseOpenCLCheckBox->setChecked(false); }, 3 },
		{ "OpenCL on", [&] { ok(); w->UseOpenCLCheckBox->setChecked(true); }, 4 },
		{ "image width again", [&] { typeInto(w->imageWidthSpinBox, "112"); }, 4 },
	};
	for(const auto& s : steps)
	{
		s.step();
		EXPECT_EQ(deviceBoxes(), s.boxes) << s.what << ": " << answers.seen.join(" | ").toStdString();
	}
	EXPECT_EQ(answers.pending(), 0u);
	// The CPU threads render meanwhile.
	EXPECT_TRUE(waitFor([&] { return w->getHistogram().getNumIterations() > 0.0; }));
	w.reset();
}

// The same failure during the real-time preview: the preview stops with the box, once, and renders no more.
TEST(MainWindowXcb, RunTimeLibraryFailureStopsThePreviewWithABox)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	const Nebulith::TransformRegistry fixtures(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml");
	w.getTransformRegistry()->definitions_by_name["bigvarray"] = fixtures.definitions_by_name.at("bigvarray");
	ScopedTempDir dir;
	std::vector<AppWorlds::Iterator> its = AppWorlds::triangleIterators();
	its[1].variations = { { "bigvarray", { { "bigvarray", 1 } } } };
	AppWorlds::IFSOptions animated;
	animated.animation = "<real name=\"anim_length\">4</real><real name=\"anim_fps\">25</real>"
						 "<real name=\"anim_exposure_time\">0.04</real><bool name=\"wrap_anim\">true</bool>";
	// With frames to step, and without (the preview then renders the same time again at every tick).
	const struct
	{
		const char* what;
		AppWorlds::IFSOptions options;
	} cases[] = { { "animated", animated }, { "still", AppWorlds::IFSOptions() } };
	AnimationEditorWindow* anim = w.getAnimationEditor();
	anim->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(anim));
	for(const auto& c : cases)
	{
		const std::string path = dir.sub(std::string(c.what) + ".nebx");
		AppWorlds::writeFile(path, AppWorlds::worldText({ AppWorlds::ifsText("Failing", its, c.options) }));
		ModalAnswers answers;
		answers.press(QMessageBox::Ok).press(QMessageBox::Ok);
		ASSERT_TRUE(w.on_openFractal(path)) << c.what;
		ASSERT_TRUE(waitFor([&] { return answers.seen.size() == 1; })) << c.what;

		QTest::mouseClick(anim->playPauseButton, Qt::LeftButton);
		// Within a few ticks of the preview's 10 frames per second (the animation loops: it never ends by itself).
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
		while(answers.seen.size() < 2 && std::chrono::steady_clock::now() < deadline)
			QTest::qWait(10);
		QTest::qWait(400);
		ASSERT_EQ(answers.seen.size(), 2) << c.what << ": " << answers.seen.join(" | ").toStdString();
		EXPECT_EQ(answers.seen[1].toStdString(), "Fatal error in the Virel run-time library: allocateVArray(): size overflow.");
		EXPECT_EQ(anim->playPauseButton->text(), "Play") << c.what;
		EXPECT_FALSE(w.isRendering()) << c.what;
		EXPECT_EQ(w.getRenderControl().getRequestedState(), int(ThreadState_Stopped)) << c.what;
	}
}

// Open spiral.nebx and let its picture show, then Ctrl+N: the screen shows the picture that Save image writes, the
// new empty world's (nothing lit), not spiral's.
TEST(MainWindowXcb, NewEmptyWorldShowsThePictureThatSaveImageWrites)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	w.show();
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
	ASSERT_TRUE(w.on_openFractal(std::string(NEBULITH_SOURCE_DIR) + "/data/examples/spiral.nebx"));
	const auto litPixels = [](const QImage& image) {
		int n = 0;
		for(int y = 0; y < image.height(); ++y)
			for(int x = 0; x < image.width(); ++x)
				n += qGray(image.pixel(x, y)) > 40;
		return n;
	};
	// What the X server shows in the view (the view's pixmap shares the image's pixels, so only the screen tells
	// whether the view was repainted).
	const auto onScreen = [&] {
		QWidget* view = w.graphicsView->viewport();
		const QPoint at = view->mapTo(&w, QPoint(0, 0));
		return QGuiApplication::primaryScreen()->grabWindow(w.winId(), at.x(), at.y(), view->width(), view->height()).toImage();
	};
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 1e6; }));
	w.updateImage();
	ASSERT_TRUE(waitFor([&] { return litPixels(onScreen()) > 1000; }));

	QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
	ASSERT_EQ(w.windowTitle(), "Untitled.nebx - Nebulith");
	ASSERT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Stopped); }));
	QTest::qWait(200);
	ModalAnswers answers;
	answers.chooseFile(QString::fromStdString(dir.sub("shown.png")));
	QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
	EXPECT_EQ(answers.pending(), 0u);
	const QImage saved(QString::fromStdString(dir.sub("shown.png")));
	ASSERT_EQ(saved.size(), QSize(800, 600));
	EXPECT_EQ(litPixels(saved), 0);
	EXPECT_EQ(litPixels(onScreen()), 0);
	WindowTest::appSettings().setValue("ask_before_close", false);
}

// A device whose program fails to build, during the real-time preview of an IFS with exposure time 0 (every tick
// restarts the render): its error is reported once, in the box and its console line, not at every tick.
TEST(MainWindowXcb, ADeviceFailingDuringThePreviewIsReportedOnce)
{
	REQUIRE_GL_APPLICATION();
	FailingDeviceSettings failing;
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	ASSERT_NE(runtime, nullptr);
	ASSERT_FALSE(runtime->devices.empty());
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.animation = "<real name=\"anim_length\">4</real><real name=\"anim_fps\">25</real>"
						"<real name=\"anim_exposure_time\">0</real>";
	AppWorlds::writeFile(dir.sub("w.nebx"),
		AppWorlds::worldText({ AppWorlds::ifsText("Still", AppWorlds::triangleIterators(), options) }));

	std::unique_ptr<MainWindow> w(new MainWindow("", false, RenderControl(), runtime));
	w->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
	AnimationEditorWindow* anim = w->getAnimationEditor();
	anim->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(anim));
	ModalAnswers answers;
	answers.press(QMessageBox::Ok);
	testing::internal::CaptureStderr();
	ASSERT_TRUE(w->on_openFractal(dir.sub("w.nebx")));
	QTest::mouseClick(anim->playPauseButton, Qt::LeftButton);
	ASSERT_EQ(anim->playPauseButton->text(), "Pause");
	QTest::qWait(1000);
	QTest::mouseClick(anim->playPauseButton, Qt::LeftButton);
	const std::string printed = testing::internal::GetCapturedStderr();
	int lines = 0;
	for(size_t at = printed.find("Error initialising OpenCL"); at != std::string::npos;
		at = printed.find("Error initialising OpenCL", at + 1))
		++lines;
	EXPECT_EQ(lines, 1) << printed.substr(0, 2000);
	ASSERT_EQ(answers.seen.size(), 1) << answers.seen.join(" | ").toStdString();
	EXPECT_TRUE(answers.seen[0].startsWith("Error initialising OpenCL (GPU rendering: ")) << answers.seen[0].toStdString();
	EXPECT_TRUE(answers.seen[0].endsWith(")")) << answers.seen[0].toStdString();
	w.reset();
}
