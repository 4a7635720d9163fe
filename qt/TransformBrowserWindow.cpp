/*
 * Shows the cached thumbnails as clickable buttons. setTransformTypes fills the cache, then
 * rebuilds buttons and layout together; a click comes back through buttonClicked, which reads the
 * type name off the sending button and emits it. The window's placement is restored on
 * construction and saved on closing.
 */
#include "qt/TransformBrowserWindow.h"

#include "qt/FlowLayout.h"
#include "qt/ToolWindowSettings.h"
#include "qt/TransformBrowserButton.h"
#include "qt/TransformThumbnailCache.h"
#include "utils/QtUtils.h"

#include <QCloseEvent>
#include <QPixmap>

TransformBrowserWindow::TransformBrowserWindow(QSettings* settings_, TransformThumbnailCache* cache_)
	: QMainWindow(nullptr), settings(settings_), layout(nullptr), cache(cache_)
{
	setupUi(this);
	layout = new FlowLayout(paramsViewport);
	restoreToolWindowSettings(*this, settings, "TransformBrowserWindow");
}

TransformBrowserWindow::~TransformBrowserWindow()
{
}

void TransformBrowserWindow::setTransformTypes()
{
	for(TransformBrowserButton* button : buttons)
	{
		// deleteLater postpones destruction to the event loop, so a button still handling its
		// click stays valid; hiding it removes it from view at once.
		button->hide();
		button->deleteLater();
	}
	buttons.clear();
	// A widget holds one layout at a time, so the old one goes before its successor is installed.
	delete layout;
	layout = new FlowLayout(paramsViewport);

	cache->load();
	for(const auto& entry : cache->entries)
	{
		TransformBrowserButton* button = new TransformBrowserButton(this);
		button->setFixedWidth(160);
		button->setFixedHeight(160);
		button->setIconSize(QSize(160, 160));
		button->setIcon(QIcon(QPixmap::fromImage(entry.second)));
		button->setToolTip(toQString(entry.first));
		button->transform_type_name = entry.first;
		connect(button, SIGNAL(clicked()), this, SLOT(buttonClicked()));
		layout->addWidget(button);
		buttons.push_back(button);
	}
}

void TransformBrowserWindow::buttonClicked()
{
	if(TransformBrowserButton* button = qobject_cast<TransformBrowserButton*>(sender()))
		emit transformSelected(button->transform_type_name);
}

void TransformBrowserWindow::closeEvent(QCloseEvent* event)
{
	saveToolWindowSettings(*this, settings, "TransformBrowserWindow");
	QWidget::closeEvent(event);
}
