// The main window's dock controls, world list, dialogs, help links and close question, through their widgets.

#include "WindowTestSupport.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/AboutDialog.h"
#include "qt/ProductLinks.h"
#include "qt/SettingsDialog.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/WorldEditorWindow.h"
#include "render/LargePages.h"
#include "render/opencl/OpenCLRuntime.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QGraphicsPixmapItem>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMenu>
#include <QSettings>
#include <QStyleFactory>
#include <QTreeWidget>
#include <QUrl>

#include <functional>

using namespace WindowTest;

namespace
{

// Looks the imaging node up afresh in the world that is open now. Call it again after an undo or
// redo, since those replace the world and a reference kept from before belongs to the old one.
// There has to be an open world, and the index is not checked.
const Nebulith::WorldNodeImaging& imagingOf(const MainWindow& w, int ifs = 0)
{
	return *w.getWorld()->ifs_list[size_t(ifs)]->imaging;
}

// Types the text into a spin box as a user does and confirms it with Return.
void typeInto(QAbstractSpinBox* box, const QString& text, bool confirm)
{
	// The focus and the selection come first so that the keys replace the whole old number instead
	// of being inserted into it.
	box->setFocus();
	box->selectAll();
	QTest::keyClicks(box, text);
	// Without Return the number stays typed but unconfirmed, which lets a test look at the state
	// between typing and confirming.
	if(confirm)
		QTest::keyClick(box, Qt::Key_Return);
}

// A world of one IFS open in the shown window.
bool openShown(MainWindow& w, const ScopedTempDir& dir)
{
	// Returns false both when the world does not load and when the window does not appear in time,
	// so callers wrap it in ASSERT_TRUE and stop before sending mouse or key events.
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	if(!w.on_openFractal(dir.sub("a.nebx")))
		return false;
	w.show();
	return QTest::qWaitForWindowExposed(&w);
}

// The texts of the world list's context menu at the point, closing it unanswered or triggering one entry.
QStringList worldListMenu(MainWindow& w, QPoint pos, const QString& trigger = QString())
{
	QStringList texts;
	// The timer is armed before the menu is asked for, because the menu has to be read and
	// answered while the call that opens it is still under way. If no menu is up after 50 ms, the
	// returned list stays empty, which fails a comparison of the texts.
	QTimer::singleShot(50, [&] {
		QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
		if(!menu)
			return;
		QAction* chosen = nullptr;
		for(QAction* a : menu->actions())
		{
			texts << a->text();
			if(a->text() == trigger)
				chosen = a;
		}
		// Closed before the entry is triggered, so that a file or name dialog the entry opens does
		// not come up underneath a popup that still grabs the input.
		menu->close();
		if(chosen)
			chosen->trigger();
	});
	w.funcSysTreeWidget_prepareMenu(pos);
	// Runs the event loop once more, so that work queued by the menu or by the chosen entry is
	// handled before the caller looks at the window.
	QTest::qWait(1);
	return texts;
}

// Stands in for the browser. QDesktopServices calls its handler by slot name, so this has to be a
// QObject with Q_OBJECT, and a class like that in a .cpp file needs the .moc include further down.
struct UrlCatcher : QObject
{
	Q_OBJECT
public:
	QStringList urls;
public slots:
	void open(const QUrl& url) { urls << url.toString(); }
};

} // namespace

// The numbers follow from the locked ratio. 1024 x 640 is 1.6, so width 512 gives height 320 and
// height 160 gives width 256.
TEST(MainWindowControls, SizeBoxesKeepTheLockedAspectAndRestartOnce)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.width = 1024;
	options.height = 640;
	options.aa_level = 1;
	AppWorlds::writeFile(dir.sub("a.nebx"), world(1, options));
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	EXPECT_TRUE(w.imageLockAspectCheckBox->isChecked());

	// Counted after the world is open, so the checks below measure just what the boxes add,
	// whatever opening the world left in the list.
	const size_t entries = w.getUndoList().size();
	typeInto(w.imageWidthSpinBox, "512", false);
	EXPECT_EQ(w.imageHeightSpinBox->value(), 320); // at once, while typing
	// The partner box follows each keystroke, but the render keeps its old size until Return.
	// Otherwise typing 512 would restart it at 5 and at 51 as well.
	EXPECT_EQ(w.getHistogram().width, 1024u);
	QTest::keyClick(w.imageWidthSpinBox, Qt::Key_Return);
	EXPECT_EQ(w.getHistogram().width, 512u);
	EXPECT_EQ(w.getHistogram().height, 320u);
	EXPECT_EQ(imagingOf(w).image_height->value, 320);
	// Width and height change together here and still make a single entry, so one undo takes back
	// both.
	EXPECT_EQ(w.getUndoList().size(), entries + 1);
	EXPECT_TRUE(w.isRendering());
	// Confirming the width the render has changes nothing.
	typeInto(w.imageWidthSpinBox, "512", true);
	EXPECT_EQ(w.getUndoList().size(), entries + 1);

	// The height box the other way; unlocked, each box alone.
	typeInto(w.imageHeightSpinBox, "160", true);
	EXPECT_EQ(w.getHistogram().width, 256u);
	w.imageLockAspectCheckBox->setChecked(false);
	typeInto(w.imageWidthSpinBox, "300", true);
	EXPECT_EQ(w.getHistogram().width, 300u);
	EXPECT_EQ(w.getHistogram().height, 160u);
	// Locking again takes the sizes shown now.
	w.imageLockAspectCheckBox->setChecked(true);
	// Width 300 and height 160 were set while unlocked, so the ratio is now 1.875 and 600 gives
	// 320. The first ratio of 1.6 would have given 375.
	typeInto(w.imageWidthSpinBox, "600", false);
	EXPECT_EQ(w.imageHeightSpinBox->value(), 320);

	typeInto(w.imageSupersampleSpinBox, "2", true);
	EXPECT_EQ(w.getHistogram().aa_level, 2u);
	const size_t before_ultra = w.getUndoList().size();
	w.imageUltraHQCheckBox->setChecked(true);
	EXPECT_EQ(imagingOf(w).image_quality->value, 1);
	EXPECT_EQ(w.getUndoList().size(), before_ultra + 1);
	// Turns the close question off, as a render is running and no answer is queued for it.
	appSettings().setValue("ask_before_close", false);
}

