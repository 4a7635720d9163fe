/*
 * Builds the main window, takes it down again, and handles closing, dropped files, error messages
 * and the zoom box. Construction loads the data files, creates the widgets, connects the editors,
 * restores the stored layout, decides on OpenCL and only then spawns the render threads and starts
 * the timer that drives the window. After that, control arrives through Qt signals and events. The
 * settings object and the thumbnail cache are shared with the editors by pointer, so both must
 * outlive them. Closing asks its questions first, then stores the layout, then closes the editors;
 * the destructor stops the threads before it deletes anything.
 */
#include "qt/MainWindow.h"

#include "qt/AnimationEditorWindow.h"
#include "qt/BrowserRenderQueue.h"
#include "qt/CommandLine.h"
#include "qt/CurveEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/NebulithGraphicsView.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/ParamBrowserWindow.h"
#include "qt/TransformThumbnailCache.h"
#include "qt/WorldEditorWindow.h"
#include "lang/frontend/BaseException.h"
#include "render/opencl/OpenCLProgramCache.h"
#include "render/opencl/OpenCLRenderer.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/PlatformUtils.h"
#include "utils/QtUtils.h"
#include "utils/StringUtils.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsPixmapItem>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <sys/stat.h>

using namespace Nebulith;

// These strings name entries in the user's stored settings: changing one abandons the stored value
// and brings back the default given where it is read.
QString numThreadsSettingsKey() { return "system_num_threads"; }
QString saveAlphaSettingsKey() { return "image_save_alpha"; }
QString showRandomsOnStartupSettingsKey() { return "show_randoms_on_startup"; }
QString askBeforeCloseSettingsKey() { return "ask_before_close"; }

// Q_INIT_RESOURCE declares an external function and therefore has to be expanded at global scope,
// outside any namespace, which is why it has a function of its own.
static void initResources()
{
	Q_INIT_RESOURCE(nebulith);
}

