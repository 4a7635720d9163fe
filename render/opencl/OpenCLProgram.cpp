/*
 * Compiles kernel source into a program, fetches build logs and exports the compiled binaries.
 * buildFromSource hands the raw handle to an OpenCLProgram at once, so the exceptions thrown after
 * that point release it. getInfo is the checked query on which getBinaries relies, and getBuildLog
 * serves the failure path of a build.
 */
#include "render/opencl/OpenCLProgram.h"

#include "render/opencl/OpenCLErrors.h"
#include "utils/Exception.h"

OpenCLProgram::OpenCLProgram(cl_program program_, OpenCLContextRef context_) : program(program_), context(context_) {}

OpenCLProgram::~OpenCLProgram()
{
	// The handle can be null, since buildFromSource wraps it before looking at the error.
	if(program)
		OpenCLRuntime::getInstance()->clReleaseProgram(program);
	context.reset();
}

OpenCLProgramRef OpenCLProgram::buildFromSource(const std::string& source, OpenCLContextRef context,
	const std::vector<OpenCLDeviceRef>& devices, const std::string& options, std::string& build_log_out)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();

	// One piece per line, each through its line feed; text after the last line feed is the last piece.
	std::vector<const char*> pieces;
	// The pieces point into the source and have no terminating zero, so the lengths are required.
	std::vector<size_t> lengths;
	size_t start = 0;
	while(start < source.size())
	{
		const size_t lf = source.find('\n', start);
		// For "a\nb" the pieces have lengths 2 and 1; an empty source gives none.
		const size_t end = lf == std::string::npos ? source.size() : lf + 1;
		pieces.push_back(source.data() + start);
		lengths.push_back(end - start);
		start = end;
	}

	cl_int error = CL_SUCCESS;
	cl_program cl_prog = runtime->clCreateProgramWithSource(context->context, (cl_uint)pieces.size(), pieces.data(), lengths.data(), &error);
	OpenCLProgramRef program = new OpenCLProgram(cl_prog, context);
	if(error != CL_SUCCESS)
		throw Lumerin::Exception("clCreateProgramWithSource failed: " + openCLErrorString(error));

	std::vector<cl_device_id> device_ids;
	for(const OpenCLDeviceRef& d : devices)
		device_ids.push_back(d->opencl_device_id);

	// Without a callback the call blocks until the build is over, so the result is final.
	const cl_int build_result = runtime->clBuildProgram(cl_prog, (cl_uint)device_ids.size(), device_ids.data(), options.c_str(), nullptr, nullptr);
	if(build_result == CL_SUCCESS)
		return program;

	build_log_out.clear();
	// A failing log query must not hide the build error: its message replaces the logs gathered so
	// far, and the build error is still thrown below.
	try
	{
		for(cl_device_id id : device_ids)
			build_log_out += getBuildLog(cl_prog, id);
	}
	catch(Lumerin::Exception& e)
	{
		build_log_out = "[Failed to get build log: " + e.what() + "]";
	}
	throw Lumerin::Exception("clBuildProgram failed: " + openCLErrorString(build_result));
}

std::string OpenCLProgram::getBuildLog(cl_program program, cl_device_id device_id)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	size_t size = 0;
	// The first call asks only for the size, the second fetches the text.
	cl_int result = runtime->clGetProgramBuildInfo(program, device_id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clGetProgramBuildInfo failed: " + openCLErrorString(result));
	if(size == 0)
		return std::string();
	std::vector<char> text(size);
	result = runtime->clGetProgramBuildInfo(program, device_id, CL_PROGRAM_BUILD_LOG, size, text.data(), nullptr);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clGetProgramBuildInfo failed: " + openCLErrorString(result));
	size_t len = 0;
	// The reported size includes the terminating zero, which must not end up in the string.
	while(len < size && text[len] != 0)
		++len;
	return std::string(text.data(), len);
}

void OpenCLProgram::getInfo(cl_program_info param, size_t size, void* dest) const
{
	const cl_int result = OpenCLRuntime::getInstance()->clGetProgramInfo(program, param, size, dest, nullptr);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clGetProgramInfo failed: " + openCLErrorString(result));
}

void OpenCLProgram::getBinaries(const OpenCLProgram& program, std::vector<OpenCLProgramBinary>& binaries_out)
{
	cl_uint n = 0;
	program.getInfo(CL_PROGRAM_NUM_DEVICES, sizeof(n), &n);
	std::vector<cl_device_id> ids(n);
	std::vector<size_t> sizes(n);
	// Ids, sizes and binaries come in the same device order, so index i means one device in all of
	// them.
	program.getInfo(CL_PROGRAM_DEVICES, n * sizeof(cl_device_id), ids.data());
	program.getInfo(CL_PROGRAM_BINARY_SIZES, n * sizeof(size_t), sizes.data());
	binaries_out.resize(n);
	std::vector<unsigned char*> pointers(n);
	for(cl_uint i = 0; i < n; ++i)
	{
		binaries_out[i].device_id = ids[i];
		// Each vector gets its full size before its address is taken, because resizing later could
		// move the storage.
		binaries_out[i].binary.assign(sizes[i], 0);
		pointers[i] = binaries_out[i].binary.data();
	}
	// The parameter is an array of pointers, through which the binaries are written straight into
	// the vectors.
	program.getInfo(CL_PROGRAM_BINARIES, n * sizeof(unsigned char*), pointers.data());
}
