/*
 * Reads from the kernel's text files which huge pages this Linux system offers and allocates
 * memory in two ways: mmap from the hugetlb pool, or an aligned heap block that may be advised for
 * transparent huge pages. Each way has its own release, so a caller must remember which one
 * supplied a block. The page kind last recorded is one process-wide atomic, and
 * transparentHugePageBytes measures what the kernel really granted.
 */
#include "render/LargePages.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>

namespace
{

// A file that cannot be opened gives an empty line, which both callers take to mean that the
// feature is absent.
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
	// Each pass reads the first word of a line. "Hugepagesize: 2048 kB" gives 2048 * 1024 =
	// 2097152 bytes; on other lines the remainder is dropped so that the next word read is again a
	// key.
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
	// The second test keeps the rounding below from wrapping around.
	if(bytes == 0 || bytes > ~size_t(0) - page)
		return nullptr;
	// With 2 MiB pages, 3000000 bytes become two pages, 4194304 bytes.
	const size_t rounded = (bytes + page - 1) / page * page;
	void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
	if(p == MAP_FAILED)
		return nullptr;
	// Written only on success, so after a failure the caller still has its own size for another
	// way of allocating. munmap needs the rounded length.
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
	// aligned_alloc is given a multiple of the alignment: 100 bytes become 128 with 64-byte
	// alignment.
	const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
	void* p = std::aligned_alloc(alignment, rounded);
	if(p && advise_huge_pages && alignment == page)
		madvise(p, rounded, MADV_HUGEPAGE); // A hint only: failure leaves ordinary pages.
	return p;
}

const char* largePageKindText(LargePageKind kind)
{
	switch(kind)
	{
	case LargePageKind::HugeTlb: return "hugetlb pages";
	case LargePageKind::TransparentHugePages: return "transparent huge pages";
	default: return "ordinary pages";
	}
}

namespace
{
std::atomic<int> last_histogram_page_kind{ int(LargePageKind::None) };
}

LargePageKind lastHistogramPageKind() { return LargePageKind(last_histogram_page_kind.load(std::memory_order_relaxed)); }

void setLastHistogramPageKind(LargePageKind kind) { last_histogram_page_kind.store(int(kind), std::memory_order_relaxed); }

size_t transparentHugePageBytes(const void* p, size_t bytes)
{
	// Advising a range gives it mappings of its own (merged only with neighbouring advised blocks), so the mappings
	// that overlap the range hold the block's huge pages.
	const uintptr_t begin = reinterpret_cast<uintptr_t>(p), end = begin + bytes;
	std::ifstream smaps("/proc/self/smaps");
	std::string line;
	bool inside = false;
	size_t total = 0;
	while(std::getline(smaps, line))
	{
		unsigned long long lo, hi;
		char dash;
		std::istringstream head(line);
		// Field lines such as "AnonHugePages: 0 kB" have their colon before the first space. A
		// mapping's first line has none there, since its first colon comes later, in the device
		// number.
		if(line.find(':') == std::string::npos || line.find(':') > line.find(' '))
		{
			// A mapping's first line: "lo-hi perms offset dev inode path".
			if(head >> std::hex >> lo >> dash >> hi && dash == '-')
				inside = lo < end && hi > begin;
			continue;
		}
		std::string key;
		size_t kib = 0;
		// Counts the whole mapping's huge pages, even where it reaches beyond the range.
		if(inside && (head >> key >> kib) && key == "AnonHugePages:")
			total += kib * 1024;
	}
	return total;
}