TEST(MainWindowControls, ZoomItemsAndViewStepsMeetInTheComboBox)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	// Pairs of combo item and expected view scale. Item 7 is 100%; items before it enlarge (item 0
	// is 8 times) and items after it shrink by whole divisors, so 8 is 1/2, 9 is 1/3 and 14 is
	// 1/8. Item 9 comes last on purpose: its scale is checked again below.
	const std::vector<std::pair<int, double>> items = { { 7, 1.0 }, { 8, 0.5 }, { 14, 0.125 }, { 0, 8.0 }, { 9, 1 / 3.0 } };
	for(const auto& item : items)
	{
		w.zoomCombo->setCurrentIndex(item.first);
		EXPECT_NEAR(w.graphicsView->transform().m11(), item.second, 1e-12) << item.first;
	}
	// The argument counts zoom steps up from 100%, the opposite direction to the item index: 7
	// steps up from item 7 is item 0, shown as 800%.
	w.imageZoomUpdated(7);
	EXPECT_EQ(w.zoomCombo->currentText(), "800%");
	EXPECT_NEAR(w.graphicsView->transform().m11(), 1 / 3.0, 1e-12); // signals blocked: the view is not zoomed again
	w.onViewZoomed(1); // would go below item 0
	EXPECT_EQ(w.zoomCombo->currentIndex(), 0);
	// A negative step zooms out and so raises the index: from item 0, -3 leads to item 3.
	w.onViewZoomed(-3);
	EXPECT_EQ(w.zoomCombo->currentIndex(), 3);
	w.zoomCombo->setCurrentIndex(14);
	// Item 14 is the last one, so a further step out has to leave the index where it is instead of
	// moving to 15.
	w.onViewZoomed(-1);
	EXPECT_EQ(w.zoomCombo->currentIndex(), 14);
}

TEST(MainWindowControls, AntiAliasingModesAndMitchellNetravaliSettings)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	w.mitchellBlurSpinBox->setValue(0.4); // no world: only the control changes
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// Opening the world neither creates the parameter nor resets the box. The 0.4 set before is
	// still in the control and reaches the world once the filter is chosen below.
	EXPECT_TRUE(imagingOf(w).mitchell_netravali_blur.isNull());

	// A box of a world that never used the filter creates its parameter.
	w.mitchellRingSpinBox->setValue(0.25);
	ASSERT_TRUE(imagingOf(w).mitchell_netravali_ring.nonNull());
	EXPECT_EQ(imagingOf(w).mitchell_netravali_ring->value, 0.25);

	// Waits for a real number of samples, because the later check that the count did not drop
	// would prove nothing with a count near zero.
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 1000; }));
	const double plotted = w.getHistogram().getNumPlotted();
	const size_t entries = w.getUndoList().size();
	w.antiAliasingComboBox->setCurrentIndex(3);
	EXPECT_EQ(imagingOf(w).antialiasing_mode->value, "mitchell-netravali");
	// Choosing the filter fills in the parameters that are still absent from the boxes, here blur
	// and width, and keeps the ring value that was already written.
	EXPECT_EQ(imagingOf(w).mitchell_netravali_blur->value, 0.4);
	EXPECT_EQ(imagingOf(w).mitchell_netravali_ring->value, 0.25);
	EXPECT_EQ(imagingOf(w).mitchell_netravali_width->value, w.mitchellWidthSpinBox->value());
	EXPECT_TRUE(w.MNSettingsWidget->isVisibleTo(&w));
	EXPECT_GE(w.getHistogram().getNumPlotted(), plotted); // the samples stay
	EXPECT_EQ(w.getUndoList().size(), entries + 1);
	// A change of filter only needs the image made again from the collected samples, so the render
	// is asked for tone mapping and not for a restart.
	EXPECT_EQ(w.getRenderControl().getRequestedState(), int(ThreadState_ToneMap));

	// Moves the value by one step from wherever it is, because setting a spin box to the value it
	// already has emits no change signal.
	w.mitchellWidthSpinBox->setValue(w.mitchellWidthSpinBox->value() + w.mitchellWidthSpinBox->singleStep());
	EXPECT_EQ(imagingOf(w).mitchell_netravali_width->value, w.mitchellWidthSpinBox->value());
	w.antiAliasingComboBox->setCurrentIndex(0);
	EXPECT_EQ(imagingOf(w).antialiasing_mode->value, "strong");
	EXPECT_FALSE(w.MNSettingsWidget->isVisibleTo(&w));
	// Leaving the mode hides the row but keeps its parameters in the world, so returning to the
	// filter finds the old values.
	EXPECT_TRUE(imagingOf(w).mitchell_netravali_width.nonNull());
	w.antiAliasingComboBox->setCurrentIndex(2);
	EXPECT_EQ(imagingOf(w).antialiasing_mode->value, "smooth");
	// Tone mapping is a passing state: the render has to return to collecting samples by itself
	// after the last change.
	ASSERT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
}

// Regression: the Mitchell-Netravali row squeezed the fixed-height dock's boxes to about 8 pixels.
TEST(MainWindowControls, RenderSettingsStayReadableInEveryAntiAliasingMode)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	ASSERT_TRUE(openShown(w, dir));
	const QSize default_size = w.size();
	// Mode 3 is the one with the extra row. The order enters it first, leaves it, enters it again
	// and leaves it again, so a size that fails to shrink back or that grows on the second visit
	// is noticed.
	for(int mode : { 3, 0, 1, 3, 2 })
	{
		w.antiAliasingComboBox->setCurrentIndex(mode);
		QTest::qWait(50); // the layouts settle
		EXPECT_EQ(w.size(), default_size) << mode;
		EXPECT_EQ(w.MNSettingsWidget->isVisible(), mode == 3);
		int checked = 0;
		for(QWidget* control : w.renderSettingsDockWidget->findChildren<QWidget*>())
		{
			// Picks the widgets a user reads or operates. Containers are left out, since their
			// size hints say nothing about whether a setting is readable.
			const bool is_control = qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control) ||
				qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) || qobject_cast<QLabel*>(control);
			if(!is_control || !control->isVisible() || control->parentWidget() == w.renderSettingsDockWidget ||
				qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
				continue; // the dock's own title buttons and the spin boxes' inner fields are not the settings
			++checked;
			// The smallest size hint comes from each widget's own font and style, so this holds on
			// displays where a fixed pixel limit would not.
			EXPECT_GE(control->height(), control->minimumSizeHint().height())
				<< control->objectName().toStdString() << " in mode " << mode;
			// Inside the dock, not cut off at its bottom.
			const QPoint bottom = control->mapTo(w.renderSettingsDockWidget, QPoint(0, control->height()));
			EXPECT_LE(bottom.y(), w.renderSettingsDockWidget->height()) << control->objectName().toStdString() << " in mode " << mode;
		}
		// Guards the loop itself: if the filter above matched nothing, its checks would pass
		// without testing anything. The row of mode 3 accounts for the six further controls.
		EXPECT_GE(checked, mode == 3 ? 20 : 14) << mode;
	}
}

