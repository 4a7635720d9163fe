#include "qt/ParamBrowserWindow.h"

ParamBrowserWindow::ParamBrowserWindow(BrowserRenderQueue*, QSettings*) : QMainWindow(nullptr)
{
	setWindowTitle("Parameter Browser");
}
