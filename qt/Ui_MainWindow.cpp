/*
 * Builds the main window's actions, image view, five dock panels and menus, then labels them.
 * setupUi creates the objects, stores them in members and hands them to Qt parents that own them;
 * it ends by calling retranslateUi for the texts and then connecting slots by object name.
 * retranslateUi creates nothing and relies on those members, so it must come after the building.
 * The two are also tied by position: combo box items are added empty in one and filled by index in
 * the other, so their counts and order must stay in step.
 */
#include "qt/Ui_MainWindow.h"

#include "qt/CurveEditorWidget.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/NebulithGraphicsView.h"
#include "qt/OpenCLDeviceSelectionWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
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

namespace
{

// The window becomes the action's parent and deletes it. The object name must match the member
// name used by slots called on_<name>_<signal>, because the connection made at the end of setupUi
// finds the action by that string. Text and shortcut stay empty until retranslateUi.
QAction* makeAction(QMainWindow* window, const char* name)
{
	QAction* action = new QAction(window);
	action->setObjectName(QString::fromLatin1(name));
	return action;
}

// Passing the parent to the constructor installs the layout on that widget, so call this once per
// widget. The default of -1 leaves the style's own margins in place; 0 or more sets all four
// sides, so 0 makes nested rows line up with the panel around them.
template <class Layout>
Layout* makeLayout(QWidget* parent, const char* name, int margins = -1)
{
	Layout* layout = new Layout(parent);
	layout->setObjectName(QString::fromLatin1(name));
	if(margins >= 0)
		layout->setContentsMargins(margins, margins, margins, margins);
	return layout;
}

// Works for any widget class whose constructor takes just a parent. With a null parent nobody owns
// the result yet, and the caller has to place it somewhere that takes ownership, as makeDock's
// callers do.
template <class Widget>
Widget* makeWidget(QWidget* parent, const char* name)
{
	Widget* widget = new Widget(parent);
	widget->setObjectName(QString::fromLatin1(name));
	return widget;
}

// The limits are set before the value because a fresh QSpinBox runs from 0 to 99 and clamps what
// it is given: an image width of 1024 set first would become 99. Setting a minimum above the
// current maximum is harmless, since Qt raises the maximum with it: for 1024 to 65536 the range is
// briefly 1024 to 1024.
QSpinBox* makeSpinBox(QWidget* parent, const char* name, int minimum, int maximum, int step, int value)
{
	QSpinBox* box = makeWidget<QSpinBox>(parent, name);
	box->setMinimum(minimum);
	box->setMaximum(maximum);
	box->setSingleStep(step);
	box->setValue(value);
	return box;
}

// Decimals come before everything else because a Qt double spin box rounds its limits and value to
// the decimals in force at that moment; the value comes last so that the final range applies to
// it. Twelve decimals let small typed values survive, and a caller can pass fewer.
LumerinDoubleSpinBox* makeDragBox(QWidget* parent, const char* name, double minimum, double maximum, double step,
	double value, int decimals = 12)
{
	LumerinDoubleSpinBox* box = makeWidget<LumerinDoubleSpinBox>(parent, name);
	box->setDecimals(decimals);
	box->setMinimum(minimum);
	box->setMaximum(maximum);
	box->setSingleStep(step);
	box->setValue(value);
	return box;
}

// Hands back two objects: the dock as the result and its empty contents widget through the
// reference. The contents widget has no parent, so the caller must fill it and then pass it to
// setWidget, which takes ownership. QMainWindow's saved state identifies a dock by its object
// name, so a renamed dock no longer finds its stored position.
QDockWidget* makeDock(QMainWindow* window, const char* name, QWidget*& contents, const char* contents_name)
{
	QDockWidget* dock = new QDockWidget(window);
	dock->setObjectName(QString::fromLatin1(name));
	contents = makeWidget<QWidget>(nullptr, contents_name);
	return dock;
}

// Takes up spare height at the end of a column so that the rows above stay packed at the top. The
// height is the preferred size and not a limit. The layout that receives the spacer owns it.
QSpacerItem* verticalExpandingSpacer(int height = 40)
{
	return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

// Needs a non-null window and is meant to run once for it, since each call creates a full new set
// of objects and overwrites the members. Widgets are built from the outside in: container, its
// layout, its controls, then the container is added to the layout above. Initial values are set
// before any slot is connected by name, so those slots do not fire while the window is half built.
void Ui_MainWindow::setupUi(QMainWindow* MainWindow)
{
	// A name chosen by the caller is kept; the default is given only when there is none.
	if(MainWindow->objectName().isEmpty())
		MainWindow->setObjectName(QString::fromUtf8("MainWindow"));
	MainWindow->setEnabled(true);
	MainWindow->resize(1197, 734);
	MainWindow->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));

	// The actions come first because the menus at the end of this method only refer to them. Each
	// one also needs a row in retranslateUi's table, or it appears without text.
	actionOpen = makeAction(MainWindow, "actionOpen");
	actionExit = makeAction(MainWindow, "actionExit");
	actionSave_image = makeAction(MainWindow, "actionSave_image");
	actionAbout = makeAction(MainWindow, "actionAbout");
	actionCopy = makeAction(MainWindow, "actionCopy");
	actionCopy_image_to_clipboard = makeAction(MainWindow, "actionCopy_image_to_clipboard");
	actionUpdate_image = makeAction(MainWindow, "actionUpdate_image");
	actionPause = makeAction(MainWindow, "actionPause");
	actionRender = makeAction(MainWindow, "actionRender");
	actionSave_state = makeAction(MainWindow, "actionSave_state");
	actionRestore_state = makeAction(MainWindow, "actionRestore_state");
	actionPaste = makeAction(MainWindow, "actionPaste");
	actionPaste->setEnabled(true);
	actionPaste->setVisible(true);
	actionPaste->setIconVisibleInMenu(true);
	actionSave = makeAction(MainWindow, "actionSave");
	actionNew_random_batch = makeAction(MainWindow, "actionNew_random_batch");
	actionRandomise_palette = makeAction(MainWindow, "actionRandomise_palette");
	actionRandomise_transforms = makeAction(MainWindow, "actionRandomise_transforms");
	actionRandomise_shaders = makeAction(MainWindow, "actionRandomise_shaders");
	actionRandomise_selectors = makeAction(MainWindow, "actionRandomise_selectors");
	actionWorld_editor = makeAction(MainWindow, "actionWorld_editor");
	actionPalette_editor = makeAction(MainWindow, "actionPalette_editor");
	actionUndo = makeAction(MainWindow, "actionUndo");
	actionRedo = makeAction(MainWindow, "actionRedo");
	actionPreferences = makeAction(MainWindow, "actionPreferences");
	actionBrowse_examples = makeAction(MainWindow, "actionBrowse_examples");
	actionOnline_manual = makeAction(MainWindow, "actionOnline_manual");
	actionTutorials = makeAction(MainWindow, "actionTutorials");
	actionReset_layout = makeAction(MainWindow, "actionReset_layout");
	actionAnimation_editor = makeAction(MainWindow, "actionAnimation_editor");
	actionNew_empty_world = makeAction(MainWindow, "actionNew_empty_world");
	actionForum = makeAction(MainWindow, "actionForum");
	actionSettings = makeAction(MainWindow, "actionSettings");
	actionDummyRecentFile = makeAction(MainWindow, "actionDummyRecentFile");

