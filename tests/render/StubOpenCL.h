#pragma once

// Points the OpenCL runtime at one of the stub libraries built for the tests and drives the stub's controls.

#include "render/opencl/OpenCLRuntime.h"

#include <gtest/gtest.h>

#include <CL/cl.h>
#include <dlfcn.h>
#include <string>

class StubOpenCL
{
public:
	/// Loads the stub, chooses its scenario and makes it the only library the runtime tries.
	explicit StubOpenCL(const char* path, int scenario = 0)
	{
		OpenCLRuntime::destroyInstance();
		handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
		EXPECT_NE(handle, nullptr) << dlerror();
		saved_names = OpenCLRuntime::libraryNames();
		OpenCLRuntime::libraryNames() = { path };
		call<void (*)(int)>("stubSetScenario")(scenario);
		call<void (*)(const char*, cl_int)>("stubSetFailure")("", CL_SUCCESS);
		clearLog();
	}

	~StubOpenCL()
	{
		OpenCLRuntime::destroyInstance();
		OpenCLRuntime::libraryNames() = saved_names;
		if(handle)
			dlclose(handle);
	}

	/// The calls that made and released objects since the last clearLog, one a line.
	std::string log() { return call<const char* (*)()>("stubLog")(); }
	void clearLog() { call<void (*)()>("stubClearLog")(); }
	/// From now on the named entry point fails with the code.
	void setFailure(const char* function, cl_int code) { call<void (*)(const char*, cl_int)>("stubSetFailure")(function, code); }

private:
	template <class F>
	F call(const char* name)
	{
		return reinterpret_cast<F>(dlsym(handle, name));
	}

	void* handle;
	std::vector<std::string> saved_names;
};
