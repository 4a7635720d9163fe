/* A stand-in for the system's OpenCL library, for the runtime's and wrappers' tests. It lists made-up platforms and
 * devices chosen by stubSetScenario, logs the calls that create and release objects (stubLog), and makes a chosen
 * entry point fail (stubSetFailure; "clBuildProgram and its log" fails both). Built three times: complete, without clEnqueueFillBuffer (STUB_NO_FILL) and
 * without clCreateImage (STUB_NO_IMAGE). A program that finds it as libOpenCL.so.1 (through LD_LIBRARY_PATH) takes
 * the scenario and the failure from the environment: STUB_OPENCL_SCENARIO, and STUB_OPENCL_FAILURE as "function" or
 * "function:n", where the first n calls of the function still succeed and the rest fail with CL_OUT_OF_RESOURCES. */

#include <CL/cl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Keeps the entry points visible even when the library is built with hidden visibility; the
   helpers are static and stay out of the symbol table. */
#define EXPORT __attribute__((visibility("default")))

/* The answers of clGetDeviceInfo for one device. In a listed device every string must be non-null,
   since writeText takes its length; an absent text is "". */
typedef struct
{
	const char* name;
	cl_device_type type;
	const char* extensions;
	/* Returned for query 0x4038 only, whatever the device type. */
	const char* board_name;
} StubDevice;

/* One row of a scenario. A device_ids_result other than CL_SUCCESS wins over the device list,
   which is then never read by clGetDeviceIDs. */
typedef struct
{
	const char* vendor;
	const char* name;
	cl_int device_ids_result; /* What clGetDeviceIDs returns for the platform. */
	int num_devices;
	StubDevice devices[4];
} StubPlatform;

static int scenario = 0;
/* One line per logged event, each ended by a newline; stubClearLog empties it without resetting
   the object numbers. */
static char log_text[16384];
static char failing_function[64];
/* CL_SUCCESS means that no failure is armed, whatever name failing_function holds. */
static cl_int failure_code = CL_SUCCESS;
static long failure_delay = 0; /* calls of the failing function that still succeed */
/* Starts at 1 so that no handle is null. All kinds of objects share the one sequence, so a number
   identifies an object in the log. */
static int next_object = 1;

/* Vendors out of order, one vendor with two platforms, and the device name "Dup" once in each
   platform, so neither vendor nor device name alone identifies a device. */
static const StubPlatform sorting_platforms[] = {
	{ "Z", "First platform", CL_SUCCESS, 2, { { "A", CL_DEVICE_TYPE_GPU, "", "" }, { "Dup", CL_DEVICE_TYPE_GPU, "", "" } } },
	{ "Y", "Second platform", CL_SUCCESS, 2, { { "B", CL_DEVICE_TYPE_GPU, "", "" }, { "Dup", CL_DEVICE_TYPE_GPU, "", "" } } },
	{ "Z", "Third platform", CL_SUCCESS, 1, { { "Dup", CL_DEVICE_TYPE_CPU, "", "" } } },
};

static const StubPlatform amd_platforms[] = {
	{ "Advanced Micro Devices, Inc.", "AMD Accelerated Parallel Processing", CL_SUCCESS, 2,
		{ { "gfx1030", CL_DEVICE_TYPE_GPU, "cl_khr_fp64 cl_amd_device_attribute_query", "Radeon RX 6800" },
			{ "Ryzen CPU", CL_DEVICE_TYPE_CPU, "cl_khr_fp64 cl_amd_device_attribute_query", "Not a board" } } },
};

/* The first platform answers the way OpenCL reports "no matching device"; the usable CPU comes
   after it, so a listing that stops at the first platform finds nothing. */
static const StubPlatform idle_platforms[] = {
	{ "Idle vendor", "Idle GPU driver", CL_DEVICE_NOT_FOUND, 0, { { 0 } } },
	{ "CPU vendor", "CPU platform", CL_SUCCESS, 1, { { "CPU device", CL_DEVICE_TYPE_CPU, "", "" } } },
};

/* Like the idle list, but the first platform returns a real error instead of the ordinary "nothing
   found". */
