#pragma once

#include "qt/Ui_MainWindow.h"
#include "lang/frontend/SourceBuffer.h"
#include "render/Histogram.h"
#include "render/IfsCodeGenerator.h"
#include "render/RenderControl.h"
#include "render/RenderThread.h"
#include "render/SobolSequence.h"
#include "render/opencl/OpenCLSourceObfuscator.h"
#include "utils/Bitmap.h"
#include "utils/PCG32.h"
#include "utils/Timer.h"
#include "world/Flam3Import.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeImaging.h"
#include "world/WorldNodeRoot.h"

#include <QGraphicsScene>
#include <QImage>
#include <QMainWindow>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AnimationEditorWindow;
class OpenCLRuntime;
class BrowserRenderQueue;
class PaletteEditorWindow;
class ParamBrowserWindow;
class QGraphicsPixmapItem;
class QSettings;
class QTimer;
class QTreeWidgetItem;
class TransformThumbnailCache;
class WorldEditorWindow;

QString numThreadsSettingsKey();
QString saveAlphaSettingsKey();
QString showRandomsOnStartupSettingsKey();
QString askBeforeCloseSettingsKey();

/// The path the Save image dialog proposes: the last image's path again for the world it was saved from, else
/// the last image's folder with the current world file's name without its extension.
std::string proposedImagePath(const std::string& last_image_path, const std::string& last_image_world_path,
	const std::string& current_world_path);
/// The path the Save world dialog proposes: the world's own file, made absolute, for a world that came from a file;
/// the last folder used with the untitled name for one that did not.
std::string proposedWorldPath(const std::string& current_file_path, bool untitled, const std::string& last_folder);
/// Side of a random world's image for a view side: (view - 64) x 3, at most 1024, then at least the minimum.
int randomWorldImageSize(int view_size, int at_least);
/// Side of a new empty world's image for a view side: view - 64, from 480 to 960.
int emptyWorldImageSize(int view_size);
/// True when the IFS has no iterator to draw samples with.
bool hasNoIterators(const Nebulith::WorldNodeIFS& ifs);
/// What a render of such an IFS reports: the IFS "<name>" has no iterators.
std::string noIteratorsText(const Nebulith::WorldNodeIFS& ifs);
/// What a failing OpenCL device reports: "Error initialising OpenCL (GPU rendering: <message>)".
std::string deviceErrorText(const std::string& message);
/// The recent-files list with the path (made absolute) first, without duplicates, at most 20 entries.
QStringList withRecentFile(QStringList list, const QString& path);

/// The one window of the program and the owner of everything a render needs: the world, the render threads and
/// their control record, the histogram, the Sobol sampler, the code generator, the output image, the undo
/// history, the settings and the editor windows.
///
/// Messages that would need an answer go to standard error as one line each; a modal box is shown as well only
/// when a user can answer it (not silent, not during a batch given on the command line, and not on the offscreen
/// platform chosen for a machine without display).
class MainWindow : public QMainWindow, public Ui_MainWindow
{
	Q_OBJECT
public:
	/// Throws Lumerin::Exception when the cache folder, the standard library or the transform library is missing,
	/// or (with OpenCL) a kernel resource. Without an OpenCL runtime the OpenCL dock goes.
	MainWindow(const std::string& output_image_path, bool silent, const RenderControl& command_line_settings,
		OpenCLRuntime* opencl_runtime = nullptr);
	~MainWindow();

	/// Set by main when no world file was given: the first show offers a random batch.
	void setStartedWithoutWorld(bool b) { started_without_world = b; }
	/// True after an error was reported (silent and batch runs end with exit code 1).
	bool hasReportedFailure() const { return reported_failure; }

	// World loading and checking.
	/// Loads the file and makes it the window's world; true when rendering was started.
	bool on_openFractal(const std::string& path);
	/// Reads and checks a world file. Throws Lumerin::Exception, also when the file holds no IFS.
	Nebulith::WorldNodeRootRef loadWorldFile(const std::string& path);
	/// A world from clipboard text (root world, IFS or flame); empty when a flame fails to import. Throws
	/// Lumerin::Exception when there is no known root element.
	Nebulith::WorldNodeRootRef loadWorldFromXMLText(const std::string& text);