TEST(MainWindowControls, ImagingBoxesWriteTheWorldOnlyWithOne)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	w.flam3BrightnessSpinBox->setValue(9); // no world: nothing breaks
	// Ticked before a world is open so that opening one has something to overwrite. The check
	// after the load expects the world's own value, which is off.
	w.applyBackgroundCurvesCheckBox->setChecked(true);
	w.outputChannelComboBox->setCurrentIndex(2);
	w.channelResetButton->click();
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	EXPECT_FALSE(w.applyBackgroundCurvesCheckBox->isChecked()); // shown from the world

	w.flam3BrightnessSpinBox->setValue(7);
	w.flam3InvGammaSpinBox->setValue(2.5);
	w.flam3VibrancySpinBox->setValue(0.5);
	w.flam3GammaThreshSpinBox->setValue(0.01);
	w.flam3HighlightPowerSpinBox->setValue(0.75);
	w.flam3BackgroundGreenSpinBox->setValue(0.5);
	w.flam3HighlightPowerCheckBox->setChecked(true);
	w.applyBackgroundCurvesCheckBox->setChecked(true);
	// One reference is enough here because no undo follows, which would replace the world under
	// it.
	const Nebulith::WorldNodeImaging& im = imagingOf(w);
	EXPECT_EQ(im.brightness->value, 7);
	EXPECT_EQ(im.flam3_gamma->value, 2.5);
	EXPECT_EQ(im.flam3_vibrancy->value, 0.5);
	EXPECT_EQ(im.flam3_gamma_linear_threshold->value, 0.01);
	EXPECT_EQ(im.flam3_highlight_power->value, 0.75);
	EXPECT_EQ(im.background_colour->values[1], 0.5);
	EXPECT_TRUE(im.flam3_use_highlight_power->value);
	EXPECT_TRUE(im.apply_bg_before_curves->value);
	EXPECT_TRUE(w.isRendering());

	// The output channel chooses the curve the imaging panel edits; the reset puts back the identity.
	w.outputChannelComboBox->setCurrentIndex(3);
	// Compares pointers, not curve values: the editor has to hold the world's own curve object, or
	// edits in the panel would go into a copy.
	EXPECT_EQ(w.curveEditorWidget->getCurve().getPointer(), im.matrix_curves[10].getPointer());
	w.outputChannelComboBox->setCurrentIndex(0);
	EXPECT_EQ(w.curveEditorWidget->getCurve().getPointer(), im.overall_curve.getPointer());
}

// Regression: the imaging boxes took a typed number at each keystroke and a drag at each pixel, one undo entry
// each; a typed number is one entry at Return, a drag one at its release.
TEST(MainWindowControls, ImagingBoxesMakeOneUndoEntryPerTypedNumberOrDrag)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	ASSERT_TRUE(openShown(w, dir));
	// Shows the row and creates its parameters. The last case reads the blur value from the world,
	// and its box must be visible to take keys and mouse.
	w.antiAliasingComboBox->setCurrentIndex(3);
	ASSERT_TRUE(w.MNSettingsWidget->isVisible());
	ASSERT_TRUE(imagingOf(w).mitchell_netravali_blur.nonNull());
	auto im = [&]() -> const Nebulith::WorldNodeImaging& { return imagingOf(w); }; // undo replaces the world
	struct Case
	{
		LumerinDoubleSpinBox* box;
		// A function and not a reference, because each case undoes and redoes, and the value has
		// to be read from the world that is current at that moment.
		std::function<double()> value;
		QString typed;
		double after_typing;
	};
	const std::vector<Case> cases = {
		{ w.flam3BrightnessSpinBox, [&] { return im().brightness->value; }, "12.5", 12.5 },
		{ w.flam3InvGammaSpinBox, [&] { return im().flam3_gamma->value; }, "2.25", 2.25 },
		{ w.flam3BackgroundRedSpinBox, [&] { return im().background_colour->values[0]; }, "0.75", 0.75 },
		{ w.mitchellBlurSpinBox, [&] { return im().mitchell_netravali_blur->value; }, "0.45", 0.45 },
	};
	for(const Case& c : cases)
	{
		const std::string name = c.box->objectName().toStdString();
		const size_t entries = w.getUndoList().size();
		c.box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); // the typed decimal point
		typeInto(c.box, c.typed, true);
		EXPECT_EQ(c.value(), c.after_typing) << name;
		EXPECT_EQ(w.getUndoList().size(), entries + 1) << name;

		const double step = c.box->singleStep();
		const QPoint text(10, c.box->height() / 2); // away from the arrows
		press(c.box, text);
		// The pointer goes up one pixel at a time, ten in all, as a real drag does. All ten moves
		// together are worth one step, so brightness goes from 12.5 to 12.5 plus one single step.
		for(int dy = 1; dy <= 10; ++dy) // one step
			dragTo(c.box, text - QPoint(0, dy));
		release(c.box, text - QPoint(0, 10));
		EXPECT_NEAR(c.value(), c.after_typing + step, 1e-9) << name;
		// One entry for the typed number and one for the drag, although the drag sent ten moves.
		EXPECT_EQ(w.getUndoList().size(), entries + 2) << name;
		// Undo goes back over the whole drag.
		w.on_actionUndo_triggered();
		EXPECT_EQ(c.value(), c.after_typing) << name;
		// Redo also puts the undo list back at its end, so the next case starts counting from a
		// state with nothing left to redo.
		w.on_actionRedo_triggered();
		EXPECT_NEAR(c.value(), c.after_typing + step, 1e-9) << name;
	}
}

