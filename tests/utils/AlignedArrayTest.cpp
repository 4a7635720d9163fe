#include "utils/AlignedArray.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(AlignedArrayTest, AlignmentAndGrowth)
{
	AlignedArray<float, 16> a;
	a.resizeNoCopy(0);
	EXPECT_EQ(nullptr, a.data()); // Nothing is allocated for no elements.

	a.resizeNoCopy(3);
	EXPECT_EQ(0u, (uintptr_t)a.data() % 16);
	EXPECT_EQ(3u, a.capacity());
	a.resizeNoCopy(4); // Grows to twice the capacity when that is more than asked.
	EXPECT_EQ(6u, a.capacity());
	a.resizeNoCopy(20);
	EXPECT_EQ(20u, a.capacity());
	a.resizeNoCopy(2); // Never shrinks.
	EXPECT_EQ(20u, a.capacity());
	EXPECT_EQ(2u, a.size());

	struct Pixel { float r, g, b; };
	AlignedArray<Pixel, 64> p;
	for(size_t n : {1, 5, 100})
	{
		p.resizeNoCopy(n);
		EXPECT_EQ(0u, (uintptr_t)p.data() % 64);
	}
}

TEST(AlignedArrayTest, ResizeReserveAndCopyKeepElements)
{
	AlignedArray<uint8_t, 16> a;
	a.resize(3);
	for(uint8_t i = 0; i < 3; ++i)
		a[i] = (uint8_t)(10 + i);
	a.resize(100);
	EXPECT_EQ(100u, a.capacity());
	a.reserve(150);
	EXPECT_EQ(150u, a.capacity());
	EXPECT_EQ(100u, a.size());
	for(uint8_t i = 0; i < 3; ++i)
		EXPECT_EQ(10 + i, a[i]);

	AlignedArray<uint8_t, 16> b;
	b = a;
	EXPECT_EQ(100u, b.size());
	EXPECT_EQ(100u, b.capacity()); // Exactly the source's count.
	EXPECT_EQ(11, b[1]);
	b[1] = 0;
	EXPECT_EQ(11, a[1]); // A deep copy.
	AlignedArray<uint8_t, 16> c(b);
	EXPECT_EQ(0, c[1]);

	AlignedArray<double, 16> huge;
	EXPECT_THROW(huge.resizeNoCopy(SIZE_MAX / 4), std::bad_alloc); // The byte count does not fit.
}
