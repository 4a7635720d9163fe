#include "utils/Bitmap.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(BitmapTest, Resize)
{
	Bitmap b;
	EXPECT_EQ(0u, b.getWidth());
	EXPECT_EQ(0u, b.getHeight());
	EXPECT_EQ(nullptr, b.getData());

	b.resize(3, 2);
	EXPECT_EQ(4u, b.getBytesPerPixel());
	EXPECT_EQ(0u, (uintptr_t)b.getData() % 16);
	for(int i = 0; i < 24; ++i)
		b.getData()[i] = (uint8_t)i;
	EXPECT_EQ(b.getData() + 20, b.getPixel(2, 1));

	// The current size keeps the contents and the storage.
	const uint8_t* storage = b.getData();
	b.resize(3, 2);
	EXPECT_EQ(storage, b.getData());
	EXPECT_EQ(23, b.getData()[23]);

	// Shrinking keeps the storage; growing keeps the old bytes at the start.
	b.resize(2, 2);
	EXPECT_EQ(storage, b.getData());
	b.resize(10, 10);
	EXPECT_EQ(10u, b.getWidth());
	for(int i = 0; i < 16; ++i)
		ASSERT_EQ(i, b.getData()[i]);

	try
	{
		b.resize(SIZE_MAX / 2, 3);
		FAIL();
	}
	catch(Lumerin::Exception& e)
	{
		EXPECT_EQ("Failed to create bitmap (memory allocation failure)", e.what());
	}
	EXPECT_EQ(10u, b.getWidth()); // Unchanged after the failure.
}
