// Silent and batch runs of the program as child processes on the test's X display: no dialog waits for a click,
// every failure is one line on standard error and exit code 1.

#include "../qt/AppProcess.h"
#include "../qt/AppWorlds.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

TEST(CommandLineDisplay, FailuresOfUnattendedRunsNeedNoAnswer)
{
	const char* display = std::getenv("DISPLAY");
	if(!display || !*display)
		GTEST_SKIP() << "no X display (run under xvfb-run)";
	ScopedTempDir dir;
	const std::string world = dir.sub("w.nebx");
	AppWorlds::writeFile(world, AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators()) }));
	const std::string folder = dir.sub("out");
	std::filesystem::create_directory(folder);
	ScopedTempDir install;
	const std::string without_library = AppProcess::copyWithoutTransformLibrary(install);

	struct Case
	{
		std::vector<std::string> args;
		std::string err;
		std::string program;
	};
	const std::vector<Case> cases = {
		{ { "-silent", "-o", dir.sub("x.png"), "-frobnicate", world }, "Unknown option '-frobnicate'", "" },
		{ { "-batch", "-o", folder, world, "-haltsl" }, "Failed to find expected token following '-haltsl'", "" },
		{ { "-batch", "-o", folder, world, "second.nebx" }, "Unknown option 'second.nebx'", "" },
		{ { "-batch", "-o", folder, dir.sub("missing.nebx") }, "Error while loading world: Failed to open file", "" },
		{ { "-silent", "-o", dir.sub("x.png"), dir.sub("missing.nebx") }, "Error while loading world: Failed to open file", "" },
		{ { "-batch", "-o", folder, world }, "Error while initialising: ", without_library },
		{ { "-silent", "-o", dir.sub("x.png"), world }, "Error while initialising: ", without_library },
	};
	for(const Case& c : cases)
	{
		std::string joined = c.program.empty() ? "" : "(without transform library) ";
		for(const std::string& a : c.args)
			joined += a + " ";
		SCOPED_TRACE(joined);
		const AppProcess::Result r = c.program.empty() ? AppProcess::run(c.args, 20, { { "DISPLAY", display } }) :
			AppProcess::run(c.args, 20, { { "DISPLAY", display } }, c.program);
		EXPECT_FALSE(r.timed_out) << AppProcess::describe(r);
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_NE(r.err.find(c.err), std::string::npos) << AppProcess::describe(r);
	}
	EXPECT_FALSE(std::filesystem::exists(dir.sub("x.png")));
	EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(CommandLineDisplay, DisplayThatRefusesTheConnectionIsNoDisplay)
{
	const char* display = std::getenv("DISPLAY");
	if(!display || !*display)
		GTEST_SKIP() << "no X display (run under xvfb-run)";
	ScopedTempDir dir;
	const std::string world = dir.sub("w.nebx");
	AppWorlds::writeFile(world, AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators()) }));
	const std::string line = "no display can be opened (DISPLAY \"" + std::string(display) + "\")";

	// Qt's own platform choice for each session type reaches the X display: no fallback, no line. The display
	// decision is printed before the world is read, so a missing world shows it without a render on the display
	// (whose GL driver, unloaded at exit, would leave LeakSanitizer reports it cannot attribute).
	for(const char* session : { "", "x11", "wayland", "tty" })
	{
		SCOPED_TRACE(std::string("XDG_SESSION_TYPE=") + session);
		const AppProcess::Result r = AppProcess::run({ "-silent", "-o", dir.sub("live.png"), dir.sub("missing.nebx") },
			30, { { "DISPLAY", display }, { "XDG_SESSION_TYPE", session } });
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_NE(r.err.find("Error while loading world: Failed to open file"), std::string::npos) << AppProcess::describe(r);
		EXPECT_EQ(r.err.find(line), std::string::npos) << AppProcess::describe(r);
	}

	// Without the display's authorisation cookie the server refuses the connection, though its socket is there.
	std::ofstream(dir.sub("empty_xauthority")).close();
	const std::map<std::string, std::string> refused = { { "DISPLAY", display }, { "XAUTHORITY", dir.sub("empty_xauthority") } };
	const AppProcess::Result silent = AppProcess::run({ "-silent", "-haltsl", "1", "-o", dir.sub("x.png"), world }, 30, refused);
	if(silent.exit_code == 0 && silent.err.find(line) == std::string::npos)
		GTEST_SKIP() << "the X server accepts connections without authorisation";
	EXPECT_EQ(silent.exit_code, 0) << AppProcess::describe(silent);
	EXPECT_NE(silent.err.find("Warning: " + line + "; rendering without one."), std::string::npos) << AppProcess::describe(silent);
	EXPECT_TRUE(std::filesystem::exists(dir.sub("x.png")));
	const AppProcess::Result window = AppProcess::run({ world }, 30, refused);
	EXPECT_EQ(window.exit_code, 1) << AppProcess::describe(window);
	EXPECT_NE(window.err.find("Error: No display can be opened"), std::string::npos) << AppProcess::describe(window);
}