// The order of the steps matters: widgets exist only after setupUi, each editor is handed objects
// created before it, and the threads start after the OpenCL choice is in render_control.
MainWindow::MainWindow(const std::string& output_image_path_, bool silent_, const RenderControl& command_line_settings_,
	OpenCLRuntime* opencl_runtime_)
	: QMainWindow(nullptr), silent(silent_), opencl_runtime(opencl_runtime_)
{
	initResources();
	const QString platform = QGuiApplication::platformName();
	// These platform plugins show no windows, so a modal box there would wait for an answer that
	// cannot come; dialogsAllowed tests this flag.
	headless = platform == "offscreen" || platform == "minimal";

	appdata_dir = PlatformUtils::getAppDataDirectory("Nebulith");
	executable_dir = FileUtils::getDirectory(PlatformUtils::getExecutablePath());
	cache_dir = appdata_dir + "/cache";
	// The file error is rethrown as Lumerin::Exception, the type the other start-up failures here
	// use, so that the caller needs one handler for them.
	try
	{
		FileUtils::createDirectoryIfMissing(cache_dir);
	}
	catch(FileUtils::FileUtilsExcep& e)
	{
		throw Lumerin::Exception(e.what());
	}

	output_image_path = output_image_path_;
	command_line_settings = command_line_settings_;
	flam3_import_flag = false;

	rng.seed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()), 1);

	reserved_xform_attribute_names = flam3KnownXformAttributes();

	try
	{
		stdlib = Virel::SourceBuffer::loadFromDisk(FileUtils::join(executable_dir, "data/virel_stdlib.txt"));
	}
	catch(Virel::BaseException&)
	{
		throw Lumerin::Exception("Could not find Virel standard library at 'data/virel_stdlib.txt'.");
	}
	transform_registry = new TransformRegistry(FileUtils::join(executable_dir, "data/standard_transforms.xml"));
	// A registry without a single definition counts as a missing file and ends the construction as
	// well.
	if(transform_registry->numDefinitions() == 0)
		throw Lumerin::Exception("Could not find transform library at 'data/standard_transforms.xml'.");

	thumbnail_cache = new TransformThumbnailCache(executable_dir, transform_registry);

	pixmap_item = scene.addPixmap(QPixmap());

	settings = new QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);

	setupUi(this);

	// Wiring.
	for(QAction* action : { actionNew_random_batch, actionRandomise_palette, actionRandomise_transforms,
			actionRandomise_shaders, actionRandomise_selectors })
		addAction(action);

	menuWindow->addSeparator();
	// The OpenCL dock is listed even when there is no runtime; its entry disappears again when the
	// dock is deleted further down.
	for(QDockWidget* dock : { imagingDockWidget, worldBrowserDockWidget, renderSettingsDockWidget,
			OpenCLSettingsDockWidget, randomisationDockWidget })
		menuWindow->addAction(dock->toggleViewAction());

	// Connections written with SIGNAL and SLOT are matched as text at run time. A renamed slot or
	// a changed parameter list still compiles, and then only prints a warning and leaves the
	// signal unconnected.
	connect(graphicsView, SIGNAL(setViewZoom(int)), this, SLOT(setViewZoom(int)));
	connect(graphicsView, SIGNAL(viewZoomed(int)), this, SLOT(onViewZoomed(int)));
	connect(graphicsView, SIGNAL(cameraUpdated(QPoint, int, int)), this, SLOT(cameraUpdated(QPoint, int, int)));
	connect(graphicsView, SIGNAL(imageZoomUpdated(int)), this, SLOT(imageZoomUpdated(int)));
	// A camera drag moves the camera at every step; its release is the one finished edit.
	connect(graphicsView, &NebulithGraphicsView::cameraDragFinished, this, &MainWindow::recordUndoPoint);

	// A drag in an imaging box writes the world at every step; its release is the one finished edit.
	for(LumerinDoubleSpinBox* box : { flam3BrightnessSpinBox, flam3InvGammaSpinBox, flam3HighlightPowerSpinBox,
			flam3VibrancySpinBox, flam3GammaThreshSpinBox, flam3BackgroundRedSpinBox, flam3BackgroundGreenSpinBox,
			flam3BackgroundBlueSpinBox, mitchellBlurSpinBox, mitchellRingSpinBox, mitchellWidthSpinBox })
		connect(box, &LumerinDoubleSpinBox::dragFinished, this, &MainWindow::recordUndoPoint);
	connect(curveEditorWidget, SIGNAL(curveUpdated(bool)), this, SLOT(paramsUpdatedNoRestartSlot(bool)));
	connect(curveEditorWidget, SIGNAL(curveUpdatedWithNumKnotsChanged()), this, SLOT(paramsUpdatedNoRestartSlot()));
	curveEditorWidget->offset_x = -0.5f;
	curveEditorWidget->offset_y = -0.5f;
	curveEditorWidget->zoom = 1.8f;
	curveEditorWidget->grid_spacing_x = 0.25f;
	curveEditorWidget->grid_spacing_y = 0.25f;

	batchCheckBox->setChecked(command_line_settings.batch_mode);
	// From here on dialogsAllowed answers false, so errors of a batch given on the command line go
	// to standard error without a box.
	command_line_batch_running = command_line_settings.batch_mode;
	if(batchCheckBox->isChecked())
	{
		// Batch mode switches on the stop at a sampling level too. The signal is blocked so that
		// no handler takes this for a user's click while the window is half built.
		SignalBlocker blocker(imageStoppingSLCheckBox);
		imageStoppingSLCheckBox->setChecked(true);
	}
	batchOutputDirLineEdit->setText(toQString(command_line_settings.batch_output_dir));

	// Entry 3 of the combo box is the one with the Mitchell-Netravali row; inserting an entry
	// before it means changing this number.
	showMitchellNetravaliSettings(antiAliasingComboBox->currentIndex() == 3);

	{
		SignalBlocker blocker(imageStoppingSLSpinBox);
		imageStoppingSLSpinBox->setValue(command_line_settings.halt_sampling_level);
	}

	scene.setBackgroundBrush(QBrush(QColor(32, 32, 32)));
	graphicsView->setScene(&scene);
	graphicsView->setFocusPolicy(Qt::StrongFocus);

	progress_palette = makeDarkPalette();
	progressBar->reset();
	infoText->setTextFormat(Qt::PlainText); // status lines quote names and paths from files
	imageSupersampleSpinBox->setMaximum(4);

	// The palette editor is given no parent window here, nor is the parameter browser below, so
	// the destructor deletes both by hand.
	palette_editor = new PaletteEditorWindow(settings);
	connect(palette_editor, SIGNAL(paramsUpdatedSignal(bool)), this, SLOT(paramsUpdatedSlot(bool)));

	anim_editor = new AnimationEditorWindow(this, settings);
	connect(anim_editor, SIGNAL(timeChanged(double)), this, SLOT(timeChanged(double)));
	connect(anim_editor, SIGNAL(playPausePreview(double)), this, SLOT(playPausePreview(double)));
	connect(anim_editor, SIGNAL(undoSignal()), this, SLOT(on_actionUndo_triggered()));
	connect(anim_editor, SIGNAL(redoSignal()), this, SLOT(on_actionRedo_triggered()));

	// The world editor receives the animation editor and the thumbnail cache, so both have to be
	// created before it.
	WorldEditorWindow* world_editor = new WorldEditorWindow(this, anim_editor, settings, thumbnail_cache, &code_generator);
	connect(world_editor, SIGNAL(paramsUpdatedSignal(bool)), this, SLOT(paramsUpdatedSlot(bool)));
	connect(world_editor, SIGNAL(rebuildNeededSignal()), this, SLOT(rebuildNeededSlot()));
	// The same signal already goes to the window. Direct connections run in the order they were
	// made, so the window has handled the new time before the world editor does.
	connect(anim_editor, SIGNAL(timeChanged(double)), world_editor, SLOT(timeChanged(double)));
	connect(world_editor, SIGNAL(undoSignal()), this, SLOT(on_actionUndo_triggered()));
	connect(world_editor, SIGNAL(redoSignal()), this, SLOT(on_actionRedo_triggered()));
	world_editors.push_back(world_editor);

	thumbnail_queue = new BrowserRenderQueue(this, transform_registry, stdlib);
	connect(thumbnail_queue, SIGNAL(thumbRendersStarted()), this, SLOT(thumbRendersStartedSlot()));
	connect(thumbnail_queue, SIGNAL(thumbRendersFinished()), this, SLOT(thumbsRenderedSlot()));
	param_browser = new ParamBrowserWindow(thumbnail_queue, settings);
	// The namespace is spelled out although a using directive is in force: the text is compared
	// with the signature as it was declared, and a shortened type name would not match.
	connect(param_browser, SIGNAL(openIFSNode(const Nebulith::WorldNodeIFSRef&)), this,
		SLOT(openIFSNode(const Nebulith::WorldNodeIFSRef&)));
	connect(param_browser, SIGNAL(newRandomBatch()), this, SLOT(on_actionNew_random_batch_triggered()));
	connect(param_browser, SIGNAL(randomisePalette()), this, SLOT(on_actionRandomise_palette_triggered()));
	connect(param_browser, SIGNAL(randomiseTransforms()), this, SLOT(on_actionRandomise_transforms_triggered()));
	connect(param_browser, SIGNAL(randomiseShaders()), this, SLOT(on_actionRandomise_shaders_triggered()));

	buildRecentFileMenuSlot();

	setAcceptDrops(true);
	graphicsView->setAcceptDrops(true);
	funcSysTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
	connect(funcSysTreeWidget, SIGNAL(customContextMenuRequested(const QPoint&)), this,
		SLOT(funcSysTreeWidget_prepareMenu(const QPoint&)));

	setCurrentFile(std::string());

	if(settings->contains("MainWindow/geometry"))
		restoreGeometry(settings->value("MainWindow/geometry").toByteArray());
	// restoreState finds docks by object name, so they must exist by now. It expects version 0 by
	// default, the number saveWindowSettings passes to saveState.
	if(settings->contains("MainWindow/windowState"))
		restoreState(settings->value("MainWindow/windowState").toByteArray());

	// Editors remembered as open are shown again, but a silent run shows no window at all.
	if(!silent)
	{
		if(settings->value("MainWindow/world_editor_open", false).toBool())
			for(WorldEditorWindow* editor : world_editors)
			{
				editor->show();
				editor->raise();
			}
		if(settings->value("MainWindow/anim_editor_open", false).toBool())
		{
			anim_editor->show();
			anim_editor->raise();
		}
		if(settings->value("MainWindow/pal_editor_open", false).toBool())
		{
			palette_editor->show();
			palette_editor->raise();
		}
	}

	// The first run stores 9, because a missing entry would read as 0 below.
	if(!settings->contains("MainWindow/num_randoms"))
		settings->setValue("MainWindow/num_randoms", 9);
	numRandomIFSSpinBox->setValue(settings->value("MainWindow/num_randoms").toInt());

	if(opencl_runtime)
	{
		if(!settings->contains("opencl/use_opencl"))
			settings->setValue("opencl/use_opencl", false);
		if(!settings->contains("opencl/double_precision"))
			settings->setValue("opencl/double_precision", false);
		{
			// Both boxes are blocked while the stored choice is put in, so that their handlers do
			// not treat it as a switch by the user before any render thread exists.
			SignalBlocker block_use(UseOpenCLCheckBox);
			SignalBlocker block_double(DoublePrecisionCheckBox);
			UseOpenCLCheckBox->setChecked(settings->value("opencl/use_opencl").toBool());
			DoublePrecisionCheckBox->setChecked(settings->value("opencl/double_precision").toBool());
		}
		OpenCLDevicesWidget->fillDevices(opencl_runtime->devices);
		OpenCLSettingsDockWidget->show();
		opencl_switched_on = UseOpenCLCheckBox->isChecked();
		render_control.use_opencl = opencl_switched_on;
		render_control.opencl_double_precision = DoublePrecisionCheckBox->isChecked();

		// The options have to be set before the two kernel texts below are resolved with them.
		obfuscator.collapse_white_space = true;
		obfuscator.strip_comments = true;
		obfuscator.rename_identifiers = true;
		obfuscator.mode = 0;
		kernel_text_0 = resolveKernelMarks(decodeKernelResource(":/data/datafile_0.derp"), obfuscator);
		kernel_text_1 = resolveKernelMarks(decodeKernelResource(":/data/datafile_1.derp"), obfuscator);
		opencl_cache_dir = OpenCLProgramCache::defaultCacheFolder();
		try
		{
			// Private folders: the cache holds code the device runs.
			const std::string parent = FileUtils::getDirectory(opencl_cache_dir);
			// mkdir creates one level at a time, hence the parent first. EEXIST is the usual
			// result from the second run on and is no failure; mode 0700 gives a newly created
			// folder to its owner alone.
			if(::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
				throw FileUtils::FileUtilsExcep("Failed to create directory '" + parent + "'.");
			if(::mkdir(opencl_cache_dir.c_str(), 0700) != 0 && errno != EEXIST)
				throw FileUtils::FileUtilsExcep("Failed to create directory '" + opencl_cache_dir + "'.");
		}
		catch(FileUtils::FileUtilsExcep& e)
		{
			// Unlike a missing cache folder in the application data, this failure does not end the
			// start-up: OpenCL can still be used, without its program cache.
			consolePrint("Warning: " + e.what() + " OpenCL programs are not cached.");
		}
	}
	else
	{
		// Deleting the dock also deletes its toggle action, which takes the entry out of the
		// Window menu. The pointer is cleared so that later code can test for the dock.
		delete OpenCLSettingsDockWidget;
		OpenCLSettingsDockWidget = nullptr;
		render_control.use_opencl = false;
	}

	// The clock stands at zero until a render runs; closeEvent takes a time above zero as a sign
	// that there is progress to lose.
	render_stopwatch.pause();
	render_stopwatch.reset();

	ui_timer_interval = 50;
	// No world is loaded yet, so the threads are created in the hold state.
	spawnThreads(ThreadState_Hold);

	preview_timer = new QTimer(this);
	connect(preview_timer, SIGNAL(timeout()), this, SLOT(realtimeUpdateTimer()));

	ui_timer = new QTimer(this);
	// Only one of the two handlers is ever connected, so the choice between silent and interactive
	// running is fixed for the life of the window.
	if(silent)
		connect(ui_timer, SIGNAL(timeout()), this, SLOT(timerEventSilentMode()));
	else
		connect(ui_timer, SIGNAL(timeout()), this, SLOT(timerEventUI()));
	ui_timer->start(ui_timer_interval);

	// Set last, so that code testing it can tell signals raised during construction from later
	// ones.
	constructed = true;
}