static const StubPlatform broken_platforms[] = {
	{ "Broken vendor", "Broken platform", CL_INVALID_PLATFORM, 0, { { 0 } } },
	{ "CPU vendor", "CPU platform", CL_SUCCESS, 1, { { "CPU device", CL_DEVICE_TYPE_CPU, "", "" } } },
};

static const StubPlatform wrapper_platforms[] = {
	{ "Stub vendor", "Stub platform", CL_SUCCESS, 2, { { "Stub device 0", CL_DEVICE_TYPE_GPU, "", "" }, { "Stub device 1", CL_DEVICE_TYPE_GPU, "", "" } } },
};

/* Scenario 5: more platforms and devices than the runtime takes, and a platform name without a terminating zero. */
static const StubPlatform many_platform = { "Many vendor", "Many platform", CL_SUCCESS, 1, { { "Many device", CL_DEVICE_TYPE_GPU, "", "" } } };

/* Gives the table of the current scenario and its length. Scenario 5 has a length but no table, so
   callers that need an entry go through platformAt; unlisted numbers, 0 included, give the sorting
   list. */
static const StubPlatform* platformList(int* count)
{
	switch(scenario)
	{
	case 1: *count = 1; return amd_platforms;
	case 2: *count = 2; return idle_platforms;
	case 3: *count = 2; return broken_platforms;
	case 4: *count = 1; return wrapper_platforms;
	case 5: *count = 200; return NULL;
	default: *count = 3; return sorting_platforms;
	}
}

/* The entry for an index, or NULL outside the scenario's range, which is how bad handles are
   caught. In scenario 5 all indices 0 to 199 share many_platform. */
static const StubPlatform* platformAt(int index)
{
	int count;
	const StubPlatform* list = platformList(&count);
	if(index < 0 || index >= count)
		return NULL;
	return list ? &list[index] : &many_platform;
}

static void logCall(const char* text)
{
	/* A full log keeps its beginning: the program's own sources are longer than the log. */
	const size_t used = strlen(log_text);
	/* Two bytes are kept for the newline and the terminating zero. With 16381 bytes used, one more
	   character fits; with 16382 the call is dropped. */
	if(used + 2 >= sizeof(log_text))
		return;
	strncat(log_text, text, sizeof(log_text) - used - 2);
	strcat(log_text, "\n");
}

/* Tells whether this call must fail, and counts it: each matching call uses up one of the calls
   that may still succeed. An entry point should therefore ask once per name. With
   "clCreateBuffer:2" the first two calls get 0, the third and later ones 1. */
static int fails(const char* function)
{
	if(failure_code == CL_SUCCESS || strcmp(function, failing_function) != 0)
		return 0;
	if(failure_delay > 0)
	{
		--failure_delay;
		return 0;
	}
	return 1;
}

EXPORT void stubSetScenario(int s) { scenario = s; }
EXPORT const char* stubLog(void) { return log_text; }
EXPORT void stubClearLog(void) { log_text[0] = 0; }
/* Arms a failure that starts with the next call, dropping any delay left from the environment.
   Passing CL_SUCCESS as the code disarms it. */
EXPORT void stubSetFailure(const char* function, cl_int code)
{
	/* Copies at most 63 characters; the last byte of the static array stays zero, so a longer name
	   is cut but still terminated. */
	strncpy(failing_function, function, sizeof(failing_function) - 1);
	failure_code = code;
	failure_delay = 0;
}

/* Runs while the library is loaded, before a program can make its first OpenCL call. The stubSet
   functions can still override the values afterwards. */
__attribute__((constructor)) static void configureFromEnvironment(void)
{
	const char* s = getenv("STUB_OPENCL_SCENARIO");
	if(s)
		scenario = atoi(s);
	const char* f = getenv("STUB_OPENCL_FAILURE");
	if(f && *f)
	{
		const char* colon = strchr(f, ':');
		/* For "clCreateBuffer:2" the name is the 14 characters before the colon and the delay is
		   2. Without a colon the whole text is the name and already the first call fails. */
		const size_t n = colon ? (size_t)(colon - f) : strlen(f);
		/* A name that does not fit with its terminating zero is ignored, and no failure is armed. */
		if(n < sizeof(failing_function))
		{
			memcpy(failing_function, f, n);
			failing_function[n] = 0;
			failure_code = CL_OUT_OF_RESOURCES;
			failure_delay = colon ? atol(colon + 1) : 0;
		}
	}
}

