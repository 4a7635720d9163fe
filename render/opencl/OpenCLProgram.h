#pragma once

#include "render/opencl/OpenCLContext.h"
#include "render/opencl/OpenCLRuntime.h"

#include <cstdint>
#include <string>
#include <vector>

/// One device's compiled program.
struct OpenCLProgramBinary
{
	cl_device_id device_id;
	std::vector<uint8_t> binary;
};

/// Owner of one OpenCL program; holds its context.
class OpenCLProgram : public ThreadSafeRefCounted
{
public:
	OpenCLProgram(cl_program program, OpenCLContextRef context);
	~OpenCLProgram();

	OpenCLProgram(const OpenCLProgram&) = delete;
	OpenCLProgram& operator=(const OpenCLProgram&) = delete;

	/// Builds the source for the devices. On a failed build, build_log_out receives the devices' logs one after the
	/// other and "clBuildProgram failed: <error>" is thrown; otherwise build_log_out is left unchanged.
	static Reference<OpenCLProgram> buildFromSource(const std::string& source, OpenCLContextRef context,
		const std::vector<OpenCLDeviceRef>& devices, const std::string& options, std::string& build_log_out);

	/// The device's build log. Throws "clGetProgramBuildInfo failed: <error>".
	static std::string getBuildLog(cl_program program, cl_device_id device_id);

	/// clGetProgramInfo into the destination. Throws "clGetProgramInfo failed: <error>".
	void getInfo(cl_program_info param, size_t size, void* dest) const;

	/// One entry per device the program was built for (an entry may be empty).
	static void getBinaries(const OpenCLProgram& program, std::vector<OpenCLProgramBinary>& binaries_out);

	cl_program program;
	OpenCLContextRef context;
};

typedef Reference<OpenCLProgram> OpenCLProgramRef;