TEST(MainWindowControls, WorldListMenuRenamesRemovesAndAddsWorlds)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("one.nebx"), world(1));
	AppWorlds::writeFile(dir.sub("three.nebx"), world(3));
	AppWorlds::writeFile(dir.sub("bad.nebx"), "<world><IFS name=\"broken\"></world>");
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

	// Without a world: only adding, and the first world added becomes the window's.
	EXPECT_EQ(worldListMenu(w, QPoint(5, 5)), QStringList({ "&Add Worlds" }));
	// Holds the answers to coming dialogs. Each has to be queued before the action that opens its
	// dialog, because the action does not return until the dialog is answered.
	ModalAnswers answers;
	answers.chooseFiles(QString::fromStdString(dir.path), { "one.nebx" });
	worldListMenu(w, QPoint(5, 5), "&Add Worlds");
	ASSERT_TRUE(w.getWorld().nonNull());
	EXPECT_TRUE(w.isRendering());
	EXPECT_EQ(w.funcSysTreeWidget->topLevelItemCount(), 1);

	answers.chooseFiles(QString::fromStdString(dir.path), { "three.nebx" });
	worldListMenu(w, QPoint(5, 5), "&Add Worlds");
	// The new worlds are appended: one IFS from the first file and three from this one. The names
	// are now IFS 0, IFS 0, IFS 1, IFS 2.
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 4u);
	EXPECT_EQ(w.funcSysTreeWidget->topLevelItemCount(), 4);
	// The render goes on (an automatic image update may be under way first).
	EXPECT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));

	// Render the third entry, then remove the second: the index follows the rendered IFS.
	w.funcSysTreeWidget->setCurrentItem(w.funcSysTreeWidget->topLevelItem(2));
	EXPECT_EQ(w.getCurrentIFSIndex(), 2);
	// Remembers the rendered IFS by address, as its index is about to change and names in this
	// list are not unique.
	const Nebulith::WorldNodeIFS* rendered = w.getWorld()->ifs_list[2].getPointer();
	// The middle of row 1. The point is used again after rows come and go, which works because a
	// second row is there each time.
	const QPoint second = w.funcSysTreeWidget->visualItemRect(w.funcSysTreeWidget->topLevelItem(1)).center();
	EXPECT_EQ(worldListMenu(w, second), QStringList({ "&Edit Name", "&Remove", "&Add Worlds" }));
	worldListMenu(w, second, "&Remove");
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 3u);
	// Removing row 1 moves the rendered IFS from 2 to 1, so the index has to go down with it or
	// the window would silently render its neighbour.
	EXPECT_EQ(w.getCurrentIFSIndex(), 1);
	EXPECT_EQ(w.getWorld()->ifs_list[1].getPointer(), rendered);
	EXPECT_EQ(w.funcSysTreeWidget->topLevelItemCount(), 3);

	// Rename through the set-name dialog.
	answers.then([](QWidget* d) {
		QLineEdit* edit = d->findChild<QLineEdit*>("worldNameLineEdit");
		EXPECT_EQ(edit->selectedText().toStdString(), "IFS 1");
		// The ampersand and the tags must arrive unchanged in both the world and the list: a name
		// is plain text, neither a shortcut marker nor markup.
		edit->setText("Renamed & <b>bold</b>");
		static_cast<QDialog*>(d)->accept();
	});
	worldListMenu(w, second, "&Edit Name");
	EXPECT_EQ(w.getWorld()->ifs_list[1]->name, "Renamed & <b>bold</b>");
	EXPECT_EQ(w.funcSysTreeWidget->topLevelItem(1)->text(0), "Renamed & <b>bold</b>");
	answers.cancel();
	worldListMenu(w, second, "&Edit Name");
	EXPECT_EQ(w.getWorld()->ifs_list[1]->name, "Renamed & <b>bold</b>");

	// A file that fails stops the adding; what came before stays listed and the render goes on.
	answers.chooseFiles(QString::fromStdString(dir.path), { "one.nebx", "bad.nebx", "three.nebx" }).press(QMessageBox::Ok);
	worldListMenu(w, second, "&Add Worlds");
	// Three were listed, one.nebx adds a fourth, bad.nebx fails, and three.nebx after it is not
	// added, which would have made seven.
	EXPECT_EQ(w.getWorld()->ifs_list.size(), 4u);
	EXPECT_EQ(w.funcSysTreeWidget->topLevelItemCount(), 4);
	EXPECT_TRUE(answers.seen.back().startsWith("Error while loading world: ")) << answers.seen.back().toStdString();
	// The render goes on (an automatic image update may be under way first).
	EXPECT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
	worldListMenu(w, w.funcSysTreeWidget->visualItemRect(w.funcSysTreeWidget->topLevelItem(3)).center(), "&Remove");
	EXPECT_EQ(w.getWorld()->ifs_list.size(), 3u);
	// The removed row 3 lies behind the rendered row 1, so this time the index must not move.
	EXPECT_EQ(w.getCurrentIFSIndex(), 1);
	appSettings().setValue("ask_before_close", false);
}

TEST(MainWindowControls, RemovingTheWorldChosenByARightClickRendersAndEditsOneInTheList)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	std::vector<std::string> ifs;
	for(int i = 0; i < 3; ++i)
	{
		AppWorlds::IFSOptions options;
		// Widths 160, 192 and 224 let the checks tell from the render size alone which IFS is
		// being rendered.
		options.width = 160 + 32 * i;
		ifs.push_back(AppWorlds::ifsText("IFS " + std::to_string(i), AppWorlds::triangleIterators(), options));
	}
	AppWorlds::writeFile(dir.sub("three.nebx"), AppWorlds::worldText(ifs));
	ASSERT_TRUE(w.on_openFractal(dir.sub("three.nebx")));
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	WorldEditorWindow* editor = nullptr;
	for(QWidget* widget : QApplication::topLevelWidgets())
		if(WorldEditorWindow* e = qobject_cast<WorldEditorWindow*>(widget))
			editor = e;
	ASSERT_NE(editor, nullptr);
	QTreeWidget* list = w.funcSysTreeWidget;
	const auto rowPoint = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
	// The user's way: the right button chooses the row, then its menu removes it.
	const auto rightClickRemove = [&](int row) {
		// A real click on the viewport, not a call to setCurrentItem, because the right press
		// itself makes the row the rendered one. The menu is then opened at the same point.
		QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(row));
		ASSERT_EQ(w.getCurrentIFSIndex(), row);
		worldListMenu(w, rowPoint(row), "&Remove");
	};
	// The window renders, edits and shows the IFS at its index, which is in the list.
	const auto expectShown = [&](const std::string& name, int width) {
		// Reads the list and index anew at each call, since the removals between calls change
		// both.
		const auto& listed = w.getWorld()->ifs_list;
		const int index = w.getCurrentIFSIndex();
		// Checked first because the lines below index the list with it. Inside a lambda ASSERT
		// returns from the lambda only, so the test itself carries on after a failure here.
		ASSERT_TRUE(index >= 0 && index < int(listed.size())) << index;
		EXPECT_EQ(listed[size_t(index)]->name, name);
		EXPECT_EQ(w.getHistogram().width, uint32_t(width));
		EXPECT_EQ(w.imageWidthSpinBox->value(), width);
		// Both editors must hold the very object in the list. One still holding the removed IFS
		// could show plausible values while its edits went nowhere.
		EXPECT_EQ(editor->getWorld().getPointer(), listed[size_t(index)].getPointer());
		EXPECT_EQ(w.getAnimationEditor()->getWorld().getPointer(), listed[size_t(index)].getPointer());
		ASSERT_NE(list->currentItem(), nullptr);
		EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), index);
		EXPECT_EQ(list->currentItem()->text(0).toStdString(), name);
		EXPECT_TRUE(w.isRendering());
	};

	rightClickRemove(1);
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 2u);
	// Row 1 of three is gone and the index stays 1, which is now the former third IFS, 160 + 2 *
	// 32 = 224 wide.
	expectShown("IFS 2", 224);
	// The next edit goes into a listed IFS.
	w.flam3BrightnessSpinBox->setValue(7);
	EXPECT_EQ(w.getWorld()->ifs_list[1]->imaging->brightness->value, 7);

	rightClickRemove(1); // the last row: the one before it follows
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 1u);
	expectShown("IFS 0", 160);
	// The only IFS left cannot be removed: the window would have nothing to render or edit.
	QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(0));
	worldListMenu(w, rowPoint(0), "&Remove");
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 1u);
	expectShown("IFS 0", 160);
	appSettings().setValue("ask_before_close", false);
}

