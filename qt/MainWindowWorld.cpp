// World loading, checking, pasting and the undo history of the main window.
#include "qt/MainWindow.h"

#include "qt/AnimationEditorWindow.h"
#include "qt/WorldCheck.h"
#include "lang/frontend/BaseException.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/QtUtils.h"
#include "utils/StringUtils.h"
#include "world/WorldDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QSettings>
#include <iostream>
#include <new>

using namespace Nebulith;

// Replaces the window's world from a file, the clipboard or the undo history. A new world is first
// read into a local reference, so one that cannot be read leaves the old world in place. It then
// becomes the window's world and is started through restartRender, or startBatchAt for a batch,
// and updateUIFromWorld follows if that succeeds. The undo history holds whole worlds as text,
// with undo_index at the entry on screen. Opening a file begins a new history, while pasting adds
// to the present one.
void MainWindow::on_actionOpen_triggered()
{
	// Put back on both ways of cancelling, so that looking at the dialog does not end a running
	// render.
	const int32_t remembered = render_control.getRequestedState();
	setThreadStateBlocking(ThreadState_Stopped);
	const QString dir = settings->value("MainWindow/lastWorldOpenedDir").toString();
	const QString path = QFileDialog::getOpenFileName(this, tr("Open"), dir,
		"All supported formats (*.nebx *.flame);;Nebulith files (*.nebx);;Flam3 files (*.flame)");
	if(path.isEmpty())
	{
		setThreadState(ThreadState(remembered));
		return;
	}
	// Asked only after a file is chosen, so cancelling the file dialog brings no question about
	// edits.
	if(!mayDiscardEdits())
	{
		setThreadState(ThreadState(remembered));
		return;
	}
	settings->setValue("MainWindow/lastWorldOpenedDir", toQString(FileUtils::getDirectory(fromQString(path))));
	on_openFractal(fromQString(path));
}

void MainWindow::openFileOSX(QString path)
{
	// State files are passed over whatever the case of their extension, as they hold no world.
	if(path.isEmpty() || path.toLower().endsWith(".lyc"))
		return;
	if(mayDiscardEdits())
		on_openFractal(fromQString(path));
}

// Returns whether the render started. False can also mean that the world was loaded and is now the
// window's world but could not be rendered.
bool MainWindow::on_openFractal(const std::string& path)
{
	try
	{
		setThreadStateBlocking(ThreadState_Stopped);
		rendering = false;

		WorldNodeRootRef loaded;
		try
		{
			loaded = loadWorldFile(path);
		}
		catch(Lumerin::Exception& e)
		{
			reportError(toQString("Error while loading world: " + e.what()));
			return false;
		}

		world = loaded;
		addRecentFile(toQString(path));
		anim_editor->resetTimeControls();
		// The history restarts with the loaded world as entry 0, so undo cannot lead back into the
		// previous file.
		undo_list.clear();
		undo_index = -1;
		recordUndoPoint();

		const bool started = batchSaving() ? startBatchAt(0) : restartRender(0, true);
		if(started)
			updateUIFromWorld();
		else
			killThreads();

		// Set even if the render did not start, because the window now holds this file's world.
		setCurrentFile(path);
		rememberWorldAsSaved();
		return started;
	}
	catch(std::bad_alloc&)
	{
		reportError("Error while loading world: out of memory.");
		return false;
	}
}

WorldNodeRootRef MainWindow::loadWorldFile(const std::string& path)
{
	std::unique_ptr<Flam3ImportResult> imported;
	// Leaves its result in imported, which stays null when the loader does not call it. That is
	// how the code below tells a flame from a native world.
	const Flam3DocumentImporter importer = [&](const TiXmlDocument& doc, WorldNodeRootRef& root_out) {
		imported.reset(new Flam3ImportResult());
		if(!importFlam3(*imported, doc, *transform_registry, reserved_xform_attribute_names))
			return false;
		root_out = imported->root;
		return root_out.nonNull();
	};
	// Qualified because the plain name would find this member function.
	WorldNodeRootRef loaded = Nebulith::loadWorldFile(path, importer);
	// A world without IFS would replace the window's world with nothing to render or edit.
	if(loaded->ifs_list.empty())
		throw Lumerin::Exception(hasExtension(path, "flame") ? "Error: \"" + path + "\" holds no flame element."
			: "Error: \"" + path + "\" holds no IFS.");
	checkWorld(loaded, transform_registry);
	if(imported)
	{
		// What the import could not carry over goes to the console, where a silent run shows it too.
		for(const Flam3FlameReport& report : imported->reports)
			std::cout << report.warningText() << std::flush;
		// Kept only after the checks have passed, so a failed load leaves the previous import
		// result in place.
		flam3_import_result = std::move(imported);
	}
	return loaded;
}

