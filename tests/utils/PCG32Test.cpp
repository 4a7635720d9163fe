#include "utils/PCG32.h"

#include <gtest/gtest.h>

TEST(PCG32, ReferenceOutputs)
{
	// The first outputs of the published reference generator seeded with state 42, sequence 54.
	const uint32_t expected[] = { 0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e };
	PCG32 rng;
	rng.seed(42, 54);
	for (uint32_t e : expected)
		EXPECT_EQ(rng.next(), e);

	PCG32 constructed(42, 54);
	EXPECT_EQ(constructed.next(), expected[0]);
}

TEST(PCG32, Seeding)
{
	PCG32 rng;
	rng.seed(42, 54);
	EXPECT_EQ(rng.increment, 109u);

	// Stream 1 (increment 3), as the main window seeds from a time stamp.
	for (uint64_t s : { 0ull, 1ull, 123456789ull, 0xFFFFFFFFFFFFFFFFull })
	{
		rng.seed(s, 1);
		EXPECT_EQ(rng.increment, 3u);
		EXPECT_EQ(rng.state, (s + 3) * 6364136223846793005ULL + 3);
	}

	// Different sequences give different streams from the same seed.
	PCG32 a(7, 1), b(7, 2);
	EXPECT_NE(a.next(), b.next());
}

TEST(PCG32, NextBounded)
{
	PCG32 rng(42, 54);
	const struct { uint32_t n; uint32_t threshold; } cases[] = {
		{ 1, 0 }, { 2, 0 }, { 1024, 0 }, { 0x80000000u, 0 }, { 3, 1 }, { 10, 6 }, { 0x80000001u, 0x7FFFFFFFu },
		{ 0xFFFFFFFFu, 1 },
	};
	for (const auto& c : cases)
	{
		for (int trial = 0; trial < 200; trial++)
		{
			// Replay the draws on a copy: the result is the first output at or above the threshold, mod n.
			PCG32 copy = rng;
			uint32_t r;
			do
				r = copy.next();
			while (r < c.threshold);
			const uint32_t x = rng.nextBounded(c.n);
			ASSERT_LT(x, c.n);
			ASSERT_EQ(x, r % c.n) << c.n;
			ASSERT_EQ(rng.state, copy.state) << "wrong number of draws for " << c.n;
		}
	}

	// n = 0 has no valid result: 0, and no draw.
	const uint64_t before = rng.state;
	EXPECT_EQ(rng.nextBounded(0), 0u);
	EXPECT_EQ(rng.state, before);
}

TEST(PCG32, UnitRandom)
{
	PCG32 rng;
	rng.state = 0; // the output of state 0 is 0
	EXPECT_EQ(rng.unitRandom(), 0.0);
	rng.state = (1ull << 59) - (1ull << 41); // the output of this state is 0xFFFFFFFF
	PCG32 copy = rng;
	ASSERT_EQ(copy.next(), 0xFFFFFFFFu);
	EXPECT_EQ(rng.unitRandom(), 1.0 - 1.0 / 4294967296.0);

	rng.seed(1, 1);
	for (int i = 0; i < 1000; i++)
	{
		PCG32 replay = rng;
		const double u = rng.unitRandom();
		ASSERT_EQ(u, replay.next() / 4294967296.0);
		ASSERT_GE(u, 0.0);
		ASSERT_LT(u, 1.0);
	}
}
