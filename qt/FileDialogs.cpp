#include "qt/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

QString withDefaultExtension(const QString& path, const QString& extension)
{
	if(path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
		return path;
	return path + "." + extension;
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
	const QString& extension)
{
	QFileDialog dialog(parent, caption, proposed, filter);
	dialog.setOption(QFileDialog::DontUseNativeDialog);
	dialog.setAcceptMode(QFileDialog::AcceptSave);
	dialog.setFileMode(QFileDialog::AnyFile);
	// The dialog appends the suffix before it asks about replacing an existing file of that name.
	dialog.setDefaultSuffix(extension);
	if(dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
		return QString();
	return withDefaultExtension(dialog.selectedFiles().front(), extension);
}

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
	return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QStringList askOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
	return QFileDialog::getOpenFileNames(parent, caption, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QString askDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
	return QFileDialog::getExistingDirectory(parent, caption, dir,
		QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}
