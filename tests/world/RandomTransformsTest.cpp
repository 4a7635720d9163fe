/*
 * Checks how transforms are drawn from a library, how the preset Moebius worlds are built and how
 * an existing world is mutated by deleting, adding or replacing iterators. Most tests copy the
 * generator or rebuild it from its seed, replay the expected draws on the copy and compare both
 * the nodes and the final generator state. A change in the order or number of draws therefore
 * fails here even if the results still look plausible. The preset probabilities are checked by
 * counting variations over many worlds, and the mutation tests search for seeds whose first draw
 * selects the wanted branch.
 */
#include "world/RandomTransforms.h"

#include "utils/Exception.h"
#include "utils/PCG32.h"
#include "world/RandomWorld.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodeInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>

using namespace Nebulith;

namespace
{

const double PI = 3.141592653589793;

// Small libraries from the test data directory, with known contents and order.
TransformRegistryRef loadLibrary(const std::string& relative_path)
{
	return new TransformRegistry(std::string(NEBULITH_TEST_DATA_DIR) + "/" + relative_path);
}

// The library shipped in the source tree. Tests on it avoid fixed definition counts and ask the
// registry instead.
TransformRegistryRef standardLibrary()
{
	return new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
}

// Counts in calls of next(), so it suits replays where the number of raw steps is known.
PCG32 advanced(PCG32 rng, int num_draws)
{
	for(int i = 0; i < num_draws; ++i)
		rng.next();
	return rng;
}

// Compares stream as well as position.
bool sameState(const PCG32& a, const PCG32& b)
{
	return a.state == b.state && a.increment == b.increment;
}

// Returns the message instead of letting the exception out, so the caller can still inspect the
// generator afterwards. Exceptions of other types pass through and fail the test.
std::string pickError(PCG32& rng, TransformRegistryRef registry)
{
	try
	{
		pickRandomTransformDef(rng, registry);
	}
	catch(const Lumerin::Exception& e)
	{
		return e.what();
	}
	// A marker text that cannot be mistaken for the expected message, so a missing exception shows
	// up in the comparison.
	return "<no exception>";
}

TEST(RandomTransformsTest, PickingFromALibraryWithNothingDrawableFailsWithoutDrawing)
{
	// One library has no entry that may be drawn and the other has no entry at all. Redrawing
	// until something suitable turns up would not end on either, so the check must come before the
	// first draw.
	for(const char* path : {"random/only_crackle_old.xml", "random/empty_library.xml"})
	{
		PCG32 rng(5, 1);
		const PCG32 before = rng;
		EXPECT_EQ(pickError(rng, loadLibrary(path)), "The transform library holds no transform definition to draw from.")
			<< path;
		EXPECT_TRUE(sameState(rng, before)) << path;
	}
}

TEST(RandomTransformsTest, CrackleOldIsNeverChosenAndDrawnAgain)
{
	TransformRegistryRef registry = loadLibrary("random/crackle_old_first.xml");
	int redraws = 0;
	for(uint64_t seed = 0; seed < 200; ++seed)
	{
		PCG32 rng(seed, 1);
		PCG32 probe = rng;
		int expected_draws = 0;
		// The library holds "crackle_old" at index 0 and "ranges" at index 1. The replay draws
		// until it gets 1, so the draws 0, 0, 1 make three.
		while(true)
		{
			++expected_draws;
			if(probe.nextBounded(2) == 1)
				break;
		}
		redraws += expected_draws > 1;
		EXPECT_EQ(pickRandomTransformDef(rng, registry)->name, "ranges");
		// Starts again from the seed and counts raw steps, which relies on one nextBounded(2)
		// taking one step.
		EXPECT_TRUE(sameState(rng, advanced(PCG32(seed, 1), expected_draws))) << seed;
	}
	EXPECT_GT(redraws, 50); // "crackle_old" comes first in about half of the seeds.
}

TEST(RandomTransformsTest, PickIsUniformOverTheFileOrder)
{
	TransformRegistryRef registry = standardLibrary();
	const size_t n = registry->numDefinitions();
	ASSERT_GT(n, 2u);
	PCG32 rng(77, 1);
	for(int i = 0; i < 20; ++i)
	{
		// Follows the pick with the same bound and the same redraw rule. The final states are
		// compared directly, so it does not matter how many raw steps a bounded draw takes.
		PCG32 probe = rng;
		uint32_t index;
		do
			index = probe.nextBounded((uint32_t)n);
		while(registry->definitions_in_file_order[index]->name == "crackle_old");
		EXPECT_EQ(pickRandomTransformDef(rng, registry), registry->definitions_in_file_order[index]);
		EXPECT_TRUE(sameState(rng, probe));
	}
}

TEST(RandomTransformsTest, RandomisedParamRangesFollowTheBounds)
{
	TransformRegistryRef registry = loadLibrary("random/crackle_old_first.xml");
	const WorldNodeTransformDef* def = registry->find("ranges");
	ASSERT_TRUE(def);
	struct Case
	{
		const char* param;
		// Expected value for a unit draw of exactly 0.
		double at_zero;
		double at_one; // The limit as u approaches 1.
	};
	const Case cases[] = {
		{"ranges", -0.5, 1.5},       // No lower bound, default 0.5: within 1 of it.
		{"big_default", 0.0, 6.0},   // Default 3: within 3 of it.
		{"half_open", 0.0, 1.0},     // Lower bound 0, no upper bound.
		{"closed", -1.0, 1.0},       // Across the range.
		{"upper_only", -1.25, 0.75}, // No lower bound: the upper one does not matter.
	};
	// Falls short of 1 by about 2.3e-10. Over the widest range here, 6, the result misses its
	// limit by about 1.4e-9, inside the tolerance of 1e-8 used below.
	const double almost_one = 1.0 - std::ldexp(1.0, -32);
	for(const Case& c : cases)
	{
		const WorldNodeRealRef p = def->findInputParam(c.param);
		ASSERT_TRUE(p.nonNull()) << c.param;
		const WorldNodeRealRef lo = makeRandomisedParam(*p, 0.0);
		const WorldNodeRealRef hi = makeRandomisedParam(*p, almost_one);
		EXPECT_EQ(lo->value, c.at_zero) << c.param;
		EXPECT_LT(hi->value, c.at_one) << c.param;
		EXPECT_NEAR(hi->value, c.at_one, 1e-8) << c.param;
		// Half a draw must land in the middle, which shows that the spread is linear. For
		// "big_default" that is 0 + 0.5 * 6 = 3, its default.
		EXPECT_EQ(makeRandomisedParam(*p, 0.5)->value, c.at_zero + 0.5 * (c.at_one - c.at_zero)) << c.param;
		// A clone: name, bounds and notes kept, the definition untouched.
		EXPECT_EQ(lo->name, p->name);
		EXPECT_EQ(lo->minval, p->minval);
		EXPECT_EQ(lo->maxval, p->maxval);
		EXPECT_EQ(lo->notes, p->notes);
		EXPECT_NE(lo.getPointer(), p.getPointer());
	}
	// The default is still 0.5, so the draws went into clones and later picks start from the same
	// range.
	EXPECT_EQ(def->findInputParam("ranges")->value, 0.5);
}

// Takes the expected direction in radians and checks the stored degrees along with a length of 1.
void expectAxisInDegrees(const WorldNodeReal& angle, const WorldNodeReal& length, double radians)
{
	// Going through sine and cosine wraps the angle into the range from -180 to 180 degrees. Three
	// quarters of a turn, 270 degrees, becomes -90.
	const double expected = std::atan2(std::sin(radians), std::cos(radians)) * 57.29577951308232;
	EXPECT_NEAR(angle.value, expected, 1e-9);
	EXPECT_GT(angle.value, -180.0);
	EXPECT_LE(angle.value, 180.0);
	EXPECT_NEAR(length.value, 1.0, 1e-12);
}

TEST(RandomTransformsTest, RandomPreAffinesUseFourDrawsInOrder)
{
	// Both generators use the same four draws and differ in how the second one skews the y axis.
	for(int variant = 0; variant < 2; ++variant)
		for(uint64_t seed = 1; seed < 30; ++seed)
		{
			PCG32 rng(seed, 3);
			PCG32 probe = rng;
			const double u1 = probe.unitRandom(), u2 = probe.unitRandom(), u3 = probe.unitRandom(),
						 u4 = probe.unitRandom();
			const WorldNodeAffine2Ref a = variant == 0 ? makeRandomPreAffine(rng) : makeRandomPresetPreAffine(rng);
			EXPECT_TRUE(sameState(rng, probe));
			EXPECT_EQ(a->name, "Pre affine");
			const double x_angle = 2 * PI * u1;
			// The fourth power keeps most skews small: a draw of 0.5 gives 0.0625. The first
			// variant adds that in radians, up to 1, and the second multiplies it by pi, up to
			// half a turn.
			const double b = std::pow(u2, 4);
			// Variant B's y axis is (-sin c, cos c): the angle c turned by a quarter turn.
			const double y_angle = variant == 0 ? x_angle + PI / 2 + b : x_angle + PI * b + PI / 2;
			expectAxisInDegrees(*a->x_axis_angle, *a->x_axis_length, x_angle);
			expectAxisInDegrees(*a->y_axis_angle, *a->y_axis_length, y_angle);
			// A draw of 0 gives -0.8 and a draw near 1 stays just below 0.8.
			EXPECT_EQ(a->offset->x, (u3 - 0.5) * 1.6);
			EXPECT_EQ(a->offset->y, (u4 - 0.5) * 1.6);
			EXPECT_GE(a->offset->x, -0.8);
			EXPECT_LT(a->offset->y, 0.8);
			EXPECT_TRUE(a->x_axis_angle->val_curve.isNull());
		}
}

TEST(RandomTransformsTest, RandomTransformHoldsOneVariationOfTheDrawnDefinition)
{
	TransformRegistryRef registry = loadLibrary("random/crackle_old_first.xml");
	// A parameter of another kind is skipped without a draw.
	WorldNodeTransformDef* def = registry->definitions_by_name["ranges"].getPointer();
	// Appended after the real parameters, so the indices of those stay the same in the definition
	// and in the variation.
	def->input_params->addChild(new WorldNodeInt("not_real", 4));
	const size_t num_reals = 5;

	PCG32 rng(11, 1);
	PCG32 probe = rng;
	// The replay runs the parts in the order the function must use: first the affine, then the
	// pick, then one draw for each real parameter.
	makeRandomPreAffine(probe);
	pickRandomTransformDef(probe, registry);
	std::vector<double> draws;
	for(size_t i = 0; i < num_reals; ++i)
		draws.push_back(probe.unitRandom());

	const WorldNodeRef node = makeRandomTransform(rng, registry);
	EXPECT_TRUE(sameState(rng, probe));
	// The type is checked before the downcast in the next step.
	ASSERT_EQ(node->getType(), WORLD_NODE_FLAM3_TRANSFORM_TYPE);
	const WorldNodeFlam3TransformRef t = node.downcast<WorldNodeFlam3Transform>();
	EXPECT_EQ(t->name, "Transform");
	EXPECT_EQ(t->pre_affine->name, "Pre affine");
	EXPECT_TRUE(t->post_affine.isNull());
	EXPECT_EQ(t->pre_transforms->numChildren(), 0u);
	EXPECT_EQ(t->post_transforms->numChildren(), 0u);
	ASSERT_EQ(t->transforms->numChildren(), 1u);
	const WorldNodeFlam3VariationRef v = t->transforms->children[0].downcast<WorldNodeFlam3Variation>();
	EXPECT_EQ(v->parent, t->transforms.getPointer());
	EXPECT_EQ(v->name, "ranges");
	EXPECT_EQ(v->variationName(), "ranges");
	EXPECT_EQ(v->variation_name->name, "variation_name");
	// Five although the definition now has six parameters, because the integer one is left out.
	ASSERT_EQ(v->params.size(), num_reals);
	for(size_t i = 0; i < num_reals; ++i)
	{
		const WorldNodeReal& def_param = *def->input_params->children[i].downcast<WorldNodeReal>();
		const WorldNodeReal& param = *v->params[i].downcast<WorldNodeReal>();
		EXPECT_EQ(param.name, def_param.name);
		// Recomputing from the recorded draw ties each parameter to its own draw, so two swapped
		// draws would be noticed.
		EXPECT_EQ(param.value, makeRandomisedParam(def_param, draws[i])->value) << param.name;
	}
}

// Eight different numbers, from A = 1 - 0.5i to D = 4 - 3.5i, so that an exchanged or negated
// coefficient shows up.
MoebiusCoefs sampleCoefs()
{
	MoebiusCoefs m;
	for(int k = 0; k < 4; ++k)
	{
		m.re[k] = k + 1;
		m.im[k] = -(k + 0.5);
	}
	return m;
}

// For the matrix (A, B; C, D) this is the inverse up to a factor of the determinant, and a common
// factor does not change a Moebius map. Values are just moved or negated, so exact comparison is
// right.
TEST(RandomTransformsTest, MoebiusInverseExchangesAAndDAndNegatesBAndC)
{
	const MoebiusCoefs m = sampleCoefs();
	const MoebiusCoefs inv = inverseMoebius(m);
	EXPECT_EQ(inv.re[0], m.re[3]);
	EXPECT_EQ(inv.im[0], m.im[3]);
	EXPECT_EQ(inv.re[1], -m.re[1]);
	EXPECT_EQ(inv.im[1], -m.im[1]);
	EXPECT_EQ(inv.re[2], -m.re[2]);
	EXPECT_EQ(inv.im[2], -m.im[2]);
	EXPECT_EQ(inv.re[3], m.re[0]);
	EXPECT_EQ(inv.im[3], m.im[0]);
}

TEST(RandomTransformsTest, MoebiusVariationListsItsParametersInOrder)
{
	const WorldNodeFlam3VariationRef v = makeMoebiusVariation("Moebius inverse", sampleCoefs());
	EXPECT_EQ(v->name, "Moebius inverse");
	EXPECT_EQ(v->variationName(), "mobius");
	const char* names[] = {"mobius", "Re_A", "Im_A", "Re_B", "Im_B", "Re_C", "Im_C", "Re_D", "Im_D"};
	// The first parameter carries the variation's own name and the value 1; then the real and
	// imaginary parts alternate from A to D.
	const double values[] = {1, 1, -0.5, 2, -1.5, 3, -2.5, 4, -3.5};
	ASSERT_EQ(v->params.size(), 9u);
	for(size_t i = 0; i < 9; ++i)
	{
		const WorldNodeReal& p = *v->params[i].downcast<WorldNodeReal>();
		EXPECT_EQ(p.name, names[i]);
		EXPECT_EQ(p.value, values[i]);
	}
}

TEST(RandomTransformsTest, MoebiusGeneratorPairFollowsItsFormulas)
{
	typedef std::complex<double> C;
	const C i(0, 1);
	for(uint64_t seed = 0; seed < 40; ++seed)
	{
		PCG32 rng(seed, 9);
		PCG32 probe = rng;
		// The square root spreads the points evenly over a disc, and the 0.25 keeps them off the
		// centre: the radius runs from 0.25 to 2.25.
		const double r1 = 2 * std::sqrt(probe.unitRandom()) + 0.25;
		const double t1 = 2 * PI * probe.unitRandom();
		const double r2 = 2 * std::sqrt(probe.unitRandom()) + 0.25;
		const double t2 = 2 * PI * probe.unitRandom();
		const double u5 = probe.unitRandom();
		const C P = std::polar(r1, t1), Q = std::polar(r2, t2);
		C S = std::sqrt((P * Q) * (P * Q) - 4.0 * (P * P + Q * Q));
		// The root with h = arg(D) / 2, plus pi when the fifth draw is at least 0.5.
		const C D = (P * Q) * (P * Q) - 4.0 * (P * P + Q * Q);
		// Halving the angle gives one square root, and adding pi gives its negative. For D = -4
		// the angle is pi, so the root is 2i, or -2i when the fifth draw is at least 0.5.
		S = std::polar(std::sqrt(std::abs(D)), std::arg(D) / 2 + (u5 >= 0.5 ? PI : 0.0));
		// Z solves Z * Z - P * Q * Z + P * P + Q * Q = 0, and the sign of S decides which of the
		// two solutions is taken.
		const C Z = (P * Q + S) / 2.0;
		const C R = ((Z - 2.0 - 2.0 * i) * Q) / (Z * Q - 2.0 * P + 2.0 * i * Z);
		// Listed as A, B, C, D. Both diagonal entries are P / 2, so the trace is P.
		const C g0[4] = {P / 2.0, (Z * P - 2.0 * Q + 4.0 * i) / (R * (2.0 * Z + 2.0 + 2.0 * i)),
			R * (Z * P - 2.0 * Q - 4.0 * i) / (2.0 * Z - 4.0 - 4.0 * i), P / 2.0};
		const C g1[4] = {(Q - 2.0 * i) / 2.0, Q / 2.0, Q / 2.0, (Q + 2.0 * i) / 2.0};

		MoebiusCoefs a, b;
		makeMoebiusGeneratorPair(rng, a, b);
		EXPECT_TRUE(sameState(rng, probe)) << seed;
		for(int k = 0; k < 4; ++k)
		{
			// The tolerance grows with the coefficient, since the divisions in G0 can give large
			// values. G1 has no such divisions and gets a fixed one.
			const double tol = 1e-9 * (1 + std::abs(g0[k]));
			EXPECT_NEAR(a.re[k], g0[k].real(), tol) << seed << " G0 " << k;
			EXPECT_NEAR(a.im[k], g0[k].imag(), tol) << seed << " G0 " << k;
			EXPECT_NEAR(b.re[k], g1[k].real(), 1e-12) << seed << " G1 " << k;
			EXPECT_NEAR(b.im[k], g1[k].imag(), 1e-12) << seed << " G1 " << k;
		}
		// G1 has determinant 1 and trace Q.
		const C det1 = C(b.re[0], b.im[0]) * C(b.re[3], b.im[3]) - C(b.re[1], b.im[1]) * C(b.re[2], b.im[2]);
		// The product of the diagonal is (Q * Q + 4) / 4 and that of the others Q * Q / 4, so 1
		// remains whatever Q is.
		EXPECT_NEAR(det1.real(), 1.0, 1e-12);
		EXPECT_NEAR(det1.imag(), 0.0, 1e-12);
	}
}

// Iterators named from 1 upwards, with nothing set on them by this function.
WorldNodeIFSRef bareIFS(int n)
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	for(int i = 1; i <= n; ++i)
		ifs->iterators->addChild(new WorldNodeIterator("Iterator " + std::to_string(i)));
	return ifs;
}

