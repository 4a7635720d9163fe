// The main window's side of the parameter browser: the example batch, opening a browsed IFS, and the render
// state kept while thumbnails render.

#include "qt/MainWindow.h"

#include "qt/ExampleWorlds.h"
#include "qt/ParamBrowserWindow.h"

using namespace Nebulith;

void MainWindow::on_actionBrowse_examples_triggered()
{
	state_before_browsing = render_control.getRequestedState();
	setThreadStateBlocking(ThreadState_Stopped);
	const std::vector<WorldNodeIFSRef> examples = loadExampleWorlds(*transform_registry);
	param_browser->show();
	param_browser->raise();
	param_browser->setWorlds(examples);
}

void MainWindow::openIFSNode(const WorldNodeIFSRef& ifs)
{
	if(ifs.nonNull() && mayDiscardEdits())
		makeWorldOfIFS(ifs);
}

void MainWindow::makeWorldOfIFS(const WorldNodeIFSRef& ifs)
{
	if(ifs.isNull())
		return;
	setCurrentFile(std::string());

	setThreadStateBlocking(ThreadState_Stopped);
	rendering = false;
	state_before_browsing = ThreadState_Render;

	WorldNodeRootRef root = new WorldNodeRoot();
	root->addIFS(ifs->clone().downcast<WorldNodeIFS>());
	world = root;
	recordUndoPoint();

	if(restartRender(0, true))
		updateUIFromWorld();
	else
		stopRender();
	rememberWorldAsSaved();
}

void MainWindow::thumbRendersStartedSlot()
{
	thumbnails_busy = true;
	render_control.thread_priority = MyThread::Priority_Lowest; // the interactive render yields to the thumbnails
}

void MainWindow::thumbsRenderedSlot()
{
	render_control.thread_priority = MyThread::Priority_BelowNormal;
	thumbnails_busy = false;
	if(current_ifs.nonNull())
		setThreadState(ThreadState(state_before_browsing));
}
