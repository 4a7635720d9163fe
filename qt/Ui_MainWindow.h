/*
 * Holds the widget pointers through which the main window's code reaches its form: a central
 * graphics view with an info bar, five dock widgets, the menus and the actions. None of the
 * pointers has an initialiser, so setupUi has to run before any of them is read. Each dock's
 * members are declared from the outside in, with the dock first, then its contents widget and
 * layout, then the controls. Renaming a member breaks the code that uses it through MainWindow,
 * because derived classes use these names directly.
 */
#pragma once

#include "qt/CurveEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/NebulithGraphicsView.h"
#include "qt/OpenCLDeviceSelectionWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

/// The main window's form: every action, dock widget, control and menu, with their names, texts and initial
/// values. MainWindow derives from it; the pointers own nothing (Qt's parents do).
class Ui_MainWindow
{
public:
	// A QAction is one shared object however many menus, tool bars or shortcuts show it. Enabling,
	// checking or renaming it through this pointer therefore changes every place where it appears,
	// and code must not keep a separate state for each place.
	QAction* actionOpen;
	QAction* actionExit;
	QAction* actionSave_image;
	QAction* actionAbout;
	QAction* actionCopy;
	QAction* actionCopy_image_to_clipboard;
	QAction* actionUpdate_image;
	QAction* actionPause;
	QAction* actionRender;
	QAction* actionSave_state;
	QAction* actionRestore_state;
	QAction* actionPaste;
	QAction* actionSave;
	QAction* actionNew_random_batch;
	QAction* actionRandomise_palette;
	QAction* actionRandomise_transforms;
	QAction* actionRandomise_shaders;
	QAction* actionRandomise_selectors;
	QAction* actionWorld_editor;
	QAction* actionPalette_editor;
	QAction* actionUndo;
	QAction* actionRedo;
	QAction* actionPreferences;
	QAction* actionBrowse_examples;
	QAction* actionOnline_manual;
	QAction* actionTutorials;
	QAction* actionReset_layout;
	QAction* actionAnimation_editor;
	QAction* actionNew_empty_world;
	QAction* actionForum;
	QAction* actionSettings;
	QAction* actionDummyRecentFile;

	// QMainWindow takes ownership of its central widget and deletes the old one when another is
	// set, which would leave the pointers to everything inside it dangling.
	QWidget* centralwidget;
	QVBoxLayout* verticalLayout;
	NebulithGraphicsView* graphicsView;
	QWidget* infoBar;
	QHBoxLayout* horizontalLayout;
	QProgressBar* progressBar;
	QLabel* infoText;
	QLabel* label_9;
	QComboBox* zoomCombo;

	// A dock shows exactly one contents widget, so the controls go into that widget's layout and
	// not into the dock itself. QMainWindow::saveState and restoreState recognise docks by object
	// name, so changing such a name makes layouts that users have saved lose that dock's place.
	QDockWidget* worldBrowserDockWidget;
	QWidget* dockWidgetContents_2;
	QVBoxLayout* verticalLayout_4;
	QTreeWidget* funcSysTreeWidget;

	QDockWidget* renderSettingsDockWidget;
	QWidget* dockWidgetContents_5;
	QVBoxLayout* verticalLayout_3;
	QWidget* widget_5;
	QVBoxLayout* verticalLayout_9;
	QWidget* widget_2;
	QGridLayout* gridLayout_4;
	QLabel* label_3;
	// A QSpinBox accepts 0 to 99 until its range is set and clamps whatever lies outside. The
	// range must come before the value: setting 1920 first would leave 99 in the box.
	QSpinBox* imageWidthSpinBox;
	QLabel* label_18;
	QSpinBox* imageHeightSpinBox;
	QSpinBox* iterDepthSpinBox;
	QLabel* label_8;
	QWidget* widget_4;
	QHBoxLayout* horizontalLayout_3;
	QCheckBox* imageLockAspectCheckBox;
	QCheckBox* imageUltraHQCheckBox;
	QLabel* label_19;
	QSpinBox* imageSupersampleSpinBox;
	QWidget* AAModeWidget;
	QHBoxLayout* horizontalLayout_17;
	QLabel* label_12;
	QComboBox* antiAliasingComboBox;
	// Hiding a parent widget hides its children too, so the Mitchell blur, ring and width controls
	// can come and go as one row. render_settings_dock_height leaves that row out, so the dock
	// needs more than 212 pixels while the row is visible.
	QWidget* MNSettingsWidget;
	QHBoxLayout* horizontalLayout_13;
	QLabel* blurringLabel;
	LumerinDoubleSpinBox* mitchellBlurSpinBox;
	QLabel* ringingLabel;
	LumerinDoubleSpinBox* mitchellRingSpinBox;
	QLabel* widthLabel;
	LumerinDoubleSpinBox* mitchellWidthSpinBox;
	QWidget* widget_3;
	QGridLayout* gridLayout_5;
	QLabel* label_20;
	QLabel* label_2;
	// A QDoubleSpinBox rounds to two decimals by default, so finer values need setDecimals before
	// setValue; otherwise 0.125 is not kept exactly.
	QDoubleSpinBox* imageStoppingSLSpinBox;
	QLineEdit* batchOutputDirLineEdit;
	QCheckBox* batchCheckBox;
	QPushButton* batchOutputDirButton;
	QCheckBox* imageStoppingSLCheckBox;
	// A spacer is a layout item, not a QWidget: it has no parent widget, cannot be hidden or
	// shown, and is deleted by the layout that holds it.
	QSpacerItem* verticalSpacer_3;

