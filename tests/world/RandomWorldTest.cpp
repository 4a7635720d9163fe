/*
 * Checks newRandomWorld and randomUnitFloat by replaying their draws: a PCG32 is copied, or built
 * again from the same seed, the same steps are taken by hand, and the results must agree. Whole
 * worlds are compared as the text that WorldTest::writeNode gives. The order of the draws is thus
 * part of what is checked, and adding or moving one in the generator changes the expected worlds.
 * The tests that build worlds share one transform library.
 */
#include "world/RandomWorld.h"

#include "utils/PCG32.h"
#include "world/NewWorld.h"
#include "world/RandomPalette.h"
#include "world/RandomShaders.h"
#include "world/RandomTransforms.h"
#include "world/WorldNodeIFS.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Nebulith;

namespace
{

TransformRegistryRef standardLibrary()
{
	// Loaded by the first caller and kept for the rest of the process, so the tests must not
	// change its definitions.
	static TransformRegistryRef registry =
		new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	return registry;
}

TEST(RandomWorldTest, UnitFloatTakesTheTop23Bits)
{
	PCG32 rng(123, 1);
	for(int i = 0; i < 1000; ++i)
	{
		PCG32 probe = rng;
		const uint32_t r = probe.next();
		const float f = randomUnitFloat(rng);
		// The shift leaves at most 8388607, so the quotient stays below 1. Both numbers fit a
		// float's 24-bit significand and the divisor is 2^23, so exact equality holds: r =
		// 0x80000000 gives 4194304 / 8388608 = 0.5.
		EXPECT_EQ(f, (float)(r >> 9) / 8388608.f);
		EXPECT_TRUE(f >= 0.f && f < 1.f);
		// Equal states show that one call takes exactly one draw.
		EXPECT_EQ(rng.state, probe.state);
	}
}

WorldNodeIterator& iteratorAt(const WorldNodeIFSRef& ifs, size_t i)
{
	// The reference points into the world's own tree, so the world must outlive it. An index past
	// the end throws from at().
	return *ifs->iterators->children.at(i).downcast<WorldNodeIterator>();
}

TEST(RandomWorldTest, ThreeIteratorsAreCompleteAndNamed)
{
	TransformRegistryRef registry = standardLibrary();
	for(uint64_t seed = 0; seed < 20; ++seed)
	{
		PCG32 rng(seed, 1);
		WorldNodeIFSRef templ;
		const WorldNodeIFSRef w = newRandomWorld(templ, 3, 8, 640, 480, rng, registry);
		ASSERT_EQ(w->iterators->numChildren(), 3u);
		EXPECT_NE(w->name, "New empty world");
		EXPECT_FALSE(w->name.empty());
		for(size_t i = 0; i < 3; ++i)
		{
			const WorldNodeIterator& it = iteratorAt(w, i);
			EXPECT_EQ(it.name, "Iterator " + std::to_string(i + 1));
			EXPECT_EQ(it.parent, w->iterators.getPointer());
			EXPECT_EQ(it.time_scale->value, 1.0);
			ASSERT_TRUE(it.transform.nonNull());
			EXPECT_GE(it.transform->transforms->numChildren(), 1u);
			ASSERT_TRUE(it.shader.nonNull());
			EXPECT_EQ(it.shader->name, "Shader");
			ASSERT_TRUE(it.weights_selector.nonNull());
			EXPECT_EQ(it.weights_selector->name, "Weights");
			const WorldNodeList& weights = *it.weights_selector->per_iterator_weights;
			ASSERT_EQ(weights.numChildren(), 3u);
			for(size_t j = 0; j < 3; ++j)
				EXPECT_EQ(weights.children[j]->name, "Iterator " + std::to_string(j + 1) + " weight");
		}
		EXPECT_EQ(w->imaging->image_width->value, 640);
		EXPECT_EQ(w->colouring->hue->knots.size(), 8u);
	}
}

TEST(RandomWorldTest, NoIteratorsGivesAnEmptyNameAndARandomPalette)
{
	TransformRegistryRef registry = standardLibrary();
	PCG32 rng(3, 1);
	WorldNodeIFSRef templ;
	const WorldNodeIFSRef w = newRandomWorld(templ, 0, 4, 640, 480, rng, registry);
	EXPECT_EQ(w->iterators->numChildren(), 0u);
	EXPECT_EQ(w->name, "");
	EXPECT_EQ(w->colouring->hue->knots.size(), 4u);
	// A negative count acts like zero. The generator goes on from where the first world left it.
	const WorldNodeIFSRef w2 = newRandomWorld(templ, -2, 4, 640, 480, rng, registry);
	EXPECT_EQ(w2->iterators->numChildren(), 0u);
}

TEST(RandomWorldTest, TemplateGivesItsImagingAndOpacitiesButNotItsColouring)
{
	TransformRegistryRef registry = standardLibrary();
	PCG32 rng(8, 1);
	WorldNodeIFSRef none;
	WorldNodeIFSRef templ = newRandomWorld(none, 2, 4, 320, 200, rng, registry);
	// Only index 1 is changed, which shows that opacities are matched by position: in the new
	// world iterator 1 takes 0.3, while iterator 2 has no counterpart in this template of two and
	// gets 1.0.
	iteratorAt(templ, 1).shader->opacity->value = 0.3;
	const std::string template_colouring = WorldTest::writeNode(*templ->colouring);
	// The size differs from the template's 320 by 200, so equal imaging below means that the
	// template wins over these arguments.
	const WorldNodeIFSRef w = newRandomWorld(templ, 3, 4, 1024, 640, rng, registry);
	EXPECT_EQ(WorldTest::writeNode(*w->imaging), WorldTest::writeNode(*templ->imaging));
	EXPECT_NE(WorldTest::writeNode(*w->colouring), template_colouring);
	EXPECT_EQ(iteratorAt(w, 0).shader->opacity->value, 1.0);
	EXPECT_EQ(iteratorAt(w, 1).shader->opacity->value, 0.3);
	EXPECT_EQ(iteratorAt(w, 2).shader->opacity->value, 1.0);
}

TEST(RandomWorldTest, OneSeedGivesOneWorldAndPresetsComeOneTimeInFive)
{
	TransformRegistryRef registry = standardLibrary();
	int presets = 0;
	const int num_worlds = 2000;
	for(int s = 0; s < num_worlds; ++s)
	{
		PCG32 a(s, 1), b(s, 1);
		WorldNodeIFSRef templ;
		const WorldNodeIFSRef w = newRandomWorld(templ, 2, 2, 64, 64, a, registry);
		if(s < 20)
			EXPECT_EQ(WorldTest::writeNode(*w), WorldTest::writeNode(*newRandomWorld(templ, 2, 2, 64, 64, b, registry)));
		// The preset generator numbers its transforms; the other calls them all "Transform".
		const bool preset = iteratorAt(w, 0).transform->name == "Transform 0";
		presets += preset;
		// The draw that chose: the first after the empty world's palette.
		PCG32 probe(s, 1);
		newEmptyWorld(WorldNodeIFSRef(), 2, 64, 64, probe);
		EXPECT_EQ(preset, randomUnitFloat(probe) < 0.2f) << s;
	}
	// For 2000 draws at 0.2 the standard deviation is about 0.009, so 0.03 allows over three of
	// them, or 340 to 460 presets. The seeds are fixed, so the count does not vary between runs.
	EXPECT_NEAR((double)presets / num_worlds, 0.2, 0.03);
}

TEST(RandomWorldTest, GeneratorsRunInTheirFixedOrder)
{
	TransformRegistryRef registry = standardLibrary();
	for(uint64_t seed = 0; seed < 40; ++seed)
	{
		PCG32 a(seed, 7), b(seed, 7);
		WorldNodeIFSRef templ;
		const WorldNodeIFSRef w = newRandomWorld(templ, 4, 5, 100, 80, a, registry);

		const WorldNodeIFSRef expected = newEmptyWorld(templ, 5, 100, 80, b);
		for(int i = 1; i <= 4; ++i)
			expected->iterators->addChild(new WorldNodeIterator("Iterator " + std::to_string(i)));
		// This draw must come after the empty world is built and before any transform is made;
		// elsewhere it would shift every later value.
		if(randomUnitFloat(b) < 0.2f)
			randomisePresetTransforms(templ, expected, b);
		else
			randomiseAllTransforms(templ, expected, b, registry);
		randomiseShaders(templ, expected, b, 0.0);
		randomiseSelectors(templ, expected, b, 0.0);
		randomisePalette(templ, expected, 5, b);

		EXPECT_EQ(WorldTest::writeNode(*w), WorldTest::writeNode(*expected)) << seed;
		// Equal texts could still hide a surplus draw at the end; equal states rule that out.
		EXPECT_EQ(a.state, b.state) << seed;
	}
}

} // namespace