TEST(MainWindowControls, SettingsDialogShowsDefaultsAndWritesOnlyOnOK)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	QSettings settings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
	// Takes out stored values so that the dialog below has to fall back on its defaults, and so
	// that a key found later must have been written by the dialog.
	for(const QString& key : { numThreadsSettingsKey(), saveAlphaSettingsKey(), showRandomsOnStartupSettingsKey(), askBeforeCloseSettingsKey() })
		settings.remove(key);
	{
		SettingsDialog dialog(&settings);
		EXPECT_EQ(dialog.NumThreads->value(), 0);
		EXPECT_FALSE(dialog.saveAlphaCheckBox->isChecked());
		EXPECT_TRUE(dialog.showRandomsOnStartUpCheckBox->isChecked());
		EXPECT_TRUE(dialog.askBeforeCloseCheckBox->isChecked());
		EXPECT_EQ(dialog.windowTitle(), "Settings");
	}
	ModalAnswers answers;
	answers.cancel();
	w.actionSettings->trigger();
	// Looks for the key and not for its value, as writing the default on Cancel would leave the
	// value looking right.
	EXPECT_FALSE(settings.contains(numThreadsSettingsKey()));
	EXPECT_FALSE(settings.contains(askBeforeCloseSettingsKey()));

	// Above what the thread box accepts. The box limits it to 128 when the dialog opens, and OK
	// then writes the limited number back.
	settings.setValue(numThreadsSettingsKey(), 200);
	answers.then([](QWidget* d) {
		d->findChild<QCheckBox*>("saveAlphaCheckBox")->setChecked(true);
		d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
	});
	w.actionSettings->trigger();
	EXPECT_EQ(settings.value(numThreadsSettingsKey()).toInt(), 128);
	EXPECT_TRUE(settings.value(saveAlphaSettingsKey()).toBool());
	// OK writes the untouched boxes too, so the two keys removed at the start now exist with their
	// default of true.
	EXPECT_TRUE(settings.value(showRandomsOnStartupSettingsKey()).toBool());
	EXPECT_TRUE(settings.value(askBeforeCloseSettingsKey()).toBool());
	// The choice reaches the running render control at once, without a restart of the program.
	EXPECT_TRUE(w.getRenderControl().save_alpha);
	EXPECT_EQ(answers.seen, QStringList({ "Settings", "Settings" }));
}

TEST(MainWindowControls, AboutNamesTheBuildAndHelpLinksOpenTheirPages)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	// The version is spelled out here, so this line and the heading check below have to change
	// along with the program's version.
	EXPECT_EQ(versionLine(), "Nebulith v2.0.19, Linux 64-bit build.");
	const QString text = aboutText("https://example.org/");
	EXPECT_TRUE(text.startsWith("<h2>Nebulith v2.0.19, Linux 64-bit build.</h2>")) << text.toStdString();
	// Whether large pages are available depends on the machine and the user's rights, so the text
	// is compared with the same query instead of a fixed answer.
	EXPECT_EQ(text.contains("Large page support enabled."), enableLockMemoryPrivilege());
	EXPECT_TRUE(text.endsWith("<br /><a href=\"https://example.org/\"><span style=\" text-decoration: underline; "
		"color:#ffffff;\">https://example.org/</span></a>")) << text.toStdString();

	ModalAnswers answers;
	QString shown;
	// The label is read while the dialog is open and copied out, since the dialog's widgets cannot
	// be relied on once the trigger below has returned.
	answers.then([&shown](QWidget* d) {
		shown = d->findChild<QLabel*>("text")->text();
		EXPECT_FALSE(d->findChild<QLabel*>("label")->pixmap()->isNull());
		QTest::keyClick(d, Qt::Key_Escape);
	});
	w.actionAbout->trigger();
	EXPECT_EQ(answers.seen, QStringList({ "About" }));
	EXPECT_TRUE(shown.contains(productLink(appSettings(), ProductLink::WebSite)));

	UrlCatcher catcher;
	// The handler is set for the whole process and points at a local object, so it has to be unset
	// before the test ends. In between, no browser is opened.
	QDesktopServices::setUrlHandler("https", &catcher, "open");
	w.actionOnline_manual->trigger();
	w.actionTutorials->trigger();
	// A stored setting replaces the built-in forum address, while the two links opened before it
	// use their defaults.
	appSettings().setValue(productLinkSettingsKey(ProductLink::Forum), "https://forum.example.org/nebulith");
	w.actionForum->trigger();
	QDesktopServices::unsetUrlHandler("https");
	EXPECT_EQ(catcher.urls, QStringList({ productLink(QSettings(), ProductLink::OnlineManual),
		productLink(QSettings(), ProductLink::Tutorials), "https://forum.example.org/nebulith" }));
	EXPECT_EQ(catcher.urls[0], "https://nebulith.org/manual/");
}

