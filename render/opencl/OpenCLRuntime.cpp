/*
 * Loads the system's OpenCL library at run time and builds a sorted list of its devices, shared by
 * the whole process through one instance. The first getInstance call creates the object, binds the
 * entry points with loadFunctions and then lists the hardware with queryDevices, which calls
 * through those pointers and so has to come second. A failure in either step is remembered until
 * destroyInstance resets it. The instance pointer and the failure flag are both read and changed
 * under one mutex.
 */
#include "render/opencl/OpenCLRuntime.h"

#include "render/opencl/OpenCLErrors.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/Lock.h"
#include "utils/Mutex.h"

#include <algorithm>
#include <cstring>

#ifndef CL_DEVICE_BOARD_NAME_AMD
#define CL_DEVICE_BOARD_NAME_AMD 0x4038
#endif

namespace
{

// Guards the two variables below. It covers creation and destruction, not the use of the instance
// that getInstance hands out.
Mutex runtime_mutex;
OpenCLRuntime* runtime_instance = nullptr;
bool runtime_creation_failed = false;

// The text of a string query: the bytes up to the first zero byte, never beyond what was written or the buffer's end.
std::string textFromBuffer(const std::vector<char>& buffer, size_t size_written)
{
	// With "GPU" and its zero byte, size_written is 4 and the result has 3 characters. A written
	// size of 0 makes the limit 0, so memchr finds nothing and the text is empty.
	const size_t limit = std::min(size_written, buffer.size());
	const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, limit));
	return std::string(buffer.data(), end ? (size_t)(end - buffer.data()) : limit);
}

} // namespace

// The list is returned by reference so that it can be changed, but loadFunctions reads it just
// while an instance is being made. A change made later takes effect after destroyInstance.
std::vector<std::string>& OpenCLRuntime::libraryNames()
{
	// By bare name only: the system's search path, never the working folder.
	static std::vector<std::string> names = { "libOpenCL.so.1", "libOpenCL.so" };
	return names;
}

OpenCLRuntime* OpenCLRuntime::getInstance()
{
	// Held during the whole creation, so threads that arrive together wait for one attempt instead
	// of each loading the library.
	Lock lock(runtime_mutex);
	if(runtime_instance)
		return runtime_instance;
	if(runtime_creation_failed)
		return nullptr;
	OpenCLRuntime* runtime = new OpenCLRuntime();
	try
	{
		runtime->loadFunctions();
		runtime->queryDevices();
	}
	catch(Lumerin::Exception& e)
	{
		consolePrintError("Error initialising OpenCL: " + e.what());
		// The destructor also copes with a half-built object: it drops whatever was listed so far
		// and closes the library.
		delete runtime;
		runtime_creation_failed = true;
		return nullptr;
	}
	// Published after both steps have succeeded, so no caller can receive a runtime without its
	// functions or devices.
	runtime_instance = runtime;
	return runtime_instance;
}

// Pointers obtained earlier from getInstance dangle after this call, so their users must be
// finished first.
void OpenCLRuntime::destroyInstance()
{
	Lock lock(runtime_mutex);
	delete runtime_instance;
	runtime_instance = nullptr;
	runtime_creation_failed = false;
}

OpenCLRuntime::OpenCLRuntime() : initialised(false) {}

OpenCLRuntime::~OpenCLRuntime()
{
	// The device and platform references are dropped while the library is still open. An error
	// from closing it is swallowed, because an exception leaving a destructor would end the
	// process.
	devices.clear();
	platforms.clear();
	try
	{
		opencl_lib.close();
	}
	catch(Lumerin::Exception&)
	{
	}
}

