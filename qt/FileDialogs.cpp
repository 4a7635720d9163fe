#include "qt/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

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

QString withExtensionReplaced(const QString& path, const QString& extension)
{
	const int slash = path.lastIndexOf('/');
	const int dot = path.lastIndexOf('.');
	return (dot > slash + 1 ? path.left(dot) : path) + "." + extension;
}

QString withExtensionEnsured(const QString& path, const QString& extension)
{
	if(path.isEmpty() || QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
		return path;
	return path + "." + extension;
}

namespace
{

// Qt's own save dialog, which gives the typed name its extension when it is accepted: before its own check for an
// existing file, so that the question about replacing one names the file that will be written.
class SaveDialogOfKind : public QFileDialog
{
public:
	SaveDialogOfKind(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
		const QString& extension_)
		: QFileDialog(parent, caption, proposed, filter), extension(extension_)
	{
		setOption(QFileDialog::DontUseNativeDialog);
		setAcceptMode(QFileDialog::AcceptSave);
		setFileMode(QFileDialog::AnyFile);
	}

	void accept() override
	{
		QLineEdit* name = findChild<QLineEdit*>("fileNameEdit");
		const QString typed = name ? name->text().trimmed() : QString();
		// A folder typed into the name box is opened by the dialog, not saved to.
		if(!typed.isEmpty() && !QFileInfo(QDir(directory()).filePath(typed)).isDir())
			name->setText(withExtensionEnsured(typed, extension));
		QFileDialog::accept();
	}

private:
	const QString extension;
};

} // namespace

QString askSaveFileNameOfKind(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
	const QString& extension)
{
	SaveDialogOfKind dialog(parent, caption, proposed.isEmpty() ? proposed : withExtensionReplaced(proposed, extension),
		filter, extension);
	if(dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
		return QString();
	return withExtensionEnsured(dialog.selectedFiles().front(), extension);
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
