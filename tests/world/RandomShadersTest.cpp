/*
 * Checks the random weights, shaders and selection weights given to the iterators of a world. Each
 * test builds a small world with makeIFS, runs randomiseShaders or randomiseSelectors on it and
 * replays the draws on a copy of the generator. The replay fixes the order of the draws: iterator
 * by iterator for shaders, and row by row for weights. Other tests cover what a second pass must
 * keep, such as existing shaders, zero weights and base weights, and how values set at a later
 * time become animated.
 */
#include "world/RandomShaders.h"

#include "utils/PCG32.h"
#include "world/WorldNodeIFS.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

// Equal state and equal increment together mean the same future draws.
bool sameState(const PCG32& a, const PCG32& b)
{
	return a.state == b.state && a.increment == b.increment;
}

// Steps a copy, so a test can go on using the generator it passed in.
PCG32 advanced(PCG32 rng, int num_draws)
{
	for(int i = 0; i < num_draws; ++i)
		rng.next();
	return rng;
}

// An IFS of n bare iterators "Iterator 1" to "Iterator n".
WorldNodeIFSRef makeIFS(int n)
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	for(int i = 1; i <= n; ++i)
		ifs->iterators->addChild(new WorldNodeIterator("Iterator " + std::to_string(i)));
	return ifs;
}

// The reference points into the tree and lasts as long as the tree keeps that iterator. The index
// is not checked.
WorldNodeIterator& iteratorAt(const WorldNodeIFSRef& ifs, size_t i)
{
	return *ifs->iterators->children[i].downcast<WorldNodeIterator>();
}

// Entry j in the selector of iterator i. The selector must exist already, so randomiseSelectors
// has to run first.
WorldNodeReal& weightAt(const WorldNodeIFSRef& ifs, size_t i, size_t j)
{
	return *iteratorAt(ifs, i).weights_selector->per_iterator_weights->children[j].downcast<WorldNodeReal>();
}

TEST(RandomShadersTest, RandomWeightIsAProductOfThreeDraws)
{
	PCG32 rng(4, 2);
	for(int k = 0; k < 100; ++k)
	{
		PCG32 probe = rng;
		const double u1 = probe.unitRandom(), u2 = probe.unitRandom(), u3 = probe.unitRandom();
		const double w = randomWeight(rng);
		// The grouping matters for the exact match, as floating-point products can round
		// differently in another order. Draws of 0.5 each give 0.125 * 8 + 1 = 2.
		EXPECT_EQ(w, ((u1 * u2) * u3) * 8 + 1);
		EXPECT_TRUE(w >= 1 && w < 9);
		EXPECT_TRUE(sameState(rng, probe));
	}
}

TEST(RandomShadersTest, ShadersGetThreeDrawsEachAndTheTemplateOpacity)
{
	WorldNodeIFSRef dest = makeIFS(3);
	WorldNodeIFSRef templ = makeIFS(2);
	iteratorAt(templ, 0).shader = new WorldNodeFlam3Shader("t");
	iteratorAt(templ, 0).shader->opacity->value = 0.3;
	// Template iterator 1 has no shader, iterator 2 does not exist: both give 1.
	PCG32 rng(21, 1);
	PCG32 probe = rng;
	randomiseShaders(templ, dest, rng, 0.0);
	// Three draws for each of three iterators; the opacity comes from the template and takes none.
	EXPECT_TRUE(sameState(rng, advanced(probe, 9)));
	const double expected_opacity[3] = {0.3, 1.0, 1.0};
	for(size_t i = 0; i < 3; ++i)
	{
		const double u1 = probe.unitRandom(), u2 = probe.unitRandom(), u3 = probe.unitRandom();
		const WorldNodeFlam3Shader& s = *iteratorAt(dest, i).shader;
		EXPECT_EQ(s.name, "Shader");
		EXPECT_EQ(s.palette_index->value, u1);
		// The product of two draws leans towards low speeds, with a mean of a quarter.
		EXPECT_EQ(s.blend_speed->value, u2 * u3);
		EXPECT_EQ(s.opacity->value, expected_opacity[i]);
		EXPECT_TRUE(s.palette_index->val_curve.isNull());
		EXPECT_EQ(s.layer_weights->values, (std::vector<float>{1, 1, 1, 1}));
	}

	// An empty template gives opacity 1; an existing shader is kept and set.
	WorldNodeFlam3Shader* kept = iteratorAt(dest, 0).shader.getPointer();
	randomiseShaders(WorldNodeIFSRef(), dest, rng, 0.0);
	// The same shader node is updated in place, and its opacity goes from 0.3 back to 1 because
	// there is no template now.
	EXPECT_EQ(iteratorAt(dest, 0).shader.getPointer(), kept);
	EXPECT_EQ(kept->opacity->value, 1.0);
}