// The threads go first because they work on members such as the histogram and the image. The
// settings and the thumbnail cache go last because the editors hold pointers to them. After a
// normal close the list of world editors is already empty.
MainWindow::~MainWindow()
{
	killThreads();
	for(WorldEditorWindow* editor : world_editors)
		delete editor;
	world_editors.clear();
	delete palette_editor;
	delete anim_editor; // A child of the window too: deleting it first detaches it.
	delete param_browser;
	delete settings;
	delete thumbnail_cache;
}

bool MainWindow::dialogsAllowed() const
{
	// A run started from the command line to render silently or as a batch is not attended, display or not.
	return !silent && !headless && !command_line_batch_running;
}

// The line is written and both flags are set before the box opens: exec runs a nested event loop
// in which timers go on firing, and their handlers must already see the failure. The batch flag is
// set only while the batch box is checked.
void MainWindow::reportError(const QString& text, const QString& title, bool critical)
{
	std::cerr << fromQString(text) << std::endl;
	reported_failure = true;
	if(batchCheckBox && batchCheckBox->isChecked())
		batch_failed = true;
	if(!dialogsAllowed())
		return;
	QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::NoIcon, title, text, QMessageBox::Ok);
	box.setTextFormat(Qt::PlainText); // messages quote names and paths from files
	box.exec();
}