TEST(MainWindowControls, RecentFilesKeepTwentyNewestFirstAcrossARestart)
{
	WINDOW_FIXTURE(f);
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("w.nebx"), world());
	EXPECT_FALSE(f.window->menuRecentFile->isEnabled());
	QStringList list;
	// Adds w0 to w24 and keeps the newest twenty, w24 down to w5. w3 has already dropped out by
	// then.
	for(int i = 0; i < 25; ++i)
		list = withRecentFile(list, QString::fromStdString(dir.sub("w" + std::to_string(i) + ".nebx")));
	list = withRecentFile(list, QString::fromStdString(dir.sub("w3.nebx")));
	// The same file under an untidy path. It has to be recognised as w3 after the path is cleaned,
	// or it would take a second place in the list; the folder sub need not exist for that.
	list = withRecentFile(list, QString::fromStdString(dir.path + "/./sub/../w3.nebx"));
	ASSERT_EQ(list.size(), 20);
	EXPECT_EQ(list[0].toStdString(), dir.sub("w3.nebx"));
	EXPECT_EQ(list[1].toStdString(), dir.sub("w24.nebx"));
	// w3 in front leaves 19 places, w24 down to w6, so w5 has fallen off the end.
	EXPECT_EQ(list[19].toStdString(), dir.sub("w6.nebx"));
	const QString relative = withRecentFile(QStringList(), "relative/x.nebx").front();
	EXPECT_TRUE(relative.startsWith("/") && relative.endsWith("/relative/x.nebx")) << relative.toStdString();
	appSettings().setValue("MainWindow/recentFiles", list);
	ASSERT_TRUE(f.window->on_openFractal(dir.sub("w.nebx")));
	appSettings().setValue("ask_before_close", false);

	// A new window reads the list back, the opened file first.
	f.window.reset(new MainWindow("", false, RenderControl()));
	// Taken only now, because the reset above destroyed the first window and a reference from
	// before it would dangle.
	MainWindow& w = *f.window;
	const QList<QAction*> entries = w.menuRecentFile->actions();
	// Still twenty: w.nebx went in front when it was opened, and w6 dropped off the end to make
	// room.
	ASSERT_EQ(entries.size(), 20);
	EXPECT_TRUE(w.menuRecentFile->isEnabled());
	EXPECT_EQ(entries[0]->text().toStdString(), dir.sub("w.nebx"));
	EXPECT_EQ(entries[1]->text().toStdString(), dir.sub("w3.nebx"));

	// An entry whose file is gone is reported and stays; an existing one opens.
	ModalAnswers answers;
	answers.press(QMessageBox::Ok);
	entries[1]->trigger();
	// value(0) gives an empty string if no message came up, so a missing report shows as a failed
	// check and not as an index error.
	EXPECT_TRUE(answers.seen.value(0).startsWith("Error while loading world: Failed to open file '" +
		QString::fromStdString(dir.sub("w3.nebx")) + "' for reading.")) << answers.seen.value(0).toStdString();
	entries[0]->trigger();
	EXPECT_EQ(w.windowTitle(), "w.nebx - Nebulith");
	ASSERT_TRUE(waitFor([&] { return w.menuRecentFile->actions().size() == 20; }));
	// w3 keeps its place right behind the opened file although its file could not be read.
	EXPECT_EQ(appSettings().value("MainWindow/recentFiles").toStringList().value(1).toStdString(), dir.sub("w3.nebx"));
}

TEST(MainWindowControls, CloseQuestionCancelKeepsTheWindowAndWritesNothing)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("w.nebx"), world());
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	ASSERT_TRUE(w.on_openFractal(dir.sub("w.nebx")));
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 0; }));
	w.updateImage(); // the render time counts from the first finished image on
	ASSERT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
	// Lets some render time pass after that first image, so that there is progress to lose and the
	// close question is due.
	QTest::qWait(20);
	ModalAnswers answers;
	answers.press(QMessageBox::Cancel);
	EXPECT_FALSE(w.close());
	EXPECT_TRUE(w.isVisible());
	ASSERT_EQ(answers.seen.size(), 1);
	EXPECT_EQ(answers.seen[0].toStdString(), "Do you want to close Nebulith?\nYou will lose any unsaved render progress.");
	// The window geometry is saved on closing, so its absence shows that the cancelled close
	// stopped before writing anything. After the accepted close below, the same key must exist.
	EXPECT_FALSE(appSettings().contains("MainWindow/geometry"));
	answers.press(QMessageBox::Close);
	EXPECT_TRUE(w.close());
	EXPECT_TRUE(appSettings().contains("MainWindow/geometry"));
}

TEST(MainWindowControls, ViewAtFullSizeShowsTheWrittenImageOnGrey)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	// The look main gives the application.
	QApplication::setStyle(QStyleFactory::create("Fusion"));
	// Style and palette belong to the whole application, so the palette is kept here and put back
	// at the end for the tests that follow.
	const QPalette previous = QApplication::palette();
	QApplication::setPalette(makeDarkPalette());
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	// Small enough to fit whole into the view of the 1000 x 800 window at full size, with the grey
	// surround left visible in the corner.
	options.width = 96;
	options.height = 64;
	AppWorlds::writeFile(dir.sub("w.nebx"), world(1, options));
	w.resize(1000, 800);
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	ASSERT_TRUE(w.on_openFractal(dir.sub("w.nebx")));
	ASSERT_TRUE(waitFor([&] { return w.getHistogram().getNumPlotted() > 20000; }));
	w.updateImage();
	ASSERT_TRUE(waitFor([&] { return w.getRenderControl().getRequestedState() == int(ThreadState_Render); }));
	// Stops the render so that the image on screen and the written file come from the same
	// samples. Without it an update between the two could change pixels.
	w.on_actionPause_triggered();
	// Item 7 is a scale of 1, so one image pixel is one view pixel and the two can be compared
	// directly.
	w.zoomCombo->setCurrentIndex(7);
	std::string error;
	ASSERT_TRUE(w.writeImagePNG(QString::fromStdString(dir.sub("w.png")), error)) << error;
	QTest::qWait(50);

	// Both pictures are brought to the same format without alpha, so that equal colours give equal
	// pixel values.
	const QImage png = QImage(QString::fromStdString(dir.sub("w.png"))).convertToFormat(QImage::Format_RGB32);
	const QImage view = w.graphicsView->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
	// The view centres a small image, so its top left corner has to be looked up before view
	// pixels can be matched to file pixels.
	const QPoint origin = w.graphicsView->mapFromScene(QPointF(0, 0));
	ASSERT_EQ(png.size(), QSize(96, 64));
	// Differences are counted and checked once after the loop, as a check per pixel could print 96
	// * 64 = 6144 failures.
	int differing = 0, lit = 0;
	for(int y = 0; y < png.height(); ++y)
		for(int x = 0; x < png.width(); ++x)
		{
			differing += view.pixel(origin.x() + x, origin.y() + y) != png.pixel(x, y) ? 1 : 0;
			lit += qGray(png.pixel(x, y)) > 40 ? 1 : 0;
		}
	EXPECT_EQ(differing, 0);
	// Two black images would match as well, so a number of clearly lit pixels is required too.
	EXPECT_GT(lit, 50);
	// This corner lies outside the image and shows the surround. The view's own background must be
	// drawn there and not the palette's.
	EXPECT_EQ(view.pixel(2, 2), qRgb(32, 32, 32));
	const QImage dock = w.randomisationDockWidget->grab().toImage();
	EXPECT_EQ(dock.pixel(dock.width() - 3, dock.height() - 3), makeDarkPalette().color(QPalette::Window).rgb());
	QApplication::setPalette(previous);
	appSettings().setValue("ask_before_close", false);
}

