// Recent files and help links of the main window.
#include "qt/MainWindow.h"

#include "qt/CommandLine.h"
#include "qt/ProductLinks.h"
#include "utils/QtUtils.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace
{

const int MAX_RECENT_FILES = 20;

void openLink(const QSettings& settings, ProductLink link)
{
	QDesktopServices::openUrl(QUrl(productLink(settings, link), QUrl::TolerantMode));
}

} // namespace

QStringList withRecentFile(QStringList list, const QString& path)
{
	// Absolute and clean, so that one file reached by different paths is listed once.
	list.prepend(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
	list.removeDuplicates();
	while(list.size() > MAX_RECENT_FILES)
		list.removeLast();
	return list;
}

void MainWindow::addRecentFile(const QString& path)
{
	settings->setValue(RECENT_FILES_SETTINGS_KEY, withRecentFile(settings->value(RECENT_FILES_SETTINGS_KEY).toStringList(), path));
	// Rebuilt after the current event: the triggering entry may belong to this menu.
	QTimer::singleShot(1, this, SLOT(buildRecentFileMenuSlot()));
}

void MainWindow::buildRecentFileMenuSlot()
{
	menuRecentFile->clear();
	for(const QString& path : settings->value(RECENT_FILES_SETTINGS_KEY).toStringList())
	{
		QAction* action = menuRecentFile->addAction(QString(path).replace("&", "&&"));
		action->setData(path);
		connect(action, SIGNAL(triggered()), this, SLOT(recentFileTriggeredSlot()));
	}
	menuRecentFile->setEnabled(!menuRecentFile->actions().isEmpty());
}

void MainWindow::recentFileTriggeredSlot()
{
	QAction* action = qobject_cast<QAction*>(sender());
	if(!action)
		return;
	// Read first: the menu, and the entry with it, may be rebuilt while the question about unsaved edits is open.
	const std::string path = fromQString(action->data().toString());
	if(mayDiscardEdits())
		on_openFractal(path);
}

void MainWindow::on_actionOnline_manual_triggered()
{
	openLink(*settings, ProductLink::OnlineManual);
}

void MainWindow::on_actionTutorials_triggered()
{
	openLink(*settings, ProductLink::Tutorials);
}

void MainWindow::on_actionForum_triggered()
{
	openLink(*settings, ProductLink::Forum);
}
