// Render state files read into a small histogram.

#include "render/Histogram.h"
#include "render/SobolSequence.h"
#include "utils/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// A private folder for the one file the reader needs, removed at exit.
const std::string& statePath()
{
	static std::string path;
	if(path.empty())
	{
		char dir[] = "/tmp/nebulith_fuzz_state_XXXXXX";
		if(!mkdtemp(dir))
			std::abort();
		static std::string dir_path = dir;
		path = dir_path + "/state.lyc";
		std::atexit([] {
			std::remove(path.c_str());
			rmdir(dir_path.c_str());
		});
	}
	return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Histogram* histogram = [] {
		Histogram* h = new Histogram();
		if(!h->allocate(4, 3, 1, 1))
			std::abort();
		return h;
	}();
	{
		std::ofstream f(statePath(), std::ios::binary | std::ios::trunc);
		f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
	}
	static SobolSequence sampler;
	try
	{
		histogram->readStateFile(statePath(), sampler);
	}
	catch(const Lumerin::Exception&)
	{
	}
	return 0;
}
