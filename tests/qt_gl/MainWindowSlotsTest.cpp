// The main window's slot table: every connection made, and the random batches and variations its actions give.

#include "WindowTestSupport.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/BrowserRenderQueue.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/ParamBrowserButton.h"
#include "qt/ParamBrowserWindow.h"
#include "qt/WorldEditorWindow.h"
#include "world/WorldNodeIterator.h"

#include <QSettings>
#include <QTimer>
#include <set>
#include <sstream>
#include "world/WorldXML.h"

using namespace WindowTest;

namespace
{

// Whether sender's signal reaches receiver's slot: a connection that exists can be taken away (and is put back).
bool connected(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
	// The null test comes first, so a findChild that found nothing gives a plain false and the
	// expectation fails with its message. QObject::disconnect returns true only if it took
	// something away. It takes away every matching connection, while the connect below makes a
	// single one, so after the check the slot runs once per signal.
	if(!sender || !QObject::disconnect(sender, signal, receiver, slot))
		return false;
	QObject::connect(sender, signal, receiver, slot);
	return true;
}

// Needs a local MainWindow named w, which is the receiver in each use. The arguments are also
// turned into text, so a failure names the sender, signal and slot. Commas inside a signature such
// as cameraUpdated(QPoint, int, int) do no harm, as the brackets keep it one macro argument.
#define EXPECT_CONNECTED(sender, signal, slot) \
	EXPECT_TRUE(connected(sender, SIGNAL(signal), &w, SLOT(slot))) << #sender " " #signal " -> " #slot

// Counts the direct children of the iterators node only, without going deeper. The null test has
// to come before getType(), because a child reference may be empty.
int numIterators(const Nebulith::WorldNodeIFSRef& ifs)
{
	int n = 0;
	for(const Nebulith::WorldNodeRef& child : ifs->iterators->children)
		n += child.nonNull() && child->getType() == Nebulith::WORLD_NODE_ITERATOR_TYPE ? 1 : 0;
	return n;
}

// Gives the worlds in the order of the browser's buttons. The variations test relies on that order
// when it takes element 0 for the unchanged IFS. The vector is the caller's own, so it can be kept
// while the browser is filled again.
std::vector<Nebulith::WorldNodeIFSRef> browsed()
{
	std::vector<Nebulith::WorldNodeIFSRef> worlds;
	for(ParamBrowserButton* b : topLevel<ParamBrowserWindow>()->getButtons())
		worlds.push_back(b->getWorld());
	return worlds;
}

} // namespace

