/*
 * Checks randomisePalette, which gives a destination world a new colouring made of hue, saturation
 * and value curves. The tests read the knots back and recompute them from a copy of the generator,
 * so they fix the formulas as well as the order of the draws. The remaining tests cover what stays
 * untouched: the template, and the generator and old colouring when a call is refused.
 */
#include "world/RandomPalette.h"

#include "utils/PCG32.h"
#include "world/WorldNodeIFS.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

// Compares position and stream, so equal results mean that both generators will go on to give the
// same draws.
bool sameState(const PCG32& a, const PCG32& b)
{
	return a.state == b.state && a.increment == b.increment;
}

TEST(RandomPaletteTest, KnotsAreEvenlySpacedAndShareTheirTimes)
{
	for(int n : {2, 3, 8, 512})
	{
		WorldNodeIFSRef ifs = new WorldNodeIFS();
		PCG32 rng(3, 1);
		randomisePalette(WorldNodeIFSRef(), ifs, n, rng);
		ASSERT_TRUE(ifs->colouring.nonNull());
		const WorldNodeColouring& c = *ifs->colouring;
		EXPECT_EQ(c.name, "Colouring");
		EXPECT_EQ(c.hue->name, "hue");
		EXPECT_EQ(c.saturation->name, "saturation");
		EXPECT_EQ(c.value->name, "value");
		EXPECT_TRUE(c.table.isNull());
		for(const WorldNodeCurve* curve : {c.hue.getPointer(), c.saturation.getPointer(), c.value.getPointer()})
		{
			EXPECT_FALSE(curve->time_curve);
			// Stops before the indexing below if a curve has too few knots.
			ASSERT_EQ(curve->knots.size(), (size_t)n);
			const float step = 1.0f / float(n - 1);
			for(int i = 0; i < n; ++i)
			{
				// The comparison is exact, so the time must be computed as index times step;
				// dividing i by n - 1 may round differently.
				EXPECT_EQ(curve->knots[i].time, float(i) * step) << n << " " << i;
				EXPECT_EQ(curve->knots[i].back_tension, 0.f);
				EXPECT_EQ(curve->knots[i].forw_tension, 0.f);
			}
			EXPECT_EQ(curve->knots.front().time, 0.f);
			// The last time is (n - 1) * step, which rounding does not promise to be 1 for an
			// arbitrary count; it has to be for these four.
			EXPECT_EQ(curve->knots.back().time, 1.f) << n;
		}
	}
}

TEST(RandomPaletteTest, FiveDrawsPerKnotInOrder)
{
	const int n = 8;
	PCG32 rng(99, 4);
	PCG32 probe = rng;
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	randomisePalette(WorldNodeIFSRef(), ifs, n, rng);
	const WorldNodeColouring& c = *ifs->colouring;
	for(int i = 0; i < n; ++i)
	{
		// Declarators are evaluated from left to right, so u1 to u5 receive the draws in order. As
		// arguments of one call their order would be open.
		const double u1 = probe.unitRandom(), u2 = probe.unitRandom(), u3 = probe.unitRandom(),
					 u4 = probe.unitRandom(), u5 = probe.unitRandom();
		EXPECT_EQ(c.hue->knots[i].value, (float)u1);
		EXPECT_EQ(c.saturation->knots[i].value, (float)u2 * 0.6f + 0.3f);
		// The third draw picks the branch and the next two the size. The bright branch spans 0.4
		// to 0.4 + 0.9 * 1.2 = 1.48, the dark one 0.4 down to 0.4 - 0.8 * 1.2 = -0.56.
		EXPECT_EQ(c.value->knots[i].value, (float)(u4 * u5) * (u3 >= 0.15 ? 0.9f : -0.8f) * 1.2f + 0.4f);
	}
	EXPECT_TRUE(sameState(rng, probe));
}

TEST(RandomPaletteTest, ValuesStayInTheirRanges)
{
	PCG32 rng(1, 1);
	// 40 palettes of 50 knots give 2000 samples. The standard deviation of the dark share is then
	// about 0.008, well inside the tolerance of 0.03.
	int dark = 0, total = 0;
	for(int k = 0; k < 40; ++k)
	{
		WorldNodeIFSRef ifs = new WorldNodeIFS();
		randomisePalette(WorldNodeIFSRef(), ifs, 50, rng);
		for(int i = 0; i < 50; ++i)
		{
			const float h = ifs->colouring->hue->knots[i].value;
			const float s = ifs->colouring->saturation->knots[i].value;
			const float v = ifs->colouring->value->knots[i].value;
			// The upper end is included because a draw just below 1 can round to 1 when cast to
			// float.
			EXPECT_TRUE(h >= 0.f && h <= 1.f);
			EXPECT_TRUE(s >= 0.3f && s <= 0.9f);
			EXPECT_TRUE(v >= -0.56f && v <= 1.48f) << v;
			dark += v < 0.4f;
			++total;
		}
	}
	// About 15 % of the values come from the dark branch.
	EXPECT_NEAR((double)dark / total, 0.15, 0.03);
}

TEST(RandomPaletteTest, ReplacesTheColouringOfTheDestinationOnly)
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	// Holding this reference keeps the old node alive, so a new one cannot reuse its address and
	// pass for it.
	WorldNodeColouringRef old = new WorldNodeColouring("old");
	ifs->colouring = old;
	WorldNodeIFSRef template_ifs = new WorldNodeIFS();
	template_ifs->colouring = new WorldNodeColouring("template");
	PCG32 rng(8, 1);
	randomisePalette(template_ifs, ifs, 4, rng);
	EXPECT_NE(ifs->colouring.getPointer(), old.getPointer());
	EXPECT_EQ(template_ifs->colouring->name, "template");
}

TEST(RandomPaletteTest, EmptyDestinationAndTooFewKnotsDrawNothing)
{
	PCG32 rng(12, 1);
	const PCG32 before = rng;
	randomisePalette(WorldNodeIFSRef(), WorldNodeIFSRef(), 8, rng);
	EXPECT_TRUE(sameState(rng, before));

	// The count must be checked before the first draw and before the colouring is replaced, as a
	// refused call may leave no trace.
	for(int n : {1, 0, -3})
	{
		WorldNodeIFSRef ifs = new WorldNodeIFS();
		WorldNodeColouringRef old = new WorldNodeColouring("old");
		ifs->colouring = old;
		EXPECT_EQ(WorldTest::thrownMessage([&] { randomisePalette(WorldNodeIFSRef(), ifs, n, rng); }),
			"A random palette needs at least two colour nodes (got " + std::to_string(n) + ").");
		EXPECT_TRUE(sameState(rng, before));
		EXPECT_EQ(ifs->colouring.getPointer(), old.getPointer());
	}
}

} // namespace