/* Handles are encoded indices, not pointers, and must not be dereferenced. The base keeps index 0
   from becoming a null handle; a null handle decodes to a negative index, which platformAt
   rejects. */
#define PLATFORM_ID(i) ((cl_platform_id)(intptr_t)(0x1000 + (i)))
#define PLATFORM_INDEX(id) ((int)((intptr_t)(id) - 0x1000))
/* Platform 2, device 1 gives 0x100000 + 513; dividing 513 by 256 returns 2 and the remainder 1.
   This holds while a platform has at most 256 devices; scenario 5 goes up to 100. */
#define DEVICE_ID(p, d) ((cl_device_id)(intptr_t)(0x100000 + (p) * 256 + (d)))
#define DEVICE_PLATFORM(id) ((int)(((intptr_t)(id) - 0x100000) / 256))
#define DEVICE_INDEX(id) ((int)(((intptr_t)(id) - 0x100000) % 256))

/* The usual OpenCL query protocol: a null dest asks for the size alone, and a buffer that is too
   small gets CL_INVALID_VALUE with neither dest nor size_ret written. */
static cl_int writeInfo(const void* value, size_t value_size, size_t size, void* dest, size_t* size_ret)
{
	if(dest && size < value_size)
		return CL_INVALID_VALUE;
	if(dest)
		memcpy(dest, value, value_size);
	if(size_ret)
		*size_ret = value_size;
	return CL_SUCCESS;
}

static cl_int writeText(const char* text, size_t size, void* dest, size_t* size_ret)
{
	/* The reported size includes the terminating zero, as OpenCL does for strings. */
	return writeInfo(text, strlen(text) + 1, size, dest, size_ret);
}

static cl_int writeUnterminatedText(size_t size, void* dest, size_t* size_ret)
{
	if(dest && size > 0)
	{
		/* Fills the whole buffer and claims more, with no zero byte. */
		memset(dest, 'x', size);
		if(size_ret)
			*size_ret = size * 2;
		return CL_SUCCESS;
	}
	/* A pure size query is answered as for an empty string, 1 byte, so the size learned first does
	   not agree with what the second call claims. */
	return writeInfo("", 1, size, dest, size_ret);
}

EXPORT cl_int clGetPlatformIDs(cl_uint num_entries, cl_platform_id* platforms, cl_uint* num_platforms)
{
	if(fails("clGetPlatformIDs"))
		return failure_code;
	int count;
	platformList(&count);
	/* Writes no more than the caller has room for, while the count below is the full one. With
	   room for 64 in scenario 5, 64 handles are written and 200 is reported, so a caller must
	   clamp the count itself. */
	for(int i = 0; platforms && i < count && i < (int)num_entries; ++i)
		platforms[i] = PLATFORM_ID(i);
	if(num_platforms)
		*num_platforms = (cl_uint)count;
	return CL_SUCCESS;
}

EXPORT cl_int clGetPlatformInfo(cl_platform_id platform, cl_platform_info param, size_t size, void* value, size_t* size_ret)
{
	const StubPlatform* p = platformAt(PLATFORM_INDEX(platform));
	/* A bad handle is tested first, so it does not use up a delayed failure. An armed failure
	   shows as CL_INVALID_PLATFORM here, not as the chosen code. */
	if(!p || fails("clGetPlatformInfo"))
		return CL_INVALID_PLATFORM;
	switch(param)
	{
	case CL_PLATFORM_VENDOR: return writeText(p->vendor, size, value, size_ret);
	case CL_PLATFORM_NAME:
		return scenario == 5 && PLATFORM_INDEX(platform) == 0 ? writeUnterminatedText(size, value, size_ret) : writeText(p->name, size, value, size_ret);
	case CL_PLATFORM_VERSION: return writeText("OpenCL 1.2 stub", size, value, size_ret);
	default: return CL_INVALID_VALUE;
	}
}

