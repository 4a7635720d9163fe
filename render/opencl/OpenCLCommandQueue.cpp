/*
 * Creates a command queue for one device and, on destruction, releases it before dropping the
 * reference to its context.
 */
#include "render/opencl/OpenCLCommandQueue.h"

#include "render/opencl/OpenCLErrors.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/Exception.h"

OpenCLCommandQueue::OpenCLCommandQueue(OpenCLContextRef context_, cl_device_id device_id_)
	: device_id(device_id_), command_queue(nullptr), context(context_)
{
	cl_int error = CL_SUCCESS;
	// Properties of 0 leave out-of-order execution and profiling off.
	command_queue = OpenCLRuntime::getInstance()->clCreateCommandQueue(context->context, device_id, 0, &error);
	if(!command_queue)
		throw Lumerin::Exception("clCreateCommandQueue failed: " + openCLErrorString(error));
}

OpenCLCommandQueue::~OpenCLCommandQueue()
{
	if(command_queue)
		OpenCLRuntime::getInstance()->clReleaseCommandQueue(command_queue);
	context.reset();
}