TEST(RandomShadersTest, ValuesSetAtAnotherTimeBecomeAnimated)
{
	WorldNodeIFSRef dest = makeIFS(1);
	PCG32 rng(5, 1);
	randomiseShaders(WorldNodeIFSRef(), dest, rng, 2.5);
	// This reference outlives the second call below because an existing shader is reused.
	const WorldNodeFlam3Shader& s = *iteratorAt(dest, 0).shader;
	for(const WorldNodeReal* p : {s.palette_index.getPointer(), s.blend_speed.getPointer(), s.opacity.getPointer()})
	{
		ASSERT_TRUE(p->val_curve.nonNull()) << p->name;
		// One call leaves two knots, as the curve also gets one besides the knot at 2.5. The later
		// call at 4 adds a third.
		EXPECT_EQ(p->val_curve->knots.size(), 2u);
	}
	randomiseShaders(WorldNodeIFSRef(), dest, rng, 4.0);
	EXPECT_EQ(s.palette_index->val_curve->knots.size(), 3u);
	// The first pass creates the weights at time 0, and the second sets them at 2.5, which gives
	// them curves.
	randomiseSelectors(WorldNodeIFSRef(), dest, rng, 0.0);
	randomiseSelectors(WorldNodeIFSRef(), dest, rng, 2.5);
	EXPECT_TRUE(weightAt(dest, 0, 0).val_curve.nonNull());
}

TEST(RandomShadersTest, SelectorsAreCreatedWithEntriesNamedAfterTheirIterators)
{
	const int n = 3;
	WorldNodeIFSRef dest = makeIFS(n);
	PCG32 rng(6, 1);
	PCG32 probe = rng;
	randomiseSelectors(WorldNodeIFSRef(), dest, rng, 0.0);
	// Each of the 3 iterators holds 3 weights of 3 draws, 27 in all.
	EXPECT_TRUE(sameState(rng, advanced(probe, 3 * n * n)));
	for(size_t i = 0; i < (size_t)n; ++i)
	{
		const WorldNodeWeightsSelector& sel = *iteratorAt(dest, i).weights_selector;
		EXPECT_EQ(sel.name, "Weights");
		EXPECT_EQ(sel.base_weight->value, 1.0);
		ASSERT_EQ(sel.per_iterator_weights->name, "per_iterator_weights");
		ASSERT_EQ(sel.per_iterator_weights->numChildren(), (size_t)n);
		for(size_t j = 0; j < (size_t)n; ++j)
		{
			const WorldNodeReal& w = weightAt(dest, i, j);
			EXPECT_EQ(w.name, "Iterator " + std::to_string(j + 1) + " weight");
			// Replaying inside the nested loops fixes the order: the entries of one iterator come
			// before those of the next.
			EXPECT_EQ(w.value, randomWeight(probe));
			EXPECT_EQ(w.parent, sel.per_iterator_weights.getPointer());
		}
	}
}

TEST(RandomShadersTest, ZeroWeightsSurviveAndStillConsumeTheirDraws)
{
	const int n = 2;
	WorldNodeIFSRef dest = makeIFS(n);
	PCG32 rng(7, 1);
	randomiseSelectors(WorldNodeIFSRef(), dest, rng, 0.0);
	// Set by hand, because a drawn weight is at least 1 and so cannot be zero.
	weightAt(dest, 0, 1).value = 0.0;
	weightAt(dest, 1, 0).value = 0.0;
	// A surplus entry beyond N is left alone.
	iteratorAt(dest, 1).weights_selector->per_iterator_weights->addChild(new WorldNodeReal("extra", 0.5));
	iteratorAt(dest, 0).weights_selector->base_weight->value = 2.0;

	PCG32 probe = rng;
	randomiseSelectors(WorldNodeIFSRef(), dest, rng, 0.0);
	// All four weights take their three draws, zero or not, so blocking one path does not change
	// the values drawn for the others.
	EXPECT_TRUE(sameState(rng, advanced(probe, 3 * n * n)));
	EXPECT_EQ(weightAt(dest, 0, 1).value, 0.0);
	EXPECT_EQ(weightAt(dest, 1, 0).value, 0.0);
	EXPECT_GE(weightAt(dest, 0, 0).value, 1.0);
	EXPECT_EQ(weightAt(dest, 1, 2).value, 0.5);
	// An existing selector keeps its base weight; the value 1 applies to new selectors.
	EXPECT_EQ(iteratorAt(dest, 0).weights_selector->base_weight->value, 2.0);
}

TEST(RandomShadersTest, EmptyDestinationDrawsNothing)
{
	PCG32 rng(9, 1);
	const PCG32 before = rng;
	// A filled template makes no difference when there is no destination. The later calls cover a
	// destination that has no iterators.
	randomiseShaders(makeIFS(2), WorldNodeIFSRef(), rng, 0.0);
	randomiseSelectors(makeIFS(2), WorldNodeIFSRef(), rng, 0.0);
	randomiseShaders(WorldNodeIFSRef(), makeIFS(0), rng, 0.0);
	randomiseSelectors(WorldNodeIFSRef(), makeIFS(0), rng, 0.0);
	EXPECT_TRUE(sameState(rng, before));
}

} // namespace