// Uses at(), so an index past the end throws instead of reading beyond the list.
WorldNodeIterator& iteratorAt(const WorldNodeIFSRef& ifs, size_t i)
{
	return *ifs->iterators->children.at(i).downcast<WorldNodeIterator>();
}

WorldNodeFlam3Variation& variationAt(const WorldNodeListRef& list, size_t i)
{
	return *list->children.at(i).downcast<WorldNodeFlam3Variation>();
}

// Reads the coefficients back from a variation's parameter list, the reverse of
// makeMoebiusVariation.
MoebiusCoefs coefsOf(const WorldNodeFlam3Variation& v)
{
	MoebiusCoefs m;
	EXPECT_EQ(v.params.size(), 9u);
	EXPECT_EQ(v.params[0].downcast<WorldNodeReal>()->value, 1.0);
	for(int k = 0; k < 4; ++k)
	{
		// Index 0 holds the leading 1, so coefficient k lies at 1 + 2k and 2 + 2k. B, with k = 1,
		// is at 3 and 4.
		m.re[k] = v.params.at(1 + 2 * k).downcast<WorldNodeReal>()->value;
		m.im[k] = v.params.at(2 + 2 * k).downcast<WorldNodeReal>()->value;
	}
	return m;
}

// Exact comparison, because the values are expected to be carried over without further arithmetic.
void expectSameCoefs(const MoebiusCoefs& a, const MoebiusCoefs& b)
{
	for(int k = 0; k < 4; ++k)
	{
		EXPECT_EQ(a.re[k], b.re[k]) << k;
		EXPECT_EQ(a.im[k], b.im[k]) << k;
	}
}