	QDockWidget* imagingDockWidget;
	QWidget* dockWidgetContents;
	QVBoxLayout* verticalLayout_2;
	QGroupBox* toneMappingGroupBox;
	QGridLayout* gridLayout_3;
	QLabel* label_21;
	LumerinDoubleSpinBox* flam3BrightnessSpinBox;
	QLabel* label_22;
	LumerinDoubleSpinBox* flam3InvGammaSpinBox;
	QLabel* label_24;
	LumerinDoubleSpinBox* flam3HighlightPowerSpinBox;
	QLabel* label_23;
	LumerinDoubleSpinBox* flam3VibrancySpinBox;
	QLabel* label_25;
	LumerinDoubleSpinBox* flam3GammaThreshSpinBox;
	QCheckBox* flam3HighlightPowerCheckBox;
	QGroupBox* groupBox;
	QVBoxLayout* verticalLayout_5;
	QWidget* widget;
	QHBoxLayout* horizontalLayout_2;
	QLabel* label;
	QComboBox* outputChannelComboBox;
	QSpacerItem* horizontalSpacer;
	QPushButton* channelResetButton;
	CurveEditorWidget* curveEditorWidget;
	QGroupBox* backgroundColourGroupBox;
	QVBoxLayout* verticalLayout_10;
	QWidget* widget_6;
	QHBoxLayout* horizontalLayout_10;
	QLabel* label_17;
	LumerinDoubleSpinBox* flam3BackgroundRedSpinBox;
	QLabel* label_26;
	LumerinDoubleSpinBox* flam3BackgroundGreenSpinBox;
	QLabel* label_27;
	LumerinDoubleSpinBox* flam3BackgroundBlueSpinBox;
	QCheckBox* applyBackgroundCurvesCheckBox;
	QSpacerItem* verticalSpacer;

	QDockWidget* randomisationDockWidget;
	QWidget* dockWidgetContents_3;
	QVBoxLayout* verticalLayout_6;
	QWidget* widget_9;
	QHBoxLayout* horizontalLayout_4;
	QPushButton* newRandomBatchButton;
	QWidget* widget_10;
	QHBoxLayout* horizontalLayout_7;
	QLabel* label_6;
	QSpinBox* numRandomIFSSpinBox;
	QWidget* widget_11;
	QHBoxLayout* horizontalLayout_8;
	QLabel* label_4;
	QSpinBox* minRandomItersSpinBox;
	QLabel* label_7;
	QSpinBox* maxRandomItersSpinBox;
	QGroupBox* groupBox_2;
	QVBoxLayout* verticalLayout_8;
	QWidget* widget_8;
	QHBoxLayout* horizontalLayout_6;
	QPushButton* randomisePaletteButton;
	QLabel* label_5;
	QSpinBox* numRandomColourNodesSpinBox;
	QWidget* widget_7;
	QHBoxLayout* horizontalLayout_5;
	QPushButton* randomiseTransformsButton;
	QPushButton* randomiseShadersButton;
	QPushButton* randomiseSelectorsButton;
	QSpacerItem* verticalSpacer_2;

	QMenuBar* menuBar;
	QMenu* menuFile;
	QMenu* menuRecentFile;
	QMenu* menuEdit;
	QMenu* menuWindow;
	QMenu* menuHelp;
	QMenu* menuRender;
	QMenu* menuTools;

	QDockWidget* OpenCLSettingsDockWidget;
	QWidget* OpenCLDevicesDockWidgetContents;
	QVBoxLayout* verticalLayout_11;
	QWidget* widget_12;
	QHBoxLayout* horizontalLayout_9;
	QCheckBox* UseOpenCLCheckBox;
	QCheckBox* DoublePrecisionCheckBox;
	OpenCLDeviceSelectionWidget* OpenCLDevicesWidget;

	// Call it once, before the first use of a member and before connecting signals. A second call
	// would overwrite the pointers while the earlier widgets still belonged to the window.
	void setupUi(QMainWindow* MainWindow);
	// Texts are kept apart from construction so that they can be set again when the language
	// changes, without creating the widgets anew.
	void retranslateUi(QMainWindow* MainWindow);

	/// The render settings dock's fixed height without the Mitchell-Netravali row.
	static const int render_settings_dock_height = 212;
};

namespace Ui
{
// Adds nothing to the form; it only provides the name Ui::MainWindow, which does not clash with
// the global MainWindow class.
class MainWindow : public Ui_MainWindow
{
};
} // namespace Ui
