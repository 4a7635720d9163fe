// The program's entry: command line, application object, main window, event loop.
#include "qt/CommandLine.h"
#include "qt/MainWindow.h"
#include "qt/NebulithApplication.h"
#include "lang/vm/VirtualMachine.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/ConsolePrint.h"
#include "utils/ConsoleLock.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/Lock.h"
#include "utils/QtUtils.h"
#include "utils/StringUtils.h"

#include <QErrorMessage>
#include <QGuiApplication>
#include <QSettings>
#include <QStyleFactory>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>
#include <sys/resource.h>

namespace
{

// A modal error box, unless nobody could answer it (silent mode or no display).
void showStartupError(const QString& message, bool dialogs_allowed)
{
	if(!dialogs_allowed)
		return;
	QErrorMessage box;
	box.showMessage(message);
	box.exec();
}

bool onOffscreenPlatform()
{
	const QString platform = QGuiApplication::platformName();
	return platform == "offscreen" || platform == "minimal";
}

// The offscreen platform reports every window operation it lacks ("This plugin does not support raise()"); those
// lines say nothing about the render, so they are dropped and everything else goes to standard error as before.
QtMessageHandler default_message_handler = nullptr;

void offscreenMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
	if(type == QtWarningMsg && message.startsWith("This plugin does not support"))
		return;
	if(default_message_handler)
		default_message_handler(type, context, message);
	else
		std::cerr << message.toStdString() << std::endl;
}

// While the application object is made on a platform list that ends in offscreen, its messages are held: when a
// display could not be opened, the lines of the platforms that failed ("could not connect to display", "Could not
// load the Qt platform plugin") give way to one line of the program's own.
struct HeldMessage
{
	QtMsgType type;
	QByteArray category;
	QString text;
};
std::vector<HeldMessage> held_messages;
QtMessageHandler handler_before_holding = nullptr;

void forwardMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
	if(handler_before_holding)
		handler_before_holding(type, context, message);
	else
		std::cerr << message.toStdString() << std::endl;
}

void releaseHeldMessages(bool drop_platform_lines)
{
	qInstallMessageHandler(handler_before_holding);
	for(const HeldMessage& m : held_messages)
		if(!(drop_platform_lines && m.category.startsWith("qt.qpa.")))
			forwardMessage(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
	held_messages.clear();
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
	if(type == QtFatalMsg)
	{
		// Qt aborts when the handler returns: everything held goes out first.
		releaseHeldMessages(false);
		forwardMessage(type, context, message);
		return;
	}
	held_messages.push_back({ type, QByteArray(context.category ? context.category : ""), message });
}

} // namespace

