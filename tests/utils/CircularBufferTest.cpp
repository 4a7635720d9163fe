#include "utils/CircularBuffer.h"

#include <gtest/gtest.h>

TEST(CircularBufferTest, GrowthKeepsOrderAndIndices)
{
	CircularBuffer<int> b;
	EXPECT_EQ(0u, b.capacity());
	b.pushBack(0);
	EXPECT_EQ(4u, b.capacity());

	// Four elements wrapping around a capacity of 4, starting at index 2.
	b.pushBack(1);
	EXPECT_EQ(0, b.popFront());
	EXPECT_EQ(1, b.popFront());
	for(int i = 10; i < 14; ++i)
		b.pushBack(i);
	ASSERT_EQ(4u, b.capacity());
	EXPECT_EQ(2u, b.beginIndex());
	EXPECT_EQ(2u, b.endIndex());

	b.pushBack(14);
	EXPECT_EQ(8u, b.capacity());
	EXPECT_EQ(2u, b.beginIndex()); // The wrapped run continues after the old end.
	EXPECT_EQ(7u, b.endIndex());
	for(int i = 10; i < 15; ++i)
		EXPECT_EQ(i, b.popFront());
	EXPECT_TRUE(b.empty());
}

TEST(CircularBufferTest, GrowthWithoutWrap)
{
	CircularBuffer<int> b;
	for(int i = 0; i < 4; ++i)
		b.pushBack(i);
	EXPECT_EQ(0u, b.beginIndex());
	b.pushBack(4); // Full and not wrapped: begin 0, end 0.
	EXPECT_EQ(8u, b.capacity());
	EXPECT_EQ(5u, b.size());
	for(int i = 0; i < 5; ++i)
		EXPECT_EQ(i, b.popFront());
}
