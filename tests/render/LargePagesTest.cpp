#include "render/LargePages.h"

#include "render/Histogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

TEST(LargePages, PossibleExactlyWhenTheSystemOffersHugePages)
{
	std::string thp;
	std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), thp);
	long reserved = 0;
	std::ifstream("/proc/sys/vm/nr_hugepages") >> reserved;
	const bool offered =
		reserved > 0 || thp.find("[always]") != std::string::npos || thp.find("[madvise]") != std::string::npos;
	EXPECT_EQ(enableLockMemoryPrivilege(), offered);
	EXPECT_GE(hugePageSize(), size_t(4096));
}

TEST(LargePages, AllocationsAreAlignedForTheirSize)
{
	const size_t page = hugePageSize();
	for(size_t bytes : { size_t(100), page - 1, page, 3 * page + 5 })
	{
		void* p = allocateAlignedPages(bytes, true);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (bytes >= page ? page : 64), 0u) << bytes;
		static_cast<char*>(p)[bytes - 1] = 1;
		std::free(p);
	}
	EXPECT_EQ(allocateAlignedPages(0, true), nullptr);

	// The hugetlbfs pool is usually empty; when it is not, the size comes back rounded to whole pages.
	size_t bytes = page + 1;
	void* p = allocateHugeTlbPages(bytes);
	if(p)
	{
		EXPECT_EQ(bytes, 2 * page);
		freeHugeTlbPages(p, bytes);
	}
	else
		EXPECT_EQ(bytes, page + 1);
}

TEST(LargePages, WithoutHugePagesEveryReallocationSaysSo)
{
	Histogram h;
	h.large_pages_possible = false;
	for(uint32_t w : { 10u, 11u, 12u })
	{
		testing::internal::CaptureStdout();
		ASSERT_TRUE(h.allocate(w, 10, 1, 2));
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not using large pages.\n");
		EXPECT_FALSE(h.large_pages_used);
	}
}

// The console line, the histogram and the process-wide record all name the pages that back the cells: with
// transparent huge pages in "madvise" mode and no hugetlbfs pool an advised block is reported as such.
TEST(LargePages, AllocationReportsThePagesThatBackIt)
{
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(1000, 1000, 1, 1)); // 16 MB of cells.
	const std::string line = testing::internal::GetCapturedStdout();
	const size_t in_huge_pages = transparentHugePageBytes(h.cells, h.numAddressedCells() * sizeof(HistogramCell));
	EXPECT_EQ(lastHistogramPageKind(), h.large_page_kind);
	EXPECT_EQ(h.large_pages_used, h.large_page_kind != LargePageKind::None);
	switch(h.large_page_kind)
	{
	case LargePageKind::HugeTlb: EXPECT_EQ(line, "Successfully allocated histogram with large pages.\n"); break;
	case LargePageKind::TransparentHugePages:
		EXPECT_EQ(line, "Successfully allocated histogram with transparent huge pages.\n");
		EXPECT_GT(in_huge_pages, 0u);
		break;
	case LargePageKind::None:
		EXPECT_EQ(in_huge_pages, 0u);
		EXPECT_EQ(line, h.large_pages_possible ? "Large page allocation failed.\n" : "Not using large pages.\n");
		break;
	}
	EXPECT_STREQ(largePageKindText(h.large_page_kind),
		h.large_page_kind == LargePageKind::None ? "ordinary pages" : (h.large_page_kind == LargePageKind::HugeTlb ? "hugetlb pages" : "transparent huge pages"));
	std::cout << "histogram cells in " << largePageKindText(h.large_page_kind) << "\n";
}
