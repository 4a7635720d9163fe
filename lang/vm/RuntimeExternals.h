#pragma once

#include "lang/frontend/ExternalFunction.h"

#include <vector>

namespace VirelRuntime
{

/// The run-time library's functions as externals, in registration order: allocateString(opaque), freeString(string),
/// length(string), concatStrings(string, string), toString(char), codePoint(char), elem(string, int64),
/// compareEqualString(string, string), compareNotEqualString(string, string), allocateVArray(int64, int64),
/// freeVArray(varray<int>), allocateClosure(int64) and freeClosure(closure). varray<int> and the closure type (no
/// arguments, int result, takes captured variables) stand for every varray and closure type: compiled code casts the
/// pointers. Every function that allocates is flagged with side effects and as an allocation function.
std::vector<Virel::ExternalFunctionRef> makeRuntimeExternals();

/// Whether f is one of the run-time library's functions (by its native code): they exist only for compiled code,
/// with no OpenCL C form.
bool isRuntimeExternal(const Virel::ExternalFunction& f);

} // namespace VirelRuntime