	// Render driving.
	bool spawnThreads(ThreadState desired_thread_state);
	void killThreads();
	void setThreadState(ThreadState s);
	void setThreadStateBlocking(ThreadState s);
	void waitThreadState(ThreadState s);
	void showImage();

	// Restart.
	/// Sets the IFS up and starts rendering it; true on success. An IFS without iterators fails in silent and batch
	/// runs; in the window it is set up and shown with the threads paused and the reason on the status line.
	bool restartRender(int ifs_index, bool rebuild);
	bool allocateHistogram(int width, int height, int supersampling, int layers);
	void stopRender();

	// Render actions.
	void updateImage();
	double getSamplingLevel();
	/// The level of the samples attempted, plotted or not (see attemptedSamplingLevel).
	double getAttemptedSamplingLevel();
	/// True when a batch should finish the current render below its halt level (sparseRenderFinished).
	bool batchSparseFinished(double plotted_level, double halt_level);
	/// True while finished images are saved as a batch: the batch check box on and an output folder given.
	bool batchSaving() const;
	/// True while OpenCL threads render (and the CPU threads wait).
	bool openCLRendering() const;
	/// Writes the output image as PNG, replacing the file atomically. False, with the reason, on failure.
	bool writeImagePNG(const QString& path, std::string& error_out);

	void saveWindowSettings();
	/// Puts the path first in the recent files; the menu follows 1 ms later.
	void addRecentFile(const QString& path);
	void updateUIFromWorld();
	void rebuildWorldList();

	const Nebulith::WorldNodeRootRef& getWorld() const { return world; }
	int getCurrentIFSIndex() const { return current_ifs_index; }
	int numCpuThreads() const { return int(cpu_threads.size()); }
	const Histogram& getHistogram() const { return histogram; }
	const RenderControl& getRenderControl() const { return render_control; }
	bool isRendering() const { return rendering; }
	AnimationEditorWindow* getAnimationEditor() const { return anim_editor; }
	const Nebulith::TransformRegistryRef& getTransformRegistry() const { return transform_registry; }
	const std::vector<std::string>& getUndoList() const { return undo_list; }
	int getUndoIndex() const { return undo_index; }
	const std::string& getCurrentFilePath() const { return current_file_path; }
	/// True when the world differs from the one last loaded or saved (an undo back to it is no edit).
	bool hasUnsavedEdits() const;

public slots:
	void openFileOSX(QString path);
	void on_actionOpen_triggered();
	void on_actionPaste_triggered();
	void checkWorld(Nebulith::WorldNodeRootRef& world, Nebulith::TransformRegistryRef& registry);
	void recordUndoPoint();
	void on_actionUndo_triggered();
	void on_actionRedo_triggered();

	void timerEventUI();
	void timerEventSilentMode();
	void playPausePreview(double preview_fps);
	void realtimeUpdateTimer();
	void cameraUpdated(QPoint pan_delta, int zoom_delta, int rotate_delta);
	void paramsUpdatedSlot(bool record_undo);
	void paramsUpdatedNoRestartSlot(bool record_undo);
	void paramsUpdatedNoRestartSlot();
	void rebuildNeededSlot();
	void timeChanged(double t);

	// The parameter browser.
	void on_actionBrowse_examples_triggered();
	void openIFSNode(const Nebulith::WorldNodeIFSRef& ifs);
	void thumbRendersStartedSlot();
	void thumbsRenderedSlot();

	void on_actionRender_triggered();
	void on_actionPause_triggered();
	void on_UseOpenCLCheckBox_stateChanged(int state);
	void on_DoublePrecisionCheckBox_stateChanged(int state);
	void on_actionUpdate_image_triggered();
	void on_actionExit_triggered();