TEST(RandomTransformsTest, PresetTransformsOfThreeIterators)
{
	for(uint64_t seed = 0; seed < 30; ++seed)
	{
		SCOPED_TRACE(seed);
		WorldNodeIFSRef ifs = bareIFS(3);
		PCG32 rng(seed, 1);
		PCG32 probe = rng;
		MoebiusCoefs g[2];
		// The generator pair must be the first thing drawn, otherwise this replay would give other
		// coefficients.
		makeMoebiusGeneratorPair(probe, g[0], g[1]);
		randomisePresetTransforms(WorldNodeIFSRef(), ifs, rng);
		for(size_t k = 0; k < 2; ++k)
		{
			const WorldNodeFlam3Transform& t = *iteratorAt(ifs, k).transform;
			EXPECT_EQ(t.name, "Transform " + std::to_string(k));
			EXPECT_EQ(t.pre_affine->x_axis_angle->value, 0.0);
			// The exact match includes the rounding error of the conversion to degrees; a plain
			// -90 would fail.
			EXPECT_EQ(t.pre_affine->y_axis_angle->value, -90.00000000000001);
			EXPECT_EQ(t.pre_affine->y_axis_length->value, 1.0);
			EXPECT_EQ(t.pre_transforms->numChildren(), 0u);
			EXPECT_EQ(t.post_transforms->numChildren(), 0u);
			ASSERT_EQ(t.transforms->numChildren(), 1u);
			EXPECT_EQ(variationAt(t.transforms, 0).name, "Moebius");
			EXPECT_EQ(variationAt(t.transforms, 0).variationName(), "mobius");
			expectSameCoefs(coefsOf(variationAt(t.transforms, 0)), g[k]);
		}
		// The third transform wraps its main variations between a Moebius map and the inverse of
		// that map, so the post step undoes the pre step.
		const WorldNodeFlam3Transform& t = *iteratorAt(ifs, 2).transform;
		EXPECT_EQ(t.name, "Transform 2");
		ASSERT_EQ(t.pre_transforms->numChildren(), 1u);
		ASSERT_EQ(t.post_transforms->numChildren(), 1u);
		EXPECT_GE(t.transforms->numChildren(), 1u);
		EXPECT_EQ(variationAt(t.pre_transforms, 0).name, "Moebius");
		EXPECT_EQ(variationAt(t.post_transforms, 0).name, "Moebius inverse");
		EXPECT_EQ(variationAt(t.post_transforms, 0).variationName(), "mobius");
		expectSameCoefs(coefsOf(variationAt(t.post_transforms, 0)), inverseMoebius(coefsOf(variationAt(t.pre_transforms, 0))));
		EXPECT_EQ(ifs->name, makeWorldNameFromVariations(ifs));
		// "Moebius, " has 9 characters, and three of them make 27: one from each generator and one
		// from the pre step of the third transform. The names drawn for the main list follow.
		EXPECT_EQ(ifs->name.substr(0, 27), "Moebius, Moebius, Moebius, ");
	}
	WorldNodeIFSRef two = bareIFS(2);
	PCG32 rng(1, 1);
	// With two iterators there are just the two generators, and no transform with drawn
	// variations.
	randomisePresetTransforms(WorldNodeIFSRef(), two, rng);
	EXPECT_EQ(two->name, "Moebius, Moebius");
}