void OpenCLRuntime::loadFunctions()
{
	for(const std::string& name : libraryNames())
	{
		try
		{
			// The system's ICD loader (found by bare name) allocates its vendor table once and never frees it:
			// it stays mapped, so a later runtime reuses that table instead of orphaning a new one each time.
			opencl_lib.open(name, name.find('/') == std::string::npos);
		}
		catch(Lumerin::Exception&)
		{
			// A name that cannot be opened is no error by itself; the next one is tried.
			continue;
		}
		try
		{
// The member's name serves both as the symbol to look up and, through decltype, as the type to
// cast to, so the two cannot drift apart. A lookup that throws abandons this library and moves on
// to the next name.
#define NEBULITH_RESOLVE(f) f = reinterpret_cast<decltype(f)>(opencl_lib.getFuncPointer(#f))
			NEBULITH_RESOLVE(clGetPlatformIDs);
			NEBULITH_RESOLVE(clGetPlatformInfo);
			NEBULITH_RESOLVE(clGetDeviceIDs);
			NEBULITH_RESOLVE(clGetDeviceInfo);
			NEBULITH_RESOLVE(clCreateContextFromType);
			NEBULITH_RESOLVE(clReleaseContext);
			NEBULITH_RESOLVE(clCreateCommandQueue);
			NEBULITH_RESOLVE(clReleaseCommandQueue);
			NEBULITH_RESOLVE(clCreateBuffer);
			NEBULITH_RESOLVE(clCreateImage);
			NEBULITH_RESOLVE(clReleaseMemObject);
			NEBULITH_RESOLVE(clRetainEvent);
			NEBULITH_RESOLVE(clCreateProgramWithSource);
			NEBULITH_RESOLVE(clCreateProgramWithBinary);
			NEBULITH_RESOLVE(clBuildProgram);
			NEBULITH_RESOLVE(clGetProgramBuildInfo);
			NEBULITH_RESOLVE(clCreateKernel);
			NEBULITH_RESOLVE(clSetKernelArg);
			NEBULITH_RESOLVE(clEnqueueWriteBuffer);
			NEBULITH_RESOLVE(clEnqueueReadBuffer);
			NEBULITH_RESOLVE(clEnqueueMapBuffer);
			NEBULITH_RESOLVE(clEnqueueUnmapMemObject);
			NEBULITH_RESOLVE(clEnqueueNDRangeKernel);
			NEBULITH_RESOLVE(clReleaseKernel);
			NEBULITH_RESOLVE(clReleaseProgram);
			NEBULITH_RESOLVE(clReleaseEvent);
			NEBULITH_RESOLVE(clGetProgramInfo);
			NEBULITH_RESOLVE(clGetKernelWorkGroupInfo);
			NEBULITH_RESOLVE(clGetEventProfilingInfo);
			NEBULITH_RESOLVE(clGetEventInfo);
			NEBULITH_RESOLVE(clWaitForEvents);
			NEBULITH_RESOLVE(clFinish);
			NEBULITH_RESOLVE(clFlush);
			NEBULITH_RESOLVE(clGetMemObjectInfo);
#undef NEBULITH_RESOLVE
			// Looked up without throwing, since an OpenCL 1.1 library lacks it; callers have to
			// test the pointer before use.
			clEnqueueFillBuffer = reinterpret_cast<decltype(clEnqueueFillBuffer)>(opencl_lib.tryGetFuncPointer("clEnqueueFillBuffer"));
			initialised = true;
			return;
		}
		catch(Lumerin::Exception&)
		{
		}
	}
	// Reached when no name led to a library with all the required entry points.
	throw Lumerin::Exception("Failed to find OpenCL library.");
}

