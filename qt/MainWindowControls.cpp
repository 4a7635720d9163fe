// The main window's docks and menus: imaging and output controls, the world list and its context menu, the
// editor windows, the layout, and the About and settings dialogs.
#include "qt/MainWindow.h"

#include "qt/AboutDialog.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/FileDialogs.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/ProductLinks.h"
#include "qt/RenderHold.h"
#include "qt/SetNameDialog.h"
#include "qt/SettingsDialog.h"
#include "qt/WorldEditorWindow.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/Lock.h"
#include "utils/QtUtils.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <new>

using namespace Nebulith;

namespace
{

// Turns edits made in the docks, menus and dialogs into changes of the current world, then into
// the render work they call for. Size, supersampling and quality edits restart the render, filter
// edits rebuild the filter table and tone-map the samples already gathered, and other imaging
// values go through paramsUpdatedNoRestartSlot. The world list actions change world->ifs_list and
// have to keep the tree, current_ifs and current_ifs_index in agreement. Signal blockers stop a
// control that is set from code from running its own slot.
const char* const ANTIALIASING_MODES[4] = { "strong", "fine", "smooth", "mitchell-netravali" };

} // namespace

void MainWindow::on_actionSettings_triggered()
{
	SettingsDialog dialog(settings, executable_dir, appdata_dir);
	dialog.exec();
	// The render threads' copy of the setting is refreshed here whichever way the dialog was
	// closed.
	render_control.save_alpha = settings->value(saveAlphaSettingsKey(), false).toBool();
}

void MainWindow::on_actionAbout_triggered()
{
	AboutDialog dialog(this, productLink(*settings, ProductLink::WebSite));
	dialog.exec();
}

void MainWindow::on_actionWorld_editor_triggered()
{
	for(WorldEditorWindow* editor : world_editors)
	{
		editor->show();
		editor->raise();
	}
}

void MainWindow::on_actionPalette_editor_triggered()
{
	palette_editor->show();
	palette_editor->raise();
	palette_editor->updateViews();
}

void MainWindow::on_actionAnimation_editor_triggered()
{
	anim_editor->show();
	anim_editor->raise();
}