	// Central widget: the image view above the status bar.
	centralwidget = makeWidget<QWidget>(MainWindow, "centralwidget");
	// With no margins and no spacing the image view reaches the window's edges and sits directly
	// on the info bar.
	verticalLayout = makeLayout<QVBoxLayout>(centralwidget, "verticalLayout", 0);
	verticalLayout->setSpacing(0);
	graphicsView = makeWidget<NebulithGraphicsView>(centralwidget, "graphicsView");
	// The view expands in both directions, so it takes the height that the info bar leaves over.
	// The 1024 x 640 base size equals the starting values of the width and height boxes below.
	graphicsView->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
	graphicsView->setBaseSize(QSize(1024, 640));
	verticalLayout->addWidget(graphicsView);
	infoBar = makeWidget<QWidget>(centralwidget, "infoBar");
	horizontalLayout = makeLayout<QHBoxLayout>(infoBar, "horizontalLayout", 2);
	progressBar = makeWidget<QProgressBar>(infoBar, "progressBar");
	// At most 64 x 16 pixels, so the bar shows progress by its fill alone; its text is switched
	// off here and its format is emptied in retranslateUi.
	progressBar->setMaximumSize(QSize(64, 16));
	progressBar->setValue(0);
	progressBar->setTextVisible(false);
	horizontalLayout->addWidget(progressBar);
	infoText = makeWidget<QLabel>(infoBar, "infoText");
	{
		// Ignored makes the layout disregard the width of the text: the label gets whatever room
		// is left, and a long status message is cut off instead of forcing the window wider.
		QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
		infoText->setSizePolicy(policy);
	}
	infoText->setLineWidth(1);
	horizontalLayout->addWidget(infoText);
	label_9 = makeWidget<QLabel>(infoBar, "label_9");
	// Maximum keeps this caption at the width of its text, leaving the spare width of the bar to
	// the status label.
	label_9->setSizePolicy(QSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred));
	horizontalLayout->addWidget(label_9);
	zoomCombo = makeWidget<QComboBox>(infoBar, "zoomCombo");
	// These items are placeholders. retranslateUi writes their texts by index, and setItemText
	// does nothing for an index that does not exist, so the 15 here must match the length of its
	// zoom list. Showing 15 rows opens the whole list without scrolling, where Qt's default stops
	// at 10.
	for(int i = 0; i < 15; ++i)
		zoomCombo->addItem(QString());
	zoomCombo->setMaxVisibleItems(15);
	horizontalLayout->addWidget(zoomCombo);
	verticalLayout->addWidget(infoBar);
	MainWindow->setCentralWidget(centralwidget);

	// 1. World browser.
	worldBrowserDockWidget = makeDock(MainWindow, "worldBrowserDockWidget", dockWidgetContents_2, "dockWidgetContents_2");
	worldBrowserDockWidget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
	worldBrowserDockWidget->setMinimumSize(QSize(89, 111));
	worldBrowserDockWidget->setMaximumSize(QSize(524287, 524287));
	verticalLayout_4 = makeLayout<QVBoxLayout>(dockWidgetContents_2, "verticalLayout_4");
	funcSysTreeWidget = makeWidget<QTreeWidget>(dockWidgetContents_2, "funcSysTreeWidget");
	funcSysTreeWidget->setColumnCount(1);
	verticalLayout_4->addWidget(funcSysTreeWidget);
	// From here on the dock owns the contents widget. The layout is already installed on it, which
	// Qt requires for the contents to show properly.
	worldBrowserDockWidget->setWidget(dockWidgetContents_2);
	MainWindow->addDockWidget(Qt::LeftDockWidgetArea, worldBrowserDockWidget);

	// 2. Render settings.
	renderSettingsDockWidget = makeDock(MainWindow, "renderSettingsDockWidget", dockWidgetContents_5, "dockWidgetContents_5");
	renderSettingsDockWidget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
	// The minimum and maximum heights are the same constant, so the user can change this dock's
	// width but not its height. A new row of controls needs a larger render_settings_dock_height,
	// otherwise the existing rows are squeezed.
	renderSettingsDockWidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
	renderSettingsDockWidget->setMinimumSize(QSize(291, render_settings_dock_height));
	renderSettingsDockWidget->setMaximumSize(QSize(524287, render_settings_dock_height));
	verticalLayout_3 = makeLayout<QVBoxLayout>(dockWidgetContents_5, "verticalLayout_3");
	widget_5 = makeWidget<QWidget>(dockWidgetContents_5, "widget_5");
	// Maximum stops the block of rows from growing past its preferred height; the spacer added
	// after it receives any remainder.
	widget_5->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum));
	verticalLayout_9 = makeLayout<QVBoxLayout>(widget_5, "verticalLayout_9", 0);

	widget_2 = makeWidget<QWidget>(widget_5, "widget_2");
	// Captions are in row 0 and their boxes below them in row 1. Width is in column 0, height in
	// column 1 and iteration depth in column 3; column 2 holds nothing.
	gridLayout_4 = makeLayout<QGridLayout>(widget_2, "gridLayout_4", 0);
	label_3 = makeWidget<QLabel>(widget_2, "label_3");
	gridLayout_4->addWidget(label_3, 0, 0);
	// The arrows move in steps of 32, so 1024 goes to 1056, but a typed value such as 1000 is
	// accepted as it is. Code that reads the size cannot count on a multiple of 32.
	imageWidthSpinBox = makeSpinBox(widget_2, "imageWidthSpinBox", 32, 16777215, 32, 1024);
	gridLayout_4->addWidget(imageWidthSpinBox, 1, 0);
	label_18 = makeWidget<QLabel>(widget_2, "label_18");
	gridLayout_4->addWidget(label_18, 0, 1);
	imageHeightSpinBox = makeSpinBox(widget_2, "imageHeightSpinBox", 32, 16777215, 32, 640);
	gridLayout_4->addWidget(imageHeightSpinBox, 1, 1);
	// The start value is not on the grid of 256 counted from the minimum. Stepping up from 10000
	// gives 10256 and so on to 65296, after 216 steps; the next would be 65552, which is clamped
	// to 65536.
	iterDepthSpinBox = makeSpinBox(widget_2, "iterDepthSpinBox", 1024, 65536, 256, 10000);
	gridLayout_4->addWidget(iterDepthSpinBox, 1, 3);
	label_8 = makeWidget<QLabel>(widget_2, "label_8");
	gridLayout_4->addWidget(label_8, 0, 3);
	verticalLayout_9->addWidget(widget_2);

	widget_4 = makeWidget<QWidget>(widget_5, "widget_4");
	horizontalLayout_3 = makeLayout<QHBoxLayout>(widget_4, "horizontalLayout_3", 0);
	imageLockAspectCheckBox = makeWidget<QCheckBox>(widget_4, "imageLockAspectCheckBox");
	// Checked at the start, so the width and height boxes begin in the locked state. Being set
	// here, before the connection by name, it triggers no on_... slot.
	imageLockAspectCheckBox->setChecked(true);
	horizontalLayout_3->addWidget(imageLockAspectCheckBox);
	imageUltraHQCheckBox = makeWidget<QCheckBox>(widget_4, "imageUltraHQCheckBox");
	horizontalLayout_3->addWidget(imageUltraHQCheckBox);
	label_19 = makeWidget<QLabel>(widget_4, "label_19");
	horizontalLayout_3->addWidget(label_19);
	imageSupersampleSpinBox = makeSpinBox(widget_4, "imageSupersampleSpinBox", 1, 4, 1, 2);
	horizontalLayout_3->addWidget(imageSupersampleSpinBox);
	verticalLayout_9->addWidget(widget_4);

	AAModeWidget = makeWidget<QWidget>(widget_5, "AAModeWidget");
	horizontalLayout_17 = makeLayout<QHBoxLayout>(AAModeWidget, "horizontalLayout_17", 0);
	label_12 = makeWidget<QLabel>(AAModeWidget, "label_12");
	horizontalLayout_17->addWidget(label_12);
	antiAliasingComboBox = makeWidget<QComboBox>(AAModeWidget, "antiAliasingComboBox");
	// Adding the first item to an empty combo box selects it, so index 0 is the initial mode, the
	// one that retranslateUi labels "Strong (default)". The count of four must match the list
	// there.
	for(int i = 0; i < 4; ++i)
		antiAliasingComboBox->addItem(QString());
	horizontalLayout_17->addWidget(antiAliasingComboBox);
	verticalLayout_9->addWidget(AAModeWidget);

	// The three filter boxes and their captions share one container, so a single call on it can
	// show, hide or disable the whole row.
	MNSettingsWidget = makeWidget<QWidget>(widget_5, "MNSettingsWidget");
	horizontalLayout_13 = makeLayout<QHBoxLayout>(MNSettingsWidget, "horizontalLayout_13", 0);
	blurringLabel = makeWidget<QLabel>(MNSettingsWidget, "blurringLabel");
	horizontalLayout_13->addWidget(blurringLabel);
	// Blur and ring use the same range, step and start value, and both accept negative numbers.
	// One step up from 0.33 gives 0.43.
	mitchellBlurSpinBox = makeDragBox(MNSettingsWidget, "mitchellBlurSpinBox", -1.5, 1.5, 0.1, 0.33);
	horizontalLayout_13->addWidget(mitchellBlurSpinBox);
	ringingLabel = makeWidget<QLabel>(MNSettingsWidget, "ringingLabel");
	horizontalLayout_13->addWidget(ringingLabel);
	mitchellRingSpinBox = makeDragBox(MNSettingsWidget, "mitchellRingSpinBox", -1.5, 1.5, 0.1, 0.33);
	horizontalLayout_13->addWidget(mitchellRingSpinBox);
	widthLabel = makeWidget<QLabel>(MNSettingsWidget, "widthLabel");
	horizontalLayout_13->addWidget(widthLabel);
	// The last argument lowers the precision to two decimals, so a typed 3.14159 cannot be held in
	// full. With a step of 0.2 the start value of 4.0 moves to 4.2 or 3.8.
	mitchellWidthSpinBox = makeDragBox(MNSettingsWidget, "mitchellWidthSpinBox", 2.6, 8.0, 0.2, 4.0, 2);
	horizontalLayout_13->addWidget(mitchellWidthSpinBox);
	verticalLayout_9->addWidget(MNSettingsWidget);

	widget_3 = makeWidget<QWidget>(widget_5, "widget_3");
	// Each row reads caption, check box, button, editor in columns 0 to 3. The stopping level uses
	// row 1 and has no button; batch mode uses row 2 and fills all four columns. The controls are
	// added in a different order, which does not matter on screen because the cell numbers decide
	// the place and the tab chain below decides the keyboard order.
	gridLayout_5 = makeLayout<QGridLayout>(widget_3, "gridLayout_5", 0);
	label_20 = makeWidget<QLabel>(widget_3, "label_20");
	gridLayout_5->addWidget(label_20, 1, 0);
	label_2 = makeWidget<QLabel>(widget_3, "label_2");
	gridLayout_5->addWidget(label_2, 2, 0);
	imageStoppingSLSpinBox = makeWidget<QDoubleSpinBox>(widget_3, "imageStoppingSLSpinBox");
	imageStoppingSLSpinBox->setDecimals(2);
	imageStoppingSLSpinBox->setMinimum(-32.0);
	// The minimum has to be lowered explicitly, because a QDoubleSpinBox starts at 0 and would
	// refuse the negative half of this range.
	imageStoppingSLSpinBox->setMaximum(32.0);
	imageStoppingSLSpinBox->setSingleStep(1.0);
	imageStoppingSLSpinBox->setValue(16.0);
	gridLayout_5->addWidget(imageStoppingSLSpinBox, 1, 3);
	batchOutputDirLineEdit = makeWidget<QLineEdit>(widget_3, "batchOutputDirLineEdit");
	// Read-only blocks typing but not setText, so the path can only change through code, while the
	// user can still select and copy it.
	batchOutputDirLineEdit->setReadOnly(true);
	gridLayout_5->addWidget(batchOutputDirLineEdit, 2, 3);
	batchCheckBox = makeWidget<QCheckBox>(widget_3, "batchCheckBox");
	gridLayout_5->addWidget(batchCheckBox, 2, 1);
	batchOutputDirButton = makeWidget<QPushButton>(widget_3, "batchOutputDirButton");
	batchOutputDirButton->setMaximumWidth(24);
	gridLayout_5->addWidget(batchOutputDirButton, 2, 2);
	imageStoppingSLCheckBox = makeWidget<QCheckBox>(widget_3, "imageStoppingSLCheckBox");
	gridLayout_5->addWidget(imageStoppingSLCheckBox, 1, 1);
	verticalLayout_9->addWidget(widget_3);

	verticalLayout_3->addWidget(widget_5);
	// A preferred height of 0 instead of the usual 40, so the spacer asks for nothing from a dock
	// whose height is fixed.
	verticalSpacer_3 = verticalExpandingSpacer(0);
	verticalLayout_3->addItem(verticalSpacer_3);
	renderSettingsDockWidget->setWidget(dockWidgetContents_5);
	MainWindow->addDockWidget(Qt::LeftDockWidgetArea, renderSettingsDockWidget);

	// 3. Imaging settings.
	imagingDockWidget = makeDock(MainWindow, "imagingDockWidget", dockWidgetContents, "dockWidgetContents");
	imagingDockWidget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
	// While docked, this minimum also puts a floor under the main window's height, since a
	// QMainWindow cannot shrink below what its docks need.
	imagingDockWidget->setMinimumSize(QSize(259, 567));
	imagingDockWidget->setMaximumSize(QSize(524287, 524287));
	verticalLayout_2 = makeLayout<QVBoxLayout>(dockWidgetContents, "verticalLayout_2");

	toneMappingGroupBox = makeWidget<QGroupBox>(dockWidgetContents, "toneMappingGroupBox");
	// Captions are in column 0 and number boxes in column 2. Column 1 is used by one control, the
	// highlight power check box in row 2. Row 3 is empty and collapses, so vibrancy follows
	// directly below highlight power.
	gridLayout_3 = makeLayout<QGridLayout>(toneMappingGroupBox, "gridLayout_3");
	label_21 = makeWidget<QLabel>(toneMappingGroupBox, "label_21");
	gridLayout_3->addWidget(label_21, 0, 0);
	// The integer limits and step convert to double exactly. One step takes the brightness from 4
	// to 5; finer changes have to be typed or made in whatever other way the box offers.
	flam3BrightnessSpinBox = makeDragBox(toneMappingGroupBox, "flam3BrightnessSpinBox", -65536, 65536, 1, 4.0);
	gridLayout_3->addWidget(flam3BrightnessSpinBox, 0, 2);
	label_22 = makeWidget<QLabel>(toneMappingGroupBox, "label_22");
	gridLayout_3->addWidget(label_22, 1, 0);
	// The lower limit is 0 itself and not a small positive number, so 0 is a value that readers of
	// this box can receive.
	flam3InvGammaSpinBox = makeDragBox(toneMappingGroupBox, "flam3InvGammaSpinBox", 0, 65536, 0.1, 4.0);
	gridLayout_3->addWidget(flam3InvGammaSpinBox, 1, 2);
	label_24 = makeWidget<QLabel>(toneMappingGroupBox, "label_24");
	gridLayout_3->addWidget(label_24, 2, 0);
	// The step of 1 is large next to the start value: a single step up goes from 0.05 to 1.05, so
	// small adjustments need typing.
	flam3HighlightPowerSpinBox = makeDragBox(toneMappingGroupBox, "flam3HighlightPowerSpinBox", -4096, 4096, 1, 0.05);
	gridLayout_3->addWidget(flam3HighlightPowerSpinBox, 2, 2);
	label_23 = makeWidget<QLabel>(toneMappingGroupBox, "label_23");
	gridLayout_3->addWidget(label_23, 4, 0);
	flam3VibrancySpinBox = makeDragBox(toneMappingGroupBox, "flam3VibrancySpinBox", -8.0, 8.0, 0.1, 1.0);
	gridLayout_3->addWidget(flam3VibrancySpinBox, 4, 2);
	label_25 = makeWidget<QLabel>(toneMappingGroupBox, "label_25");
	gridLayout_3->addWidget(label_25, 5, 0);
	flam3GammaThreshSpinBox = makeDragBox(toneMappingGroupBox, "flam3GammaThreshSpinBox", 0, 65536, 0.1, 0);
	gridLayout_3->addWidget(flam3GammaThreshSpinBox, 5, 2);
	flam3HighlightPowerCheckBox = makeWidget<QCheckBox>(toneMappingGroupBox, "flam3HighlightPowerCheckBox");
	gridLayout_3->addWidget(flam3HighlightPowerCheckBox, 2, 1);
	verticalLayout_2->addWidget(toneMappingGroupBox);

	groupBox = makeWidget<QGroupBox>(dockWidgetContents, "groupBox");
	verticalLayout_5 = makeLayout<QVBoxLayout>(groupBox, "verticalLayout_5");
	widget = makeWidget<QWidget>(groupBox, "widget");
	horizontalLayout_2 = makeLayout<QHBoxLayout>(widget, "horizontalLayout_2", 0);
	horizontalLayout_2->setSpacing(0);
	label = makeWidget<QLabel>(widget, "label");
	horizontalLayout_2->addWidget(label);
	outputChannelComboBox = makeWidget<QComboBox>(widget, "outputChannelComboBox");
	// Five empty items again, in the order in which retranslateUi names them: overall, red, green,
	// blue, alpha. Code that uses the current index depends on that order, so a new channel
	// belongs at the end of both places.
	for(int i = 0; i < 5; ++i)
		outputChannelComboBox->addItem(QString());
	// The width is worked out once, when the box is first shown. By then the texts are set,
	// because setupUi ends with retranslateUi; filled in later than that, they would meet a box
	// sized for empty items.
	outputChannelComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
	horizontalLayout_2->addWidget(outputChannelComboBox);
	// Takes the free width between the channel box and the reset button, which holds the button at
	// the right edge.
	horizontalSpacer = new QSpacerItem(80, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
	horizontalLayout_2->addItem(horizontalSpacer);
	channelResetButton = makeWidget<QPushButton>(widget, "channelResetButton");
	horizontalLayout_2->addWidget(channelResetButton);
	verticalLayout_5->addWidget(widget);
	curveEditorWidget = makeWidget<CurveEditorWidget>(groupBox, "curveEditorWidget");
	// The curve area can grow with the dock but never falls below 220 x 220, which accounts for a
	// good part of the dock's own minimum height.
	curveEditorWidget->setMinimumSize(QSize(220, 220));
	curveEditorWidget->setMaximumSize(QSize(65535, 65535));
	verticalLayout_5->addWidget(curveEditorWidget);
	verticalLayout_2->addWidget(groupBox);

	backgroundColourGroupBox = makeWidget<QGroupBox>(dockWidgetContents, "backgroundColourGroupBox");
	verticalLayout_10 = makeLayout<QVBoxLayout>(backgroundColourGroupBox, "verticalLayout_10");
	widget_6 = makeWidget<QWidget>(backgroundColourGroupBox, "widget_6");
	horizontalLayout_10 = makeLayout<QHBoxLayout>(widget_6, "horizontalLayout_10", 0);
	label_17 = makeWidget<QLabel>(widget_6, "label_17");
	horizontalLayout_10->addWidget(label_17);
	// The three background boxes share one range, step and start value, so a change to one belongs
	// in all three. The range is not symmetric: it reaches down to -96 but up to only 90. Twenty
	// steps of 0.05 move a component by 1.
	flam3BackgroundRedSpinBox = makeDragBox(widget_6, "flam3BackgroundRedSpinBox", -96.0, 90.0, 0.05, 0);
	horizontalLayout_10->addWidget(flam3BackgroundRedSpinBox);
	label_26 = makeWidget<QLabel>(widget_6, "label_26");
	horizontalLayout_10->addWidget(label_26);
	flam3BackgroundGreenSpinBox = makeDragBox(widget_6, "flam3BackgroundGreenSpinBox", -96.0, 90.0, 0.05, 0);
	horizontalLayout_10->addWidget(flam3BackgroundGreenSpinBox);
	label_27 = makeWidget<QLabel>(widget_6, "label_27");
	horizontalLayout_10->addWidget(label_27);
	flam3BackgroundBlueSpinBox = makeDragBox(widget_6, "flam3BackgroundBlueSpinBox", -96.0, 90.0, 0.05, 0);
	horizontalLayout_10->addWidget(flam3BackgroundBlueSpinBox);
	verticalLayout_10->addWidget(widget_6);
	applyBackgroundCurvesCheckBox = makeWidget<QCheckBox>(backgroundColourGroupBox, "applyBackgroundCurvesCheckBox");
	verticalLayout_10->addWidget(applyBackgroundCurvesCheckBox);
	verticalLayout_2->addWidget(backgroundColourGroupBox);
	// This dock can be taller than its controls, and the spacer keeps the group boxes together at
	// the top.
	verticalSpacer = verticalExpandingSpacer();
	verticalLayout_2->addItem(verticalSpacer);
	imagingDockWidget->setWidget(dockWidgetContents);
	MainWindow->addDockWidget(Qt::RightDockWidgetArea, imagingDockWidget);

	// 4. Random world generator.
	randomisationDockWidget = makeDock(MainWindow, "randomisationDockWidget", dockWidgetContents_3, "dockWidgetContents_3");
	randomisationDockWidget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
	// Only a minimum is given, so this dock grows freely in both directions.
	randomisationDockWidget->setMinimumSize(QSize(275, 185));
	verticalLayout_6 = makeLayout<QVBoxLayout>(dockWidgetContents_3, "verticalLayout_6");
	widget_9 = makeWidget<QWidget>(dockWidgetContents_3, "widget_9");
	horizontalLayout_4 = makeLayout<QHBoxLayout>(widget_9, "horizontalLayout_4", 0);
	newRandomBatchButton = makeWidget<QPushButton>(widget_9, "newRandomBatchButton");
	horizontalLayout_4->addWidget(newRandomBatchButton);
	widget_10 = makeWidget<QWidget>(widget_9, "widget_10");
	horizontalLayout_7 = makeLayout<QHBoxLayout>(widget_10, "horizontalLayout_7", 0);
	label_6 = makeWidget<QLabel>(widget_10, "label_6");
	horizontalLayout_7->addWidget(label_6);
	numRandomIFSSpinBox = makeSpinBox(widget_10, "numRandomIFSSpinBox", 1, 32, 1, 9);
	horizontalLayout_7->addWidget(numRandomIFSSpinBox);
	horizontalLayout_4->addWidget(widget_10);
	verticalLayout_6->addWidget(widget_9);
	widget_11 = makeWidget<QWidget>(dockWidgetContents_3, "widget_11");
	horizontalLayout_8 = makeLayout<QHBoxLayout>(widget_11, "horizontalLayout_8", 0);
	label_4 = makeWidget<QLabel>(widget_11, "label_4");
	horizontalLayout_8->addWidget(label_4);
	// The lower and upper iterator counts have the same range, 2 to 65536, and start at 3 and 5.
	// Nothing here links the two boxes, so their ranges alone do not guarantee that the first
	// stays at or below the second.
	minRandomItersSpinBox = makeSpinBox(widget_11, "minRandomItersSpinBox", 2, 65536, 1, 3);
	horizontalLayout_8->addWidget(minRandomItersSpinBox);
	label_7 = makeWidget<QLabel>(widget_11, "label_7");
	horizontalLayout_8->addWidget(label_7);
	maxRandomItersSpinBox = makeSpinBox(widget_11, "maxRandomItersSpinBox", 2, 65536, 1, 5);
	horizontalLayout_8->addWidget(maxRandomItersSpinBox);
	verticalLayout_6->addWidget(widget_11);
	groupBox_2 = makeWidget<QGroupBox>(dockWidgetContents_3, "groupBox_2");
	verticalLayout_8 = makeLayout<QVBoxLayout>(groupBox_2, "verticalLayout_8");
	widget_8 = makeWidget<QWidget>(groupBox_2, "widget_8");
	horizontalLayout_6 = makeLayout<QHBoxLayout>(widget_8, "horizontalLayout_6", 0);
	randomisePaletteButton = makeWidget<QPushButton>(widget_8, "randomisePaletteButton");
	horizontalLayout_6->addWidget(randomisePaletteButton);
	label_5 = makeWidget<QLabel>(widget_8, "label_5");
	horizontalLayout_6->addWidget(label_5);
	// At least two colour nodes can be asked for, at most 512, starting from 8.
	numRandomColourNodesSpinBox = makeSpinBox(widget_8, "numRandomColourNodesSpinBox", 2, 512, 1, 8);
	horizontalLayout_6->addWidget(numRandomColourNodesSpinBox);
	verticalLayout_8->addWidget(widget_8);
	widget_7 = makeWidget<QWidget>(groupBox_2, "widget_7");
	horizontalLayout_5 = makeLayout<QHBoxLayout>(widget_7, "horizontalLayout_5", 0);
	randomiseTransformsButton = makeWidget<QPushButton>(widget_7, "randomiseTransformsButton");
	horizontalLayout_5->addWidget(randomiseTransformsButton);
	randomiseShadersButton = makeWidget<QPushButton>(widget_7, "randomiseShadersButton");
	horizontalLayout_5->addWidget(randomiseShadersButton);
	randomiseSelectorsButton = makeWidget<QPushButton>(widget_7, "randomiseSelectorsButton");
	horizontalLayout_5->addWidget(randomiseSelectorsButton);
	verticalLayout_8->addWidget(widget_7);
	verticalLayout_6->addWidget(groupBox_2);
	verticalSpacer_2 = verticalExpandingSpacer();
	verticalLayout_6->addItem(verticalSpacer_2);
	randomisationDockWidget->setWidget(dockWidgetContents_3);
	MainWindow->addDockWidget(Qt::LeftDockWidgetArea, randomisationDockWidget);

	// Menu bar.
	menuBar = makeWidget<QMenuBar>(MainWindow, "menuBar");
	// A starting rectangle only: once setMenuBar has run, the main window's layout positions and
	// sizes the bar.
	menuBar->setGeometry(QRect(0, 0, 1197, 21));
	menuFile = makeWidget<QMenu>(menuBar, "menuFile");
	menuRecentFile = makeWidget<QMenu>(menuFile, "menuRecentFile");
	menuEdit = makeWidget<QMenu>(menuBar, "menuEdit");
	menuWindow = makeWidget<QMenu>(menuBar, "menuWindow");
	menuHelp = makeWidget<QMenu>(menuBar, "menuHelp");
	menuRender = makeWidget<QMenu>(menuBar, "menuRender");
	menuTools = makeWidget<QMenu>(menuBar, "menuTools");
	MainWindow->setMenuBar(menuBar);

	// 5. OpenCL settings.
	OpenCLSettingsDockWidget = makeDock(MainWindow, "OpenCLSettingsDockWidget", OpenCLDevicesDockWidgetContents,
		"OpenCLDevicesDockWidgetContents");
	// Unlike the other four docks, this one may also be dropped at the top or bottom of the
	// window.
	OpenCLSettingsDockWidget->setAllowedAreas(Qt::AllDockWidgetAreas);
	OpenCLSettingsDockWidget->setMinimumSize(QSize(207, 73));
	verticalLayout_11 = makeLayout<QVBoxLayout>(OpenCLDevicesDockWidgetContents, "verticalLayout_11");
	widget_12 = makeWidget<QWidget>(OpenCLDevicesDockWidgetContents, "widget_12");
	horizontalLayout_9 = makeLayout<QHBoxLayout>(widget_12, "horizontalLayout_9", 0);
	UseOpenCLCheckBox = makeWidget<QCheckBox>(widget_12, "UseOpenCLCheckBox");
	horizontalLayout_9->addWidget(UseOpenCLCheckBox);
	DoublePrecisionCheckBox = makeWidget<QCheckBox>(widget_12, "DoublePrecisionCheckBox");
	DoublePrecisionCheckBox->setEnabled(true);
	DoublePrecisionCheckBox->setChecked(false);
	horizontalLayout_9->addWidget(DoublePrecisionCheckBox);
	verticalLayout_11->addWidget(widget_12);
	OpenCLDevicesWidget = makeWidget<OpenCLDeviceSelectionWidget>(OpenCLDevicesDockWidgetContents, "OpenCLDevicesWidget");
	verticalLayout_11->addWidget(OpenCLDevicesWidget);
	OpenCLSettingsDockWidget->setWidget(OpenCLDevicesDockWidgetContents);
	MainWindow->addDockWidget(Qt::LeftDockWidgetArea, OpenCLSettingsDockWidget);

	// The keyboard order for the whole window, listed panel by panel and ending with the zoom box.
	// It stands after the docks because setTabOrder needs both widgets in the same window, and a
	// dock's contents join the window only through setWidget and addDockWidget. Where a check box
	// sits beside a number box, the check box comes first. A new control must be put in at its
	// place here, or Tab reaches it in creation order.
	QWidget* const tab_chain[] = { graphicsView, funcSysTreeWidget, imageWidthSpinBox, imageHeightSpinBox,
		iterDepthSpinBox, imageLockAspectCheckBox, imageUltraHQCheckBox, imageSupersampleSpinBox, antiAliasingComboBox,
		mitchellBlurSpinBox, mitchellRingSpinBox, mitchellWidthSpinBox, imageStoppingSLCheckBox, imageStoppingSLSpinBox,
		batchCheckBox, batchOutputDirButton, batchOutputDirLineEdit, newRandomBatchButton, numRandomIFSSpinBox,
		minRandomItersSpinBox, maxRandomItersSpinBox, randomisePaletteButton, numRandomColourNodesSpinBox,
		randomiseTransformsButton, randomiseShadersButton, randomiseSelectorsButton, UseOpenCLCheckBox,
		DoublePrecisionCheckBox, flam3BrightnessSpinBox, flam3InvGammaSpinBox, flam3HighlightPowerCheckBox,
		flam3HighlightPowerSpinBox, flam3VibrancySpinBox, flam3GammaThreshSpinBox, outputChannelComboBox,
		channelResetButton, flam3BackgroundRedSpinBox, flam3BackgroundGreenSpinBox, flam3BackgroundBlueSpinBox,
		applyBackgroundCurvesCheckBox, zoomCombo };
	// Each call links one neighbouring pair, so the loop starts at 1: the first pass joins
	// graphicsView to funcSysTreeWidget, and the 41 entries give 40 calls. The calls have to run
	// from front to back, because each one places its second widget right after its first.
	for(size_t i = 1; i < sizeof(tab_chain) / sizeof(tab_chain[0]); ++i)
		QWidget::setTabOrder(tab_chain[i - 1], tab_chain[i]);

	// The order of these calls is the order on screen: File, Edit, Render, Tools, Window, Help.
	menuBar->addAction(menuFile->menuAction());
	menuBar->addAction(menuEdit->menuAction());
	menuBar->addAction(menuRender->menuAction());
	menuBar->addAction(menuTools->menuAction());
	menuBar->addAction(menuWindow->menuAction());
	menuBar->addAction(menuHelp->menuAction());
	menuFile->addAction(actionNew_empty_world);
	menuFile->addAction(actionNew_random_batch);
	menuFile->addSeparator();
	menuFile->addAction(actionBrowse_examples);
	menuFile->addSeparator();
	menuFile->addAction(actionOpen);
	menuFile->addAction(actionSave);
	menuFile->addSeparator();
	menuFile->addAction(actionSave_image);
	menuFile->addSeparator();
	// A submenu enters its parent menu through its menuAction; having File as its parent object
	// would not make it appear there.
	menuFile->addAction(menuRecentFile->menuAction());
	menuFile->addSeparator();
	menuFile->addAction(actionExit);
	menuRecentFile->addAction(actionDummyRecentFile);
	menuEdit->addAction(actionUndo);
	menuEdit->addAction(actionRedo);
	menuEdit->addSeparator();
	menuEdit->addAction(actionCopy);
	menuEdit->addAction(actionPaste);
	menuEdit->addSeparator();
	menuEdit->addAction(actionCopy_image_to_clipboard);
	menuRender->addAction(actionPause);
	menuRender->addSeparator();
	menuRender->addAction(actionUpdate_image);
	menuTools->addAction(actionSave_state);
	menuTools->addAction(actionRestore_state);
	menuTools->addSeparator();
	menuTools->addAction(actionSettings);
	menuWindow->addAction(actionWorld_editor);
	menuWindow->addAction(actionPalette_editor);
	menuWindow->addAction(actionAnimation_editor);
	menuWindow->addSeparator();
	menuWindow->addAction(actionReset_layout);
	menuHelp->addAction(actionOnline_manual);
	menuHelp->addAction(actionTutorials);
	menuHelp->addAction(actionForum);
	menuHelp->addSeparator();
	menuHelp->addAction(actionAbout);

	// The last three steps depend on their order. Texts are set first, then the zoom is set to
	// index 7, which retranslateUi labels "100%". Connecting comes last, so neither the new texts
	// nor the zoom selection reaches an on_... slot, and the window gets no such call for the
	// initial zoom.
	retranslateUi(MainWindow);
	zoomCombo->setCurrentIndex(7);
	// Searches the window's children by object name and connects slots named on_<object>_<signal>.
	// It finds only objects that already exist and have a name, hence its place after all of the
	// building.
	QMetaObject::connectSlotsByName(MainWindow);
}

