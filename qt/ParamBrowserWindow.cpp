/*
 * Shows one button per world and turns clicks and shortcuts into signals for others to act on.
 * setWorlds first retires the old buttons and their jobs, then builds a new layout and starts a
 * render for each new button. The render queue is shared with the buttons and held by a guarded
 * pointer, so it is tested before use.
 */
#include "qt/ParamBrowserWindow.h"

#include "qt/BrowserRenderQueue.h"
#include "qt/EditorText.h"
#include "qt/FlowLayout.h"
#include "qt/ParamBrowserButton.h"

#include <QCloseEvent>
#include <QSettings>
#include <QShortcut>

ParamBrowserWindow::ParamBrowserWindow(BrowserRenderQueue* queue_, QSettings* settings_)
	: QMainWindow(nullptr), settings(settings_), layout(nullptr), queue(queue_)
{
	setupUi(this);
	layout = new FlowLayout(paramsViewport);

	if(settings && settings->contains("ParamBrowserWindow/geometry"))
		restoreGeometry(settings->value("ParamBrowserWindow/geometry").toByteArray());
	if(settings && settings->contains("ParamBrowserWindow/windowState"))
		restoreState(settings->value("ParamBrowserWindow/windowState").toByteArray());

	const struct
	{
		const char* keys;
		const char* signal;
	} shortcuts[] = {
		{ "Ctrl+B", SIGNAL(newRandomBatch()) },
		{ "Ctrl+L", SIGNAL(randomisePalette()) },
		{ "Ctrl+U", SIGNAL(randomiseTransforms()) },
		{ "Ctrl+I", SIGNAL(randomiseShaders()) },
	};
	// Each shortcut is connected straight to a signal of this window, with no slot between. The
	// window context keeps the keys from firing while another window is active.
	for(const auto& s : shortcuts)
	{
		QShortcut* shortcut = new QShortcut(QKeySequence(tr(s.keys)), this);
		shortcut->setContext(Qt::WindowShortcut);
		connect(shortcut, SIGNAL(activated()), this, s.signal);
	}
}

ParamBrowserWindow::~ParamBrowserWindow()
{
}

void ParamBrowserWindow::setWorlds(const std::vector<Nebulith::WorldNodeIFSRef>& worlds)
{
	// The old batch's jobs are withdrawn now, so that the queue renders nothing for it while its buttons wait
	// for deletion.
	for(ParamBrowserButton* button : buttons)
	{
		button->cancelRender();
		button->hide();
		button->deleteLater();
	}
	buttons.clear();

	// A widget can hold only one layout, so the old one must be gone before the new one is
	// installed on paramsViewport.
	delete layout;
	layout = new FlowLayout(paramsViewport);

	for(const Nebulith::WorldNodeIFSRef& world : worlds)
	{
		ParamBrowserButton* button = new ParamBrowserButton(this, queue);
		button->setFixedWidth(256);
		button->setFixedHeight(256);
		button->setIconSize(QSize(256, 256));
		button->setToolTip(plainToolTip(world->name));
		// The copy is also what a click hands out, so later edits of the original world do not
		// reach this button.
		button->startRender(world->clone().downcast<Nebulith::WorldNodeIFS>());
		connect(button, SIGNAL(clicked()), this, SLOT(IFSClicked()));
		layout->addWidget(button);
		buttons.push_back(button);
	}
}

void ParamBrowserWindow::IFSClicked()
{
	const ParamBrowserButton* button = qobject_cast<const ParamBrowserButton*>(sender());
	if(!button || button->getWorld().isNull())
		return;
	emit openIFSNode(button->getWorld());
}

void ParamBrowserWindow::closeEvent(QCloseEvent* event)
{
	if(queue)
		queue->clearJobs();
	if(settings)
	{
		settings->setValue("ParamBrowserWindow/geometry", saveGeometry());
		settings->setValue("ParamBrowserWindow/windowState", saveState());
	}
	QMainWindow::closeEvent(event);
}
