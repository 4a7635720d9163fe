#include "utils/DynamicLib.h"

#include "utils/Exception.h"

#include <dlfcn.h>
#include <link.h>

// dlerror's text of the last failure, or a fallback when the system gives none.
static std::string lastDlError()
{
	const char* err = dlerror();
	return err ? std::string(err) : std::string("unknown error");
}

DynamicLib::~DynamicLib()
{
	// A destructor must not throw; a library that cannot be unloaded simply stays loaded.
	if(handle)
		dlclose(handle);
}

void DynamicLib::open(const std::string& path, bool keep_loaded)
{
	close();
	dlerror(); // Clear any earlier error text.
	handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keep_loaded ? RTLD_NODELETE : 0));
	if(!handle)
		throw Lumerin::Exception("Failed to open dynamic library '" + path + "': " + lastDlError());
}

void DynamicLib::close()
{
	if(!handle)
		return;
	void* old = handle;
	handle = nullptr;
	dlerror();
	if(dlclose(old) != 0)
		throw Lumerin::Exception("dlclose failed: " + lastDlError());
}

std::string DynamicLib::getFullPathToLib() const
{
	if(!handle)
		throw Lumerin::Exception("No library open.");
	struct link_map* map = nullptr;
	dlerror();
	if(dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
		throw Lumerin::Exception("dlinfo failed: " + lastDlError());
	return map->l_name;
}

void* DynamicLib::tryGetFuncPointer(const std::string& name) const
{
	if(!handle)
		throw Lumerin::Exception("No library open.");
	return dlsym(handle, name.c_str());
}

void* DynamicLib::getFuncPointer(const std::string& name) const
{
	void* f = tryGetFuncPointer(name);
	if(!f)
		throw Lumerin::Exception("Failed to get pointer to function '" + name + "'");
	return f;
}
