#pragma once

#include "world/WorldNodeIFS.h"

#include <QMainWindow>

class BrowserRenderQueue;
class QSettings;

/// Placeholder of the parameter browser window; it shows no thumbnails yet and so never signals.
class ParamBrowserWindow : public QMainWindow
{
	Q_OBJECT
public:
	ParamBrowserWindow(BrowserRenderQueue* queue, QSettings* settings);

signals:
	void openIFSNode(const Nebulith::WorldNodeIFSRef&);
	void newRandomBatch();
	void randomisePalette();
	void randomiseTransforms();
	void randomiseShaders();
};
