#pragma once

#include <cstddef>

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