// Fails in two ways: an import that fails gives an empty reference, and other bad text throws. The
// caller must handle both.
WorldNodeRootRef MainWindow::loadWorldFromXMLText(const std::string& text)
{
	std::unique_ptr<Flam3ImportResult> imported;
	bool flame_failed = false;
	const Flam3DocumentImporter importer = [&](const TiXmlDocument& doc, WorldNodeRootRef& root_out) {
		imported.reset(new Flam3ImportResult());
		const bool ok = importFlam3(*imported, doc, *transform_registry, reserved_xform_attribute_names) &&
			imported->root.nonNull();
		if(ok)
			root_out = imported->root;
		else
			flame_failed = true;
		return ok;
	};
	WorldNodeRootRef loaded;
	try
	{
		loaded = loadWorldFromText(text, importer);
	}
	catch(Lumerin::Exception&)
	{
		// The loader may throw because the importer returned false; that case is swallowed here
		// and answered by the empty reference. Any other exception goes on to the caller.
		if(!flame_failed)
			throw;
	}
	if(flame_failed)
	{
		if(silent)
			std::cout << "Error: Failed to load flame XML from clipboard.\n" << std::endl;
		return WorldNodeRootRef();
	}
	if(imported)
		flam3_import_result = std::move(imported);
	return loaded;
}

void MainWindow::on_actionPaste_triggered()
{
	try
	{
		last_pasted_text = QApplication::clipboard()->text(QClipboard::Clipboard);
		WorldNodeRootRef pasted;
		try
		{
			pasted = loadWorldFromXMLText(fromQString(last_pasted_text));
		}
		catch(Lumerin::Exception& e)
		{
			reportError(toQString("Error while loading world: " + e.what()));
			return;
		}
		// A flame that fails to import leaves the current world in place.
		if(pasted.isNull())
		{
			reportError("Error while loading world: Failed to load flame XML from clipboard.");
			return;
		}
		if(pasted->ifs_list.empty())
		{
			reportError("Error while loading world: Error: The clipboard text holds no IFS.");
			return;
		}
		// Asked before setCurrentFile and the change of world, because answering Save writes the
		// old world and proposes its own path.
		if(!mayDiscardEdits())
			return;
		// The pasted world is untitled: saving it must not propose, or replace, the file of the world it replaces.
		setCurrentFile(std::string());
		world = pasted;
		// Added to the existing history, so undo can bring back the world that was replaced.
		recordUndoPoint();
		if(restartRender(0, true))
			updateUIFromWorld();
		else
			stopRender();
		rememberWorldAsSaved();
	}
	catch(std::bad_alloc&)
	{
		reportError("Error while loading world: out of memory.");
	}
}

// Does nothing if either reference is empty. The leading :: picks the free function over this
// member.
void MainWindow::checkWorld(WorldNodeRootRef& world_, TransformRegistryRef& registry)
{
	if(world_.nonNull() && registry.nonNull())
		::checkWorld(*world_, *registry);
}

// Call after the world has changed, not before: the entry at undo_index is meant to equal the
// world on screen.
void MainWindow::recordUndoPoint()
{
	if(world.isNull())
		return;
	std::string text = worldToText(*world);
	// A world equal to the current entry (a finished edit that changed nothing) is no new step.
	if(undo_index >= 0 && undo_index < int(undo_list.size()) && undo_list[size_t(undo_index)] == text)
		return;
	// A new step after undoing drops the entries that could have been redone. With 5 entries and
	// undo_index 2, the list shrinks to 3, grows to 4 and the index becomes 3.
	if(undo_index >= 0 && int(undo_list.size()) > undo_index + 1)
		undo_list.resize(size_t(undo_index) + 1);
	undo_list.push_back(std::move(text));
	undo_index = int(undo_list.size()) - 1;
}

namespace
{

// The world of an undo entry, or empty when the entry does not read as a world.
WorldNodeRootRef worldFromUndoEntry(const std::string& text)
{
	try
	{
		// No importer is passed, since the entries come from worldToText and are not flames.
		WorldNodeRootRef loaded = loadWorldFromText(text);
		return loaded;
	}
	catch(Lumerin::Exception&)
	{
		return WorldNodeRootRef();
	}
}

} // namespace

void MainWindow::on_actionUndo_triggered()
{
	// Entry 0 is the oldest and has nothing before it; the index of an empty history, -1, is
	// refused by the same test.
	if(undo_index <= 0 || undo_index >= int(undo_list.size()))
		return;
	WorldNodeRootRef loaded = worldFromUndoEntry(undo_list[size_t(undo_index) - 1]);
	if(loaded.isNull())
	{
		std::cout << "Error while undoing, xml_root_elem was NULL" << std::endl;
		return;
	}
	// Moved only once the entry has been read, so a failure leaves index and world in step. No
	// undo point is recorded, which keeps the later entries for redo.
	--undo_index;
	world = loaded;
	// The restored world may have fewer IFS: with index 3 and only 2 of them, the first is shown.
	const int index = current_ifs_index < int(world->ifs_list.size()) ? current_ifs_index : 0;
	if(restartRender(index, true))
		updateUIFromWorld();
	else
		stopRender();
}

void MainWindow::on_actionRedo_triggered()
{
	// Refused at the newest entry: with 4 entries and undo_index 3, 3 + 1 >= 4 holds.
	if(undo_list.empty() || undo_index + 1 >= int(undo_list.size()))
		return;
	WorldNodeRootRef loaded = worldFromUndoEntry(undo_list[size_t(undo_index) + 1]);
	if(loaded.isNull())
		return;
	++undo_index;
	world = loaded;
	const int index = current_ifs_index < int(world->ifs_list.size()) ? current_ifs_index : 0;
	// Rebuilds because the world was read anew from text. A failed start stops the threads but
	// keeps the restored world, so a further undo or redo remains possible.
	if(restartRender(index, true))
		updateUIFromWorld();
	else
		stopRender();
}