// Compares by name only and triggers none of the actions. Each connection is taken away and put
// back in turn, so the window is still wired when the recent-file and timer checks at the end
// come.
TEST(MainWindowSlots, EverySlotIsConnectedAsTheTableSays)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	// Actions of the form, by name.
	for(const char* action : { "actionNew_random_batch", "actionNew_empty_world", "actionRandomise_palette",
			"actionRandomise_transforms", "actionRandomise_shaders", "actionRandomise_selectors", "actionBrowse_examples",
			"actionOpen", "actionSave", "actionRender", "actionPause", "actionUpdate_image", "actionCopy",
			"actionCopy_image_to_clipboard", "actionPaste", "actionSave_image", "actionSave_state", "actionRestore_state",
			"actionExit", "actionUndo", "actionRedo", "actionWorld_editor", "actionPalette_editor", "actionAnimation_editor",
			"actionReset_layout", "actionOnline_manual", "actionTutorials", "actionForum", "actionAbout", "actionSettings" })
	{
		// The leading 1 is what Qt's SLOT() macro puts before a signature; without it the
		// string-based disconnect would not take the name for a slot. "actionOpen" becomes
		// "1on_actionOpen_triggered()".
		const QByteArray slot = QByteArray("1on_") + action + "_triggered()";
		EXPECT_TRUE(connected(w.findChild<QAction*>(action), SIGNAL(triggered()), &w, slot.constData())) << action;
	}
	// Controls of the form, by name and signal.
	const std::vector<std::pair<const char*, const char*>> controls = {
		{ "numRandomIFSSpinBox", "valueChanged(int)" },
		{ "funcSysTreeWidget", "currentItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)" },
		{ "flam3BackgroundRedSpinBox", "valueChanged(double)" }, { "flam3BackgroundGreenSpinBox", "valueChanged(double)" },
		{ "flam3BackgroundBlueSpinBox", "valueChanged(double)" }, { "applyBackgroundCurvesCheckBox", "stateChanged(int)" },
		{ "flam3BrightnessSpinBox", "valueChanged(double)" }, { "flam3InvGammaSpinBox", "valueChanged(double)" },
		{ "flam3VibrancySpinBox", "valueChanged(double)" }, { "flam3GammaThreshSpinBox", "valueChanged(double)" },
		{ "flam3HighlightPowerSpinBox", "valueChanged(double)" }, { "flam3HighlightPowerCheckBox", "stateChanged(int)" },
		{ "zoomCombo", "currentIndexChanged(int)" }, { "outputChannelComboBox", "currentIndexChanged(int)" },
		{ "channelResetButton", "clicked()" }, { "imageWidthSpinBox", "valueChanged(int)" },
		{ "imageWidthSpinBox", "editingFinished()" }, { "imageHeightSpinBox", "valueChanged(int)" },
		{ "imageHeightSpinBox", "editingFinished()" }, { "imageSupersampleSpinBox", "editingFinished()" },
		{ "imageUltraHQCheckBox", "stateChanged(int)" }, { "imageLockAspectCheckBox", "stateChanged(int)" },
		{ "antiAliasingComboBox", "currentIndexChanged(int)" }, { "mitchellBlurSpinBox", "valueChanged(double)" },
		{ "mitchellRingSpinBox", "valueChanged(double)" }, { "mitchellWidthSpinBox", "valueChanged(double)" },
		{ "UseOpenCLCheckBox", "stateChanged(int)" }, { "DoublePrecisionCheckBox", "stateChanged(int)" },
		{ "batchOutputDirButton", "clicked()" }, { "newRandomBatchButton", "clicked()" },
		{ "randomisePaletteButton", "clicked()" }, { "randomiseTransformsButton", "clicked()" },
		{ "randomiseShadersButton", "clicked()" }, { "randomiseSelectorsButton", "clicked()" } };
	// One control stands for the whole dock: if UseOpenCLCheckBox is absent,
	// DoublePrecisionCheckBox is excused too. If it is present, both must be connected like the
	// rest.
	const bool opencl_controls = w.findChild<QObject*>("UseOpenCLCheckBox") != nullptr;
	for(const auto& c : controls)
	{
		if(!opencl_controls && QByteArray(c.first).contains("CheckBox") &&
			(QByteArray(c.first).startsWith("UseOpenCL") || QByteArray(c.first).startsWith("DoublePrecision")))
			continue; // the OpenCL dock goes without an OpenCL library
		// The 2 marks a signal as SIGNAL() would, here added by hand because the signature comes
		// from the table at run time.
		QByteArray signal = QByteArray("2") + c.second;
		QByteArray signature = c.second;
		// The signature is cut at its bracket and joined again whole, so "imageWidthSpinBox" with
		// "valueChanged(int)" gives "1on_imageWidthSpinBox_valueChanged(int)". An object renamed
		// in the form without its slot fails here.
		const QByteArray slot = "1on_" + QByteArray(c.first) + "_" + signature.left(signature.indexOf('(')) +
			signature.mid(signature.indexOf('('));
		EXPECT_TRUE(connected(w.findChild<QObject*>(c.first), signal.constData(), &w, slot.constData())) << c.first << " " << c.second;
	}

	// Connections made by hand at construction.
	EXPECT_CONNECTED(w.graphicsView, setViewZoom(int), setViewZoom(int));
	EXPECT_CONNECTED(w.graphicsView, viewZoomed(int), onViewZoomed(int));
	EXPECT_CONNECTED(w.graphicsView, cameraUpdated(QPoint, int, int), cameraUpdated(QPoint, int, int));
	EXPECT_CONNECTED(w.graphicsView, imageZoomUpdated(int), imageZoomUpdated(int));
	EXPECT_CONNECTED(w.curveEditorWidget, curveUpdated(bool), paramsUpdatedNoRestartSlot(bool));
	EXPECT_CONNECTED(w.curveEditorWidget, curveUpdatedWithNumKnotsChanged(), paramsUpdatedNoRestartSlot());
	EXPECT_CONNECTED(w.funcSysTreeWidget, customContextMenuRequested(QPoint), funcSysTreeWidget_prepareMenu(QPoint));
	PaletteEditorWindow* palette = topLevel<PaletteEditorWindow>();
	EXPECT_CONNECTED(palette, paramsUpdatedSignal(bool), paramsUpdatedSlot(bool));
	AnimationEditorWindow* anim = w.getAnimationEditor();
	EXPECT_CONNECTED(anim, timeChanged(double), timeChanged(double));
	EXPECT_CONNECTED(anim, playPausePreview(double), playPausePreview(double));
	// Undo and redo asked for in the animation editor arrive at the same slots as the main
	// window's own actions; the world editor below does likewise.
	EXPECT_CONNECTED(anim, undoSignal(), on_actionUndo_triggered());
	EXPECT_CONNECTED(anim, redoSignal(), on_actionRedo_triggered());
	WorldEditorWindow* editor = topLevel<WorldEditorWindow>();
	EXPECT_CONNECTED(editor, paramsUpdatedSignal(bool), paramsUpdatedSlot(bool));
	EXPECT_CONNECTED(editor, rebuildNeededSignal(), rebuildNeededSlot());
	EXPECT_CONNECTED(editor, undoSignal(), on_actionUndo_triggered());
	EXPECT_CONNECTED(editor, redoSignal(), on_actionRedo_triggered());
	// Looked up as a child of the main window, unlike the editors and the browser, which are
	// top-level windows. A missing queue gives null, which connected() reports as a failure.
	BrowserRenderQueue* queue = w.findChild<BrowserRenderQueue*>();
	EXPECT_CONNECTED(queue, thumbRendersStarted(), thumbRendersStartedSlot());
	EXPECT_CONNECTED(queue, thumbRendersFinished(), thumbsRenderedSlot());
	ParamBrowserWindow* browser = topLevel<ParamBrowserWindow>();
	EXPECT_CONNECTED(browser, openIFSNode(Nebulith::WorldNodeIFSRef), openIFSNode(Nebulith::WorldNodeIFSRef));
	EXPECT_CONNECTED(browser, newRandomBatch(), on_actionNew_random_batch_triggered());
	EXPECT_CONNECTED(browser, randomisePalette(), on_actionRandomise_palette_triggered());
	EXPECT_CONNECTED(browser, randomiseTransforms(), on_actionRandomise_transforms_triggered());
	EXPECT_CONNECTED(browser, randomiseShaders(), on_actionRandomise_shaders_triggered());

	// Recent-file entries and the two timers.
	appSettings().setValue("MainWindow/recentFiles", QStringList({ "/a.nebx", "/b.nebx" }));
	// The setting was written directly, so the menu has to be rebuilt by hand before its entries
	// can be counted.
	w.buildRecentFileMenuSlot();
	ASSERT_EQ(w.menuRecentFile->actions().size(), 2);
	for(QAction* entry : w.menuRecentFile->actions())
		EXPECT_CONNECTED(entry, triggered(), recentFileTriggeredSlot());
	int ui = 0, preview = 0;
	// Only the window's direct children are searched, so timers inside its widgets do not count.
	// Each timer is tried against both slots, and the sums of 1 below mean that neither slot is
	// driven by two timers or by none.
	for(QTimer* timer : w.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
	{
		ui += connected(timer, SIGNAL(timeout()), &w, SLOT(timerEventUI())) ? 1 : 0;
		preview += connected(timer, SIGNAL(timeout()), &w, SLOT(realtimeUpdateTimer())) ? 1 : 0;
	}
	EXPECT_EQ(ui, 1);
	EXPECT_EQ(preview, 1);
}

