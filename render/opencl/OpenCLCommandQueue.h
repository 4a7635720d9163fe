#pragma once

#include "render/opencl/OpenCLContext.h"

/// Owner of one in-order command queue of a device; holds its context.
class OpenCLCommandQueue : public ThreadSafeRefCounted
{
public:
	/// Throws Lumerin::Exception "clCreateCommandQueue failed: <error>".
	OpenCLCommandQueue(OpenCLContextRef context, cl_device_id device_id);
	~OpenCLCommandQueue();

	OpenCLCommandQueue(const OpenCLCommandQueue&) = delete;
	OpenCLCommandQueue& operator=(const OpenCLCommandQueue&) = delete;

	cl_device_id device_id;
	cl_command_queue command_queue;
	OpenCLContextRef context;
};

typedef Reference<OpenCLCommandQueue> OpenCLCommandQueueRef;
