#include "render/LargePages.h"

#include "render/Histogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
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
