/*
 * Creates a context on a platform and releases it on destruction; a failed creation throws, so the
 * destructor has a real handle to release.
 */
#include "render/opencl/OpenCLContext.h"

#include "render/opencl/OpenCLErrors.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/Exception.h"

OpenCLContext::OpenCLContext(cl_platform_id platform_id) : context(nullptr)
{
	// Name and value pairs, ended by a 0.
	const cl_context_properties properties[] = { CL_CONTEXT_PLATFORM, (cl_context_properties)platform_id, 0 };
	cl_int error = CL_SUCCESS;
	context = OpenCLRuntime::getInstance()->clCreateContextFromType(properties, CL_DEVICE_TYPE_ALL, nullptr, nullptr, &error);
	if(!context)
		throw Lumerin::Exception("clCreateContextFromType failed: " + openCLErrorString(error));
}

OpenCLContext::~OpenCLContext()
{
	OpenCLRuntime::getInstance()->clReleaseContext(context);
}
