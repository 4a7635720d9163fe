#pragma once

// The main window in the test process, on the offscreen platform, with settings and data folders of its own.

#include "QtTestApp.h"
#include "../utils/ScopedTempDir.h"
#include "qt/MainWindow.h"

#include <QSettings>
#include <cstdlib>
#include <memory>

struct MainWindowFixture
{
	ScopedTempDir xdg;
	std::unique_ptr<MainWindow> window;

	explicit MainWindowFixture(const RenderControl& command_line = RenderControl())
	{
		setenv("XDG_DATA_HOME", xdg.sub("data").c_str(), 1);
		setenv("XDG_CONFIG_HOME", xdg.sub("config").c_str(), 1);
		ensureQtApplication();
		QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
		window.reset(new MainWindow("", false, command_line));
	}
};
