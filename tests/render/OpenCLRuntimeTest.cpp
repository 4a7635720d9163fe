#include "render/opencl/OpenCLRuntime.h"

#include "StubOpenCL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{

std::string deviceRows(const OpenCLRuntime& runtime)
{
	std::string s;
	for(const OpenCLDeviceRef& d : runtime.devices)
		s += d->vendor_name + "/" + d->device_name + "/" + std::to_string(d->id) + "/" + d->platform->name + "\n";
	return s;
}

// Runs getInstance with standard error captured; returns the printed text.
std::string getInstanceOutput(OpenCLRuntime*& runtime)
{
	testing::internal::CaptureStderr();
	runtime = OpenCLRuntime::getInstance();
	return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(OpenCLRuntimeTest, DevicesSortedByVendorThenNameAndNumberedAmongEquals)
{
	StubOpenCL stub(STUB_OPENCL_FULL, 0);
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	ASSERT_NE(runtime, nullptr);
	// Vendor Y before Z although Y's platform comes second; equal name and vendor on two platforms count on.
	EXPECT_EQ(deviceRows(*runtime),
		"Y/B/0/Second platform\n"
		"Y/Dup/0/Second platform\n"
		"Z/A/0/First platform\n"
		"Z/Dup/0/First platform\n"
		"Z/Dup/1/Third platform\n");
	ASSERT_EQ(runtime->platforms.size(), 3u);
	EXPECT_EQ(runtime->platforms[0]->name, "First platform");
	EXPECT_EQ(runtime->platforms[0]->version, "OpenCL 1.2 stub");
	EXPECT_EQ(runtime->platforms[1]->devices.size(), 2u);
	const OpenCLDevice& cpu = *runtime->devices[4];
	EXPECT_EQ(cpu.opencl_device_type, (uint64_t)CL_DEVICE_TYPE_CPU);
	EXPECT_EQ(cpu.global_mem_size, 1u << 30);
	EXPECT_EQ(cpu.max_mem_alloc_size, 1u << 28);
	EXPECT_EQ(cpu.compute_units, 8u);
	EXPECT_EQ(cpu.clock_speed, 1000u);
	EXPECT_TRUE(cpu.supports_doubles);
	EXPECT_EQ(cpu.opencl_platform_id, runtime->platforms[2]->platform_id);
	EXPECT_NE(runtime->clEnqueueFillBuffer, nullptr);
}

TEST(OpenCLRuntimeTest, AMDGPUsAreNamedByBoardName)
{
	StubOpenCL stub(STUB_OPENCL_FULL, 1);
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	ASSERT_NE(runtime, nullptr);
	EXPECT_EQ(deviceRows(*runtime),
		"Advanced Micro Devices, Inc./Radeon RX 6800/0/AMD Accelerated Parallel Processing\n"
		"Advanced Micro Devices, Inc./Ryzen CPU/0/AMD Accelerated Parallel Processing\n");
}

// A platform whose driver has no device (CL_DEVICE_NOT_FOUND) is listed without devices and hides nothing; any
// other failure of clGetDeviceIDs still disables OpenCL.
TEST(OpenCLRuntimeTest, PlatformWithoutDevicesDoesNotDisableOpenCL)
{
	{
		StubOpenCL stub(STUB_OPENCL_FULL, 2);
		OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
		ASSERT_NE(runtime, nullptr);
		EXPECT_EQ(runtime->platforms.size(), 2u);
		EXPECT_TRUE(runtime->platforms[0]->devices.empty());
		EXPECT_EQ(deviceRows(*runtime), "CPU vendor/CPU device/0/CPU platform\n");
	}
	{
		StubOpenCL stub(STUB_OPENCL_FULL, 3);
		OpenCLRuntime* runtime;
		EXPECT_EQ(getInstanceOutput(runtime), "Error initialising OpenCL: clGetDeviceIDs failed\n");
		EXPECT_EQ(runtime, nullptr);
	}
}

TEST(OpenCLRuntimeTest, CountsAndTextsFromTheDriverAreBounded)
{
	// 200 platforms, the first with 100 devices and a name that fills the text buffer without a zero byte.
	StubOpenCL stub(STUB_OPENCL_FULL, 5);
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	ASSERT_NE(runtime, nullptr);
	EXPECT_EQ(runtime->platforms.size(), 128u);
	EXPECT_EQ(runtime->platforms[0]->devices.size(), 64u);
	EXPECT_EQ(runtime->devices.size(), 64u + 127u);
	EXPECT_EQ(runtime->platforms[0]->name, std::string(0x20000, 'x'));
	EXPECT_EQ(runtime->platforms[1]->name, "Many platform");
	EXPECT_EQ(runtime->devices.back()->id, 64u + 127u - 1);
}

TEST(OpenCLRuntimeTest, OptionalAndRequiredEntryPoints)
{
	{
		StubOpenCL stub(STUB_OPENCL_NO_FILL);
		OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
		ASSERT_NE(runtime, nullptr);
		EXPECT_EQ(runtime->clEnqueueFillBuffer, nullptr);
		EXPECT_NE(runtime->clFinish, nullptr);
	}
	{
		StubOpenCL stub(STUB_OPENCL_NO_IMAGE);
		OpenCLRuntime* runtime;
		EXPECT_EQ(getInstanceOutput(runtime), "Error initialising OpenCL: Failed to find OpenCL library.\n");
		EXPECT_EQ(runtime, nullptr);
	}
}

// A failed creation is not retried (and prints nothing more) until destroyInstance.
TEST(OpenCLRuntimeTest, RetriedOnlyAfterDestroyInstance)
{
	StubOpenCL stub(STUB_OPENCL_FULL);
	stub.setFailure("clGetPlatformIDs", CL_OUT_OF_HOST_MEMORY);
	OpenCLRuntime* runtime;
	EXPECT_EQ(getInstanceOutput(runtime), "Error initialising OpenCL: clGetPlatformIDs failed: CL_OUT_OF_HOST_MEMORY\n");
	EXPECT_EQ(runtime, nullptr);
	stub.setFailure("", CL_SUCCESS);
	EXPECT_EQ(getInstanceOutput(runtime), "");
	EXPECT_EQ(runtime, nullptr);
	OpenCLRuntime::destroyInstance();
	EXPECT_EQ(getInstanceOutput(runtime), "");
	ASSERT_NE(runtime, nullptr);
	EXPECT_EQ(OpenCLRuntime::getInstance(), runtime);
}

TEST(OpenCLRuntimeTest, FailingQueriesAndMissingLibrary)
{
	{
		StubOpenCL stub(STUB_OPENCL_FULL);
		stub.setFailure("clGetPlatformInfo", CL_INVALID_VALUE);
		OpenCLRuntime* runtime;
		EXPECT_EQ(getInstanceOutput(runtime), "Error initialising OpenCL: clGetPlatformInfo failed\n");
	}
	{
		StubOpenCL stub(STUB_OPENCL_FULL);
		stub.setFailure("clGetDeviceInfo", CL_INVALID_VALUE);
		OpenCLRuntime* runtime;
		EXPECT_EQ(getInstanceOutput(runtime), "Error initialising OpenCL: clGetDeviceInfo failed\n");
	}
	{
		StubOpenCL stub(STUB_OPENCL_FULL);
		OpenCLRuntime::libraryNames() = { "libNoSuchOpenCL.so.1", STUB_OPENCL_FULL };
		EXPECT_NE(OpenCLRuntime::getInstance(), nullptr); // A candidate that fails to open is skipped.
		OpenCLRuntime::destroyInstance();
		OpenCLRuntime::libraryNames() = { "libNoSuchOpenCL.so.1" };
		OpenCLRuntime* runtime;
		EXPECT_EQ(getInstanceOutput(runtime), "Error initialising OpenCL: Failed to find OpenCL library.\n");
	}
}

TEST(OpenCLRuntimeTest, LibraryIsLoadedByBareName)
{
	for(const std::string& name : OpenCLRuntime::libraryNames())
		EXPECT_EQ(name.find('/'), std::string::npos) << name;
	EXPECT_EQ(OpenCLRuntime::libraryNames().front(), "libOpenCL.so.1");
}

// The system's ICD loader with no vendor files finds no platform: OpenCL is unavailable and the program goes on.
// The loader reads its vendor files once per process and stays loaded, so a fresh process of this test checks it.
TEST(OpenCLRuntimeTest, NoVendorsGivesTheFailureMessage)
{
	void* loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
	if(!loader)
		loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
	if(!loader)
		GTEST_SKIP() << "no system OpenCL library";
	dlclose(loader);
	char dir_template[] = "/tmp/nebulith_no_icd_XXXXXX";
	ASSERT_NE(mkdtemp(dir_template), nullptr);
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			setenv("OCL_ICD_VENDORS", dir_template, 1);
			OpenCLRuntime::destroyInstance();
			OpenCLRuntime* runtime;
			const std::string output = getInstanceOutput(runtime);
			rmdir(dir_template);
			std::fputs(output.c_str(), stderr);
			_exit(runtime == nullptr ? 0 : 1);
		},
		testing::ExitedWithCode(0), "^Error initialising OpenCL: clGetPlatformIDs failed: CL_PLATFORM_NOT_FOUND_KHR\n$");
	rmdir(dir_template);
}
