/*
 * Creates a kernel by name from a built program, sets its arguments by index and releases it
 * before its program. Both public setters go through setArg, which turns a failure into an
 * exception naming the kernel and the index. An argument stays set in the kernel until it is
 * replaced.
 */
#include "render/opencl/OpenCLKernel.h"

#include "render/opencl/OpenCLErrors.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"

OpenCLKernel::OpenCLKernel(OpenCLProgramRef program_, const std::string& kernel_name_, cl_device_id device_id)
	: kernel_name(kernel_name_), kernel(nullptr), work_group_size_multiple(64), program(program_)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	cl_int error = CL_SUCCESS;
	kernel = runtime->clCreateKernel(program->program, kernel_name.c_str(), &error);
	if(!kernel)
		throw Lumerin::Exception("Failed to created kernel '" + kernel_name + "': " + openCLErrorString(error));
	// If the query fails, no error is raised and the multiple stays at 64.
	size_t multiple = 0;
	if(runtime->clGetKernelWorkGroupInfo(kernel, device_id, CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE, sizeof(multiple), &multiple, nullptr) == CL_SUCCESS)
		work_group_size_multiple = multiple;
}

OpenCLKernel::~OpenCLKernel()
{
	const cl_int result = OpenCLRuntime::getInstance()->clReleaseKernel(kernel);
	// Only printed, because an exception leaving a destructor would end the process.
	if(result != CL_SUCCESS)
		consolePrint("Warning: clReleaseKernel failed: " + openCLErrorString(result));
	program.reset();
}

void OpenCLKernel::setKernelArgUInt(size_t index, uint32_t value)
{
	setArg(index, sizeof(value), &value);
}

void OpenCLKernel::setKernelArgBuffer(size_t index, const OpenCLBuffer& buffer)
{
	// OpenCL wants the address of the handle, with the size of the handle and not of the buffer.
	setArg(index, sizeof(cl_mem), &buffer.opencl_mem);
}

void OpenCLKernel::setArg(size_t index, size_t size, const void* value)
{
	const cl_int result = OpenCLRuntime::getInstance()->clSetKernelArg(kernel, (cl_uint)index, size, value);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("Failed to set kernel arg for kernel '" + kernel_name + "', index " + std::to_string(index) + ": " + openCLErrorString(result));
}