int main(int argc, char** argv)
{
	// Without any display the xcb platform aborts in the application constructor; silent and batch renders need
	// none, so they get the offscreen platform. An interactive start is refused below with a message. A display
	// that is named but cannot be opened (none listening, authorisation refused) is found by Qt's own attempt: the
	// platform list ends in offscreen, where the application object then lands. A platform the environment chose
	// is left as it is.
	const bool no_display = noDisplayAvailable();
	const char* chosen_platform = std::getenv("QT_QPA_PLATFORM");
	const bool display_may_fail = !no_display && (chosen_platform == nullptr || chosen_platform[0] == '\0');
	if(no_display)
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
	else if(display_may_fail)
		setenv("QT_QPA_PLATFORM", platformsWithOffscreenFallback().c_str(), 1);

	Virel::VirtualMachine::init();

	setpriority(PRIO_PROCESS, 0, 5); // Below normal; best effort.

	{
		Lock lock(getConsoleMutex());
		consolePrint(std::string("Nebulith v") + NEBULITH_VERSION + " (Linux 64-bit build), a fractal flame designer and renderer.");
		consolePrint("Project page and support: see README.md of the source distribution.");
	}

	// Qt reads both attributes only before the application object exists.
	QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
	QApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
	if(display_may_fail)
		handler_before_holding = qInstallMessageHandler(holdMessage);
	NebulithApplication app(argc, argv);
	const bool display_lost = display_may_fail && onOffscreenPlatform();
	if(display_may_fail)
	{
		releaseHeldMessages(display_lost);
		unsetenv("QT_QPA_PLATFORM"); // The list was for this process only, not for programs it starts.
	}
	if(onOffscreenPlatform())
		default_message_handler = qInstallMessageHandler(offscreenMessageHandler);
	// Qt sets the user's locale; number text must not follow it.
	std::setlocale(LC_NUMERIC, "C");

	QApplication::setStyle(QStyleFactory::create("Fusion"));
	QApplication::setPalette(makeDarkPalette());

	std::vector<std::string> args;
	for(const QString& arg : QCoreApplication::arguments())
		args.push_back(fromQString(arg));
	CommandLineSettings command_line;
	try
	{
		command_line = readCommandLine(args);
	}
	catch(ArgumentParserExcep& e)
	{
		std::cerr << e.what() << std::endl;
		// A silent or batch run has nobody to answer a dialog, display or not.
		showStartupError(toQString(e.what()), !asksForUnattendedRun(args) && !onOffscreenPlatform());
		return 1;
	}
	const std::string& world_path = command_line.world_path;
	const std::string& output_image_path = command_line.output_image_path;
	const bool silent = command_line.silent;
	const RenderControl& render_control = command_line.render_control;

	if(silent && (world_path.empty() || output_image_path.empty()))
	{
		std::cerr << "Error: Silent mode requires an image output and parameter file path" << std::endl;
		return 1;
	}
	// The picture replaces its file as a whole: written over the world file (by its own path or through a link
	// to it) it would destroy the world. A silent run writes to -o whether or not -batch is given too.
	if(silent && FileUtils::isSameFile(output_image_path, world_path))
	{
		std::cerr << "Error: The image output path is the world file itself (\"" << output_image_path << "\")." << std::endl;
		return 1;
	}
	if(command_line.gen_thumbs)
		generateTransformPreviewsStub();
	if(command_line.run_tests)
		runTestsStub();

	if(no_display && !silent && !render_control.batch_mode)
	{
		std::cerr << "Error: No display found (DISPLAY and WAYLAND_DISPLAY are unset). Render without one with "
			"-silent -o <image.png> <world file>, or with -batch." << std::endl;
		return 1;
	}

	if(display_lost && !silent && !render_control.batch_mode)
	{
		std::cerr << "Error: No display can be opened (" << namedDisplays() << "). Render without one with "
			"-silent -o <image.png> <world file>, or with -batch." << std::endl;
		return 1;
	}

	if(render_control.batch_mode && onOffscreenPlatform() && world_path.empty())
	{
		std::cerr << "Error: A batch without a display needs a world file." << std::endl;
		return 1;
	}
	if(display_lost)
		std::cerr << "Warning: no display can be opened (" << namedDisplays() << "); rendering without one." << std::endl;

	// OpenCL is optional: without a usable system library (the runtime prints why) the program renders on the CPU.
	// A silent or batch render with OpenCL switched off leaves it unloaded: the system's vendors bring their own
	// compilers into the process (PoCL maps a whole LLVM), more memory than the render's film.
	const bool opencl_wanted = (!silent && !render_control.batch_mode)
		|| QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION).value("opencl/use_opencl", false).toBool();
	OpenCLRuntime* opencl_runtime = nullptr;
	try
	{
		if(opencl_wanted)
			opencl_runtime = OpenCLRuntime::getInstance();
	}
	catch(Lumerin::Exception&)
	{
		consolePrint("System OpenCL library not found or failed to initialise.");
	}

	const bool dialogs_allowed = !silent && !render_control.batch_mode && !onOffscreenPlatform();
	std::unique_ptr<MainWindow> window;
	try
	{
		window.reset(new MainWindow(output_image_path, silent, render_control, opencl_runtime));
	}
	catch(Lumerin::Exception& e)
	{
		std::cerr << "Error while initialising: " << e.what() << std::endl;
		showStartupError(toQString("Error while initialising: " + e.what()), dialogs_allowed);
		return 1;
	}

	QObject::connect(&app, SIGNAL(openFileOSX(QString)), window.get(), SLOT(openFileOSX(QString)));

	if(world_path.empty())
		window->setStartedWithoutWorld(true);

	if(silent)
		consolePrint("Running in silent mode to SL " + toStringNDecimalPlaces(render_control.halt_sampling_level, 2) + ".");
	else
	{
		window->show();
		window->raise();
	}

	if(!world_path.empty())
	{
		const bool started = window->on_openFractal(world_path);
		// A silent or batch run that cannot start would otherwise wait for ever (or for a user, with a display).
		if(!started && (silent || render_control.batch_mode))
			return 1;
	}

	if(!silent)
	{
		window->show();
		window->raise();
	}

	const int result = app.exec();
	window.reset(); // Stops and joins every render thread.
	OpenCLRuntime::destroyInstance();
	return result;
}
