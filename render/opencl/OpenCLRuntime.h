#pragma once

#include "utils/DynamicLib.h"
#include "utils/Reference.h"
#include "utils/ThreadSafeRefCounted.h"

#include <CL/cl.h>
#include <cstdint>
#include <string>
#include <vector>

class OpenCLPlatform;

/// One OpenCL device as listed at start-up.
class OpenCLDevice : public ThreadSafeRefCounted
{
public:
	OpenCLPlatform* platform; // Not counted: the platform outlives its devices' use through the runtime.
	cl_device_id opencl_device_id;
	cl_platform_id opencl_platform_id;
	uint64_t opencl_device_type;
	std::string device_name;
	std::string vendor_name;
	uint64_t id; // Number among devices of the same name and vendor, in list order.
	uint64_t global_mem_size;
	uint64_t max_mem_alloc_size;
	uint64_t compute_units;
	uint64_t clock_speed;
	bool supports_doubles;
};

typedef Reference<OpenCLDevice> OpenCLDeviceRef;

class OpenCLPlatform : public ThreadSafeRefCounted
{
public:
	explicit OpenCLPlatform(cl_platform_id id) : platform_id(id) {}

	std::string name;
	std::string version;
	std::vector<OpenCLDeviceRef> devices; // In the order the library listed them.
	cl_platform_id platform_id;
};

typedef Reference<OpenCLPlatform> OpenCLPlatformRef;

/// The process-wide binding of the system's OpenCL library: its entry points, loaded at run time, and the platforms
/// and devices, listed once. Made and destroyed only through getInstance and destroyInstance.
class OpenCLRuntime
{
public:
	/// The instance, made on the first call; null when OpenCL is unavailable (the reason is printed once, and no
	/// second attempt is made until destroyInstance).
	static OpenCLRuntime* getInstance();
	/// Destroys the instance, if any, and clears the failure, so the next getInstance tries again.
	static void destroyInstance();

	/// Library names tried in order, by the system's library search. Tests put a stub library here.
	static std::vector<std::string>& libraryNames();

	decltype(&::clGetPlatformIDs) clGetPlatformIDs = nullptr;
	decltype(&::clGetPlatformInfo) clGetPlatformInfo = nullptr;
	decltype(&::clGetDeviceIDs) clGetDeviceIDs = nullptr;
	decltype(&::clGetDeviceInfo) clGetDeviceInfo = nullptr;
	decltype(&::clCreateContextFromType) clCreateContextFromType = nullptr;
	decltype(&::clReleaseContext) clReleaseContext = nullptr;
	decltype(&::clCreateCommandQueue) clCreateCommandQueue = nullptr;
	decltype(&::clReleaseCommandQueue) clReleaseCommandQueue = nullptr;
	decltype(&::clCreateBuffer) clCreateBuffer = nullptr;
	decltype(&::clCreateImage) clCreateImage = nullptr;
	decltype(&::clReleaseMemObject) clReleaseMemObject = nullptr;
	decltype(&::clRetainEvent) clRetainEvent = nullptr;
	decltype(&::clCreateProgramWithSource) clCreateProgramWithSource = nullptr;
	decltype(&::clCreateProgramWithBinary) clCreateProgramWithBinary = nullptr;
	decltype(&::clBuildProgram) clBuildProgram = nullptr;
	decltype(&::clGetProgramBuildInfo) clGetProgramBuildInfo = nullptr;
	decltype(&::clCreateKernel) clCreateKernel = nullptr;
	decltype(&::clSetKernelArg) clSetKernelArg = nullptr;
	decltype(&::clEnqueueWriteBuffer) clEnqueueWriteBuffer = nullptr;
	decltype(&::clEnqueueReadBuffer) clEnqueueReadBuffer = nullptr;
	decltype(&::clEnqueueMapBuffer) clEnqueueMapBuffer = nullptr;
	decltype(&::clEnqueueUnmapMemObject) clEnqueueUnmapMemObject = nullptr;
	decltype(&::clEnqueueNDRangeKernel) clEnqueueNDRangeKernel = nullptr;
	decltype(&::clReleaseKernel) clReleaseKernel = nullptr;
	decltype(&::clReleaseProgram) clReleaseProgram = nullptr;
	decltype(&::clReleaseEvent) clReleaseEvent = nullptr;
	decltype(&::clGetProgramInfo) clGetProgramInfo = nullptr;
	decltype(&::clGetKernelWorkGroupInfo) clGetKernelWorkGroupInfo = nullptr;
	decltype(&::clGetEventProfilingInfo) clGetEventProfilingInfo = nullptr;
	decltype(&::clGetEventInfo) clGetEventInfo = nullptr;
	decltype(&::clWaitForEvents) clWaitForEvents = nullptr;
	decltype(&::clGetMemObjectInfo) clGetMemObjectInfo = nullptr;
	decltype(&::clFinish) clFinish = nullptr;
	decltype(&::clFlush) clFlush = nullptr;
	decltype(&::clEnqueueFillBuffer) clEnqueueFillBuffer = nullptr; // Optional (OpenCL 1.2): may be null.

	DynamicLib opencl_lib;
	bool initialised;

	std::vector<OpenCLPlatformRef> platforms; // In enumeration order.
	std::vector<OpenCLDeviceRef> devices; // By vendor name, then name, then enumeration order.

	static const size_t MAX_PLATFORMS = 128;
	static const size_t MAX_DEVICES_PER_PLATFORM = 64;
	static const size_t TEXT_BUFFER_SIZE = 0x20000;

private:
	OpenCLRuntime();
	~OpenCLRuntime();
	OpenCLRuntime(const OpenCLRuntime&) = delete;
	OpenCLRuntime& operator=(const OpenCLRuntime&) = delete;

	void loadFunctions();
	void queryDevices();
};
