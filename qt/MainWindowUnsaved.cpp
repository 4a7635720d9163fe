// Unsaved edits of the main window's world: the world as last loaded or saved, and the question asked before an
// action replaces or closes an edited world.
#include "qt/MainWindow.h"

#include "utils/FileUtils.h"
#include "utils/QtUtils.h"
#include "world/WorldDocument.h"

#include <QMessageBox>

using namespace Nebulith;

void MainWindow::rememberWorldAsSaved()
{
	saved_world_text = world.nonNull() ? worldToText(*world) : std::string();
}

bool MainWindow::hasUnsavedEdits() const
{
	// Compared as text, as the undo history keeps worlds: a world undone or typed back to the saved one is unedited.
	return world.nonNull() && worldToText(*world) != saved_world_text;
}

bool MainWindow::mayDiscardEdits()
{
	if(!dialogsAllowed() || !hasUnsavedEdits())
		return true;
	QMessageBox box(QMessageBox::Warning, "Nebulith",
		toQString("Do you want to save the edits to " + FileUtils::getFilename(current_file_path) + "?"),
		QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
	box.setTextFormat(Qt::PlainText); // the file name is the user's
	box.setInformativeText("Edits that are not saved are lost.");
	box.setDefaultButton(QMessageBox::Save);
	box.setEscapeButton(QMessageBox::Cancel);
	box.exec();
	switch(box.standardButton(box.clickedButton()))
	{
	case QMessageBox::Save:
		return saveWorldAs();
	case QMessageBox::Discard:
		return true;
	default:
		return false;
	}
}
