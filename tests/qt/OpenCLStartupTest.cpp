// The program without a usable OpenCL: the runtime's reason is printed and the render goes on on the CPU. A silent
// render with OpenCL off does not load it at all.

#include "AppProcess.h"
#include "AppWorlds.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(OpenCLStartup, NoOpenCLPlatformStillRendersOnTheCPU)
{
	ScopedTempDir dir;
	ScopedTempDir no_vendors; // The system's ICD loader finds no platform in an empty vendor folder.
	AppWorlds::IFSOptions options;
	options.width = 80;
	options.height = 60;
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators(), options) }));
	std::map<std::string, std::string> env = AppWorlds::openCLEnvironment(dir);
	env["OCL_ICD_VENDORS"] = no_vendors.path;
	const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "2", "-o", dir.sub("a.png"), dir.sub("w.nebx") }, 60, env);
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	// The reason is an error line: on standard error, where scripts look, and not on standard output.
	const bool no_library = r.err.find("Error initialising OpenCL: Failed to find OpenCL library.") != std::string::npos;
	if(!no_library)
		EXPECT_NE(r.err.find("Error initialising OpenCL: clGetPlatformIDs failed: CL_PLATFORM_NOT_FOUND_KHR\n"), std::string::npos) << AppProcess::describe(r);
	EXPECT_EQ(r.out.find("Error"), std::string::npos) << AppProcess::describe(r);
	EXPECT_NE(r.out.find("Successfully saved image \"" + dir.sub("a.png") + "\"."), std::string::npos) << r.out;
	EXPECT_EQ(QImage(QString::fromStdString(dir.sub("a.png"))).size(), QSize(80, 60));
}

TEST(OpenCLStartup, SilentRenderWithOpenCLOffLeavesItUnloaded)
{
	ScopedTempDir dir;
	ScopedTempDir no_vendors; // Were OpenCL loaded, the loader's lack of a platform would be reported.
	AppWorlds::IFSOptions options;
	options.width = 80;
	options.height = 60;
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators(), options) }));
	for(const std::vector<std::string>& mode : { std::vector<std::string>{ "-silent", "-o", dir.sub("a.png") },
			std::vector<std::string>{ "-batch", "-o", dir.path } })
	{
		std::vector<std::string> args = mode;
		args.insert(args.end(), { "-haltsl", "2", dir.sub("w.nebx") });
		const AppProcess::Result r = AppProcess::run(args, 60, { { "OCL_ICD_VENDORS", no_vendors.path } });
		EXPECT_EQ(r.exit_code, 0) << AppProcess::describe(r);
		EXPECT_EQ(r.out.find("OpenCL"), std::string::npos) << AppProcess::describe(r);
		EXPECT_EQ(r.err.find("OpenCL"), std::string::npos) << AppProcess::describe(r);
	}
}
