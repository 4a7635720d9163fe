#pragma once

#include <QString>
#include <QStringList>

class QWidget;

/// The path with ".<extension>" appended when its file name has no extension of its own. Qt's own file dialogs
/// return the typed name as it is.
QString withDefaultExtension(const QString& path, const QString& extension);

/// A save dialog (Qt's own, which asks before replacing a file) whose chosen name gets the default extension when
/// it has none. Empty when cancelled.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
	const QString& extension);

/// The path with the extension of its file name replaced by ".<extension>" (appended when it has none).
QString withExtensionReplaced(const QString& path, const QString& extension);

/// The path itself when its file name ends in ".<extension>" (in any case), else the path with ".<extension>"
/// appended: a name of another kind keeps its own extension in front.
QString withExtensionEnsured(const QString& path, const QString& extension);

/// A save dialog for files of one kind: the proposed name gets the extension in place of its own, and the chosen
/// name ends in the extension (withExtensionEnsured) before the dialog asks about replacing an existing file, so
/// that a file of another kind is never replaced. Empty when cancelled.
QString askSaveFileNameOfKind(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
	const QString& extension);

/// An open dialog for one existing file; empty when cancelled.
QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

/// An open dialog for one or more existing files; empty when cancelled.
QStringList askOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

/// A chooser of one existing directory; empty when cancelled.
QString askDirectory(QWidget* parent, const QString& caption, const QString& dir);
