// Silent and batch runs of the program as child processes on the test's X display: no dialog waits for a click,
// every failure is one line on standard error and exit code 1.

#include "../qt/AppProcess.h"
#include "../qt/AppWorlds.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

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
