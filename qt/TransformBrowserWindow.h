#pragma once

#include "ui_TransformBrowserWindow.h"

#include <QList>
#include <QMainWindow>

#include <string>

class FlowLayout;
class QCloseEvent;
class QSettings;
class TransformBrowserButton;
class TransformThumbnailCache;

/// A window of 160 x 160 picture buttons, one per transform type, with the type's name as tool tip; a click
/// reports the type's name. Geometry and state are kept under "TransformBrowserWindow/".
class TransformBrowserWindow : public QMainWindow, public Ui_TransformBrowserWindow
{
	Q_OBJECT
public:
	/// Neither is owned; the settings may be null.
	TransformBrowserWindow(QSettings* settings, TransformThumbnailCache* cache);
	~TransformBrowserWindow() override;

	/// Loads the cache (once) and shows one button per cached type, replacing the buttons shown.
	void setTransformTypes();

	const QList<TransformBrowserButton*>& getButtons() const { return buttons; }

signals:
	void transformSelected(const std::string& type_name);

private slots:
	void buttonClicked();

protected:
	void closeEvent(QCloseEvent* event) override;

private:
	QSettings* settings;
	FlowLayout* layout;
	QList<TransformBrowserButton*> buttons;
	TransformThumbnailCache* cache;
};
