#pragma once

// The main window in the test process, on the offscreen platform, with settings and data folders of its own.

#include "QtTestApp.h"
#include "../utils/ScopedTempDir.h"
#include "qt/MainWindow.h"

#include <QSettings>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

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

// Polls the condition for up to ten seconds, handling events meanwhile: the window's timer tone-maps, and the
// render threads wait for it.
template <class F>
bool waitFor(F condition)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while(!condition())
	{
		if(std::chrono::steady_clock::now() > deadline)
			return false;
		QCoreApplication::processEvents();
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}
