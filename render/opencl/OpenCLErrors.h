#pragma once

#include <CL/cl.h>
#include <string>

/// The OpenCL 1.2 macro name of an error code ("CL_INVALID_VALUE"), or "Unknown OpenCL error".
std::string openCLErrorString(cl_int code);
