#pragma once

#include <QString>

class QMainWindow;
class QSettings;

/// Geometry and dock state of a tool window under "<group>/geometry" and "<group>/windowState" (byte arrays; a
/// missing key restores nothing). A null settings object is ignored.
void restoreToolWindowSettings(QMainWindow& window, QSettings* settings, const QString& group);
void saveToolWindowSettings(const QMainWindow& window, QSettings* settings, const QString& group);
