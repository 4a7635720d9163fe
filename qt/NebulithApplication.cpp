/*
 * Emits openFileOSX with the file's path for a FileOpen event, then passes any event on to
 * QApplication.
 */
#include "qt/NebulithApplication.h"

#include <QFileOpenEvent>

NebulithApplication::NebulithApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool NebulithApplication::event(QEvent* event)
{
	if(event->type() == QEvent::FileOpen)
		emit openFileOSX(static_cast<QFileOpenEvent*>(event)->file());
	return QApplication::event(event);
}