	// Saving (MainWindowSaving.cpp).
	void on_actionSave_triggered();
	void on_actionCopy_triggered();
	void on_actionCopy_image_to_clipboard_triggered();
	void on_actionSave_image_triggered();
	void on_actionSave_state_triggered();
	void on_actionRestore_state_triggered();

	// Recent files and help links (MainWindowRecent.cpp).
	void buildRecentFileMenuSlot();
	void recentFileTriggeredSlot();
	void on_actionOnline_manual_triggered();
	void on_actionTutorials_triggered();
	void on_actionForum_triggered();

	// Random batches and variations (MainWindowRandom.cpp).
	void on_actionNew_random_batch_triggered();
	void showNewRandomBatch();
	void on_newRandomBatchButton_clicked();
	void on_actionRandomise_palette_triggered();
	void on_actionRandomise_transforms_triggered();
	void on_actionRandomise_shaders_triggered();
	void on_actionRandomise_selectors_triggered();
	void on_randomisePaletteButton_clicked();
	void on_randomiseTransformsButton_clicked();
	void on_randomiseShadersButton_clicked();
	void on_randomiseSelectorsButton_clicked();
	void on_actionNew_empty_world_triggered();

	// Docks, menus and dialogs (MainWindowControls.cpp).
	void on_actionSettings_triggered();
	void on_actionAbout_triggered();
	void on_actionWorld_editor_triggered();
	void on_actionPalette_editor_triggered();
	void on_actionAnimation_editor_triggered();
	void on_actionReset_layout_triggered();
	void on_numRandomIFSSpinBox_valueChanged(int value);
	void on_funcSysTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
	void funcSysTreeWidget_prepareMenu(const QPoint& pos);
	void editWorldNameActionTriggered();
	void removeWorldActionTriggered();
	void addWorldsActionTriggered();
	void on_flam3BackgroundRedSpinBox_valueChanged(double value);
	void on_flam3BackgroundGreenSpinBox_valueChanged(double value);
	void on_flam3BackgroundBlueSpinBox_valueChanged(double value);
	void on_applyBackgroundCurvesCheckBox_stateChanged(int state);
	void on_flam3BrightnessSpinBox_valueChanged(double value);
	void on_flam3InvGammaSpinBox_valueChanged(double value);
	void on_flam3VibrancySpinBox_valueChanged(double value);
	void on_flam3GammaThreshSpinBox_valueChanged(double value);
	void on_flam3HighlightPowerSpinBox_valueChanged(double value);
	void on_flam3HighlightPowerCheckBox_stateChanged(int state);
	void on_outputChannelComboBox_currentIndexChanged(int index);
	void on_channelResetButton_clicked();
	void on_imageWidthSpinBox_valueChanged(int w);
	void on_imageWidthSpinBox_editingFinished();
	void on_imageHeightSpinBox_valueChanged(int h);
	void on_imageHeightSpinBox_editingFinished();
	void on_imageSupersampleSpinBox_editingFinished();
	void on_imageUltraHQCheckBox_stateChanged(int state);
	void on_imageLockAspectCheckBox_stateChanged(int state);
	void on_antiAliasingComboBox_currentIndexChanged(int index);
	void on_mitchellBlurSpinBox_valueChanged(double value);
	void on_mitchellRingSpinBox_valueChanged(double value);
	void on_mitchellWidthSpinBox_valueChanged(double value);
	void on_batchOutputDirButton_clicked();

	void setViewZoom(int factor);
	void onViewZoomed(int delta);
	void imageZoomUpdated(int z);
	void on_zoomCombo_currentIndexChanged(int index);

protected:
	void closeEvent(QCloseEvent* event) override;
	void showEvent(QShowEvent* event) override;
	void dragEnterEvent(QDragEnterEvent* event) override;
	void dropEvent(QDropEvent* event) override;

private:
	/// Shows the IFS nodes in the parameter browser.
	void showVariations(const std::vector<Nebulith::WorldNodeIFSRef>& worlds);
	/// The current IFS and variations of it made by the function, in the parameter browser.
	void randomiseCurrentIFS(const std::function<void(const Nebulith::WorldNodeIFSRef& variation)>& randomise);

