/*
 * Edits four application settings held in the caller's QSettings, which must outlive the dialog.
 * The constructor fills the widgets from it, and accepted writes all four back, so closing without
 * accepting changes nothing.
 */
#include "qt/SettingsDialog.h"

#include "qt/MainWindow.h"

#include <QSettings>

SettingsDialog::SettingsDialog(QSettings* settings_, const std::string&, const std::string&)
	: QDialog(nullptr), settings(settings_)
{
	// Creates the widgets, so it must come before any use of them.
	setupUi(this);
	connect(buttonBox, SIGNAL(accepted()), this, SLOT(accepted()));
	// A missing entry shows 0, which numRenderThreads takes as one thread per processor.
	NumThreads->setValue(settings->contains(numThreadsSettingsKey()) ? settings->value(numThreadsSettingsKey()).toInt() : 0);
	saveAlphaCheckBox->setChecked(settings->value(saveAlphaSettingsKey(), false).toBool());
	showRandomsOnStartUpCheckBox->setChecked(settings->value(showRandomsOnStartupSettingsKey(), true).toBool());
	askBeforeCloseCheckBox->setChecked(settings->value(askBeforeCloseSettingsKey(), true).toBool());
}

void SettingsDialog::accepted()
{
	settings->setValue(numThreadsSettingsKey(), NumThreads->value());
	settings->setValue(saveAlphaSettingsKey(), saveAlphaCheckBox->isChecked());
	settings->setValue(showRandomsOnStartupSettingsKey(), showRandomsOnStartUpCheckBox->isChecked());
	settings->setValue(askBeforeCloseSettingsKey(), askBeforeCloseCheckBox->isChecked());
}
