#pragma once

#include "ui_ParamBrowserWindow.h"
#include "world/WorldNodeIFS.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <vector>

class BrowserRenderQueue;
class FlowLayout;
class ParamBrowserButton;
class QCloseEvent;
class QSettings;

/// The window that shows a batch of worlds as 256 x 256 thumbnail buttons; a click opens that world. Ctrl+B,
/// Ctrl+L, Ctrl+U and Ctrl+I forward to the main window's random batch and randomise actions. Closing it hides
/// it and withdraws every pending thumbnail.
class ParamBrowserWindow : public QMainWindow, public Ui_ParamBrowserWindow
{
	Q_OBJECT
public:
	/// Neither the queue nor the settings are owned; the settings may be null.
	ParamBrowserWindow(BrowserRenderQueue* queue, QSettings* settings);
	~ParamBrowserWindow() override;

	/// Replaces the shown batch by one button per world, each rendering its own copy of the world.
	void setWorlds(const std::vector<Nebulith::WorldNodeIFSRef>& worlds);

	const QList<ParamBrowserButton*>& getButtons() const { return buttons; }

signals:
	void openIFSNode(const Nebulith::WorldNodeIFSRef& ifs);
	void newRandomBatch();
	void randomisePalette();
	void randomiseTransforms();
	void randomiseShaders();

private slots:
	void IFSClicked();

protected:
	void closeEvent(QCloseEvent* event) override;

private:
	QSettings* settings;
	FlowLayout* layout;
	QList<ParamBrowserButton*> buttons;
	QPointer<BrowserRenderQueue> queue;
};