TEST(RandomTransformsTest, PresetTableProbabilitiesAndParameters)
{
	TransformRegistryRef registry = standardLibrary();
	std::map<std::string, int> counts;
	// The standard deviation of a share is at most about 0.008 with 4000 worlds, so the tolerance
	// of 0.025 is about three of them. The seed is fixed, which makes the outcome repeatable.
	const int num_worlds = 4000;
	PCG32 rng(2024, 1);
	for(int s = 0; s < num_worlds; ++s)
	{
		WorldNodeIFSRef ifs = bareIFS(3);
		randomisePresetTransforms(WorldNodeIFSRef(), ifs, rng);
		// Just the third transform is counted, since the first two are plain generators.
		const WorldNodeFlam3Transform& t = *iteratorAt(ifs, 2).transform;
		bool sinesquare = false, waves2 = false;
		for(const WorldNodeListRef& list : {t.pre_transforms, t.transforms, t.post_transforms})
			for(size_t i = 0; i < list->numChildren(); ++i)
			{
				const WorldNodeFlam3Variation& v = variationAt(list, i);
				++counts[v.name];
				sinesquare |= v.name == "Sinesquare";
				waves2 |= v.name == "waves2";
				// Every preset gives its definition's inputs in the library's order, so it can be emitted.
				const WorldNodeTransformDef* def = registry->find(v.variationName());
				ASSERT_TRUE(def) << v.variationName();
				ASSERT_EQ(v.params.size(), def->input_params->numChildren()) << v.name;
				for(size_t p = 0; p < v.params.size(); ++p)
					EXPECT_EQ(v.params[p]->name, def->input_params->children[p]->name) << v.name;
				// Reads a parameter by position, which the name comparison above has tied to the
				// library's order.
				const auto value = [&](size_t p) { return v.params[p].downcast<WorldNodeReal>()->value; };
				// Whole numbers include both ends, 4 to 7, while the real ranges further down
				// leave out their upper end.
				if(v.name == "waves2")
					for(size_t p : {3, 4})
						EXPECT_TRUE(value(p) >= 4 && value(p) <= 7 && value(p) == std::floor(value(p)));
				if(v.name == "Coth spiral")
					EXPECT_TRUE(value(1) >= 1 && value(1) <= 16 && value(1) == std::floor(value(1)));
				if(v.name == "Curl")
					EXPECT_TRUE(value(1) >= -4 && value(1) < 4 && value(2) >= -4 && value(2) < 4);
				if(v.name == "Spherical")
					EXPECT_TRUE(value(0) >= 0.5 && value(0) < 2.5);
			}
		// "waves2" is tried when "Sinesquare" was not chosen, so a transform cannot hold both.
		EXPECT_FALSE(sinesquare && waves2);
	}
	// The chance that no variation is chosen: the product of the chances of missing each one. It
	// is about 0.026, or some 105 of the 4000 worlds, and "identity" fills the gap. The factor 0.8
	// * 0.85 covers "Sinesquare" and "waves2" together.
	const double p_none = 0.75 * 0.85 * 0.75 * 0.25 * 0.55 * 0.65 * (0.8 * 0.85) * 0.9;
	const std::map<std::string, double> expected = {{"Moebius", 1.0}, {"Moebius inverse", 1.0}, {"Bubble", 0.25},
		{"Spherical", 0.15}, {"Radial blur", 0.25}, {"Curl", 0.75}, {"Horseshoe", 0.45}, {"Eyefish", 0.35},
		{"Sinesquare", 0.2}, {"waves2", 0.8 * 0.15}, {"Coth spiral", 0.1}, {"identity", p_none}};
	for(const auto& e : expected)
		EXPECT_NEAR((double)counts[e.first] / num_worlds, e.second, 0.025) << e.first;
	// The lookups above have added an entry for each listed name, so a larger size means a
	// variation that the table does not list.
	EXPECT_EQ(counts.size(), expected.size());
}