void MainWindow::on_actionReset_layout_triggered()
{
	// The order matters: the world browser enters the left area first, and the two docks added
	// with Qt::Vertical are then stacked in that area after it.
	const std::pair<QDockWidget*, Qt::DockWidgetArea> docks[] = { { imagingDockWidget, Qt::RightDockWidgetArea },
		{ worldBrowserDockWidget, Qt::LeftDockWidgetArea }, { renderSettingsDockWidget, Qt::LeftDockWidgetArea },
		{ randomisationDockWidget, Qt::LeftDockWidgetArea } };
	for(const auto& dock : docks)
	{
		dock.first->setFloating(false);
		if(dock.first == renderSettingsDockWidget || dock.first == randomisationDockWidget)
			addDockWidget(dock.second, dock.first, Qt::Vertical);
		else
			addDockWidget(dock.second, dock.first);
		dock.first->show();
	}
	for(WorldEditorWindow* editor : world_editors)
	{
		// Only direct children are docked again; a dock nested deeper belongs to another parent.
		for(QDockWidget* dock : editor->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
		{
			dock->setFloating(false);
			editor->addDockWidget(Qt::RightDockWidgetArea, dock);
			dock->show();
		}
		for(QToolBar* bar : editor->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
			bar->show();
	}
}

void MainWindow::on_numRandomIFSSpinBox_valueChanged(int value)
{
	settings->setValue("MainWindow/num_randoms", value);
}

// World list.

void MainWindow::on_funcSysTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
	// A null item, as when the list is cleared, and an item below the top level both give -1,
	// which leaves the render alone.
	const int row = current ? funcSysTreeWidget->indexOfTopLevelItem(current) : -1;
	if(row < 0)
		return;
	recordUndoPoint();
	if(restartRender(row, true))
		updateUIFromWorld();
	else
		stopRender();
}

void MainWindow::funcSysTreeWidget_prepareMenu(const QPoint& pos)
{
	// A click below the last item gives an invalid index whose row is -1, so the menu then offers
	// only the adding of worlds.
	const int row = funcSysTreeWidget->indexAt(pos).row();
	QMenu menu(this);
	struct Item
	{
		QString text, tip;
		const char* slot;
	};
	std::vector<Item> items;
	// Kept in one variable because the test in the loop compares pointers, not text; two separate
	// SLOT() strings need not share an address.
	const char* const removeSlot = SLOT(removeWorldActionTriggered());
	if(row >= 0)
	{
		items.push_back({ tr("&Edit Name"), tr("Edit the name of this world"), SLOT(editWorldNameActionTriggered()) });
		items.push_back({ tr("&Remove"), tr("Remove this world"), removeSlot });
	}
	items.push_back({ tr("&Add Worlds"), tr("Load one or more worlds from disk and to list"), SLOT(addWorldsActionTriggered()) });
	std::vector<QAction*> actions;
	for(const Item& item : items)
	{
		QAction* action = new QAction(item.text, this);
		action->setStatusTip(item.tip);
		// The row travels with the action, and worldListRowOfSender() reads it back when the slot
		// runs.
		action->setData(row);
		connect(action, SIGNAL(triggered()), this, item.slot);
		if(item.slot == removeSlot && world.nonNull() && world->ifs_list.size() < 2)
			action->setEnabled(false);
		menu.addAction(action);
		actions.push_back(action);
	}
	menu.exec(funcSysTreeWidget->viewport()->mapToGlobal(pos));
	// The window is the actions' parent, not the menu, so without this they would outlive the menu
	// and pile up with each opening.
	for(QAction* action : actions)
		action->deleteLater();
}

int MainWindow::worldListRowOfSender() const
{
	// sender() is set only while a slot runs from a signal, so a direct call gives -1, as does a
	// sender that is not an action.
	const QAction* action = qobject_cast<const QAction*>(sender());
	if(!action || world.isNull())
		return -1;
	const int row = action->data().toInt();
	// The row was stored when the menu opened, so it is checked against the list as it is now.
	return row >= 0 && row < int(world->ifs_list.size()) ? row : -1;
}

void MainWindow::editWorldNameActionTriggered()
{
	const int row = worldListRowOfSender();
	if(row < 0)
		return;
	SetNameDialog dialog;
	dialog.worldNameLineEdit->setText(toQString(world->ifs_list[size_t(row)]->name));
	dialog.worldNameLineEdit->selectAll();
	if(dialog.exec() != QDialog::Accepted)
		return;
	const QString name = dialog.worldNameLineEdit->text();
	world->ifs_list[size_t(row)]->name = fromQString(name);
	QTreeWidgetItemIterator it(funcSysTreeWidget);
	// The loop also ends at a null item, so a tree with fewer items than the world list is left
	// unchanged.
	for(int i = 0; i < row && *it; ++i)
		++it;
	if(*it)
		(*it)->setText(0, name);
	recordUndoPoint();
}

void MainWindow::removeWorldActionTriggered()
{
	const int row = worldListRowOfSender();
	// The last IFS stays: without one the window would have nothing to render or edit.
	if(row < 0 || world->ifs_list.size() < 2)
	{
		rebuildWorldList();
		// Without the blocker, selecting the item would run
		// on_funcSysTreeWidget_currentItemChanged, which records an undo point and restarts the
		// render.
		SignalBlocker blocker(funcSysTreeWidget);
		if(QTreeWidgetItem* item = funcSysTreeWidget->topLevelItem(current_ifs_index))
			funcSysTreeWidget->setCurrentItem(item);
		return;
	}
	// Decided before the erase, since afterwards the row stands for the next IFS or for none.
	const bool removes_current = world->ifs_list[size_t(row)].getPointer() == current_ifs.getPointer();
	world->ifs_list.erase(world->ifs_list.begin() + row);
	// With three worlds, removing row 2 leaves two and gives min(2, 1) = 1; removing row 0 gives
	// min(0, 1) = 0.
	if(removes_current)
	{
		// The IFS that takes the row's place, or the one before it when the last row went, is rendered and edited.
		const int index = std::min(row, int(world->ifs_list.size()) - 1);
		recordUndoPoint();
		if(restartRender(index, true))
			updateUIFromWorld();
		else
		{
			// When the restart fails, the window must not go on editing the removed IFS, so the
			// reference and the index are set by hand before the controls are filled.
			stopRender();
			current_ifs = world->ifs_list[size_t(index)];
			current_ifs_index = index;
			updateUIFromWorld();
		}
		return;
	}
	// The index follows the rendered IFS.
	for(size_t i = 0; i < world->ifs_list.size(); ++i)
		if(world->ifs_list[i].getPointer() == current_ifs.getPointer())
			current_ifs_index = int(i);
	recordUndoPoint();
	rebuildWorldList();
	SignalBlocker blocker(funcSysTreeWidget);
	if(QTreeWidgetItem* item = funcSysTreeWidget->topLevelItem(current_ifs_index))
		funcSysTreeWidget->setCurrentItem(item);
}

void MainWindow::addWorldsActionTriggered()
{
	// The hold lasts until the function returns, so it spans the file dialog and the loading. The
	// path that starts a render of its own dismisses it first.
	RenderHold hold(*this);
	const QStringList paths = askOpenFileNames(this, QString(), settings->value("MainWindow/lastWorldOpenedDir").toString(),
		"All supported formats (*.nebx *.flame);;Nebulith files (*.nebx);;Flam3 files (*.flame)");
	if(paths.isEmpty())
		return;
	const bool had_world = world.nonNull();
	// Gives the loop a root to append to; it is dropped again below if no world was loaded.
	if(!had_world)
		world = new WorldNodeRoot();
	for(const QString& path : paths)
	{
		const std::string file = fromQString(path);
		// Stored before loading, so the next dialog opens in this directory even if the file
		// fails.
		settings->setValue("MainWindow/lastWorldOpenedDir", toQString(FileUtils::getDirectory(file)));
		std::string error;
		try
		{
			WorldNodeRootRef loaded = loadWorldFile(file);
			for(const WorldNodeIFSRef& ifs : loaded->ifs_list)
				world->addIFS(ifs);
			// Skips the error report below, which is reached only from the two handlers.
			continue;
		}
		catch(Lumerin::Exception& e)
		{
			error = e.what();
		}
		catch(std::bad_alloc&)
		{
			error = "out of memory";
		}
		// What was appended stays; the list shows it and the render goes on as it was.
		reportError(toQString("Error while loading world: " + error));
		// The first failure ends the loop, and the remaining paths are not read.
		break;
	}
	if(world->ifs_list.empty())
	{
		if(!had_world)
			world = WorldNodeRootRef();
		rebuildWorldList();
		return;
	}
	if(!had_world)
	{
		// The first world added becomes the window's world.
		hold.dismiss();
		recordUndoPoint();
		if(restartRender(0, true))
			updateUIFromWorld();
		else
			stopRender();
		return;
	}
	recordUndoPoint(); // also for the worlds appended before a file that failed
	rebuildWorldList();
	SignalBlocker blocker(funcSysTreeWidget);
	if(QTreeWidgetItem* item = funcSysTreeWidget->topLevelItem(current_ifs_index))
		funcSysTreeWidget->setCurrentItem(item);
}

// Render settings.

void MainWindow::on_imageWidthSpinBox_valueChanged(int w)
{
	// While a value is being changed only the other box follows; the world is updated later, by
	// imageSizeEdited().
	if(imageLockAspectCheckBox->isChecked() && locked_aspect_width >= 1 && locked_aspect_height >= 1)
	{
		// Without the blocker the two slots would call each other, and rounding down would alter
		// the typed value. With 1920 x 1080 locked, a width of 1000 gives 562, and 562 would send
		// back 999.
		SignalBlocker blocker(imageHeightSpinBox);
		imageHeightSpinBox->setValue(int(int64_t(w) * locked_aspect_height / locked_aspect_width));
	}
}

void MainWindow::on_imageHeightSpinBox_valueChanged(int h)
{
	if(imageLockAspectCheckBox->isChecked() && locked_aspect_width >= 1 && locked_aspect_height >= 1)
	{
		SignalBlocker blocker(imageWidthSpinBox);
		// The product is formed in 64 bits, since two large sizes can overflow an int before the
		// division.
		imageWidthSpinBox->setValue(int(int64_t(h) * locked_aspect_width / locked_aspect_height));
	}
}

void MainWindow::imageSizeEdited(bool width_edited)
{
	if(current_ifs.isNull() || current_ifs->imaging.isNull() || current_ifs->imaging->image_width.isNull() ||
		current_ifs->imaging->image_height.isNull())
		return;
	WorldNodeImaging& imaging = *current_ifs->imaging;
	const int value = (width_edited ? imageWidthSpinBox : imageHeightSpinBox)->value();
	// editingFinished also fires when the box merely loses focus. Comparing with the histogram's
	// size keeps that from restarting the render and adding an undo point.
	if(uint32_t(value) == (width_edited ? histogram.width : histogram.height))
		return;
	(width_edited ? imaging.image_width : imaging.image_height)->value = value;
	// The other dimension has to be written to the world here as well, because its box is set with
	// signals blocked and no slot would do it.
	if(imageLockAspectCheckBox->isChecked() && locked_aspect_width > 0 && locked_aspect_height > 0)
	{
		const int other = width_edited ? int(int64_t(value) * locked_aspect_height / locked_aspect_width)
			: int(int64_t(value) * locked_aspect_width / locked_aspect_height);
		(width_edited ? imaging.image_height : imaging.image_width)->value = other;
		QSpinBox* box = width_edited ? imageHeightSpinBox : imageWidthSpinBox;
		SignalBlocker blocker(box);
		box->setValue(other);
	}
	recordUndoPoint();
	// The index is unchanged, so the same IFS starts again at the new size; if that fails, the
	// render is stopped.
	if(!restartRender(current_ifs_index, true))
		stopRender();
}

void MainWindow::on_imageWidthSpinBox_editingFinished()
{
	imageSizeEdited(true);
}

void MainWindow::on_imageHeightSpinBox_editingFinished()
{
	imageSizeEdited(false);
}

void MainWindow::on_imageSupersampleSpinBox_editingFinished()
{
	// An unchanged value returns here, so leaving the box without an edit keeps the samples
	// gathered so far.
	if(current_ifs.isNull() || current_ifs->imaging.isNull() || current_ifs->imaging->image_aa_level.isNull() ||
		imageSupersampleSpinBox->value() == current_ifs->imaging->image_aa_level->value)
		return;
	current_ifs->imaging->image_aa_level->value = imageSupersampleSpinBox->value();
	recordUndoPoint();
	if(!restartRender(current_ifs_index, true))
		stopRender();
}

void MainWindow::on_imageUltraHQCheckBox_stateChanged(int)
{
	if(current_ifs.isNull() || current_ifs->imaging.isNull())
		return;
	const int quality = imageUltraHQCheckBox->isChecked() ? 1 : 0;
	// An imaging node may lack this setting; it then gets a new node instead of the edit being
	// ignored.
	if(current_ifs->imaging->image_quality.isNull())
		current_ifs->imaging->image_quality = new WorldNodeInt("image_quality", quality);
	else
		current_ifs->imaging->image_quality->value = quality;
	recordUndoPoint();
	if(!restartRender(current_ifs_index, true))
		stopRender();
}

void MainWindow::on_imageLockAspectCheckBox_stateChanged(int state)
{
	// The ratio is taken once, when the box is ticked, and later sizes are derived from this pair,
	// so rounding does not build up from edit to edit. Unticking stores zeros, which the size
	// slots read as no lock.
	locked_aspect_width = state == Qt::Checked ? imageWidthSpinBox->value() : 0;
	locked_aspect_height = state == Qt::Checked ? imageHeightSpinBox->value() : 0;
}

void MainWindow::on_antiAliasingComboBox_currentIndexChanged(int index)
{
	if(current_ifs.isNull() || current_ifs->imaging.isNull())
		return;
	WorldNodeImaging& imaging = *current_ifs->imaging;
	// The threads are stopped before the nodes are replaced; rebuildFilterTableFromControls()
	// requests rendering again when there are cells.
	setThreadStateBlocking(ThreadState_Stopped);
	// The combo box index is also the index into ANTIALIASING_MODES. A value outside 0 to 3, such
	// as -1 for a box with no selection, becomes 0.
	const int kind = index >= 0 && index <= 3 ? index : 0;
	imaging.antialiasing_mode = new WorldNodeString("antialiasing_mode", ANTIALIASING_MODES[kind]);
	if(kind == 3)
	{
		// The three parameters are written only for this mode; another mode leaves those already
		// in the node as they are, and the spin boxes keep their values.
		imaging.mitchell_netravali_blur = new WorldNodeReal("mitchell_netravali_blur", mitchellBlurSpinBox->value());
		imaging.mitchell_netravali_ring = new WorldNodeReal("mitchell_netravali_ring", mitchellRingSpinBox->value());
		imaging.mitchell_netravali_width = new WorldNodeReal("mitchell_netravali_width", mitchellWidthSpinBox->value());
	}
	showMitchellNetravaliSettings(kind == 3);
	rebuildFilterTableFromControls(true);
}

void MainWindow::showMitchellNetravaliSettings(bool show)
{
	MNSettingsWidget->setVisible(show);
	// The dock has a fixed height with room for the row (its own height and one spacing) in every mode: showing
	// the row squeezes no box, and the dock never changes height, so it covers no other dock and the window
	// keeps its size (the docks below it would not move for a dock that grew in place).
	const int height = render_settings_dock_height + MNSettingsWidget->sizeHint().height() +
		std::max(0, verticalLayout_9->spacing());
	// Switching between modes asks for the same height each time, so after the first call the
	// dock's limits are normally left alone.
	if(renderSettingsDockWidget->minimumHeight() == height && renderSettingsDockWidget->maximumHeight() == height)
		return;
	renderSettingsDockWidget->setMinimumHeight(height);
	renderSettingsDockWidget->setMaximumHeight(height);
}

void MainWindow::mitchellNetravaliValueChanged(WorldNodeRealRef WorldNodeImaging::*parameter, const char* name, double value)
{
	if(current_ifs.isNull() || current_ifs->imaging.isNull())
		return;
	setThreadStateBlocking(ThreadState_Stopped);
	// An imaging node that never used the filter gets the parameter, as the filter's mode box gives it.
	WorldNodeRealRef& real = (*current_ifs->imaging).*parameter;
	if(real.isNull())
		real = new WorldNodeReal(name, value);
	else
		real->value = value;
	// During a drag the image follows each step but no undo point is recorded, so the undo list
	// does not fill with intermediate values.
	rebuildFilterTableFromControls(!senderIsDragging());
}

void MainWindow::rebuildFilterTableFromControls(bool record_undo)
{
	if(histogram.cells != nullptr)
	{
		const int index = antiAliasingComboBox->currentIndex();
		// The table is rebuilt in place, so accumulation_lock keeps code that takes the same lock
		// from using a half-built one.
		Lock lock(histogram.accumulation_lock);
		histogram.buildFilterTable(uint32_t(index >= 0 && index <= 3 ? index : 0), mitchellBlurSpinBox->value(),
			mitchellRingSpinBox->value(), mitchellWidthSpinBox->value());
	}
	// The undo point does not depend on the histogram: the edit is recorded even when there are no
	// cells to show it with.
	if(record_undo)
		recordUndoPoint();
	// Only the image is made again: the samples stay.
	if(histogram.cells != nullptr)
	{
		// The callers have left the threads stopped, and updateImage() saves the requested state
		// before tone-mapping. Requesting ThreadState_Render first makes that the saved state
		// instead of ThreadState_Stopped.
		setThreadState(ThreadState_Render);
		updateImage();
	}
}

void MainWindow::on_mitchellBlurSpinBox_valueChanged(double value)
{
	mitchellNetravaliValueChanged(&WorldNodeImaging::mitchell_netravali_blur, "mitchell_netravali_blur", value);
}

void MainWindow::on_mitchellRingSpinBox_valueChanged(double value)
{
	mitchellNetravaliValueChanged(&WorldNodeImaging::mitchell_netravali_ring, "mitchell_netravali_ring", value);
}

void MainWindow::on_mitchellWidthSpinBox_valueChanged(double value)
{
	mitchellNetravaliValueChanged(&WorldNodeImaging::mitchell_netravali_width, "mitchell_netravali_width", value);
}

void MainWindow::on_batchOutputDirButton_clicked()
{
	const QString dir = askDirectory(this, tr("Select output directory"), settings->value("MainWindow/lastOutputDir").toString());
	// An empty path means the dialog was cancelled; the earlier directory stays in the box and in
	// the settings.
	if(dir.isEmpty())
		return;
	batchOutputDirLineEdit->setText(dir);
	settings->setValue("MainWindow/lastOutputDir", dir);
}

// Imaging.

bool MainWindow::senderIsDragging() const
{
	// sender() still names the box when a slot calls a helper that calls this function. For
	// another kind of sender the cast gives null and the result is false, so the callers record an
	// undo point at once.
	const LumerinDoubleSpinBox* box = qobject_cast<const LumerinDoubleSpinBox*>(sender());
	return box && box->isDragging();
}

void MainWindow::setImagingReal(WorldNodeRealRef WorldNodeImaging::*parameter, double value)
{
	// Unlike mitchellNetravaliValueChanged(), which creates an absent parameter, this ignores the
	// edit when the node has none.
	if(current_ifs.isNull() || current_ifs->imaging.isNull() || ((*current_ifs->imaging).*parameter).isNull())
		return;
	setThreadStateBlocking(ThreadState_Stopped);
	((*current_ifs->imaging).*parameter)->value = value;
	// A change made while dragging is applied without an undo point.
	paramsUpdatedNoRestartSlot(!senderIsDragging());
}

void MainWindow::setBackgroundComponent(int component, double value)
{
	if(current_ifs.isNull() || current_ifs->imaging.isNull() || current_ifs->imaging->background_colour.isNull())
		return;
	setThreadStateBlocking(ThreadState_Stopped);
	// The component is used directly as an index; the callers pass 0 for red, 1 for green and 2
	// for blue.
	current_ifs->imaging->background_colour->values[component] = value;
	paramsUpdatedNoRestartSlot(!senderIsDragging());
}

void MainWindow::on_flam3BackgroundRedSpinBox_valueChanged(double value)
{
	setBackgroundComponent(0, value);
}

void MainWindow::on_flam3BackgroundGreenSpinBox_valueChanged(double value)
{
	setBackgroundComponent(1, value);
}

void MainWindow::on_flam3BackgroundBlueSpinBox_valueChanged(double value)
{
	setBackgroundComponent(2, value);
}

void MainWindow::on_flam3BrightnessSpinBox_valueChanged(double value)
{
	setImagingReal(&WorldNodeImaging::brightness, value);
}

void MainWindow::on_flam3InvGammaSpinBox_valueChanged(double value)
{
	setImagingReal(&WorldNodeImaging::flam3_gamma, value);
}

void MainWindow::on_flam3VibrancySpinBox_valueChanged(double value)
{
	setImagingReal(&WorldNodeImaging::flam3_vibrancy, value);
}

void MainWindow::on_flam3GammaThreshSpinBox_valueChanged(double value)
{
	setImagingReal(&WorldNodeImaging::flam3_gamma_linear_threshold, value);
}

void MainWindow::on_flam3HighlightPowerSpinBox_valueChanged(double value)
{
	setImagingReal(&WorldNodeImaging::flam3_highlight_power, value);
}

void MainWindow::on_flam3HighlightPowerCheckBox_stateChanged(int state)
{
	setImagingBool(&WorldNodeImaging::flam3_use_highlight_power, "flam3_use_highlight_power", state == Qt::Checked);
}

void MainWindow::on_applyBackgroundCurvesCheckBox_stateChanged(int state)
{
	setImagingBool(&WorldNodeImaging::apply_bg_before_curves, "apply_bg_before_curves", state == Qt::Checked);
}

void MainWindow::setImagingBool(WorldNodeBoolRef WorldNodeImaging::*parameter, const char* name, bool value)
{
	if(current_ifs.isNull() || current_ifs->imaging.isNull())
		return;
	// The member is then given a new node, which works whether or not the setting existed before.
	setThreadStateBlocking(ThreadState_Stopped);
	(*current_ifs->imaging).*parameter = new WorldNodeBool(name, value);
	// A check box has no drag, so each change becomes an undo step.
	paramsUpdatedNoRestartSlot(true);
}

void MainWindow::on_outputChannelComboBox_currentIndexChanged(int index)
{
	// Five entries are accepted: 0 for the overall curve and 1 to 4 for the channels. A box with
	// no selection gives -1 and leaves the editor on its current curve.
	if(current_ifs.isNull() || current_ifs->imaging.isNull() || index < 0 || index > 4)
		return;
	// Entries 1, 2, 3 and 4 pick elements 0, 5, 10 and 15 of matrix_curves, as 5 * (index - 1)
	// steps one row and one column at a time.
	const WorldNodeImaging& imaging = *current_ifs->imaging;
	// Channel c is on the diagonal of the row-major 4 x 4 matrix.
	curveEditorWidget->setCurve(index == 0 ? imaging.overall_curve : imaging.matrix_curves[5 * (index - 1)], false);
	curveEditorWidget->update();
}

void MainWindow::on_channelResetButton_clicked()
{
	// The editor is reset even without a current IFS; the undo point and the new image need one.
	curveEditorWidget->resetCurve();
	curveEditorWidget->update();
	if(current_ifs.nonNull())
	{
		paramsUpdatedNoRestartSlot(true);
		// updateImage() runs updateAnimation() on the imaging node's curves before it tone-maps,
		// so the image is made again from the samples already gathered.
		updateImage();
	}
}
