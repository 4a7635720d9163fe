// The program without a usable OpenCL: the runtime's reason is printed and the render goes on on the CPU.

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
	const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "2", "-o", dir.sub("a.png"), dir.sub("w.nebx") }, 60,
		{ { "OCL_ICD_VENDORS", no_vendors.path } });
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	const bool no_library = r.out.find("Error initialising OpenCL: Failed to find OpenCL library.") != std::string::npos;
	if(!no_library)
		EXPECT_NE(r.out.find("Error initialising OpenCL: clGetPlatformIDs failed: CL_PLATFORM_NOT_FOUND_KHR\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("Successfully saved image \"" + dir.sub("a.png") + "\"."), std::string::npos) << r.out;
	EXPECT_EQ(QImage(QString::fromStdString(dir.sub("a.png"))).size(), QSize(80, 60));
}