#include "MainWindowControlsTest.moc"

TEST(MainWindowControls, EveryRemoveFromTheWorldListIsOneUndoEntry)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("four.nebx"), world(4));
	ASSERT_TRUE(w.on_openFractal(dir.sub("four.nebx")));
	w.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
	QTreeWidget* list = w.funcSysTreeWidget;
	const auto names = [&] {
		std::vector<std::string> n;
		for(const auto& ifs : w.getWorld()->ifs_list)
			n.push_back(ifs->name);
		return n;
	};
	// The menu of a row as the context-menu event opens it, without making the row the rendered one.
	const auto removeRow = [&](int row) {
		// Armed before the event is sent, as the menu has to be answered while the event is still
		// being handled. It returns straight after the trigger, when the menu's actions should no
		// longer be walked.
		QTimer::singleShot(50, [] {
			if(QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
				for(QAction* a : menu->actions())
					if(a->text() == "&Remove")
					{
						menu->close();
						a->trigger();
						return;
					}
		});
		const QPoint pos = list->visualItemRect(list->topLevelItem(row)).center();
		// Goes through the real context-menu event, which carries the point twice: in viewport
		// coordinates to find the row and in screen coordinates to place the menu.
		QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
		QApplication::sendEvent(list->viewport(), &event);
		QTest::qWait(1);
	};
	typedef std::vector<std::string> Names;
	// The cases build on each other. IFS 0 is rendered at first; removing row 2 takes out IFS 2,
	// removing row 0 takes out the rendered IFS 0, and row 1 of what remains is IFS 3.
	const struct
	{
		int row;
		bool rendered;
		Names after;
	} cases[] = {
		{ 2, false, { "IFS 0", "IFS 1", "IFS 3" } },
		{ 0, true, { "IFS 1", "IFS 3" } },
		{ 1, false, { "IFS 1" } },
	};
	for(const auto& c : cases)
	{
		const Names before = names();
		// Confirms that the case really tests what it says, the rendered row or another one,
		// before the row is removed.
		ASSERT_EQ(w.getCurrentIFSIndex() == c.row, c.rendered) << c.row;
		const size_t entries = w.getUndoList().size();
		removeRow(c.row);
		ASSERT_EQ(names(), c.after) << c.row;
		EXPECT_EQ(w.getUndoList().size(), entries + 1) << c.row;
		w.on_actionUndo_triggered();
		EXPECT_EQ(names(), before) << c.row;
		// Needed for more than the check: it puts the removal back in place, and the next case
		// starts from that shorter list.
		w.on_actionRedo_triggered();
		EXPECT_EQ(names(), c.after) << c.row;
	}
	appSettings().setValue("ask_before_close", false);
}

// Open spiral.nebx; right-click the world list > Add Worlds > sierpinski.nebx; type 7 into Brightness, Return;
// right-click "sierpinski" > Edit Name > Triangles, Return; then Add Worlds > julia_disc.nebx. Each of the four
// edits is one undo entry: Undo takes back one at a time and Redo brings each back.
TEST(MainWindowControls, AddWorldsAndEditNameAreOneUndoEntryEach)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	const QString examples = QString::fromStdString(std::string(NEBULITH_SOURCE_DIR) + "/data/examples");
	ASSERT_TRUE(w.on_openFractal(examples.toStdString() + "/spiral.nebx"));
	w.show();
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
	QTreeWidget* list = w.funcSysTreeWidget;
	const auto rowPoint = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
	// A point near the bottom edge with no row under it, so that the menu opens on the empty part
	// of the list.
	const QPoint below_rows(5, list->viewport()->height() - 5);
	typedef std::pair<std::vector<std::string>, double> Shown; // the IFS names, the first IFS's brightness
	// Takes a copy of the names and the brightness on each call, because undo and redo replace the
	// world and saved references would not survive them.
	const auto shown = [&] {
		Shown s;
		for(const auto& ifs : w.getWorld()->ifs_list)
			s.first.push_back(ifs->name);
		s.second = w.getWorld()->ifs_list[0]->imaging->brightness->value;
		return s;
	};
	ModalAnswers answers;
	// states[0] is the world as opened and states[k] is the world after k edits. The undo and redo
	// loops below rely on this order.
	std::vector<Shown> states = { shown() };

	answers.chooseFiles(examples, { "sierpinski.nebx" });
	worldListMenu(w, below_rows, "&Add Worlds");
	states.push_back(shown());
	ASSERT_EQ(states.back(), Shown({ "Spiral galaxy", "sierpinski" }, 4.0));

	// The keys that follow need the keyboard focus, so the window is made active again after the
	// menu and the file dialog.
	w.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
	typeInto(w.flam3BrightnessSpinBox, "7", true);
	states.push_back(shown());
	ASSERT_EQ(states.back(), Shown({ "Spiral galaxy", "sierpinski" }, 7.0));

	QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(1));
	answers.then([](QWidget* d) {
		QLineEdit* edit = d->findChild<QLineEdit*>("worldNameLineEdit");
		// The old name is selected when the dialog opens, so typing replaces it without a
		// select-all first.
		QTest::keyClicks(edit, "Triangles");
		QTest::keyClick(edit, Qt::Key_Return);
	});
	worldListMenu(w, rowPoint(1), "&Edit Name");
	states.push_back(shown());
	ASSERT_EQ(states.back(), Shown({ "Spiral galaxy", "Triangles" }, 7.0));

	answers.chooseFiles(examples, { "julia_disc.nebx" });
	worldListMenu(w, below_rows, "&Add Worlds");
	states.push_back(shown());
	ASSERT_EQ(states.back(), Shown({ "Spiral galaxy", "Triangles", "julia_disc" }, 7.0));
	EXPECT_EQ(answers.pending(), 0u);

	// Starts at 4 with five states, and the test lowers i before the body runs, so the body sees
	// 3, 2, 1, 0: the state expected after each undo. An unsigned index counted down the usual way
	// would wrap at zero.
	for(size_t i = states.size() - 1; i-- > 0;)
	{
		w.actionUndo->trigger();
		EXPECT_EQ(shown(), states[i]) << "undo to step " << i;
		EXPECT_EQ(list->topLevelItemCount(), int(states[i].first.size())) << "undo to step " << i;
	}
	for(size_t i = 1; i < states.size(); ++i)
	{
		w.actionRedo->trigger();
		EXPECT_EQ(shown(), states[i]) << "redo to step " << i;
		// Looks at the last row of the list widget as well, which has to be rebuilt along with the
		// world: after the third redo it reads Triangles, after the fourth julia_disc.
		EXPECT_EQ(list->topLevelItem(int(states[i].first.size()) - 1)->text(0).toStdString(), states[i].first.back());
	}
	appSettings().setValue("ask_before_close", false);
}

