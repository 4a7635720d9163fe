/*
 * The OpenCL wrappers run against a stub library that logs calls, numbers its objects and can be
 * told to fail a named function, and at the end against a real device. The runtime supplies
 * platforms and devices, a context is made from a platform, and programs, queues and buffers are
 * made from the context, kernels from a program. The numbers in the expected logs follow the order
 * of creation, so an object added early in a test shifts those after it. clearLog marks where a
 * comparison starts, and messageOf turns an exception into text to compare.
 */
#include "render/opencl/OpenCLBuffer.h"
#include "render/opencl/OpenCLCommandQueue.h"
#include "render/opencl/OpenCLContext.h"
#include "render/opencl/OpenCLErrors.h"
#include "render/opencl/OpenCLKernel.h"
#include "render/opencl/OpenCLProgram.h"
#include "render/opencl/OpenCLRuntime.h"

#include "StubOpenCL.h"
#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// The message of the exception the function throws, or "no exception".
template <class F>
std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch(Lumerin::Exception& e)
	{
		return e.what();
	}
	return "no exception";
}

// The stub's platform with two devices.
struct StubSetUp
{
	StubSetUp() : stub(STUB_OPENCL_FULL, 4), runtime(OpenCLRuntime::getInstance())
	{
		EXPECT_NE(runtime, nullptr);
		context = new OpenCLContext(runtime->platforms[0]->platform_id);
	}

	// The order of these members matters: the stub is constructed before getInstance() runs, and
	// on destruction the context goes first, while the stub can still take its release call.
	StubOpenCL stub;
	OpenCLRuntime* runtime;
	OpenCLContextRef context;
};

} // namespace

TEST(OpenCLWrappersTest, ErrorNames)
{
	// The codes sit at the edges of the named ranges: 0 to -19, -30 to -68 and -1001 to -1005.
	EXPECT_EQ(openCLErrorString(0), "CL_SUCCESS");
	EXPECT_EQ(openCLErrorString(-1), "CL_DEVICE_NOT_FOUND");
	EXPECT_EQ(openCLErrorString(-19), "CL_KERNEL_ARG_INFO_NOT_AVAILABLE");
	EXPECT_EQ(openCLErrorString(-30), "CL_INVALID_VALUE");
	EXPECT_EQ(openCLErrorString(-68), "CL_INVALID_DEVICE_PARTITION_COUNT");
	EXPECT_EQ(openCLErrorString(-1001), "CL_PLATFORM_NOT_FOUND_KHR");
	EXPECT_EQ(openCLErrorString(-1005), "CL_D3D10_RESOURCE_NOT_ACQUIRED_KHR");
	// These lie in the gaps or just outside the ranges; a positive code has no name either.
	for(int code : { -20, -25, -29, -69, -999, -1006, 1 })
		EXPECT_EQ(openCLErrorString(code), "Unknown OpenCL error") << code;
}

// A kernel holds its program and the program its context, so dropping the last kernel releases all three in order.
TEST(OpenCLWrappersTest, ReleaseOrderFollowsTheOwningChain)
{
	StubSetUp s;
	std::string log;
	// The context is object 1, the program 2, the kernel 3 and the queue 4, which are the numbers
	// in the logs below.
	OpenCLProgramRef program = OpenCLProgram::buildFromSource("k\n", s.context, s.runtime->devices, "", log);
	OpenCLKernelRef kernel = new OpenCLKernel(program, "zeroKernel", s.runtime->devices[0]->opencl_device_id);
	OpenCLCommandQueueRef queue = new OpenCLCommandQueue(s.context, s.runtime->devices[0]->opencl_device_id);
	EXPECT_EQ(kernel->work_group_size_multiple, 32u);
	// Dropping these two references must release nothing yet. A release here would be wiped by
	// clearLog() and then be missing from the expected log.
	program.reset();
	s.context.reset();
	s.stub.clearLog();
	kernel.reset();
	EXPECT_EQ(s.stub.log(), "clReleaseKernel 3\nclReleaseProgram 2\n"); // The queue still holds the context.
	queue.reset();
	EXPECT_EQ(s.stub.log(), "clReleaseKernel 3\nclReleaseProgram 2\nclReleaseCommandQueue 4\nclReleaseContext 1\n");
}