// Can be called again after a language change, since it only overwrites texts on existing objects.
// It also puts the status label back to "Ready", so a message shown at that moment is lost.
void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow)
{
	// Looks texts up in the "MainWindow" translation context and returns the English source when
	// there is no translation. That source text is the lookup key, so rewording a string here
	// detaches it from its existing translations.
	const auto tr = [](const char* text) { return QApplication::translate("MainWindow", text, nullptr); };
	MainWindow->setWindowTitle(tr("Nebulith"));

	// One table row per action. Null means that the setter is skipped, not that an empty text is
	// set: an action without a tool tip of its own shows one that Qt derives from its text.
	struct ActionTexts
	{
		QAction* action;
		const char* text;
		const char* tool_tip; // null: none set
		const char* shortcut; // null: none
	};
	// All 32 actions made in setupUi are listed, each once. An ampersand marks the letter to
	// underline, so "E&xit" reacts to X in the open menu. The shortcuts have to differ from each
	// other, because Qt treats a key shared by two active actions as ambiguous and triggers
	// neither.
	const ActionTexts actions[] = {
		{ actionOpen, "&Open world", "Open world", "Ctrl+O" },
		{ actionExit, "E&xit", "Exit Nebulith", nullptr },
		{ actionSave_image, "S&ave image", nullptr, "Ctrl+Shift+S" },
		{ actionAbout, "About", nullptr, nullptr },
		{ actionCopy, "&Copy XML to clipboard", "Copy XML to clipboard", "Ctrl+C" },
		{ actionCopy_image_to_clipboard, "Copy image to clipboard", "Copy image to clipboard (Ctrl+Shift+C)", "Ctrl+Shift+C" },
		{ actionUpdate_image, "&Update image", "Update image (F5)", "F5" },
		{ actionPause, "Pause/resume", nullptr, "Pause" },
		{ actionRender, "Render", nullptr, nullptr },
		{ actionSave_state, "Save state", "Save state", nullptr },
		{ actionRestore_state, "Restore state", nullptr, nullptr },
		{ actionPaste, "&Paste XML from clipboard", "Paste XML from clipboard", "Ctrl+V" },
		{ actionSave, "&Save world", "Save world", "Ctrl+S" },
		{ actionNew_random_batch, "&New random worlds", "New random worlds", "Ctrl+B" },
		{ actionRandomise_palette, "Randomise palette", "Randomises the current IFS palette", "Ctrl+L" },
		{ actionRandomise_transforms, "Randomise transforms", "Randomise transforms (Ctrl+U)", "Ctrl+U" },
		{ actionRandomise_shaders, "Randomise shaders", "Randomise shaders (Ctrl+I)", "Ctrl+I" },
		{ actionRandomise_selectors, "Randomise selectors", "Randomise selectors", nullptr },
		{ actionWorld_editor, "World editor", nullptr, "Ctrl+E" },
		{ actionPalette_editor, "Palette editor", nullptr, "Ctrl+P" },
		{ actionUndo, "&Undo", nullptr, "Ctrl+Z" },
		{ actionRedo, "&Redo", nullptr, "Ctrl+Y" },
		{ actionPreferences, "Preferences", nullptr, nullptr },
		{ actionBrowse_examples, "Browse examples", nullptr, nullptr },
		{ actionOnline_manual, "Online manual", nullptr, nullptr },
		{ actionTutorials, "Tutorials", nullptr, nullptr },
		{ actionReset_layout, "Reset layout", nullptr, nullptr },
		{ actionAnimation_editor, "Animation editor", nullptr, "Ctrl+T" },
		{ actionNew_empty_world, "New empty world", nullptr, "Ctrl+N" },
		{ actionForum, "Forum", nullptr, nullptr },
		{ actionSettings, "Settings", nullptr, nullptr },
		{ actionDummyRecentFile, "dummyRecentFile", nullptr, nullptr },
	};
	for(const ActionTexts& a : actions)
	{
		a.action->setText(tr(a.text));
		if(a.tool_tip)
			a.action->setToolTip(tr(a.tool_tip));
		// The shortcut goes through translation as well, so a translated string must still be one
		// that QKeySequence can parse, such as "Ctrl+O".
		if(a.shortcut)
			a.action->setShortcut(QKeySequence(tr(a.shortcut)));
	}

	progressBar->setFormat(QString());
	infoText->setText(tr("Ready"));
	label_9->setText(tr("Image scale:"));
	// Position carries the meaning. Indexes 0 to 7 are whole multiples, (8 - i) x 100%, so 0 is
	// 800% and 7 is 100%. From 8 on they are fractions, 100% / (i - 6): 8 is 50%, 9 is 33.3% and
	// 14 is 12.5%. The labels are cut to one decimal, so parsing them gives a slightly different
	// scale than the fraction.
	const char* const zoom_texts[] = { "800%", "700%", "600%", "500%", "400%", "300%", "200%", "100%", "50%",
		"33.3%", "25%", "20%", "16.6%", "14.2%", "12.5%" };
	for(int i = 0; i < 15; ++i)
		zoomCombo->setItemText(i, tr(zoom_texts[i]));

	worldBrowserDockWidget->setWindowTitle(tr("World browser"));
	// Column 0 is the tree's only column, and its heading lives in the header item instead of in a
	// label.
	funcSysTreeWidget->headerItem()->setText(0, tr("Name"));

	renderSettingsDockWidget->setWindowTitle(tr("Render settings"));
	label_3->setText(tr("Width"));
	label_18->setText(tr("Height"));
	label_8->setText(tr("Iteration depth"));
	imageLockAspectCheckBox->setText(tr("Lock aspect ratio"));
	imageUltraHQCheckBox->setText(tr("Ultra quality"));
	label_19->setText(tr("AA level"));
	label_12->setText(tr("Anti-aliasing mode"));
	// Same order and count as the four empty items added in setupUi; the index, not the translated
	// text, is what stays the same across languages.
	const char* const aa_texts[] = { "Strong (default)", "Fine", "Smooth", "Mitchell-Netravali" };
	for(int i = 0; i < 4; ++i)
		antiAliasingComboBox->setItemText(i, tr(aa_texts[i]));
	blurringLabel->setText(tr("Blur"));
	ringingLabel->setText(tr("Ring"));
	widthLabel->setText(tr("Width"));
	label_20->setText(tr("Stopping SL"));
	label_2->setText(tr("Batch mode"));
	// Visible only while the field is empty, so it disappears as soon as a directory is set.
	batchOutputDirLineEdit->setPlaceholderText(tr("Output directory"));
	// No text of its own, because the caption sits in column 0 of the same grid row. The stopping
	// level check box below is handled in the same way.
	batchCheckBox->setText(QString());
	batchOutputDirButton->setText(tr("..."));
	imageStoppingSLCheckBox->setText(QString());

	imagingDockWidget->setWindowTitle(tr("Imaging settings"));
	toneMappingGroupBox->setTitle(tr("Tone mapping"));
	label_21->setText(tr("Brightness"));
	label_22->setText(tr("1 / Gamma"));
	label_24->setText(tr("Highlight power"));
	label_23->setText(tr("Vibrancy"));
	label_25->setText(tr("Gamma thresh."));
	// The tool tip is the only explanation this box has, since it shows no text beside it.
	flam3HighlightPowerCheckBox->setToolTip(tr("Enables / disables highlight power processing"));
	flam3HighlightPowerCheckBox->setText(QString());
	groupBox->setTitle(tr("Response curves"));
	label->setText(tr("Channel:"));
	// Index 0 is the overall curve, and the colour channels follow in red, green, blue, alpha
	// order, matching the five items from setupUi.
	const char* const channel_texts[] = { "Overall", "Red", "Green", "Blue", "Alpha" };
	for(int i = 0; i < 5; ++i)
		outputChannelComboBox->setItemText(i, tr(channel_texts[i]));
	channelResetButton->setText(tr("Reset"));
	backgroundColourGroupBox->setTitle(tr("Background colour"));
	label_17->setText(tr("R"));
	label_26->setText(tr("G"));
	label_27->setText(tr("B"));
	applyBackgroundCurvesCheckBox->setText(tr("Apply before curves"));

	randomisationDockWidget->setWindowTitle(tr("Random world generator"));
	newRandomBatchButton->setToolTip(tr("New random batch (Ctrl+B)"));
	newRandomBatchButton->setText(tr("New random worlds"));
	label_6->setText(tr("Number"));
	label_4->setText(tr("Min iterators"));
	label_7->setText(tr("Max iterators"));
	groupBox_2->setTitle(tr("Partial randomisation"));
	randomisePaletteButton->setToolTip(tr("Randomise palette (Ctrl+L)"));
	randomisePaletteButton->setText(tr("Palette"));
	label_5->setText(tr("Colour nodes"));
	randomiseTransformsButton->setToolTip(tr("Randomise transforms (Ctrl+U)"));
	randomiseTransformsButton->setText(tr("Transforms"));
	randomiseShadersButton->setToolTip(tr("Randomise shaders (Ctrl+I)"));
	randomiseShadersButton->setText(tr("Shaders"));
	randomiseSelectorsButton->setToolTip(tr("Randomise selectors"));
	randomiseSelectorsButton->setText(tr("Selectors"));

	// The six menus in the bar use different Alt letters: F, E, W, H, R and T. A new menu needs an
	// unused one, or the key merely moves between the two that share it.
	menuFile->setTitle(tr("&File"));
	menuRecentFile->setTitle(tr("Recent worlds"));
	menuEdit->setTitle(tr("&Edit"));
	menuWindow->setTitle(tr("&Window"));
	menuHelp->setTitle(tr("&Help"));
	menuRender->setTitle(tr("&Render"));
	menuTools->setTitle(tr("&Tools"));

	OpenCLSettingsDockWidget->setWindowTitle(tr("OpenCL settings"));
	UseOpenCLCheckBox->setText(tr("Use OpenCL"));
	DoublePrecisionCheckBox->setText(tr("Double precision"));
}