// An Alt drag on the picture moves the camera at every step and is one edit: one undo entry at the release, Undo
// puts the camera back where the drag began and Redo where it ended.
TEST(MainWindowControls, ACameraDragIsOneUndoEntry)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	ScopedTempDir dir;
	ASSERT_TRUE(openShown(w, dir));
	QWidget* view = w.graphicsView->viewport();
	// Reads the camera from the current world on each call and copies the two numbers, as undo
	// replaces the world.
	const auto position = [&] {
		const Nebulith::WorldNodeCamera& camera = *w.getWorld()->ifs_list[0]->camera;
		return std::make_pair(camera.pos->x, camera.pos->y);
	};
	const auto before = position();
	const size_t entries = w.getUndoList().size();
	// Alt is held through press, moves and release, since it is what makes this a camera drag.
	press(view, QPoint(100, 100), Qt::LeftButton, Qt::AltModifier);
	for(int step = 1; step <= 4; ++step)
	{
		dragTo(view, QPoint(100 + 10 * step, 100), Qt::LeftButton, Qt::AltModifier);
		EXPECT_NE(position(), before) << step;
	}
	const auto after = position();
	EXPECT_EQ(w.getUndoList().size(), entries); // nothing finished yet
	// Released exactly where the last move ended, 100 + 4 * 10 = 140, so the release finishes the
	// drag without moving the camera further. No button is left down in this event, and Alt still
	// is.
	sendMouse(view, QEvent::MouseButtonRelease, QPoint(140, 100), Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
	EXPECT_EQ(w.getUndoList().size(), entries + 1);
	w.actionUndo->trigger();
	EXPECT_EQ(position(), before);
	w.actionRedo->trigger();
	EXPECT_EQ(position(), after);
	appSettings().setValue("ask_before_close", false);
}

// Regression: the Mitchell-Netravali row grew the render settings dock over the next dock's title (Batch mode
// hidden under "Random world generator") and the window by the row's height. With and without the OpenCL dock,
// picked in the combo or read from the world at start-up: no dock overlaps another, every setting is inside its
// dock, and the window keeps its size.
TEST(MainWindowControls, TheMitchellNetravaliRowCoversNoDockAndKeepsTheWindowSize)
{
	REQUIRE_GL_APPLICATION();
	// A null runtime gives a window without the OpenCL dock. The other pass runs only where a
	// device was found, and is skipped elsewhere without failing.
	OpenCLRuntime* const runtimes[] = { nullptr, OpenCLRuntime::getInstance() };
	for(OpenCLRuntime* runtime : runtimes)
		for(const char* start_mode : { "strong", "mitchell-netravali" })
		{
			const std::string what = std::string(runtime ? "with" : "without") + " OpenCL, world in " + start_mode;
			if(runtime && runtime->devices.empty())
				continue;
			// Every pass gets empty data and settings folders, set before the window is built, so
			// that a size or dock layout saved by an earlier pass cannot affect this one.
			ScopedTempDir xdg, dir;
			setenv("XDG_DATA_HOME", xdg.sub("data").c_str(), 1);
			setenv("XDG_CONFIG_HOME", xdg.sub("config").c_str(), 1);
			QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
			appSettings().setValue("ask_before_close", false);
			AppWorlds::IFSOptions options;
			options.antialiasing_mode = start_mode;
			AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("W", AppWorlds::triangleIterators(), options) }));
			// As the program starts with a world: shown first, then the world opened.
			MainWindow w("", false, RenderControl(), runtime);
			w.show();
			ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << what;
			QTest::qWait(50);
			// Measured before the world is opened, so that a world which itself starts with the
			// filter row is held to the size from before the row appeared.
			const QSize start_size = w.size();
			ASSERT_TRUE(w.on_openFractal(dir.sub("w.nebx"))) << what;
			QTest::qWait(50);
			const auto check = [&](const std::string& when) {
				const QList<QDockWidget*> docks = w.findChildren<QDockWidget*>();
				// Comparing the pointers takes each pair once and leaves out a dock paired with
				// itself. Hidden and floating docks are skipped, as they take no room in the
				// window's layout.
				for(QDockWidget* a : docks)
					for(QDockWidget* b : docks)
						if(a < b && a->isVisible() && b->isVisible() && !a->isFloating() && !b->isFloating())
							EXPECT_FALSE(a->geometry().intersects(b->geometry()))
								<< what << ", " << when << ": " << a->objectName().toStdString() << " and "
								<< b->objectName().toStdString();
				QDockWidget* dock = w.renderSettingsDockWidget;
				// A sample of the controls that a taller dock would push out of sight, together
				// with one from the filter row. The casts give the list a single element type.
				for(QWidget* control : { static_cast<QWidget*>(w.batchCheckBox), static_cast<QWidget*>(w.batchOutputDirLineEdit),
						static_cast<QWidget*>(w.imageStoppingSLSpinBox), static_cast<QWidget*>(w.mitchellWidthSpinBox) })
				{
					// The filter's width box is hidden outside mode 3, and a hidden widget's
					// geometry says nothing about the layout.
					if(!control->isVisible())
						continue;
					const QRect r(control->mapTo(dock, QPoint(0, 0)), control->size());
					EXPECT_TRUE(dock->rect().contains(r)) << what << ", " << when << ": " << control->objectName().toStdString();
					EXPECT_GE(control->height(), control->minimumSizeHint().height()) << what << ", " << when;
				}
				EXPECT_EQ(w.size(), start_size) << what << ", " << when;
			};
			check("at start");
			EXPECT_EQ(w.MNSettingsWidget->isVisible(), std::string(start_mode) == "mitchell-netravali") << what;
			// Picked with the keyboard in the combo box, one step at a time.
			w.antiAliasingComboBox->setFocus();
			for(int mode : { 3, 0, 1, 3, 2, 3 })
			{
				// Each key moves one item, so the modes in between are passed through as well:
				// from 3 to 0 the box goes over 2 and 1. The loop depends on the focus set above,
				// as keys that did not move the box would keep it going for good.
				while(w.antiAliasingComboBox->currentIndex() != mode)
					QTest::keyClick(w.antiAliasingComboBox, w.antiAliasingComboBox->currentIndex() < mode ? Qt::Key_Down : Qt::Key_Up);
				QTest::qWait(50); // the layouts settle
				EXPECT_EQ(w.MNSettingsWidget->isVisible(), mode == 3) << what;
				check("mode " + std::to_string(mode));
			}
		}
}
