#pragma once

#include "ui_SettingsDialog.h"

#include <QDialog>

class QSettings;

/// The Tools menu's settings: render threads, alpha in saved images, random worlds at start-up and the close
/// question. OK writes all four keys; Cancel writes none.
class SettingsDialog : public QDialog, public Ui_SettingsDialog
{
	Q_OBJECT
public:
	/// The settings are not owned. The executable and application-data folders are accepted for the window's
	/// call and not needed by these controls.
	explicit SettingsDialog(QSettings* settings, const std::string& executable_dir = std::string(),
		const std::string& appdata_dir = std::string());

private slots:
	void accepted();

private:
	QSettings* settings;
};
