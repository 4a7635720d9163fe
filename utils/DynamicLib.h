#pragma once

#include <string>

/// Owner of one dynamically loaded library (dlopen), whose functions are resolved by name.
class DynamicLib
{
public:
	DynamicLib() : handle(nullptr) {}
	/// Unloads the library; a failure to unload is ignored here (use close to see it).
	~DynamicLib();

	DynamicLib(const DynamicLib&) = delete;
	DynamicLib& operator=(const DynamicLib&) = delete;

	/// Loads the library by path, or by name through the system's library search. A library loaded before is
	/// closed first. With keep_loaded the library's code and data stay mapped after close (RTLD_NODELETE), for a
	/// library that keeps process-wide state. Throws Lumerin::Exception "Failed to open dynamic library '<path>':
	/// <dlerror text>".
	void open(const std::string& path, bool keep_loaded = false);

	/// Unloads the library when one is loaded. Throws Lumerin::Exception when the system refuses.
	void close();

	/// The full path of the loaded library file. Throws Lumerin::Exception.
	std::string getFullPathToLib() const;

	/// The function's address, or null when the library has no such symbol. Throws "No library open.".
	void* tryGetFuncPointer(const std::string& name) const;

	/// The function's address. Throws "No library open." or "Failed to get pointer to function '<name>'".
	void* getFuncPointer(const std::string& name) const;

private:
	void* handle;
};