TEST(OpenCLWrappersTest, KernelMessages)
{
	StubSetUp s;
	std::string log;
	OpenCLProgramRef program = OpenCLProgram::buildFromSource("k\n", s.context, s.runtime->devices, "", log);
	const cl_device_id device = s.runtime->devices[0]->opencl_device_id;
	// A failed query of the work group size does not make the constructor throw: the multiple
	// falls back to 64, where the stub's own answer is 32.
	s.stub.setFailure("clGetKernelWorkGroupInfo", CL_INVALID_VALUE);
	OpenCLKernelRef kernel = new OpenCLKernel(program, "zeroKernel", device);
	EXPECT_EQ(kernel->work_group_size_multiple, 64u);

	// One setFailure covers both calls below. The message carries the kernel's name and the
	// argument index, so a wrong argument can be found without a debugger.
	s.stub.setFailure("clSetKernelArg", CL_INVALID_ARG_SIZE);
	EXPECT_EQ(messageOf([&] { kernel->setKernelArgUInt(3, 7); }), "Failed to set kernel arg for kernel 'zeroKernel', index 3: CL_INVALID_ARG_SIZE");
	OpenCLBuffer buffer;
	EXPECT_EQ(messageOf([&] { kernel->setKernelArgBuffer(12, buffer); }), "Failed to set kernel arg for kernel 'zeroKernel', index 12: CL_INVALID_ARG_SIZE");

	s.stub.setFailure("clCreateKernel", CL_INVALID_KERNEL_NAME);
	EXPECT_EQ(messageOf([&] { OpenCLKernelRef k = new OpenCLKernel(program, "missing", device); }), "Failed to created kernel 'missing': CL_INVALID_KERNEL_NAME");
	// The release runs while the kernel is destroyed, where a thrown exception would end the
	// program, so the failure is only printed as a warning.
	s.stub.setFailure("clReleaseKernel", CL_INVALID_KERNEL);
	testing::internal::CaptureStdout();
	kernel.reset();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: clReleaseKernel failed: CL_INVALID_KERNEL\n");
}

TEST(OpenCLWrappersTest, SourceIsPassedLineByLine)
{
	StubSetUp s;
	// A successful build leaves the caller's log as it was; this start value would show a write.
	std::string log = "unchanged";
	s.stub.clearLog();
	OpenCLProgram::buildFromSource("a\nbc\nd", s.context, s.runtime->devices, "", log);
	// The comparison stops at the first lower-case "program", which the capital P in
	// clCreateProgramWithSource does not match, so later log lines play no part. Each piece keeps
	// its line feed, and the last has none because the source ends without one.
	EXPECT_EQ(s.stub.log().substr(0, s.stub.log().find("program")), "clCreateProgramWithSource pieces 3\npiece 'a\n'\npiece 'bc\n'\npiece 'd'\n");
	EXPECT_EQ(log, "unchanged");
	// An empty source is refused with an exception instead of giving an empty program.
	EXPECT_EQ(messageOf([&] { OpenCLProgram::buildFromSource("", s.context, s.runtime->devices, "", log); }), "clCreateProgramWithSource failed: CL_INVALID_VALUE");
}