// The smallest transform that contributes a name: one variation in the main list.
WorldNodeFlam3TransformRef transformWith(const std::string& variation_name)
{
	WorldNodeFlam3TransformRef t = new WorldNodeFlam3Transform("Transform");
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(variation_name);
	t->transforms->addChild(v);
	return t;
}

TEST(RandomTransformsTest, WorldNameListsTheVariationsInOrder)
{
	WorldNodeIFSRef ifs = bareIFS(2);
	// Iterators without variations add neither a name nor a separator.
	EXPECT_EQ(makeWorldNameFromVariations(ifs), "");
	iteratorAt(ifs, 0).transform = transformWith("linear");
	iteratorAt(ifs, 1).transform = transformWith("spherical");
	EXPECT_EQ(makeWorldNameFromVariations(ifs), "linear, spherical");
	iteratorAt(ifs, 1).transform->pre_transforms->addChild(new WorldNodeFlam3Variation("pre"));
	iteratorAt(ifs, 1).transform->post_transforms->addChild(new WorldNodeFlam3Variation("post"));
	// Within a transform the order is pre, main, post, although the main variation was added
	// first.
	EXPECT_EQ(makeWorldNameFromVariations(ifs), "linear, pre, spherical, post");
	EXPECT_EQ(makeWorldNameFromVariations(bareIFS(0)), "");
	EXPECT_EQ(makeWorldNameFromVariations(WorldNodeIFSRef()), "");
}

