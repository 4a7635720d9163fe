#pragma once

#include <functional>
#include <string>

/// Runs the function and catches what loading or compiling a world throws: Lumerin::Exception,
/// Virel::BaseException and std::bad_alloc. False with the error's text (out of memory: "out of memory") when
/// one was thrown.
bool runCatchingWorldErrors(const std::function<void()>& f, std::string& error_out);
