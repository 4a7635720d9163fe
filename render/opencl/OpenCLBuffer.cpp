#include "render/opencl/OpenCLBuffer.h"

#include "render/opencl/OpenCLErrors.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/Exception.h"

OpenCLBuffer::~OpenCLBuffer()
{
	release();
}

void OpenCLBuffer::alloc(OpenCLContextRef context_, size_t size_, cl_mem_flags flags)
{
	allocWithFlags(context_, size_, flags, nullptr);
}

void OpenCLBuffer::allocFromHost(OpenCLContextRef context_, const void* host_data, size_t size_)
{
	allocWithFlags(context_, size_, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, const_cast<void*>(host_data));
}

void OpenCLBuffer::allocWithFlags(OpenCLContextRef context_, size_t size_, cl_mem_flags flags, void* host_ptr)
{
	free();
	if(size_ != 0)
	{
		cl_int error = CL_SUCCESS;
		cl_mem mem = OpenCLRuntime::getInstance()->clCreateBuffer(context_->context, flags, size_, host_ptr, &error);
		if(error != CL_SUCCESS)
			throw Lumerin::Exception("clCreateBuffer failed: " + openCLErrorString(error));
		opencl_mem = mem;
	}
	size = size_;
	context = context_;
}

// The buffer is emptied before anything is released, so a failure cannot lead to a second release later; the memory
// object goes before the context it was made in.
cl_int OpenCLBuffer::release()
{
	cl_mem mem = opencl_mem;
	OpenCLContextRef old_context = context;
	opencl_mem = nullptr;
	size = 0;
	context.reset();
	cl_int result = CL_SUCCESS;
	if(mem)
		result = OpenCLRuntime::getInstance()->clReleaseMemObject(mem);
	old_context.reset();
	return result;
}

void OpenCLBuffer::free()
{
	const cl_int result = release();
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clReleaseMemObject failed: " + openCLErrorString(result));
}

void OpenCLBuffer::copyFromHost(OpenCLCommandQueueRef command_queue, const void* data)
{
	// Blocking: the caller rewrites the host block for the next launch, and a CPU device may read it late otherwise.
	const cl_int result = OpenCLRuntime::getInstance()->clEnqueueWriteBuffer(command_queue->command_queue, opencl_mem, CL_TRUE, 0, 24, data, 0, nullptr, nullptr);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clEnqueueWriteBuffer failed: " + openCLErrorString(result));
}