TEST(RandomTransformsTest, RandomiseAllTransformsRenamesTheWorld)
{
	TransformRegistryRef registry = standardLibrary();
	WorldNodeIFSRef ifs = bareIFS(3);
	PCG32 rng(4, 1);
	randomiseAllTransforms(WorldNodeIFSRef(), ifs, rng, registry);
	std::string name;
	// Builds the expected name from the finished transforms, which also shows that the renaming
	// took place after they were set.
	for(size_t i = 0; i < 3; ++i)
	{
		const WorldNodeFlam3Transform& t = *iteratorAt(ifs, i).transform;
		EXPECT_EQ(t.name, "Transform");
		ASSERT_EQ(t.transforms->numChildren(), 1u);
		name += (i ? ", " : "") + t.transforms->children[0]->name;
	}
	EXPECT_EQ(ifs->name, name);
}

// A seed whose first unit draw lies in [lo, hi).
uint64_t seedWithFirstDraw(double lo, double hi)
{
	// There is no upper limit, so the range must be one that a draw can hit. The stream number 1
	// has to match the generator that the caller builds from the seed.
	for(uint64_t seed = 0;; ++seed)
	{
		PCG32 probe(seed, 1);
		const double u = probe.unitRandom();
		if(u >= lo && u < hi)
			return seed;
	}
}