TEST(OpenCLWrappersTest, FailedBuildKeepsEveryDevicesLog)
{
	StubSetUp s;
	std::string log;
	s.stub.setFailure("clBuildProgram", CL_BUILD_PROGRAM_FAILURE);
	EXPECT_EQ(messageOf([&] { OpenCLProgram::buildFromSource("k\n", s.context, s.runtime->devices, "", log); }), "clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE");
	// The log is filled before the exception leaves buildFromSource, one device after the other,
	// so the caller can still read it after catching.
	EXPECT_EQ(log, "log of device 0\nlog of device 1\n");
	// Here the query for the log fails as well. The build error is still the one thrown, and a
	// single notice about the log replaces the text of the previous build.
	s.stub.setFailure("clBuildProgram and its log", CL_BUILD_PROGRAM_FAILURE);
	EXPECT_EQ(messageOf([&] { OpenCLProgram::buildFromSource("k\n", s.context, s.runtime->devices, "", log); }), "clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE");
	EXPECT_EQ(log, "[Failed to get build log: clGetProgramBuildInfo failed: CL_INVALID_PROGRAM]");
}

TEST(OpenCLWrappersTest, BuffersFreeOnceAndInOrder)
{
	StubSetUp s;
	OpenCLBuffer buffer;
	// This buffer is object 2, after the context.
	buffer.alloc(s.context, 100, CL_MEM_READ_WRITE);
	EXPECT_EQ(buffer.size, 100u);
	s.stub.clearLog();
	buffer.alloc(s.context, 0, CL_MEM_READ_WRITE); // No object for zero bytes; the old one goes.
	EXPECT_EQ(s.stub.log(), "clReleaseMemObject 2\n");
	EXPECT_EQ(buffer.opencl_mem, nullptr);
	EXPECT_EQ(buffer.size, 0u);
	// A zero-byte buffer still holds its context, although it has no memory object.
	EXPECT_EQ(buffer.context.getPointer(), s.context.getPointer());

	const int host[6] = { 1, 2, 3, 4, 5, 6 };
	// Six ints of 4 bytes make 24 bytes. The buffer remembers that size, which is why copyFromHost
	// below takes none.
	buffer.allocFromHost(s.context, host, sizeof(host));
	OpenCLCommandQueueRef queue = new OpenCLCommandQueue(s.context, s.runtime->devices[0]->opencl_device_id);
	s.stub.clearLog();
	buffer.copyFromHost(queue, host);
	// The write is blocking, so the host array may be changed or freed once the call returns.
	EXPECT_EQ(s.stub.log(), "clEnqueueWriteBuffer blocking 1 size 24\n");

	// The last holder of the context is the buffer: the memory object is released before the context, and a failed
	// release leaves the buffer empty, so the destructor releases nothing a second time.
	queue.reset();
	s.context.reset();
	s.stub.setFailure("clReleaseMemObject", CL_INVALID_MEM_OBJECT);
	s.stub.clearLog();
	EXPECT_EQ(messageOf([&] { buffer.free(); }), "clReleaseMemObject failed: CL_INVALID_MEM_OBJECT");
	EXPECT_EQ(s.stub.log(), "clReleaseMemObject 3\nclReleaseContext 1\n");
	EXPECT_EQ(buffer.opencl_mem, nullptr);
	EXPECT_EQ(buffer.size, 0u);
	EXPECT_TRUE(buffer.context.isNull());
	// A second free finds nothing to release and must not throw, although the stub was told to
	// fail the release.
	buffer.free();
	EXPECT_EQ(s.stub.log(), "clReleaseMemObject 3\nclReleaseContext 1\n");

	// The earlier context was released along with the buffer, so the failing allocation needs a
	// new one.
	s.context = new OpenCLContext(s.runtime->platforms[0]->platform_id);
	s.stub.setFailure("clCreateBuffer", CL_INVALID_BUFFER_SIZE);
	EXPECT_EQ(messageOf([&] { buffer.alloc(s.context, 8, CL_MEM_READ_ONLY); }), "clCreateBuffer failed: CL_INVALID_BUFFER_SIZE");
	s.stub.setFailure("clCreateContextFromType", CL_DEVICE_NOT_AVAILABLE);
	EXPECT_EQ(messageOf([&] { OpenCLContextRef c = new OpenCLContext(s.runtime->platforms[0]->platform_id); }), "clCreateContextFromType failed: CL_DEVICE_NOT_AVAILABLE");
}