TEST(MainWindowSlots, ShortSlotsOfTheTable)
{
	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	w.numRandomIFSSpinBox->setValue(5);
	// The spin box stores its value as soon as it changes; no OK or closing of the window is
	// needed.
	EXPECT_EQ(appSettings().value("MainWindow/num_randoms").toInt(), 5);
	w.actionWorld_editor->trigger();
	w.actionPalette_editor->trigger();
	w.actionAnimation_editor->trigger();
	EXPECT_TRUE(topLevel<WorldEditorWindow>()->isVisible());
	EXPECT_TRUE(topLevel<PaletteEditorWindow>()->isVisible());
	EXPECT_TRUE(w.getAnimationEditor()->isVisible());
	// The layout is disturbed first, one dock floating and the other hidden, so that the reset has
	// both a position and a visibility to restore.
	w.imagingDockWidget->setFloating(true);
	w.randomisationDockWidget->hide();
	w.actionReset_layout->trigger();
	EXPECT_FALSE(w.imagingDockWidget->isFloating());
	EXPECT_EQ(w.dockWidgetArea(w.imagingDockWidget), Qt::RightDockWidgetArea);
	EXPECT_EQ(w.dockWidgetArea(w.randomisationDockWidget), Qt::LeftDockWidgetArea);
	// isVisibleTo asks whether the dock would show if the main window did, so the result does not
	// hang on the window being on screen.
	EXPECT_TRUE(w.randomisationDockWidget->isVisibleTo(&w));

	// The world list: a cleared or non-top-level current item changes nothing.
	const size_t entries = w.getUndoList().size();
	w.funcSysTreeWidget->setCurrentItem(nullptr);
	EXPECT_EQ(w.getUndoList().size(), entries);

	// Thumbnails lower the render threads and put the remembered state back.
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	w.on_actionPause_triggered();
	// Both slots are called directly, so no thumbnail has to be rendered, and the priority is read
	// after each call.
	w.thumbRendersStartedSlot();
	EXPECT_EQ(w.getRenderControl().thread_priority.load(), int(MyThread::Priority_Lowest));
	w.thumbsRenderedSlot();
	EXPECT_EQ(w.getRenderControl().thread_priority.load(), int(MyThread::Priority_BelowNormal));
	appSettings().setValue("ask_before_close", false);
}