	// Helpers of the dock controls (MainWindowControls.cpp).
	/// The world-list row carried by the sending action, or -1 when it names no IFS of the world.
	int worldListRowOfSender() const;
	void imageSizeEdited(bool width_edited);
	/// Shows or hides the Mitchell-Netravali row; the render settings dock's fixed height follows it.
	void showMitchellNetravaliSettings(bool show);
	void mitchellNetravaliValueChanged(Nebulith::WorldNodeRealRef Nebulith::WorldNodeImaging::*parameter, const char* name,
		double value);
	/// The filter table from the anti-aliasing controls, an undo point when asked and a new image from the samples.
	void rebuildFilterTableFromControls(bool record_undo);
	/// True when the signal being handled comes from a spin box in the middle of a mouse drag (its release
	/// records the undo point).
	bool senderIsDragging() const;
	void setImagingReal(Nebulith::WorldNodeRealRef Nebulith::WorldNodeImaging::*parameter, double value);
	void setImagingBool(Nebulith::WorldNodeBoolRef Nebulith::WorldNodeImaging::*parameter, const char* name, bool value);
	void setBackgroundComponent(int component, double value);

	/// One line on standard error; a modal box too when dialogs can be answered. Marks the run as failed.
	void reportError(const QString& text, const QString& title = QString(), bool critical = false);
	/// Whether a modal dialog may be shown.
	bool dialogsAllowed() const;
	/// Batch step after a finished image: save it and move on. Returns false when the batch is over.
	void saveBatchImageAndContinue(double e);
	/// Starts the render of the first IFS from `first_index` on that a batch can render, reporting each one it
	/// cannot (the batch then fails). False when none is left.
	bool startBatchAt(int first_index);
	/// False, after reporting it, when the IFS is animated with a frame count a batch cannot render.
	bool batchFrameCountUsable(const Nebulith::WorldNodeIFS& ifs);
	void finishBatch();
	/// A render thread that an error stopped (an exhausted heap inside compiled code) stops the render, and its
	/// message is reported once. Returns whether one did.
	bool stopOnFailedRenderThread();
	/// Builds the anti-aliasing table the current IFS asks for.
	void buildFilterTableFromWorld();
	bool restartRenderInner(int ifs_index, bool rebuild);
	/// Hands the current IFS to every editor: the world editors (their selections found again), the animation
	/// editor, the palette editor (its colouring) and the tone curve editor (the curve of the channel shown).
	void giveWorldToEditors();
	/// Hands a CPU thread the film, the image, the render copy of the current IFS (one copy serves every CPU
	/// thread), the compiled code and fresh init results.
	void prepareCpuThread(RenderThread& thread, const Nebulith::WorldNodeIFSRef& render_copy);
	/// Creates the OpenCL threads of the checked devices; every renderer exists before any of them is launched.
	void spawnOpenCLThreads(ThreadState state, int first_index);
	/// Asks the threads of the list to quit, joins them and empties the list.
	static void joinThreads(std::vector<Reference<RenderThread>>& threads);
	/// Writes each OpenCL thread's speed into the "Speed" column of its device row.
	void showDeviceSpeeds(double elapsed, double efficiency);
	/// The Sobol block counter and the render's iteration and plotted totals: the histogram's and those the devices
	/// counted since their last accumulation.
	void readRenderTotals(uint64_t& counter, double& iterations, double& plotted);
	/// Once every OpenCL thread's device has failed, the CPU threads take over the render.
	void fallBackToCpuWhenDevicesFailed();
	std::vector<const std::atomic<int32_t>*> acknowledgements() const;

