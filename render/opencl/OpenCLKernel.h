#pragma once

#include "render/opencl/OpenCLBuffer.h"
#include "render/opencl/OpenCLProgram.h"

#include <cstdint>
#include <string>

/// Owner of one kernel of a program; holds the program.
class OpenCLKernel : public ThreadSafeRefCounted
{
public:
	/// Throws "Failed to created kernel '<name>': <error>".
	OpenCLKernel(OpenCLProgramRef program, const std::string& kernel_name, cl_device_id device_id);
	~OpenCLKernel();

	OpenCLKernel(const OpenCLKernel&) = delete;
	OpenCLKernel& operator=(const OpenCLKernel&) = delete;

	/// Both throw "Failed to set kernel arg for kernel '<name>', index <i>: <error>".
	void setKernelArgUInt(size_t index, uint32_t value);
	void setKernelArgBuffer(size_t index, const OpenCLBuffer& buffer);

	std::string kernel_name;
	cl_kernel kernel;
	uint64_t work_group_size_multiple;
	OpenCLProgramRef program;

private:
	void setArg(size_t index, size_t size, const void* value);
};

typedef Reference<OpenCLKernel> OpenCLKernelRef;
