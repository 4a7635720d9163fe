/*
 * Keeps a window's geometry and dock layout in two settings keys under the caller's group; saving
 * and restoring must build identical key names, or nothing comes back.
 */
#include "qt/ToolWindowSettings.h"

#include <QMainWindow>
#include <QSettings>

void restoreToolWindowSettings(QMainWindow& window, QSettings* settings, const QString& group)
{
	if(!settings)
		return;
	window.restoreGeometry(settings->value(group + "/geometry").toByteArray());
	window.restoreState(settings->value(group + "/windowState").toByteArray());
}

void saveToolWindowSettings(const QMainWindow& window, QSettings* settings, const QString& group)
{
	if(!settings)
		return;
	settings->setValue(group + "/geometry", window.saveGeometry());
	settings->setValue(group + "/windowState", window.saveState());
}