// On the system's OpenCL (PoCL here): a kernel built and run, a bad source's log, a zero-byte buffer.
TEST(OpenCLWrappersTest, RealDeviceBuildsRunsAndReportsBuildLogs)
{
	// The runtime is a single shared instance. Dropping it first makes getInstance() load a
	// library again, now without a stub in place.
	OpenCLRuntime::destroyInstance();
	testing::internal::CaptureStdout();
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	const std::string output = testing::internal::GetCapturedStdout();
	// A machine without an OpenCL device skips the test, with the captured start-up output as the
	// reason.
	if(!runtime || runtime->devices.empty())
		GTEST_SKIP() << "no OpenCL device: " << output;
	const OpenCLDeviceRef device = runtime->devices[0];
	OpenCLContextRef context = new OpenCLContext(device->opencl_platform_id);
	OpenCLCommandQueueRef queue = new OpenCLCommandQueue(context, device->opencl_device_id);

	std::string log;
	EXPECT_EQ(messageOf([&] { OpenCLProgram::buildFromSource("__kernel void k(__global int* p) { p[0] = undeclared_name; }\n", context, { device }, "", log); }),
		"clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE");
	// Compilers word their errors differently, so only the undeclared name is looked for.
	EXPECT_NE(log.find("undeclared_name"), std::string::npos) << log;

	// With n = 3 the four work items write 0, 3, 6 and 9. The source has no line feed at its end,
	// so the last piece passed on is an unterminated line.
	OpenCLProgramRef program = OpenCLProgram::buildFromSource("__kernel void zeroKernel(uint n, __global uint* out)\n{\n\tout[get_global_id(0)] = n * (uint)get_global_id(0);\n}",
		context, { device }, "", log);
	OpenCLKernelRef kernel = new OpenCLKernel(program, "zeroKernel", device->opencl_device_id);
	EXPECT_GE(kernel->work_group_size_multiple, 1u);
	OpenCLBuffer out;
	out.alloc(context, 0, CL_MEM_READ_WRITE);
	EXPECT_EQ(out.opencl_mem, nullptr);
	// The buffer that was just given zero bytes can be allocated again, now with 4 x 4 = 16 bytes.
	out.alloc(context, 4 * sizeof(uint32_t), CL_MEM_READ_WRITE);
	kernel->setKernelArgUInt(0, 3);
	kernel->setKernelArgBuffer(1, out);
	// The kernel takes arguments 0 and 1 only, so index 2 is refused.
	EXPECT_EQ(messageOf([&] { kernel->setKernelArgUInt(2, 1); }), "Failed to set kernel arg for kernel 'zeroKernel', index 2: CL_INVALID_ARG_INDEX");
	const size_t global = 4;
	// The null local size leaves the choice of work group size to the implementation.
	ASSERT_EQ(runtime->clEnqueueNDRangeKernel(queue->command_queue, kernel->kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
	uint32_t result[4] = {};
	// CL_TRUE makes the read wait until the result array is filled, so it can be checked right
	// away.
	ASSERT_EQ(runtime->clEnqueueReadBuffer(queue->command_queue, out.opencl_mem, CL_TRUE, 0, sizeof(result), result, 0, nullptr, nullptr), CL_SUCCESS);
	EXPECT_EQ(result[0], 0u);
	EXPECT_EQ(result[3], 9u);

	std::vector<OpenCLProgramBinary> binaries;
	OpenCLProgram::getBinaries(*program, binaries);
	// The program was built for one device, so there is one binary, tagged with that device's id.
	ASSERT_EQ(binaries.size(), 1u);
	EXPECT_EQ(binaries[0].device_id, device->opencl_device_id);
	EXPECT_FALSE(binaries[0].binary.empty());
	// free() throws when the release fails, which would fail the test here.
	out.free();
	kernel.reset();
	program.reset();
	queue.reset();
	context.reset();
	// The runtime stays: unloading the system's ICD loader drops the references to what it keeps until exit, which
	// leak checkers then report.
}