WorldNodeIFSRef randomWorldOf(int n, TransformRegistryRef registry)
{
	// Has its own generator on another stream, so building the world does not touch the one under
	// test, and equal n gives an equal world.
	PCG32 rng(1000 + n, 5);
	WorldNodeIFSRef none;
	return newRandomWorld(none, n, 2, 64, 64, rng, registry);
}

std::vector<std::string> weightNames(const WorldNodeIterator& it)
{
	std::vector<std::string> names;
	for(const WorldNodeRef& w : it.weights_selector->per_iterator_weights->children)
		names.push_back(w->name);
	return names;
}

TEST(RandomTransformsTest, RandomiseTransformsDeletesAnIteratorAndItsWeights)
{
	TransformRegistryRef registry = standardLibrary();
	for(uint64_t seed = 0, found = 0; found < 6; ++seed)
	{
		PCG32 probe(seed, 1);
		// With three iterators a first draw below a third means deletion; other seeds are passed
		// over until six have been found.
		if(probe.unitRandom() >= 0.3333333333333333)
			continue;
		++found;
		// The second draw chooses the victim. Taking it from the probe tells the test beforehand
		// which iterator must go.
		const uint32_t j = probe.nextBounded(3);
		WorldNodeIFSRef ifs = randomWorldOf(3, registry);
		std::vector<WorldNodeIterator*> kept;
		for(size_t i = 0; i < 3; ++i)
			if(i != j)
				kept.push_back(&iteratorAt(ifs, i));
		// The reference keeps the entry alive after its removal, so that its parent can still be
		// read below.
		const WorldNodeRef removed_weight = kept[0]->weights_selector->per_iterator_weights->children[j];
		PCG32 rng(seed, 1);
		randomiseTransforms(ifs, ifs, rng, registry);
		EXPECT_EQ(rng.state, probe.state);
		ASSERT_EQ(ifs->iterators->numChildren(), 2u);
		for(size_t i = 0; i < 2; ++i)
		{
			EXPECT_EQ(&iteratorAt(ifs, i), kept[i]);
			std::vector<std::string> expected;
			for(size_t m = 0; m < 2; ++m)
				expected.push_back(kept[m]->name + " weight");
			// Entry j must vanish from the selectors of the survivors as well, or the later
			// weights would belong to the wrong iterators.
			EXPECT_EQ(weightNames(*kept[i]), expected);
		}
		// A removed node must not go on pointing at the list it left.
		EXPECT_EQ(removed_weight->parent, nullptr);
		EXPECT_EQ(ifs->name, makeWorldNameFromVariations(ifs));
	}
}

