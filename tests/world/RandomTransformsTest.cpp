#include "world/RandomTransforms.h"

#include "utils/Exception.h"
#include "utils/PCG32.h"
#include "world/WorldNodeInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

using namespace Nebulith;

namespace
{

const double PI = 3.141592653589793;

TransformRegistryRef loadLibrary(const std::string& relative_path)
{
	return new TransformRegistry(std::string(NEBULITH_TEST_DATA_DIR) + "/" + relative_path);
}

TransformRegistryRef standardLibrary()
{
	return new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
}

PCG32 advanced(PCG32 rng, int num_draws)
{
	for(int i = 0; i < num_draws; ++i)
		rng.next();
	return rng;
}

bool sameState(const PCG32& a, const PCG32& b)
{
	return a.state == b.state && a.increment == b.increment;
}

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
	return "<no exception>";
}

TEST(RandomTransformsTest, PickingFromALibraryWithNothingDrawableFailsWithoutDrawing)
{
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
		while(true)
		{
			++expected_draws;
			if(probe.nextBounded(2) == 1)
				break;
		}
		redraws += expected_draws > 1;
		EXPECT_EQ(pickRandomTransformDef(rng, registry)->name, "ranges");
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
		EXPECT_EQ(makeRandomisedParam(*p, 0.5)->value, c.at_zero + 0.5 * (c.at_one - c.at_zero)) << c.param;
		// A clone: name, bounds and notes kept, the definition untouched.
		EXPECT_EQ(lo->name, p->name);
		EXPECT_EQ(lo->minval, p->minval);
		EXPECT_EQ(lo->maxval, p->maxval);
		EXPECT_EQ(lo->notes, p->notes);
		EXPECT_NE(lo.getPointer(), p.getPointer());
	}
	EXPECT_EQ(def->findInputParam("ranges")->value, 0.5);
}

void expectAxisInDegrees(const WorldNodeReal& angle, const WorldNodeReal& length, double radians)
{
	const double expected = std::atan2(std::sin(radians), std::cos(radians)) * 57.29577951308232;
	EXPECT_NEAR(angle.value, expected, 1e-9);
	EXPECT_GT(angle.value, -180.0);
	EXPECT_LE(angle.value, 180.0);
	EXPECT_NEAR(length.value, 1.0, 1e-12);
}

TEST(RandomTransformsTest, RandomPreAffinesUseFourDrawsInOrder)
{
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
			const double b = std::pow(u2, 4);
			// Variant B's y axis is (-sin c, cos c): the angle c turned by a quarter turn.
			const double y_angle = variant == 0 ? x_angle + PI / 2 + b : x_angle + PI * b + PI / 2;
			expectAxisInDegrees(*a->x_axis_angle, *a->x_axis_length, x_angle);
			expectAxisInDegrees(*a->y_axis_angle, *a->y_axis_length, y_angle);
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
	def->input_params->addChild(new WorldNodeInt("not_real", 4));
	const size_t num_reals = 5;

	PCG32 rng(11, 1);
	PCG32 probe = rng;
	makeRandomPreAffine(probe);
	pickRandomTransformDef(probe, registry);
	std::vector<double> draws;
	for(size_t i = 0; i < num_reals; ++i)
		draws.push_back(probe.unitRandom());

	const WorldNodeRef node = makeRandomTransform(rng, registry);
	EXPECT_TRUE(sameState(rng, probe));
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
	ASSERT_EQ(v->params.size(), num_reals);
	for(size_t i = 0; i < num_reals; ++i)
	{
		const WorldNodeReal& def_param = *def->input_params->children[i].downcast<WorldNodeReal>();
		const WorldNodeReal& param = *v->params[i].downcast<WorldNodeReal>();
		EXPECT_EQ(param.name, def_param.name);
		EXPECT_EQ(param.value, makeRandomisedParam(def_param, draws[i])->value) << param.name;
	}
}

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
		const double r1 = 2 * std::sqrt(probe.unitRandom()) + 0.25;
		const double t1 = 2 * PI * probe.unitRandom();
		const double r2 = 2 * std::sqrt(probe.unitRandom()) + 0.25;
		const double t2 = 2 * PI * probe.unitRandom();
		const double u5 = probe.unitRandom();
		const C P = std::polar(r1, t1), Q = std::polar(r2, t2);
		C S = std::sqrt((P * Q) * (P * Q) - 4.0 * (P * P + Q * Q));
		// The root with h = arg(D) / 2, plus pi when the fifth draw is at least 0.5.
		const C D = (P * Q) * (P * Q) - 4.0 * (P * P + Q * Q);
		S = std::polar(std::sqrt(std::abs(D)), std::arg(D) / 2 + (u5 >= 0.5 ? PI : 0.0));
		const C Z = (P * Q + S) / 2.0;
		const C R = ((Z - 2.0 - 2.0 * i) * Q) / (Z * Q - 2.0 * P + 2.0 * i * Z);
		const C g0[4] = {P / 2.0, (Z * P - 2.0 * Q + 4.0 * i) / (R * (2.0 * Z + 2.0 + 2.0 * i)),
			R * (Z * P - 2.0 * Q - 4.0 * i) / (2.0 * Z - 4.0 - 4.0 * i), P / 2.0};
		const C g1[4] = {(Q - 2.0 * i) / 2.0, Q / 2.0, Q / 2.0, (Q + 2.0 * i) / 2.0};

		MoebiusCoefs a, b;
		makeMoebiusGeneratorPair(rng, a, b);
		EXPECT_TRUE(sameState(rng, probe)) << seed;
		for(int k = 0; k < 4; ++k)
		{
			const double tol = 1e-9 * (1 + std::abs(g0[k]));
			EXPECT_NEAR(a.re[k], g0[k].real(), tol) << seed << " G0 " << k;
			EXPECT_NEAR(a.im[k], g0[k].imag(), tol) << seed << " G0 " << k;
			EXPECT_NEAR(b.re[k], g1[k].real(), 1e-12) << seed << " G1 " << k;
			EXPECT_NEAR(b.im[k], g1[k].imag(), 1e-12) << seed << " G1 " << k;
		}
		// G1 has determinant 1 and trace Q.
		const C det1 = C(b.re[0], b.im[0]) * C(b.re[3], b.im[3]) - C(b.re[1], b.im[1]) * C(b.re[2], b.im[2]);
		EXPECT_NEAR(det1.real(), 1.0, 1e-12);
		EXPECT_NEAR(det1.imag(), 0.0, 1e-12);
	}
}

} // namespace
