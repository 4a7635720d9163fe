#include "render/LargePages.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>

namespace
{

std::string readFirstLine(const char* path)
{
	std::ifstream f(path);
	std::string line;
	std::getline(f, line);
	return line;
}

bool hugeTlbPoolReserved()
{
	std::istringstream s(readFirstLine("/proc/sys/vm/nr_hugepages"));
	long n = 0;
	return (s >> n) && n > 0;
}

bool transparentHugePagesUsable()
{
	// The active mode is the bracketed word, e.g. "always [madvise] never".
	const std::string modes = readFirstLine("/sys/kernel/mm/transparent_hugepage/enabled");
	return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

} // namespace

bool enableLockMemoryPrivilege()
{
	return hugeTlbPoolReserved() || transparentHugePagesUsable();
}

size_t hugePageSize()
{
	std::ifstream f("/proc/meminfo");
	std::string key;
	while(f >> key)
	{
		if(key == "Hugepagesize:")
		{
			size_t kib = 0;
			if(f >> kib && kib > 0)
				return kib * 1024;
			break;
		}
		std::string rest;
		std::getline(f, rest);
	}
	return size_t(2) << 20;
}

void* allocateHugeTlbPages(size_t& bytes)
{
	const size_t page = hugePageSize();
	if(bytes == 0 || bytes > ~size_t(0) - page)
		return nullptr;
	const size_t rounded = (bytes + page - 1) / page * page;
	void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
	if(p == MAP_FAILED)
		return nullptr;
	bytes = rounded;
	return p;
}

void freeHugeTlbPages(void* p, size_t bytes)
{
	if(p)
		munmap(p, bytes);
}

void* allocateAlignedPages(size_t bytes, bool advise_huge_pages)
{
	if(bytes == 0)
		return nullptr;
	const size_t page = hugePageSize();
	const size_t alignment = bytes >= page ? page : 64;
	if(bytes > ~size_t(0) - alignment)
		return nullptr;
	const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
	void* p = std::aligned_alloc(alignment, rounded);
	if(p && advise_huge_pages && alignment == page)
		madvise(p, rounded, MADV_HUGEPAGE); // A hint only: failure leaves ordinary pages.
	return p;
}