	// Unsaved edits and world saving (MainWindowUnsaved.cpp, MainWindowSaving.cpp).
	/// Takes the world as it is now as the one last loaded or saved.
	void rememberWorldAsSaved();
	/// Asked before an action replaces or closes the world: true when there are no unsaved edits, when no one can
	/// answer (silent and batch runs), or when the user saved them or chose to discard them; false when the user
	/// cancelled or the save did not happen, and the action must then leave everything as it is.
	bool mayDiscardEdits();
	/// The Save world dialog and the writing of the world file; true when the world was saved.
	bool saveWorldAs();
	/// True, after reporting it, when the image path leads to the world file, which writing the image would replace.
	bool refuseImageOverWorld(const std::string& image_path);
	/// Makes a copy of the IFS the window's untitled world (a browser pick, a new empty world).
	void makeWorldOfIFS(const Nebulith::WorldNodeIFSRef& ifs);
	/// Makes the path the world's file, named in the title; an empty path makes the world untitled.
	void setCurrentFile(const std::string& path);

	Nebulith::IfsCodeGenerator code_generator;
	RenderControl render_control;
	RenderControl command_line_settings;
	bool flam3_import_flag = false;
	bool constructed = false;
	bool rendering = false;
	bool silent;
	bool headless;
	bool quick_restart = false;
	bool preview = false;
	bool started_without_world = false;
	bool thumbnails_busy = false;
	bool reported_failure = false;
	bool batch_failed = false;
	bool command_line_batch_running = false; // from construction with the batch flag until that batch is over
	Nebulith::WorldNodeRootRef world;
	Nebulith::WorldNodeIFSRef current_ifs;
	int current_ifs_index = 0;
	QString last_pasted_text;
	std::vector<std::string> undo_list;
	int undo_index = -1;
	std::string saved_world_text; // the world's text as last loaded or saved; empty without a world
	int locked_aspect_width = 0, locked_aspect_height = 0;
	std::vector<Reference<RenderThread>> cpu_threads;
	std::vector<Reference<RenderThread>> opencl_threads;
	OpenCLRuntime* opencl_runtime = nullptr;
	bool opencl_switched_on = false; // the user's switch; render_control.use_opencl also needs an OpenCL thread
	// The hash of the world's source at the last device failure reported, by position among the OpenCL threads: a
	// device whose program keeps failing is reported once (in a box, or on the console where none can be answered),
	// not at every restart, until the source changes. Cleared when the OpenCL threads are made anew (the device
	// choice changed).
	std::map<size_t, size_t> shown_device_failures;
	Nebulith::TransformRegistryRef transform_registry;
	std::set<std::string> reserved_xform_attribute_names;
	std::unique_ptr<Nebulith::Flam3ImportResult> flam3_import_result;
	SobolSequence sobol;
	Histogram histogram;
	Bitmap output_bitmap;
	QImage displayed_image;
	QTimer* ui_timer = nullptr;
	int ui_timer_interval = 50;
	double next_update_mark = 0;
	double last_update_time = 0;
	int saved_requested_state = 2;
	int state_before_browsing = 2;
	Timer render_stopwatch;
	QTimer* preview_timer = nullptr;
	double preview_rate = 20.0;
	Timer preview_stopwatch;
	int preview_frames_counted = 0;
	double last_preview_rate_report = 0.0;
	std::vector<WorldEditorWindow*> world_editors;
	PaletteEditorWindow* palette_editor = nullptr;
	AnimationEditorWindow* anim_editor = nullptr;
	ParamBrowserWindow* param_browser = nullptr;
	BrowserRenderQueue* thumbnail_queue = nullptr;
	QGraphicsScene scene;
	QGraphicsPixmapItem* pixmap_item = nullptr;
	QPalette progress_palette;
	QSettings* settings = nullptr;
	std::string appdata_dir;
	std::string cache_dir;
	std::string executable_dir;
	std::string output_image_path;
	PCG32 rng;
	OpenCLSourceObfuscator obfuscator;
	std::string opencl_cache_dir;
	std::string kernel_text_0, kernel_text_1;
	Virel::SourceBufferRef stdlib;
	TransformThumbnailCache* thumbnail_cache = nullptr;
	std::string current_file_path;
	bool untitled = true; // the world came from no file (a browser, a paste, a new world)
	std::vector<std::string> batch_image_names; // Per IFS of the world, for batch mode.
};
