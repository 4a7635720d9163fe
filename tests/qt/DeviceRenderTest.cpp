// Silent and batch renders with OpenCL on: the sampling level of the device passes, the device picture against the
// CPU's, and the CPU threads taking over when every device fails.

#include "AppProcess.h"
#include "AppWorlds.h"
#include "../utils/Correlation.h"
#include "qt/CommandLine.h"
#include "render/opencl/OpenCLRuntime.h"

#include <QImage>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

// Red, green and blue of each image averaged over blocks of 8 x 8 pixels, so that the sampling noise of either render
// stays small against the picture: the Pearson correlation of the two, and the ratio of their mean brightness.
void compareImages(const QImage& a, const QImage& b, double& correlation, double& brightness_ratio)
{
	std::vector<double> x, y;
	for(int by = 0; by + 8 <= a.height(); by += 8)
		for(int bx = 0; bx + 8 <= a.width(); bx += 8)
			for(int channel = 0; channel < 3; ++channel)
			{
				double sa = 0, sb = 0;
				for(int j = by; j < by + 8; ++j)
					for(int i = bx; i < bx + 8; ++i)
					{
						const QRgb pa = a.pixel(i, j), pb = b.pixel(i, j);
						sa += channel == 0 ? qRed(pa) : channel == 1 ? qGreen(pa) : qBlue(pa);
						sb += channel == 0 ? qRed(pb) : channel == 1 ? qGreen(pb) : qBlue(pb);
					}
				x.push_back(sa);
				y.push_back(sb);
			}
	correlation = pearsonCorrelation(x, y);
	double sa = 0, sb = 0;
	for(size_t k = 0; k < x.size(); ++k)
	{
		sa += x[k];
		sb += y[k];
	}
	brightness_ratio = sb / sa;
}

std::string stubFolder(const ScopedTempDir& dir)
{
	// The program loads libOpenCL.so.1 by the library search path, which LD_LIBRARY_PATH leads to the stand-in.
	const std::string folder = dir.sub("stub");
	std::filesystem::create_directories(folder);
	EXPECT_EQ(symlink(STUB_OPENCL_FULL, (folder + "/libOpenCL.so.1").c_str()), 0);
	return folder;
}

} // namespace

// The level of a device render counts what its passes plot: the shipped example reaches level 4 in about one pass
// (2,048 samples of 10,240 iterations on its 640 x 480 x 4 cells) and looks like the CPU's picture.
TEST(DeviceRender, ShippedExampleReachesItsLevelAndMatchesTheCpu)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	if(!runtime || runtime->devices.empty())
		GTEST_SKIP() << "no OpenCL device";
	ScopedTempDir dir;
	const std::string world = AppProcess::testExecutableDir() + "/data/examples/sierpinski.nebx";
	const AppProcess::Result cpu = AppProcess::run({ "-silent", "-haltsl", "4", "-o", dir.sub("cpu.png"), world }, 60);
	ASSERT_EQ(cpu.exit_code, 0) << AppProcess::describe(cpu);
	const AppProcess::Result device =
		AppProcess::run({ "-silent", "-haltsl", "4", "-o", dir.sub("device.png"), world }, 90, AppWorlds::openCLEnvironment(dir));
	ASSERT_EQ(device.exit_code, 0) << AppProcess::describe(device);
	EXPECT_EQ(device.out.find("rendering on the CPU"), std::string::npos) << device.out;
	EXPECT_TRUE(std::filesystem::is_directory(dir.sub("cache/Nebulith/program_cache"))) << "no device program was built";

	const QImage a(QString::fromStdString(dir.sub("cpu.png"))), b(QString::fromStdString(dir.sub("device.png")));
	ASSERT_EQ(a.size(), QSize(640, 480));
	ASSERT_EQ(b.size(), QSize(640, 480));
	double correlation, brightness_ratio;
	compareImages(a, b, correlation, brightness_ratio);
	EXPECT_GT(correlation, 0.995);
	EXPECT_NEAR(brightness_ratio, 1.0, 0.02);
}

// A device that fails to build its program or to run a pass leaves the render to the CPU threads: a silent render
// and a batch still write every picture and exit with 0.
TEST(DeviceRender, CpuThreadsFinishWhenEveryDeviceFails)
{
	const struct
	{
		const char* failure;
		bool batch;
		const char* message; // on standard output or error
	} cases[] = {
		// A restart launches the zero kernel twice; the first pass then fails.
		{ "clEnqueueNDRangeKernel:2", false, "render exception: clEnqueueNDRangeKernel failed: CL_OUT_OF_RESOURCES" },
		{ "clEnqueueNDRangeKernel:2", true, "render exception: clEnqueueNDRangeKernel failed: CL_OUT_OF_RESOURCES" },
		{ "clBuildProgram", false, "Error initialising OpenCL (GPU rendering: Failed to initialise OpenCL engine" },
		{ "clBuildProgram", true, "Error initialising OpenCL (GPU rendering: Failed to initialise OpenCL engine" },
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.failure) + (c.batch ? ", batch" : ", silent"));
		ScopedTempDir dir;
		AppWorlds::IFSOptions options;
		options.width = 80;
		options.height = 60;
		AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("A", AppWorlds::triangleIterators(), options),
			AppWorlds::ifsText("B", AppWorlds::triangleIterators(), options) }));
		std::map<std::string, std::string> env = AppWorlds::openCLEnvironment(dir);
		env["LD_LIBRARY_PATH"] = stubFolder(dir);
		env["STUB_OPENCL_SCENARIO"] = "4";
		env["STUB_OPENCL_FAILURE"] = c.failure;
		std::filesystem::create_directory(dir.sub("out"));
		const std::vector<std::string> args = c.batch ?
			std::vector<std::string>{ "-batch", "-haltsl", "2", "-o", dir.sub("out"), dir.sub("w.nebx") } :
			std::vector<std::string>{ "-silent", "-haltsl", "2", "-o", dir.sub("out/A.png"), dir.sub("w.nebx") };
		const AppProcess::Result r = AppProcess::run(args, 30, env);
		ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
		EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << AppProcess::describe(r);
		EXPECT_NE(r.out.find("Every OpenCL device has failed; rendering on the CPU."), std::string::npos) << r.out;
		for(const char* name : { "A.png", "B.png" })
		{
			if(!c.batch && name[0] == 'B')
				continue;
			const QImage image(QString::fromStdString(dir.sub("out/") + name));
			ASSERT_EQ(image.size(), QSize(80, 60)) << name;
			int lit = 0;
			for(int y = 0; y < 60; ++y)
				for(int x = 0; x < 80; ++x)
					lit += qGray(image.pixel(x, y)) > 0;
			EXPECT_GT(lit, 200) << name;
		}
	}
}
