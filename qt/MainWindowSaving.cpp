// Saving of the main window: the world file, the clipboard copies, the image and the render state.
#include "qt/MainWindow.h"

#include "qt/FileDialogs.h"
#include "qt/RenderHold.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/Lock.h"
#include "utils/QtUtils.h"
#include "world/WorldDocument.h"
#include "world/WorldXML.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QSettings>
#include <cmath>
#include <new>
#include <sstream>

using namespace Nebulith;

namespace
{

// Writes the world, the rendered image and the render state to files, copies the world or the
// picture to the clipboard, and reads a render state back. The actions that ask for a file take a
// RenderHold before the dialog opens and keep it until they return. Chosen folders and paths go
// into the settings, from which the next dialog's proposal is made. saveWorldAs also moves the
// window to the new file and renews the text that unsaved edits are measured against.
const char* const SAVE_WORLD_FAILED =
	"Could not open file for writing, please check access permissions for the selected location.";

// The file name without its last dot and extension.
std::string withoutExtension(const std::string& name)
{
	// Only the last dot counts: "a.b.nebx" becomes "a.b", and a name without a dot is returned
	// whole.
	const size_t dot = name.rfind('.');
	return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

// Saving the same world's image again proposes the same file. For another world it is the last
// image's folder with the world's name: after /img/a.png, the world /w/b.nebx gives b in /img. The
// extension is left to the dialog.
std::string proposedImagePath(const std::string& last_image_path, const std::string& last_image_world_path,
	const std::string& current_world_path)
{
	if(last_image_world_path == current_world_path && !last_image_path.empty())
		return last_image_path;
	return FileUtils::join(FileUtils::getDirectory(last_image_path),
		withoutExtension(FileUtils::getFilename(current_world_path)));
}

// An untitled world has no folder of its own, so the last one used is proposed. Otherwise the path
// is made absolute, so a relative path given at the start still leads to the world's own folder.
std::string proposedWorldPath(const std::string& current_file_path, bool untitled, const std::string& last_folder)
{
	if(untitled)
		return FileUtils::join(last_folder, FileUtils::getFilename(current_file_path));
	return fromQString(QFileInfo(toQString(current_file_path)).absoluteFilePath());
}

// An empty path marks the world as untitled. current_file_path still gets a name then, since the
// window title and the save proposals are made from it.
void MainWindow::setCurrentFile(const std::string& path)
{
	untitled = path.empty();
	current_file_path = untitled ? "Untitled.nebx" : path;
	setWindowTitle(toQString(FileUtils::getFilename(current_file_path)) + " - Nebulith");
}

// Goes through the dialog even when the world already has a file, so a save always passes the
// user's choice of name.
void MainWindow::on_actionSave_triggered()
{
	saveWorldAs();
}

// True only once the file is written. mayDiscardEdits depends on this: a cancelled or failed save
// must keep the edited world in the window.
bool MainWindow::saveWorldAs()
{
	if(current_ifs.isNull() || world.isNull())
		return false;
	try
	{
		RenderHold hold(*this);
		const std::string proposed = proposedWorldPath(current_file_path, untitled,
			fromQString(settings->value("MainWindow/lastWorldOpenedDir").toString()));
		// Only ever a world file: an imported flam3 file is proposed, and kept, under its own name.
		const QString chosen = askSaveFileNameOfKind(this, tr("Save"), toQString(proposed), tr("Nebulith files (*.nebx)"), "nebx");
		if(chosen.isEmpty())
			return false;
		const std::string path = fromQString(chosen);
		settings->setValue("MainWindow/lastWorldOpenedDir", toQString(FileUtils::getDirectory(path)));
		try
		{
			saveWorldFile(*world, path); // replaces the file as a whole; a failure leaves the old one
		}
		catch(Lumerin::Exception& e)
		{
			reportError(toQString(std::string(SAVE_WORLD_FAILED) + "\n" + e.what()));
			return false;
		}
		// Reached only after a successful write, so a failure leaves the window with its old file
		// name and its edits still counted as unsaved.
		setCurrentFile(path);
		addRecentFile(chosen);
		rememberWorldAsSaved();
		return true;
	}
	catch(std::bad_alloc&)
	{
		reportError(toQString(std::string(SAVE_WORLD_FAILED) + "\nout of memory"));
		return false;
	}
}

void MainWindow::on_actionCopy_triggered()
{
	if(current_ifs.isNull())
		return;
	std::ostringstream stream;
	XMLWriteContext context;
	// Writes the current IFS alone, not the other entries of the world's list.
	current_ifs->writeXML(stream, 0, &context);
	QApplication::clipboard()->setText(toQString(stream.str()), QClipboard::Clipboard);
}

void MainWindow::on_actionCopy_image_to_clipboard_triggered()
{
	// Takes the picture as displayed, so no world is needed and nothing is rendered for it.
	QApplication::clipboard()->setPixmap(pixmap_item->pixmap(), QClipboard::Clipboard);
}

void MainWindow::on_actionSave_image_triggered()
{
	if(current_ifs.isNull())
		return;
	RenderHold hold(*this);
	const std::string last_image = fromQString(settings->value("MainWindow/lastImageSavedPath").toString());
	const std::string last_world = fromQString(settings->value("MainWindow/lastImageSavedWorldPath").toString());
	const std::string proposed = proposedImagePath(last_image, last_world, current_file_path);
	const QString chosen = askSaveFileName(this, tr("Save File"), toQString(proposed), "Image file (*.png)", "png");
	// The refusal comes before the settings are stored, so the world file is not proposed as an
	// image next time.
	if(chosen.isEmpty() || refuseImageOverWorld(fromQString(chosen)))
		return;
	// Stored as a pair, since proposedImagePath reuses the image path only for the world it was
	// saved with. They are kept even if writing fails, so a second try proposes the same file.
	settings->setValue("MainWindow/lastImageSavedPath", chosen);
	settings->setValue("MainWindow/lastImageSavedWorldPath", toQString(current_file_path));
	std::string error;
	bool saved = false;
	try
	{
		saved = writeImagePNG(chosen, error);
	}
	catch(std::bad_alloc&)
	{
		error = "out of memory";
	}
	if(!saved)
		reportError(toQString("Failed to save image \"" + fromQString(chosen) + "\": " + error));
}

// Returns true when the image must not be written; the user has then already been told.
bool MainWindow::refuseImageOverWorld(const std::string& image_path)
{
	// The image replaces its file as a whole: written over the world file, by its path or through a link, it would
	// destroy the world.
	if(!FileUtils::isSameFile(image_path, current_file_path))
		return false;
	reportError(toQString("Error: The image path \"" + image_path + "\" is the world file itself; the image is not saved."));
	return true;
}

void MainWindow::on_actionSave_state_triggered()
{
	if(current_ifs.isNull())
	{
		reportError("You must have a world file open before saving state.");
		return;
	}
	RenderHold hold(*this);
	const QString filter = "Nebulith state file (*.lyc)";
	const QString chosen = askSaveFileName(this, tr("Save state"), settings->value("MainWindow/lastLycOpenedDir").toString(),
		filter, "lyc");
	if(chosen.isEmpty())
		return;
	const std::string path = fromQString(chosen);
	settings->setValue("MainWindow/lastLycOpenedDir", toQString(FileUtils::getDirectory(path)));
	// The counter is copied under the lock its users share, and the lock is released before the
	// slow writing of the file. Stored with the histogram, it lets a restored render continue the
	// sample sequence instead of repeating it.
	uint64_t counter;
	{
		Lock lock(sobol.lock);
		counter = sobol.next_block;
	}
	try
	{
		histogram.writeStateFile(path, counter); // replaces the file as a whole
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString("Error while saving state: " + e.what()));
	}
	catch(std::bad_alloc&)
	{
		reportError("Error while saving state: out of memory.");
	}
}

void MainWindow::on_actionRestore_state_triggered()
{
	if(current_ifs.isNull())
	{
		reportError("You must have a world file open before restoring state.");
		return;
	}
	RenderHold hold(*this);
	const QString chosen = askOpenFileName(this, tr("Restore state"),
		settings->value("MainWindow/lastLycOpenedDir").toString(), tr("Nebulith state files (*.lyc)"));
	if(chosen.isEmpty())
		return;
	const std::string path = fromQString(chosen);
	settings->setValue("MainWindow/lastLycOpenedDir", toQString(FileUtils::getDirectory(path)));
	try
	{
		// Fills both the histogram and the sample sequence. After a failure the controls below are
		// left alone.
		histogram.readStateFile(path, sobol);
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString("Error while restoring state: " + e.what()));
		return;
	}
	catch(std::bad_alloc&)
	{
		reportError("Error while restoring state: out of memory.");
		return;
	}
	// The aspect lock is off while both sizes are set, or setting the width could change the
	// height before it gets its own value.
	imageLockAspectCheckBox->setChecked(false);
	imageWidthSpinBox->setValue(int(histogram.width));
	imageHeightSpinBox->setValue(int(histogram.height));
	imageLockAspectCheckBox->setChecked(true);
	imageSupersampleSpinBox->setValue(int(histogram.aa_level));
	uint64_t counter;
	{
		Lock lock(sobol.lock);
		counter = sobol.next_block;
	}
	// Placed one doubling behind the restored counter: 1024 blocks give 10 - 1 = 9. Zero is
	// handled apart because its logarithm is minus infinity.
	next_update_mark = counter > 0 ? std::log2(double(counter)) - 1.0 : 0.0;
}