TEST(RandomTransformsTest, RandomiseTransformsReplacesOneTransform)
{
	TransformRegistryRef registry = standardLibrary();
	// The upper third of the first draw selects replacement.
	const uint64_t seed = seedWithFirstDraw(0.6666666666666666, 1.0);
	PCG32 probe(seed, 1);
	probe.unitRandom();
	const uint32_t j = probe.nextBounded(3);
	WorldNodeIFSRef ifs = randomWorldOf(3, registry);
	std::vector<WorldNodeFlam3Transform*> before;
	for(size_t i = 0; i < 3; ++i)
		before.push_back(iteratorAt(ifs, i).transform.getPointer());
	PCG32 rng(seed, 1);
	randomiseTransforms(ifs, ifs, rng, registry);
	ASSERT_EQ(ifs->iterators->numChildren(), 3u);
	// Exactly the transform at j must be a new node; the others keep their pointers.
	for(size_t i = 0; i < 3; ++i)
		EXPECT_EQ(iteratorAt(ifs, i).transform.getPointer() == before[i], i != j) << i;
	EXPECT_EQ(iteratorAt(ifs, j).transform->name, "Transform");
	EXPECT_EQ(ifs->name, makeWorldNameFromVariations(ifs));

	// Without iterators only the name changes, after the one draw.
	WorldNodeIFSRef empty = bareIFS(0);
	empty->setName("old");
	PCG32 rng2(seed, 1);
	randomiseTransforms(empty, empty, rng2, registry);
	// The branch is drawn before the iterators are looked at, but no index is drawn from an empty
	// list.
	EXPECT_TRUE(sameState(rng2, advanced(PCG32(seed, 1), 1)));
	EXPECT_EQ(empty->iterators->numChildren(), 0u);
	EXPECT_EQ(empty->name, "");
}

TEST(RandomTransformsTest, RandomiseTransformsAddsIteratorsWithWeightsForAll)
{
	TransformRegistryRef registry = standardLibrary();
	int added_more_than_one = 0;
	for(uint64_t seed = 0, found = 0; found < 40; ++seed)
	{
		PCG32 probe(seed, 1);
		const double u = probe.unitRandom();
		// From two iterators only the middle third adds; from one, a draw below 1/3 adds too.
		const int n = u < 0.3333333333333333 ? 1 : 2;
		// Draws in the upper third replace a transform instead of adding, so these seeds do not
		// count.
		if(u >= 0.6666666666666666)
			continue;
		++found;
		WorldNodeIFSRef ifs = randomWorldOf(n, registry);
		PCG32 rng(seed, 1);
		randomiseTransforms(ifs, ifs, rng, registry);
		const size_t m = ifs->iterators->numChildren();
		ASSERT_GT(m, (size_t)n);
		// One call may add several iterators; the count shows at the end that this case really
		// occurred among the 40 worlds.
		added_more_than_one += m > (size_t)n + 1;
		for(size_t i = 0; i < m; ++i)
		{
			const WorldNodeIterator& it = iteratorAt(ifs, i);
			EXPECT_EQ(it.name, "Iterator " + std::to_string(i + 1));
			EXPECT_EQ(it.parent, ifs->iterators.getPointer());
			// The weights must stay a square table: after going from 2 to 4 iterators, the old
			// ones need 4 entries too.
			ASSERT_EQ(it.weights_selector->per_iterator_weights->numChildren(), m);
			if(i >= (size_t)n)
			{
				// New iterators: an unnamed shader, a "Weights" selector whose entries are labelled after the
				// iterator that holds them, and after it the entries of iterators added later.
				EXPECT_EQ(it.shader->name, "");
				EXPECT_EQ(it.shader->opacity->value, 1.0);
				EXPECT_EQ(it.weights_selector->name, "Weights");
				EXPECT_EQ(it.transform->name, "Transform");
				for(const std::string& w : weightNames(it))
					EXPECT_EQ(w, it.name + " weight");
			}
			else
				for(size_t k = n; k < m; ++k)
					EXPECT_EQ(weightNames(it)[k], it.name + " weight");
		}
		EXPECT_EQ(ifs->name, makeWorldNameFromVariations(ifs));
	}
	EXPECT_GT(added_more_than_one, 0);
}

// The three entry points must return before the first draw when there is no world to change, even
// with a full library at hand.
TEST(RandomTransformsTest, EmptyDestinationDrawsNothing)
{
	TransformRegistryRef registry = standardLibrary();
	PCG32 rng(3, 1);
	const PCG32 before = rng;
	randomiseAllTransforms(WorldNodeIFSRef(), WorldNodeIFSRef(), rng, registry);
	randomisePresetTransforms(WorldNodeIFSRef(), WorldNodeIFSRef(), rng);
	randomiseTransforms(WorldNodeIFSRef(), WorldNodeIFSRef(), rng, registry);
	EXPECT_TRUE(sameState(rng, before));
}

} // namespace