/* Errors come from the platform's table entry, not from stubSetFailure. The type is not used as a
   filter: CPUs are listed along with GPUs. */
EXPORT cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint num_entries, cl_device_id* devices, cl_uint* num_devices)
{
	const int pi = PLATFORM_INDEX(platform);
	const StubPlatform* p = platformAt(pi);
	if(!p)
		return CL_INVALID_PLATFORM;
	if(p->device_ids_result != CL_SUCCESS)
		return p->device_ids_result;
	/* The first platform of scenario 5 claims 100 devices although its table holds one. */
	const int count = scenario == 5 && pi == 0 ? 100 : p->num_devices;
	for(int i = 0; devices && i < count && i < (int)num_entries; ++i)
		devices[i] = DEVICE_ID(pi, i);
	if(num_devices)
		*num_devices = (cl_uint)count;
	return CL_SUCCESS;
}

EXPORT cl_int clGetDeviceInfo(cl_device_id device, cl_device_info param, size_t size, void* value, size_t* size_ret)
{
	const StubPlatform* p = platformAt(DEVICE_PLATFORM(device));
	if(!p || fails("clGetDeviceInfo"))
		return CL_INVALID_DEVICE;
	/* Device indices of scenario 5 run past the four table slots, so they all map to the single
	   entry. */
	const StubDevice* d = &p->devices[scenario == 5 ? 0 : DEVICE_INDEX(device)];
	/* The variables have the types OpenCL defines for these queries, because writeInfo reports and
	   checks their sizeof. The memory is 1 GiB, with at most 256 MiB in one allocation. */
	const cl_ulong mem = 1 << 30, alloc = 1 << 28, fp = CL_FP_FMA;
	const cl_uint units = 8, clock = 1000;
	switch(param)
	{
	case CL_DEVICE_TYPE: return writeInfo(&d->type, sizeof(d->type), size, value, size_ret);
	case CL_DEVICE_EXTENSIONS: return writeText(d->extensions, size, value, size_ret);
	case CL_DEVICE_NAME: return writeText(d->name, size, value, size_ret);
	case 0x4038: return writeText(d->board_name, size, value, size_ret);
	case CL_DEVICE_GLOBAL_MEM_SIZE: return writeInfo(&mem, sizeof(mem), size, value, size_ret);
	case CL_DEVICE_MAX_MEM_ALLOC_SIZE: return writeInfo(&alloc, sizeof(alloc), size, value, size_ret);
	case CL_DEVICE_MAX_COMPUTE_UNITS: return writeInfo(&units, sizeof(units), size, value, size_ret);
	case CL_DEVICE_MAX_CLOCK_FREQUENCY: return writeInfo(&clock, sizeof(clock), size, value, size_ret);
	case CL_DEVICE_DOUBLE_FP_CONFIG: return writeInfo(&fp, sizeof(fp), size, value, size_ret);
	default: return CL_INVALID_VALUE;
	}
}

/* Logs the creation and returns the number itself as the handle, for example "clCreateBuffer 3".
   The later "clReleaseMemObject 3" can be matched to it by the number. */
static void* newObject(const char* what)
{
	char line[128];
	const int n = next_object++;
	snprintf(line, sizeof(line), "%s %d", what, n);
	logCall(line);
	return (void*)(intptr_t)n;
}

static cl_int releaseObject(const char* what, void* object)
{
	char line[128];
	snprintf(line, sizeof(line), "%s %d", what, (int)(intptr_t)object);
	logCall(line);
	/* The release is logged before the failure is decided, so a failed release still appears in
	   the log. */
	return fails(what) ? failure_code : CL_SUCCESS;
}

