#pragma once

#include "render/opencl/OpenCLCommandQueue.h"
#include "render/opencl/OpenCLContext.h"

#include <cstdint>

/// Owner of at most one OpenCL memory object; held by value.
class OpenCLBuffer
{
public:
	OpenCLBuffer() : size(0), opencl_mem(nullptr) {}
	~OpenCLBuffer();

	OpenCLBuffer(const OpenCLBuffer&) = delete;
	OpenCLBuffer& operator=(const OpenCLBuffer&) = delete;

	/// Frees any old object, then makes one of the size (none for size 0). Throws "clCreateBuffer failed: <error>".
	void alloc(OpenCLContextRef context, size_t size, cl_mem_flags flags);
	/// A read-only buffer holding a copy of the host data.
	void allocFromHost(OpenCLContextRef context, const void* host_data, size_t size);
	/// Empties the buffer, then releases its object and context. Throws "clReleaseMemObject failed: <error>".
	void free();
	/// Writes one 24-byte kernel-argument block; returns once the host block may change again.
	/// Throws "clEnqueueWriteBuffer failed: <error>".
	void copyFromHost(OpenCLCommandQueueRef command_queue, const void* data);

	uint64_t size;
	cl_mem opencl_mem;
	OpenCLContextRef context;

private:
	void allocWithFlags(OpenCLContextRef context, size_t size, cl_mem_flags flags, void* host_ptr);
	cl_int release();
};