TEST(MainWindowSlots, RandomBatchesAndVariations)
{
	EXPECT_EQ(randomWorldImageSize(900, 768), 1024);
	// The expected sizes fit the first argument less 64, held between 480 and 960: 900 gives 836,
	// 500 would give 436 and is raised to 480, and 2000 would give 1936 and is cut to 960.
	EXPECT_EQ(emptyWorldImageSize(900), 836);
	EXPECT_EQ(randomWorldImageSize(500, 768), 1024);
	EXPECT_EQ(emptyWorldImageSize(500), 480);
	EXPECT_EQ(randomWorldImageSize(300, 768), 768);
	EXPECT_EQ(randomWorldImageSize(200, 576), 576);
	EXPECT_EQ(emptyWorldImageSize(300), 480);
	EXPECT_EQ(emptyWorldImageSize(2000), 960);

	WINDOW_FIXTURE(f);
	MainWindow& w = *f.window;
	w.actionRandomise_palette->trigger(); // no world: nothing
	EXPECT_TRUE(browsed().empty());

	// The smaller of the two boxes is the least number of iterators, whichever box holds it.
	w.numRandomIFSSpinBox->setValue(32);
	w.minRandomItersSpinBox->setValue(7);
	w.maxRandomItersSpinBox->setValue(3);
	w.actionNew_random_batch->trigger();
	std::vector<Nebulith::WorldNodeIFSRef> batch = browsed();
	// Must stop the test on failure: the first and last elements of counts are read below, and
	// batch[0] is opened later.
	ASSERT_EQ(batch.size(), 32u);
	std::set<int> counts;
	for(const Nebulith::WorldNodeIFSRef& ifs : batch)
		counts.insert(numIterators(ifs));
	// The set is sorted, so its ends are the smallest and largest counts. The batch has to reach
	// both 3 and 7, and of the five possible counts at most one may be absent.
	EXPECT_EQ(*counts.begin(), 3);
	EXPECT_EQ(*counts.rbegin(), 7);
	EXPECT_GE(counts.size(), 4u);
	EXPECT_TRUE(topLevel<ParamBrowserWindow>()->isVisible());

	// Very many iterators would need gigabytes of selector weights: refused with a message, nothing generated.
	w.maxRandomItersSpinBox->setValue(65536);
	ModalAnswers answers;
	// The answer has to be queued before the click, because the message box runs inside click()
	// and would otherwise wait for a user.
	answers.press(QMessageBox::Ok);
	w.newRandomBatchButton->click();
	ASSERT_EQ(answers.seen.size(), 1);
	// 65536 times 65536 is 4294967296, one more than an unsigned 32-bit number can hold, so the
	// product must be worked out in a wider type for this text to come out right.
	EXPECT_TRUE(answers.seen[0].startsWith("Random worlds of up to 65536 iterators would need 4294967296 selector weights"))
		<< answers.seen[0].toStdString();
	EXPECT_EQ(browsed().size(), 32u);
	w.maxRandomItersSpinBox->setValue(4);

	// A new empty world, and a browsed IFS opened: untitled, the recent files untouched.
	ScopedTempDir dir;
	AppWorlds::writeFile(dir.sub("a.nebx"), world());
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// The menu entry may appear only after on_openFractal has returned, so the test waits for it
	// before it takes the list that the later comparison uses.
	ASSERT_TRUE(waitFor([&] { return w.menuRecentFile->actions().size() == 1; }));
	const QStringList recent = appSettings().value("MainWindow/recentFiles").toStringList();
	// Stands in for a click on a thumbnail. The checks follow at once, so the world must already
	// be replaced when emit returns.
	emit topLevel<ParamBrowserWindow>()->openIFSNode(batch[0]);
	EXPECT_EQ(w.windowTitle(), "Untitled.nebx - Nebulith");
	EXPECT_EQ(numIterators(w.getWorld()->ifs_list[0]), numIterators(batch[0]));
	EXPECT_TRUE(w.isRendering());
	w.actionNew_empty_world->trigger();
	EXPECT_EQ(w.getWorld()->ifs_list[0]->name, "New empty world");
	EXPECT_EQ(numIterators(w.getWorld()->ifs_list[0]), 0);
	EXPECT_EQ(appSettings().value("MainWindow/recentFiles").toStringList(), recent);

	// Variations: the first is the current IFS unchanged; with a batch of one that is all.
	ASSERT_TRUE(w.on_openFractal(dir.sub("a.nebx")));
	// Kept as text before any action runs, so later changes to the nodes cannot alter what is
	// compared. A fresh write context for each call lets equal worlds give equal text.
	const std::string current = [&] {
		std::ostringstream s;
		Nebulith::XMLWriteContext context;
		w.getWorld()->ifs_list[0]->writeXML(s, 0, &context);
		return s.str();
	}();
	const auto text = [](const Nebulith::WorldNodeIFSRef& ifs) {
		std::ostringstream s;
		Nebulith::XMLWriteContext context;
		ifs->writeXML(s, 0, &context);
		return s.str();
	};
	w.numRandomIFSSpinBox->setValue(3);
	for(QAction* action : { w.actionRandomise_palette, w.actionRandomise_transforms, w.actionRandomise_shaders,
			w.actionRandomise_selectors })
	{
		action->trigger();
		const std::vector<Nebulith::WorldNodeIFSRef> variations = browsed();
		ASSERT_EQ(variations.size(), 3u) << action->objectName().toStdString();
		// This holds in all four rounds only if the actions fill the browser and leave the
		// window's own world alone; a changed world would make the next round's first entry
		// differ.
		EXPECT_EQ(text(variations[0]), current) << action->objectName().toStdString();
		EXPECT_NE(text(variations[1]), current) << action->objectName().toStdString();
		EXPECT_EQ(w.getRenderControl().getRequestedState(), int(ThreadState_Stopped));
	}
	w.numRandomIFSSpinBox->setValue(1);
	// Goes through the button instead of the action, so the button's own slot is exercised as
	// well.
	w.randomiseShadersButton->click();
	ASSERT_EQ(browsed().size(), 1u);
	EXPECT_EQ(text(browsed()[0]), current);
	appSettings().setValue("ask_before_close", false);
}
