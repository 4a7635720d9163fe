#pragma once

#include <cstddef>

/// What backs a histogram's cells.
enum class LargePageKind
{
	None,                // Ordinary pages.
	HugeTlb,             // Pages of the reserved hugetlbfs pool.
	TransparentHugePages // An advised block that the kernel backs with transparent huge pages.
};

/// "hugetlb pages", "transparent huge pages" or "ordinary pages".
const char* largePageKindText(LargePageKind kind);

/// The kind of pages of the most recent histogram allocation in this process (None before the first); for the
/// About dialog.
LargePageKind lastHistogramPageKind();
void setLastHistogramPageKind(LargePageKind kind);

/// Bytes in transparent huge pages of the mappings that overlap [p, p + bytes) (AnonHugePages in /proc/self/smaps;
/// 0 when it cannot be read). For an advised block these are the block's own mappings.
size_t transparentHugePageBytes(const void* p, size_t bytes);

/// Whether huge pages can back large allocations here: a reserved hugetlbfs pool (vm.nr_hugepages above 0) or
/// transparent huge pages in "always" or "madvise" mode. Stands in for the lock-memory privilege of other systems.
bool enableLockMemoryPrivilege();

/// Size of one huge page in bytes (Hugepagesize of /proc/meminfo, 2 MiB when it cannot be read).
size_t hugePageSize();

/// Maps `bytes` (rounded up to whole huge pages; the rounded size is written back) from the hugetlbfs pool.
/// Returns null when the pool cannot supply them. Release with freeHugeTlbPages and the rounded size.
void* allocateHugeTlbPages(size_t& bytes);
void freeHugeTlbPages(void* p, size_t bytes);

/// Heap block of `bytes`, zero-filled by nobody. Blocks of at least one huge page are aligned to the huge-page
/// size and, when `advise_huge_pages` is set, marked for transparent huge pages; smaller ones are 64-byte aligned.
/// Returns null on failure. Release with std::free.
void* allocateAlignedPages(size_t bytes, bool advise_huge_pages);