EXPORT cl_context clCreateContextFromType(const cl_context_properties* properties, cl_device_type type,
	void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*), void* user_data, cl_int* error)
{
	/* A failed creation logs nothing and uses up no object number, so the log holds only objects
	   that need a release. The error pointer must not be null. */
	if(fails("clCreateContextFromType"))
	{
		*error = failure_code;
		return NULL;
	}
	*error = CL_SUCCESS;
	return (cl_context)newObject("clCreateContextFromType");
}

EXPORT cl_int clReleaseContext(cl_context context) { return releaseObject("clReleaseContext", context); }

EXPORT cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id device, cl_command_queue_properties properties, cl_int* error)
{
	*error = CL_SUCCESS;
	return (cl_command_queue)newObject("clCreateCommandQueue");
}

EXPORT cl_int clReleaseCommandQueue(cl_command_queue queue) { return releaseObject("clReleaseCommandQueue", queue); }

EXPORT cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr, cl_int* error)
{
	if(fails("clCreateBuffer"))
	{
		*error = failure_code;
		return NULL;
	}
	*error = CL_SUCCESS;
	return (cl_mem)newObject("clCreateBuffer");
}

#ifndef STUB_NO_IMAGE
/* Present but always refusing, which is a different case from the library where the symbol cannot
   be found at all. */
EXPORT cl_mem clCreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* format, const cl_image_desc* desc, void* host_ptr, cl_int* error)
{
	*error = CL_INVALID_OPERATION;
	return NULL;
}
#endif

EXPORT cl_int clReleaseMemObject(cl_mem mem) { return releaseObject("clReleaseMemObject", mem); }
/* Events are not counted or logged, neither here nor in clReleaseEvent. */
EXPORT cl_int clRetainEvent(cl_event event) { return CL_SUCCESS; }

EXPORT cl_program clCreateProgramWithSource(cl_context context, cl_uint count, const char** strings, const size_t* lengths, cl_int* error)
{
	char line[256];
	snprintf(line, sizeof(line), "clCreateProgramWithSource pieces %u", count);
	logCall(line);
	for(cl_uint i = 0; i < count; ++i)
	{
		/* The precision stops reading at the given length, so pieces need no terminating zero, but
		   the lengths array is required. A piece longer than 248 characters is cut in the log and
		   loses its closing quote. */
		snprintf(line, sizeof(line), "piece '%.*s'", (int)lengths[i], strings[i]);
		logCall(line);
	}
	/* Refused only after logging, so the log still shows "pieces 0" for an empty source. */
	if(count == 0)
	{
		*error = CL_INVALID_VALUE;
		return NULL;
	}
	*error = CL_SUCCESS;
	/* Logged as "program n", unlike the other objects, which use the name of their creating
	   function. */
	return (cl_program)newObject("program");
}

/* Binaries are always refused, so only clCreateProgramWithSource can yield a program. */
EXPORT cl_program clCreateProgramWithBinary(cl_context context, cl_uint num_devices, const cl_device_id* devices, const size_t* lengths,
	const unsigned char** binaries, cl_int* binary_status, cl_int* error)
{
	*error = CL_INVALID_OPERATION;
	return NULL;
}

EXPORT cl_int clBuildProgram(cl_program program, cl_uint num_devices, const cl_device_id* devices, const char* options,
	void(CL_CALLBACK* notify)(cl_program, void*), void* user_data)
{
	/* Only one name can be armed, so at most one of the two tests counts the call. The second name
	   makes clGetProgramBuildInfo fail as well. */
	return fails("clBuildProgram") || fails("clBuildProgram and its log") ? failure_code : CL_SUCCESS;
}

EXPORT cl_int clGetProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info param, size_t size, void* value, size_t* size_ret)
{
	if(fails("clBuildProgram and its log"))
		return CL_INVALID_PROGRAM;
	char text[64];
	/* The number is the device's index within its platform, so the logs of two devices of one
	   platform can be told apart. The text is the same whether or not the build failed. */
	snprintf(text, sizeof(text), "log of device %d\n", DEVICE_INDEX(device));
	return writeInfo(text, strlen(text) + 1, size, value, size_ret);
}