void MainWindow::saveWindowSettings()
{
	settings->setValue("MainWindow/geometry", saveGeometry());
	settings->setValue("MainWindow/windowState", saveState(0));
	// One stored flag stands for all world editors: it is true as soon as one of them is visible.
	bool any_world_editor_visible = false;
	for(WorldEditorWindow* editor : world_editors)
		any_world_editor_visible = any_world_editor_visible || editor->isVisible();
	settings->setValue("MainWindow/world_editor_open", any_world_editor_visible);
	settings->setValue("MainWindow/anim_editor_open", anim_editor->isVisible());
	settings->setValue("MainWindow/pal_editor_open", palette_editor->isVisible());
}

void MainWindow::showEvent(QShowEvent* event)
{
	QWidget::showEvent(event);
	// The short delay lets the window appear before the batch is made. The flag is cleared below
	// even when the setting is off, so showing the window again later offers nothing.
	if(started_without_world && settings->value(showRandomsOnStartupSettingsKey(), true).toBool())
		QTimer::singleShot(50, this, SLOT(showNewRandomBatch()));
	started_without_world = false;
}

// Both questions come before the first change, so a refusal at either leaves the window and its
// editors as they were.
void MainWindow::closeEvent(QCloseEvent* event)
{
	if(!mayDiscardEdits())
	{
		event->ignore();
		return;
	}
	const double elapsed = render_stopwatch.elapsed();
	if(elapsed > 0.0 && dialogsAllowed() && settings->value(askBeforeCloseSettingsKey(), true).toBool())
	{
		QMessageBox box(QMessageBox::Question, "Nebulith", "Do you want to close Nebulith?",
			QMessageBox::Close | QMessageBox::Cancel);
		box.setInformativeText("You will lose any unsaved render progress.");
		box.setDefaultButton(QMessageBox::Cancel);
		if(box.exec() != QMessageBox::Close)
		{
			event->ignore();
			return;
		}
	}
	// This has to come before the editors are closed, since it records which of them are visible.
	saveWindowSettings();
	for(WorldEditorWindow* editor : world_editors)
	{
		editor->close();
		delete editor;
	}
	// Emptying the list keeps the destructor from deleting the same editors twice. The other three
	// editors are only closed here and are deleted there.
	world_editors.clear();
	palette_editor->close();
	anim_editor->close();
	param_browser->close();
	QMainWindow::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
	// Only the presence of a list of files or links is checked here; the kind of file is judged at
	// the drop.
	if(event->mimeData()->hasFormat("text/uri-list"))
		event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
	const QList<QUrl> urls = event->mimeData()->urls();
	event->acceptProposedAction();
	// Only the first item of a drop is opened, and the rest are ignored. A web link is passed over
	// without a message.
	if(urls.isEmpty() || !urls.front().isLocalFile())
		return;
	const std::string path = fromQString(urls.front().toLocalFile());
	const size_t dot = path.find_last_of('.');
	std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
	// Lower-casing makes "FLAME" and "flame" equal. Only A to Z are changed, whatever the locale;
	// a name without a dot gives an empty extension and ends in the error below.
	for(char& c : extension)
		if(c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	if(extension == "nebx" || extension == "flame")
	{
		if(mayDiscardEdits())
			on_openFractal(path);
	}
	else
		reportError(tr("Files with extension") + " '" + toQString(extension) + "' " + tr("can not be opened in Nebulith."), "Error");
}

void MainWindow::on_actionExit_triggered()
{
	close();
}

// Despite its name, the factor is an entry number of the zoom box, not a scale. Numbers outside
// the list, and requests while the box is disabled, are ignored.
void MainWindow::setViewZoom(int factor)
{
	if(zoomCombo->isEnabled() && factor >= 0 && factor < zoomCombo->count())
		zoomCombo->setCurrentIndex(factor);
}

void MainWindow::onViewZoomed(int delta)
{
	// Lower entries are larger scales, hence the minus sign: from entry 7 (scale 1), a delta of 1
	// leads to entry 6 (scale 2) and a delta of -1 to entry 8 (scale 0.5). A step past either end
	// is dropped, not clamped.
	const int index = zoomCombo->currentIndex() - delta;
	if(zoomCombo->isEnabled() && index >= 0 && index < zoomCombo->count())
		zoomCombo->setCurrentIndex(index);
}

void MainWindow::imageZoomUpdated(int z)
{
	// The view has already zoomed and only the box has to follow. Without the blocker the change
	// would recentre the image and set the zoom again.
	SignalBlocker blocker(zoomCombo);
	// The view's count starts 7 above the box's: 7 selects entry 0 and 14 selects entry 7, while 6
	// gives -1 and leaves no entry selected.
	zoomCombo->setCurrentIndex(z - 7);
}

void MainWindow::on_zoomCombo_currentIndexChanged(int index)
{
	// The table must keep the order and length of the box's entries: 0 to 6 enlarge from 8 down to
	// 2, 7 is actual size, and 8 to 14 shrink from 1/2 to 1/8. An index of -1, sent when no entry
	// is selected, is turned away below.
	static const double scales[15] = { 8, 7, 6, 5, 4, 3, 2, 1, 0.5, 1 / 3.0, 0.25, 0.2, 1 / 6.0, 1 / 7.0, 0.125 };
	if(index < 0 || index >= 15)
		return;
	// Choosing a scale also brings the image back to the middle, so an earlier pan is lost.
	graphicsView->centerOn(pixmap_item);
	graphicsView->setZoom(scales[index]);
}