void OpenCLRuntime::queryDevices()
{
	if(!initialised)
		throw Lumerin::Exception("OpenCL library not initialised");

	devices.clear();
	cl_platform_id platform_ids[MAX_PLATFORMS];
	cl_uint num_platforms = 0;
	const cl_int res = clGetPlatformIDs((cl_uint)MAX_PLATFORMS, platform_ids, &num_platforms);
	if(res != CL_SUCCESS)
		throw Lumerin::Exception("clGetPlatformIDs failed: " + openCLErrorString(res));
	// The call reports how many platforms exist, which may exceed the array: 130 would be cut to
	// the 128 that were stored.
	num_platforms = std::min<cl_uint>(num_platforms, (cl_uint)MAX_PLATFORMS);

	// One buffer serves all the text queries below; each result is copied into a string before the
	// next query overwrites it.
	std::vector<char> text(TEXT_BUFFER_SIZE);
	auto platformText = [&](cl_platform_id platform, cl_platform_info param) {
		size_t size = 0;
		if(clGetPlatformInfo(platform, param, text.size(), text.data(), &size) != CL_SUCCESS)
			throw Lumerin::Exception("clGetPlatformInfo failed");
		return textFromBuffer(text, size);
	};
	auto deviceText = [&](cl_device_id device, cl_device_info param) {
		size_t size = 0;
		if(clGetDeviceInfo(device, param, text.size(), text.data(), &size) != CL_SUCCESS)
			throw Lumerin::Exception("clGetDeviceInfo failed");
		return textFromBuffer(text, size);
	};
	auto deviceValue = [&](cl_device_id device, cl_device_info param, size_t size) {
		uint64_t value = 0; // Little-endian: a 4-byte query fills the low half.
		if(clGetDeviceInfo(device, param, size, &value, nullptr) != CL_SUCCESS)
			throw Lumerin::Exception("clGetDeviceInfo failed");
		return value;
	};

	for(cl_uint p = 0; p < num_platforms; ++p)
	{
		OpenCLPlatformRef platform = new OpenCLPlatform(platform_ids[p]);
		platforms.push_back(platform);
		const std::string vendor = platformText(platform_ids[p], CL_PLATFORM_VENDOR);
		platform->name = platformText(platform_ids[p], CL_PLATFORM_NAME);
		platform->version = platformText(platform_ids[p], CL_PLATFORM_VERSION);

		cl_device_id device_ids[MAX_DEVICES_PER_PLATFORM];
		cl_uint num_devices = 0;
		const cl_int dev_res = clGetDeviceIDs(platform_ids[p], CL_DEVICE_TYPE_ALL, (cl_uint)MAX_DEVICES_PER_PLATFORM, device_ids, &num_devices);
		if(dev_res == CL_DEVICE_NOT_FOUND)
			num_devices = 0; // A platform without devices (an idle driver) must not hide the others.
		else if(dev_res != CL_SUCCESS)
			throw Lumerin::Exception("clGetDeviceIDs failed");
		num_devices = std::min<cl_uint>(num_devices, (cl_uint)MAX_DEVICES_PER_PLATFORM);

		for(cl_uint d = 0; d < num_devices; ++d)
		{
			const cl_device_id device_id = device_ids[d];
			OpenCLDeviceRef device = new OpenCLDevice();
			device->opencl_device_type = deviceValue(device_id, CL_DEVICE_TYPE, 8);
			const std::string extensions = deviceText(device_id, CL_DEVICE_EXTENSIONS);
			// The board name query is valid just where this extension is listed. Elsewhere it
			// would fail, and deviceText would throw and end the whole listing. The device type
			// must already be known here.
			const bool amd_board_name = extensions.find("cl_amd_device_attribute_query") != std::string::npos && !(device->opencl_device_type & CL_DEVICE_TYPE_CPU);
			device->device_name = deviceText(device_id, amd_board_name ? CL_DEVICE_BOARD_NAME_AMD : CL_DEVICE_NAME);
			device->global_mem_size = deviceValue(device_id, CL_DEVICE_GLOBAL_MEM_SIZE, 8);
			device->max_mem_alloc_size = deviceValue(device_id, CL_DEVICE_MAX_MEM_ALLOC_SIZE, 8);
			device->compute_units = deviceValue(device_id, CL_DEVICE_MAX_COMPUTE_UNITS, 4);
			device->clock_speed = deviceValue(device_id, CL_DEVICE_MAX_CLOCK_FREQUENCY, 4);
			// The value is a set of capability bits, and zero means no double precision.
			device->supports_doubles = deviceValue(device_id, CL_DEVICE_DOUBLE_FP_CONFIG, 8) != 0;
			// A plain pointer, because the platform holds counted references to its devices and a
			// counted one back would keep both alive forever.
			device->platform = platform.getPointer();
			device->opencl_device_id = device_id;
			device->opencl_platform_id = platform_ids[p];
			device->vendor_name = vendor;
			device->id = 0;
			// Both lists share the same device object. The platform's list keeps the driver's
			// order, while the common one is sorted below.
			platform->devices.push_back(device);
			devices.push_back(device);
		}
	}

	// The lesser key is sorted first. The second sort is stable, so devices of equal vendor stay
	// ordered by name, and equal names stay in listing order.
	std::stable_sort(devices.begin(), devices.end(), [](const OpenCLDeviceRef& a, const OpenCLDeviceRef& b) { return a->device_name < b->device_name; });
	std::stable_sort(devices.begin(), devices.end(), [](const OpenCLDeviceRef& a, const OpenCLDeviceRef& b) { return a->vendor_name < b->vendor_name; });

	std::string prev_name, prev_vendor;
	uint64_t prev_id = 0;
	for(size_t i = 0; i < devices.size(); ++i)
	{
		OpenCLDevice& d = *devices[i];
		// Sorting has put equal devices side by side, so comparing with the previous one is
		// enough: names A, A, B of one vendor get 0, 1, 0. The test on i keeps a first device with
		// empty names from matching the empty start values.
		d.id = (i > 0 && d.device_name == prev_name && d.vendor_name == prev_vendor) ? prev_id + 1 : 0;
		prev_name = d.device_name;
		prev_vendor = d.vendor_name;
		prev_id = d.id;
	}
}