EXPORT cl_kernel clCreateKernel(cl_program program, const char* name, cl_int* error)
{
	if(fails("clCreateKernel"))
	{
		*error = failure_code;
		return NULL;
	}
	*error = CL_SUCCESS;
	return (cl_kernel)newObject("clCreateKernel");
}

EXPORT cl_int clSetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void* value)
{
	return fails("clSetKernelArg") ? failure_code : CL_SUCCESS;
}

EXPORT cl_int clEnqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size, const void* data,
	cl_uint num_events, const cl_event* events, cl_event* event)
{
	/* Records the blocking flag and the size, for example "clEnqueueWriteBuffer blocking 1 size
	   64"; the data itself is not kept. */
	char line[128];
	snprintf(line, sizeof(line), "clEnqueueWriteBuffer blocking %u size %zu", (unsigned)blocking, size);
	logCall(line);
	return CL_SUCCESS;
}

EXPORT cl_int clEnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size, void* data,
	cl_uint num_events, const cl_event* events, cl_event* event)
{
	/* Reports success and leaves the caller's memory as it was. */
	return CL_SUCCESS;
}

EXPORT void* clEnqueueMapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags, size_t offset, size_t size,
	cl_uint num_events, const cl_event* events, cl_event* event, cl_int* error)
{
	*error = CL_INVALID_OPERATION;
	return NULL;
}

EXPORT cl_int clEnqueueUnmapMemObject(cl_command_queue queue, cl_mem mem, void* ptr, cl_uint num_events, const cl_event* events, cl_event* event)
{
	return CL_SUCCESS;
}

EXPORT cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dims, const size_t* offset, const size_t* global,
	const size_t* local, cl_uint num_events, const cl_event* events, cl_event* event)
{
	/* No kernel runs. With a delay in the environment, the first n launches succeed and a later
	   one fails in the middle of the work. */
	return fails("clEnqueueNDRangeKernel") ? failure_code : CL_SUCCESS;
}

EXPORT cl_int clReleaseKernel(cl_kernel kernel) { return releaseObject("clReleaseKernel", kernel); }
EXPORT cl_int clReleaseProgram(cl_program program) { return releaseObject("clReleaseProgram", program); }
EXPORT cl_int clReleaseEvent(cl_event event) { return CL_SUCCESS; }

EXPORT cl_int clGetProgramInfo(cl_program program, cl_program_info param, size_t size, void* value, size_t* size_ret)
{
	return CL_INVALID_OPERATION;
}

EXPORT cl_int clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param, size_t size, void* value, size_t* size_ret)
{
	/* Every param gets this one size_t value. */
	const size_t multiple = 32;
	if(fails("clGetKernelWorkGroupInfo"))
		return failure_code;
	return writeInfo(&multiple, sizeof(multiple), size, value, size_ret);
}

EXPORT cl_int clGetEventProfilingInfo(cl_event event, cl_profiling_info param, size_t size, void* value, size_t* size_ret) { return CL_INVALID_EVENT; }
EXPORT cl_int clGetEventInfo(cl_event event, cl_event_info param, size_t size, void* value, size_t* size_ret) { return CL_INVALID_EVENT; }
EXPORT cl_int clWaitForEvents(cl_uint num_events, const cl_event* events) { return CL_SUCCESS; }
EXPORT cl_int clGetMemObjectInfo(cl_mem mem, cl_mem_info param, size_t size, void* value, size_t* size_ret) { return CL_INVALID_MEM_OBJECT; }
/* Nothing is ever queued, so finishing, flushing and waiting return at once. */
EXPORT cl_int clFinish(cl_command_queue queue) { return CL_SUCCESS; }
EXPORT cl_int clFlush(cl_command_queue queue) { return CL_SUCCESS; }

#ifndef STUB_NO_FILL
/* Left out with STUB_NO_FILL, so a lookup of the symbol fails; where it exists it accepts the call
   without touching any memory. */
EXPORT cl_int clEnqueueFillBuffer(cl_command_queue queue, cl_mem buffer, const void* pattern, size_t pattern_size, size_t offset, size_t size,
	cl_uint num_events, const cl_event* events, cl_event* event)
{
	return CL_SUCCESS;
}
#endif
