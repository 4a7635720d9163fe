#pragma once

#include "utils/Reference.h"
#include "utils/ThreadSafeRefCounted.h"

#include <CL/cl.h>

/// Owner of one OpenCL context over all devices of a platform.
class OpenCLContext : public ThreadSafeRefCounted
{
public:
	/// Throws Lumerin::Exception "clCreateContextFromType failed: <error>".
	explicit OpenCLContext(cl_platform_id platform_id);
	~OpenCLContext();

	OpenCLContext(const OpenCLContext&) = delete;
	OpenCLContext& operator=(const OpenCLContext&) = delete;

	cl_context context;
};

typedef Reference<OpenCLContext> OpenCLContextRef;
