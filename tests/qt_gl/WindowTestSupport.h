#pragma once

// The main window on the xcb platform, where its dialogs are shown (they are answered by ModalAnswers), with
// settings and data folders of its own, and helpers for its files.

#include "GLTestApp.h"
#include "ModalAnswers.h"
#include "../qt/AppWorlds.h"
#include "../qt/MainWindowTestApp.h"
#include "../utils/ScopedTempDir.h"
#include "qt/CommandLine.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <QWindow>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace WindowTest
{

inline std::string world(int num_ifs = 1, AppWorlds::IFSOptions options = AppWorlds::IFSOptions())
{
	std::vector<std::string> ifs;
	for(int i = 0; i < num_ifs; ++i)
		ifs.push_back(AppWorlds::ifsText("IFS " + std::to_string(i), AppWorlds::triangleIterators(), options));
	return AppWorlds::worldText(ifs);
}

inline std::string readFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// Opens the world file as main does; a box the load shows is rejected, so that a failing load cannot hang the test.
inline bool openWorldFile(MainWindow& w, const std::string& path)
{
	ModalAnswers unanswered;
	return w.on_openFractal(path);
}

inline QSettings appSettings()
{
	return QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
}

/// Drags the file onto the window and drops it there.
inline void dropWorldFile(MainWindow& w, const std::string& path)
{
	QMimeData data;
	data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(path)) });
	QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(&w, &enter);
	QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(&w, &drop);
}

/// Drags the file from outside over the middle of the widget and drops it there, as the windowing system does:
/// enter and move go to the top-level window, which hands them to the widget under the cursor, and the drop comes
/// only when the move was accepted. Returns whether it was (false: the cursor showed that nothing can be dropped).
inline bool dragAndDropFileOnto(QWidget& window, QWidget* over, const std::string& path)
{
	QMimeData data;
	data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(path)) });
	QWindow* handle = window.windowHandle();
	const QPoint pos = over->mapTo(&window, over->rect().center());
	QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(handle, &enter);
	QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	// An accepted enter is taken for the first move, which the widget may still refuse.
	if(enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction)
	{
		move.setDropAction(enter.dropAction());
		move.accept();
	}
	QApplication::sendEvent(handle, &move);
	if(!move.isAccepted())
	{
		QDragLeaveEvent leave;
		QApplication::sendEvent(handle, &leave);
		return false;
	}
	QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(handle, &drop);
	return true;
}

/// Makes the file the only recent file and picks it in File > Recent files.
inline void openFromRecentFiles(MainWindow& w, const std::string& path)
{
	appSettings().setValue(RECENT_FILES_SETTINGS_KEY, QStringList({ QString::fromStdString(path) }));
	w.buildRecentFileMenuSlot();
	if(!w.menuRecentFile->actions().isEmpty())
		w.menuRecentFile->actions().front()->trigger();
}

/// A folder into which no file can be written: its permissions forbid it and, since root ignores them, files
/// may not grow beyond a few bytes while the object lives (SIGXFSZ ignored, so a write fails with EFBIG).
class UnwritableFolder
{
public:
	explicit UnwritableFolder(const std::string& path_) : path(path_)
	{
		mkdir(path.c_str(), 0755);
	}
	/// Makes it unwritable from now on (files put there before stay readable).
	void lock()
	{
		chmod(path.c_str(), 0555);
		if(geteuid() == 0)
		{
			getrlimit(RLIMIT_FSIZE, &previous);
			rlimit small = previous;
			small.rlim_cur = 4;
			previous_handler = std::signal(SIGXFSZ, SIG_IGN);
			setrlimit(RLIMIT_FSIZE, &small);
			limited = true;
		}
	}
	void unlock()
	{
		if(limited)
		{
			setrlimit(RLIMIT_FSIZE, &previous);
			std::signal(SIGXFSZ, previous_handler);
			limited = false;
			// Output written meanwhile to a redirected stdout or stderr failed; the streams must not stay failed
			// for the tests that follow in this process.
			clearerr(stdout);
			clearerr(stderr);
			std::cout.clear();
			std::cerr.clear();
		}
		chmod(path.c_str(), 0755);
	}
	~UnwritableFolder() { unlock(); }

	std::string sub(const std::string& name) const { return path + "/" + name; }

	const std::string path;

private:
	rlimit previous{};
	void (*previous_handler)(int) = SIG_DFL;
	bool limited = false;
};

} // namespace WindowTest

#define WINDOW_FIXTURE(f)                                                                                             \
	REQUIRE_GL_APPLICATION();                                                                                         \
	MainWindowFixture f
