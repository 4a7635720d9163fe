// The code generator: source text of a world, its compilation, entry points, packing and init functions, and the
// builds it refuses. Compiled transforms are compared with formulas written in C++ and compiled curves with the
// world model's own curve evaluation.

#include "render/IfsCodeGenerator.h"

#include "lang/frontend/BaseException.h"
#include "tests/utils/ScopedTempDir.h"
#include "tests/world/WorldBuilders.h"
#include "utils/FileUtils.h"
#include "world/TransformRegistry.h"

#include <gtest/gtest.h>
#include <llvm/IR/Module.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

using namespace Nebulith;

namespace
{

// Loaded once and shared by all tests. One test compares this very pointer with the first buffer
// of a build.
const Virel::SourceBufferRef& stdlib()
{
	static const Virel::SourceBufferRef buffer = Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt");
	return buffer;
}

const TransformRegistry& shippedLibrary()
{
	static const TransformRegistryRef registry = new TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	return *registry;
}

// Shared between tests and therefore never modified; a test that edits definitions loads its own
// registry.
const TransformRegistry& fixtureLibrary()
{
	static const TransformRegistryRef registry = new TransformRegistry(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml");
	return *registry;
}

// Two adjacent doubles, so a pointer to x can be passed where compiled code expects a vec2.
struct alignas(16) Point
{
	double x, y;
};

// Holds 64 numbers, the most of one kind that a transform may use.
struct alignas(16) RandomArray
{
	double v[64];
};

// Parameters keep the order given, which is also the order of their values in the packed input.
// Names are not checked against the definition, so tests can build variations that must be
// refused.
WorldNodeFlam3VariationRef makeVariation(const std::string& def_name, const std::vector<std::pair<std::string, double>>& params)
{
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(def_name);
	v->variation_name = new WorldNodeString("variation_name", def_name);
	for(const auto& p : params)
		v->params.push_back(new WorldNodeReal(p.first, p.second));
	return v;
}

// One variation with its definition's parameters at their defaults.
WorldNodeFlam3VariationRef makeDefaultVariation(const WorldNodeTransformDef& def)
{
	std::vector<std::pair<std::string, double>> params;
	// Follows the definition's own parameter order and relies on every input parameter being a
	// real.
	for(const WorldNodeRef& p : def.input_params->children)
		params.push_back({ p->name, p.downcast<WorldNodeReal>()->value });
	return makeVariation(def.name, params);
}

// An IFS whose iterators carry no variations; tests add their own.
WorldNodeIFSRef makeBareIFS(int num_iterators)
{
	WorldNodeIFSRef ifs = WorldTest::makeIFS("w", num_iterators);
	// Only the main list is emptied; the pre and post lists stay as makeIFS left them.
	for(WorldNodeFlam3Transform* t : ifs->getTransforms())
		t->transforms->children.clear();
	return ifs;
}

WorldNodeFlam3Transform& transformOf(const WorldNodeIFSRef& ifs, size_t i) { return *ifs->getTransforms()[i]; }

// The text of the source buffer of compiled iterator i: after the standard library and the fmod buffer.
std::string iteratorText(const IfsCodeGenerator& gen, size_t i) { return gen.constructionArgs().source_buffers[2 + i]->source(); }

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t countOf(const std::string& text, const std::string& what)
{
	size_t n = 0;
	for(size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
		++n;
	return n;
}

// Calls one compiled transform. The internal block must come from runInitFunctions of the same
// build, since the compiled code reads its constants there. iter may also be the index of the
// viewing transform.
Point callXf(const IfsCodeGenerator& gen, size_t iter, const std::vector<double>& internal, Point in, const RandomArray& u, const RandomArray& g)
{
	// Starts at -1 so that a function that writes nothing does not pass for one that returns the
	// origin.
	Point out{ -1, -1 };
	gen.compiledIterators()[iter].xf_func(&out.x, &in.x, internal.data(), u.v, g.v);
	return out;
}

// Builds, packs and runs the init functions at the time; returns the internal block.
std::vector<double> buildAndInit(IfsCodeGenerator& gen, const WorldNodeIFSRef& ifs, const TransformRegistry& registry, double time = 0.0)
{
	// The order matters: the machine is initialised before a build, the build fixes the layout,
	// packing fills the input reals, and the init functions turn those into the internal block.
	Virel::VirtualMachine::init();
	gen.build(ifs, registry, stdlib());
	EXPECT_TRUE(gen.packInputData(ifs));
	// The two extra slots keep the block non-empty even when a world has no internal data, and -1
	// makes an unwritten slot stand out.
	std::vector<double> internal(gen.internalCount() + 2, -1.0);
	gen.runInitFunctions(time, internal.data());
	return internal;
}

// Replaces any curve the parameter had. It sets only the knots; callers run updateAnimation before
// they build or read the curve's table.
void addCurve(WorldNodeReal& r, const std::vector<CurveKnot>& knots, bool time_curve = true)
{
	r.val_curve = new WorldNodeCurve("val_curve", time_curve);
	r.val_curve->knots = knots;
}

// Points the application-data folder at a fresh folder for the scope.
class ScopedAppData
{
public:
	// Changes the environment of the whole process, so it must be created before the build whose
	// log it should catch.
	ScopedAppData()
	{
		const char* old = std::getenv("XDG_DATA_HOME");
		had_old = old != nullptr;
		// The value is copied because a later setenv may invalidate the pointer from getenv.
		if(had_old)
			old_value = old;
		setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
	}
	// The variable is restored first; the folder goes afterwards, when the members are destroyed.
	~ScopedAppData()
	{
		if(had_old)
			setenv("XDG_DATA_HOME", old_value.c_str(), 1);
		else
			unsetenv("XDG_DATA_HOME");
	}
	std::string logPath() const { return dir.path + "/Nebulith/virel_build_log.txt"; }

	ScopedTempDir dir;

private:
	// Tells an unset variable from an empty one, so that the destructor can unset it again.
	bool had_old;
	std::string old_value;
};

// Builds and returns the message of the exception, or "" when the build succeeds.
std::string buildError(IfsCodeGenerator& gen, const WorldNodeIFSRef& ifs, const TransformRegistry& registry)
{
	// Catches Virel exceptions only; any other type escapes and fails the test.
	Virel::VirtualMachine::init();
	try
	{
		gen.build(ifs, registry, stdlib());
	}
	catch(Virel::BaseException& e)
	{
		return e.what();
	}
	return std::string();
}

} // namespace

TEST(IfsCodeGeneratorTest, WorkedExampleIsWrittenByteForByte)
{
	WorldNodeIFSRef ifs = makeBareIFS(1);
	transformOf(ifs, 0).transforms->addChild(makeVariation("spherical", { { "spherical", 1.0 } }));

	IfsCodeGenerator gen;
	const std::vector<double> internal = buildAndInit(gen, ifs, fixtureLibrary());
	const std::string expected = FileUtils::readEntireFileTextMode(NEBULITH_TEST_DATA_DIR "/render/codegen/spherical_iterator.vrl");
	// The standard library, the fmod buffer and one iterator.
	ASSERT_EQ(gen.constructionArgs().source_buffers.size(), 3u);
	EXPECT_EQ(gen.constructionArgs().source_buffers[2]->name(), "Iterator 0 transform");
	EXPECT_EQ(iteratorText(gen, 0), expected);

	// Six reals for the pre affine (angle and length of each axis, then the offset) and one for
	// the variation's weight.
	EXPECT_EQ(gen.inputCount(), 7u);
	EXPECT_EQ(gen.internalCount(), 7u);
	ASSERT_EQ(gen.compiledIterators().size(), 1u);
	EXPECT_EQ(gen.compiledIterators()[0].num_unit_randoms, 1u);
	EXPECT_EQ(gen.compiledIterators()[0].num_gauss_randoms, 0u);
	// The affine's internal reals fill slots 0 to 5, so the variation's start at 6.
	EXPECT_EQ(gen.compiledIterators()[0].variations[0].internal_data_offset, 6u);
	EXPECT_EQ(gen.inputRealData(), std::vector<double>({ 0, 1, 90, 1, 0, 0, 1 }));

	// Identity affine, then p / (|p|^2 + 1e-10) of the y-flipped point, flipped back.
	RandomArray u{}, g{};
	// |p|^2 is 0.25 + 0.0625 = 0.3125, so the result is close to (1.6, 0.8). The two flips of y
	// cancel out.
	const Point r = callXf(gen, 0, internal, Point{ 0.5, 0.25 }, u, g);
	EXPECT_NEAR(r.x, 0.5 / (0.3125 + 1e-10), 1e-12);
	EXPECT_NEAR(r.y, 0.25 / (0.3125 + 1e-10), 1e-12);
}

TEST(IfsCodeGeneratorTest, SharedStructsLogNamesAndChains)
{
	// Iterator 0: pre chain of two, two main variations of one name, post chain of two; iterator 1: nothing.
	WorldNodeIFSRef ifs = makeBareIFS(2);
	WorldNodeFlam3Transform& t = transformOf(ifs, 0);
	t.pre_transforms->addChild(makeVariation("gaussjitter", { { "gaussjitter", 1.0 } }));
	t.pre_transforms->addChild(makeVariation("linear", { { "linear", 2.0 } }));
	t.transforms->addChild(makeVariation("logscale", { { "logscale", 1.0 }, { "log", 2.0 } }));
	t.transforms->addChild(makeVariation("logscale", { { "logscale", 0.5 }, { "log", 3.0 } }));
	t.post_transforms->addChild(makeVariation("linear", { { "linear", 0.5 } }));
	t.post_transforms->addChild(makeVariation("gaussjitter", { { "gaussjitter", 1.0 } }));

	IfsCodeGenerator gen;
	const std::vector<double> internal = buildAndInit(gen, ifs, fixtureLibrary());
	const std::string text = iteratorText(gen, 0);

	// Two variations of the same type share one struct; a second definition would be a duplicate
	// in the text.
	EXPECT_EQ(countOf(text, "struct logscale_init_result { real log }\n"), 1u);
	EXPECT_LT(text.find("struct logscale_init_result"), text.find("def xf0_var2_init"));
	// The parameter named log is bound as log_ where its value comes from the input and as log
	// where it comes from the internal block. The input form must not appear under the plain name.
	EXPECT_NE(text.find("\t\tlog_ = real"), std::string::npos);
	EXPECT_NE(text.find("\t\tlog = (internal_real_data["), std::string::npos);
	EXPECT_EQ(text.find("\t\tlog = real"), std::string::npos);
	// Variations are numbered through all three lists: 0 and 1 are pre, 2 and 3 main, 4 and 5
	// post. Pre and post entries each feed the next one, while the main ones all read pre_result
	// and are summed.
	for(const char* line : { "\t\tpre_result0 = xf0_var0_eval(p_pre_affine, internal_real_data, unit_rnd, gauss_rnd)\n",
			 "\t\tpre_result1 = xf0_var1_eval(pre_result0, internal_real_data, unit_rnd, gauss_rnd)\n",
			 "\t\tpre_result = pre_result1\n",
			 "\t\tsum_result0 = xf0_var2_eval(pre_result, internal_real_data, unit_rnd, gauss_rnd)\n",
			 "\t\tsum_result1 = xf0_var3_eval(pre_result, internal_real_data, unit_rnd, gauss_rnd)\n",
			 "\t\tsum_result = sum_result0 + sum_result1\n",
			 "\t\tpost_result0 = xf0_var4_eval(sum_result, internal_real_data, unit_rnd, gauss_rnd)\n",
			 "\t\tpost_result1 = xf0_var5_eval(post_result0, internal_real_data, unit_rnd, gauss_rnd)\n",
			 "\t\tpost_result = post_result1\n",
			 // The second gaussjitter reads the slices after the first one's.
			 "\t\tunit_rnd_1 = unit_rnd[3]\n", "\t\tgauss_rnd_0 = gauss_rnd[2]\n" })
		EXPECT_NE(text.find(line), std::string::npos) << line;
	// Each of the two gaussjitters takes two numbers of each kind, and nothing else here draws
	// any.
	EXPECT_EQ(gen.compiledIterators()[0].num_unit_randoms, 4u);
	EXPECT_EQ(gen.compiledIterators()[0].num_gauss_randoms, 4u);

	// Without variations the pre and post steps pass the point on, but the main step is an empty
	// sum and gives the zero vector.
	const std::string empty = iteratorText(gen, 1);
	for(const char* line : { "\t\tpre_result = p_pre_affine\n", "\t\tsum_result = vec2(0, 0)\n", "\t\tpost_result = sum_result\n",
			 "\t\tp_post_affine = post_result\n" })
		EXPECT_NE(empty.find(line), std::string::npos) << line;
	EXPECT_EQ(empty.find("struct affine2_init_result"), std::string::npos); // Written once per build.

	// In the y-flipped frame: q = (x, -y); pre: jitter(q) * 2; main: 1 * 2 + 0.5 * 3 = 3.5 times that; post: * 0.5, jitter.
	RandomArray u{}, g{};
	for(int i = 0; i < 4; ++i)
	{
		u.v[i] = 0.125 * (i + 1);
		g.v[i] = -0.25 * (i + 1);
	}
	const Point p{ 0.3, -0.7 };
	// In numbers, x is (0.3 - 0.25 + 0.125) * 3.5 - 0.75 + 0.375 = 0.2375, and y in the flipped
	// frame is (0.7 - 0.5 + 0.25) * 3.5 - 1 + 0.5 = 1.075.
	const double qx = ((p.x + g.v[0] + u.v[0]) * 2 * 3.5 * 0.5) + g.v[2] + u.v[2];
	const double qy = ((-p.y + g.v[1] + u.v[1]) * 2 * 3.5 * 0.5) + g.v[3] + u.v[3];
	const Point r = callXf(gen, 0, internal, p, u, g);
	EXPECT_NEAR(r.x, qx, 1e-12);
	EXPECT_NEAR(r.y, -qy, 1e-12);
	// The empty main sum drops the input, so any point lands on the origin.
	const Point origin = callXf(gen, 1, internal, p, u, g);
	EXPECT_EQ(origin.x, 0.0);
	EXPECT_EQ(origin.y, 0.0);
}

TEST(IfsCodeGeneratorTest, ViewingTransformIsNumberedAfterTheIteratorsAndPostAffinesApply)
{
	WorldNodeIFSRef ifs = makeBareIFS(2);
	transformOf(ifs, 0).transforms->addChild(makeVariation("linear", { { "linear", 1.0 } }));
	WorldNodeFlam3TransformRef view = new WorldNodeFlam3Transform("View transform");
	view->transforms->addChild(makeVariation("linear", { { "linear", 2.0 } }));
	view->post_affine = new WorldNodeAffine2("Post affine");
	view->post_affine->x_axis_angle->value = 90; // x goes to +y, y to -x.
	view->post_affine->y_axis_angle->value = 180;
	view->post_affine->offset->x = 0.5;
	view->post_affine->offset->y = -0.25;
	ifs->camera->viewing_transform = view;

	IfsCodeGenerator gen;
	const std::vector<double> internal = buildAndInit(gen, ifs, fixtureLibrary());
	ASSERT_EQ(gen.compiledIterators().size(), 3u);
	// Two fixed buffers and two iterators come first, so the viewing transform is buffer 4
	// although its function is number 2.
	EXPECT_EQ(gen.constructionArgs().source_buffers[4]->name(), "View transform");
	EXPECT_NE(iteratorText(gen, 2).find("def xf_func_2("), std::string::npos);
	EXPECT_NE(iteratorText(gen, 2).find("\t\tp_post_affine = xf2_aff1_eval(post_result, internal_real_data, unit_rnd, gauss_rnd)\n"),
		std::string::npos);
	// A null init function marks a transform without a post affine.
	EXPECT_EQ(gen.compiledIterators()[0].post_affine.init_fn, nullptr);
	EXPECT_EQ(gen.compiledIterators()[1].post_affine.init_fn, nullptr);
	EXPECT_NE(gen.compiledIterators()[2].post_affine.init_fn, nullptr);
	// Iterator 0 needs 6 + 1 reals, iterator 1 needs 6, and the viewing transform needs 6 for each
	// affine and 1 for its weight: 26 in all.
	EXPECT_EQ(gen.inputCount(), 6u + 1 + 6 + 6 + 6 + 1);

	// Flipped frame: q = (x, -y) -> 2q -> post affine: (2qx, 2qy) -> (-2qy + 0.5, 2qx - 0.25); flipped back.
	RandomArray u{}, g{};
	const Point p{ 0.3, -0.7 };
	const Point r = callXf(gen, 2, internal, p, u, g);
	// q = (0.3, 0.7) doubles to (0.6, 1.4), the post affine gives (-0.9, 0.35), and flipping back
	// gives (-0.9, -0.35).
	EXPECT_NEAR(r.x, -2 * 0.7 + 0.5, 1e-12);
	EXPECT_NEAR(r.y, -(2 * 0.3 - 0.25), 1e-12);
}

TEST(IfsCodeGeneratorTest, SlotCountsAndPackingTables)
{
	WorldNodeIFSRef ifs = makeBareIFS(2);
	// Iterator 0: pre affine with a two-knot curve on x_axis_length and a curve-free rest; one variation.
	WorldNodeFlam3Transform& t0 = transformOf(ifs, 0);
	addCurve(*t0.pre_affine->x_axis_length, { CurveKnot{ 0.f, 1.f, 1.f, 1.f }, CurveKnot{ 2.f, 3.f, 1.f, 1.f } });
	t0.pre_affine->offset->x = 0.25;
	t0.pre_affine->offset->y = -0.5;
	t0.transforms->addChild(makeVariation("linear", { { "linear", 0.75 } }));
	// Brings the curve's table up to date; the expected values below are read from it.
	ifs->updateAnimation(ifs->makeAnimationContext(0.f));

	IfsCodeGenerator gen;
	buildAndInit(gen, ifs, fixtureLibrary());
	// The arguments after time are no wrap, two knots and offset 1, because x_axis_angle takes
	// slot 0.
	EXPECT_NE(iteratorText(gen, 0).find("real1_eval(real time, array<real, 65536> input_real_data) real : "
										"real_spline_eval(time, false, 2, 1, input_real_data)\n"),
		std::string::npos);

	const RealCurveSplineTable& table = t0.pre_affine->x_axis_length->val_curve->table;
	// An assertion and not an expectation, because the list below indexes the second entry.
	ASSERT_EQ(table.times.size(), 2u);
	const std::vector<double> expected = {
		0, // x_axis_angle
		0, 2, table.entries[0].value, table.entries[0].in_tangent, table.entries[0].out_tangent, table.entries[1].value,
		table.entries[1].in_tangent, table.entries[1].out_tangent, // the curve: times, then a triple per knot
		90, 1, 0.25, -0.5, // y axis, offset
		0.75, // the variation
		0, 1, 90, 1, 0, 0 // iterator 1: a pre affine and no variations
	};
	EXPECT_EQ(gen.inputRealData(), expected);
	// 1 for the angle, 2 + 2 x 3 = 8 for the curve, 4 for the rest of the affine, 1 for the weight
	// and 6 for iterator 1.
	EXPECT_EQ(gen.inputCount(), 20u);

	// Packing twice writes the same positions.
	ASSERT_TRUE(gen.packInputData(ifs));
	// A second pack must overwrite in place; appending would double the array.
	EXPECT_EQ(gen.inputRealData(), expected);
}

TEST(IfsCodeGeneratorTest, CurveWrapFlagsAreTheCurvesEffectiveWrap)
{
	for(bool wrap_anim : { false, true })
	{
		SCOPED_TRACE(wrap_anim);
		WorldNodeIFSRef ifs = makeBareIFS(1);
		ifs->wrap_anim = new WorldNodeBool("wrap_anim", wrap_anim);
		ifs->anim_length = new WorldNodeReal("anim_length", 4);
		WorldNodeAffine2& a = *transformOf(ifs, 0).pre_affine;
		const std::vector<CurveKnot> knots = { CurveKnot{ 0.f, 1.f, 0.f, 0.f }, CurveKnot{ 1.f, 2.f, 0.f, 0.f } };
		addCurve(*a.x_axis_angle, knots, /*time_curve=*/true);
		addCurve(*a.x_axis_length, knots, /*time_curve=*/false);
		a.offset->val_curve = new WorldNodeVec2Curve("val_curve");
		a.offset->val_curve->setKnots({ 0.f, 1.f }, { Vec2f{ 0.f, 0.f }, Vec2f{ 1.f, 1.f } });
		ifs->updateAnimation(ifs->makeAnimationContext(0.f));

		IfsCodeGenerator gen;
		buildAndInit(gen, ifs, fixtureLibrary());
		const std::string text = iteratorText(gen, 0);
		const std::string w = wrap_anim ? "true" : "false";
		// Taken from the table and not from the knots set above, because the table may hold a
		// different number of entries when the curve wraps.
		const size_t n_angle = a.x_axis_angle->val_curve->table.times.size();
		const size_t n_offset = a.offset->val_curve->table.times.size();
		EXPECT_NE(text.find("real0_eval(real time, array<real, 65536> input_real_data) real : real_spline_eval(time, " + w + ", " +
							std::to_string(n_angle) + ", 0, "),
			std::string::npos);
		// This curve does not run over time, so it stays unwrapped with two entries even when the
		// world wraps. It starts after the angle's table, which takes four reals per entry: one
		// time and a triple.
		EXPECT_NE(text.find("real1_eval(real time, array<real, 65536> input_real_data) real : real_spline_eval(time, false, 2, " +
							std::to_string(4 * n_angle) + ", "),
			std::string::npos);
		// The offset's curve follows the world's wrap setting, like the angle's.
		EXPECT_NE(text.find("vec2_spline_eval(time, " + w + ", " + std::to_string(n_offset) + ", "), std::string::npos);
	}
}

TEST(IfsCodeGeneratorTest, CompiledCurvesFollowTheWorldsOwnEvaluation)
{
	for(bool wrap_anim : { false, true })
	{
		SCOPED_TRACE(wrap_anim);
		WorldNodeIFSRef ifs = makeBareIFS(1);
		ifs->wrap_anim = new WorldNodeBool("wrap_anim", wrap_anim);
		ifs->anim_length = new WorldNodeReal("anim_length", 3);
		WorldNodeAffine2& a = *transformOf(ifs, 0).pre_affine;
		// The last knot, at 2.5, comes before the animation length of 3, so a wrapped curve also
		// has a stretch between its last knot and the next round.
		addCurve(*a.x_axis_length, { CurveKnot{ 0.f, 1.f, 1.f, 0.f }, CurveKnot{ 1.f, 3.f, 0.f, 0.f }, CurveKnot{ 2.5f, -1.f, 0.f, 1.f } });
		a.offset->val_curve = new WorldNodeVec2Curve("val_curve");
		a.offset->val_curve->setKnots({ 0.f, 0.5f, 2.f }, { Vec2f{ 0.f, 1.f }, Vec2f{ 2.f, -1.f }, Vec2f{ 0.5f, 0.25f } });
		ifs->updateAnimation(ifs->makeAnimationContext(0.f));

		IfsCodeGenerator gen;
		buildAndInit(gen, ifs, fixtureLibrary());
		// Angle, the length's curve (4 per knot), the y axis, the offset's curve (7 per knot).
		EXPECT_EQ(gen.inputCount(), 1 + 4 * a.x_axis_length->val_curve->table.times.size() + 2 + 7 * a.offset->val_curve->table.times.size());
		std::vector<double> internal(gen.internalCount());
		// The times cover a point before the first knot, points on and between knots, and points
		// past the end of the first round.
		for(double time : { -1.0, 0.0, 0.3, 1.0, 1.7, 2.5, 2.9, 4.2, 7.75 })
		{
			SCOPED_TRACE(time);
			// Only the init functions run again for a new time. Nothing is rebuilt or repacked,
			// because the packed tables hold the whole curve.
			gen.runInitFunctions(time, internal.data());
			// x_axis_angle is 0, so the first row's x entry is the length itself.
			EXPECT_NEAR(internal[0], a.x_axis_length->valueAtTime((float)time, wrap_anim), 2e-5);
			double ox, oy;
			// The world evaluates at a float time while the compiled code uses doubles, which is
			// why the comparison has a tolerance.
			a.offset->valueAtTime((float)time, wrap_anim, ox, oy);
			// Slots 0 to 3 hold the affine's matrix and slots 4 and 5 its offset.
			EXPECT_NEAR(internal[4], ox, 2e-5);
			EXPECT_NEAR(internal[5], oy, 2e-5);
		}
	}
}

TEST(IfsCodeGeneratorTest, CurveWithoutKnotsIsAOneEntryTableOfZero)
{
	WorldNodeIFSRef ifs = makeBareIFS(1);
	WorldNodeAffine2& a = *transformOf(ifs, 0).pre_affine;
	addCurve(*a.x_axis_length, {});
	a.offset->val_curve = new WorldNodeVec2Curve("val_curve");
	ifs->updateAnimation(ifs->makeAnimationContext(0.f));

	IfsCodeGenerator gen;
	const std::vector<double> internal = buildAndInit(gen, ifs, fixtureLibrary(), 1.5);
	const std::string text = iteratorText(gen, 0);
	// One entry of zeros at offset 1, right after x_axis_angle.
	EXPECT_NE(text.find("real_spline_eval(time, false, 1, 1, input_real_data)"), std::string::npos);
	// Offset 7 is 1 for the angle, 4 for the length's single entry and 2 for the y axis.
	EXPECT_NE(text.find("vec2_spline_eval(time, false, 1, 7, input_real_data)"), std::string::npos);
	EXPECT_EQ(gen.inputRealData(), std::vector<double>({ 0, 0, 0, 0, 0, 90, 1, 0, 0, 0, 0, 0, 0, 0 }));
	// Slots 0 and 2 are the x axis scaled by a length of 0, and 4 and 5 are the zero offset. Slots
	// 1 and 3 belong to the y axis, which keeps its length of 1.
	for(int k : { 0, 2, 4, 5 })
		EXPECT_EQ(internal[k], 0.0) << k;
}

TEST(IfsCodeGeneratorTest, PackingAfterAStructureChangeWritesNothing)
{
	WorldNodeIFSRef ifs = makeBareIFS(1);
	WorldNodeAffine2& a = *transformOf(ifs, 0).pre_affine;
	addCurve(*a.x_axis_length, { CurveKnot{ 0.f, 1.f, 1.f, 1.f }, CurveKnot{ 2.f, 3.f, 1.f, 1.f } });
	ifs->updateAnimation(ifs->makeAnimationContext(0.f));
	IfsCodeGenerator gen;
	buildAndInit(gen, ifs, fixtureLibrary());
	// A copy to compare against, as a refused pack must leave the earlier data as it was.
	const std::vector<double> packed = gen.inputRealData();

	// A knot added by an edit, without a new build.
	a.x_axis_length->setValueAtTime(5.0, 1.0);
	ifs->updateAnimation(ifs->makeAnimationContext(0.f));
	// The compiled text has the knot count and all later offsets written into it, so packing a
	// longer table would shift what the code reads. The pack is refused instead.
	EXPECT_FALSE(gen.packInputData(ifs));
	EXPECT_EQ(gen.inputRealData(), packed);

	// A constant parameter newly animated.
	a.x_axis_length->val_curve.reset();
	// x_axis_length is now a constant and y_axis_angle a curve, so neither takes the number of
	// reals that the build laid out for it.
	a.y_axis_angle->setValueAtTime(45.0, 1.0);
	ifs->updateAnimation(ifs->makeAnimationContext(0.f));
	EXPECT_FALSE(gen.packInputData(ifs));
	EXPECT_EQ(gen.inputRealData(), packed);

	// A variation added.
	a.y_axis_angle->val_curve.reset();
	transformOf(ifs, 0).transforms->addChild(makeVariation("linear", { { "linear", 1.0 } }));
	EXPECT_FALSE(gen.packInputData(ifs));

	// A value changed only: packs.
	WorldNodeIFSRef same = makeBareIFS(1);
	IfsCodeGenerator gen2;
	buildAndInit(gen2, same, fixtureLibrary());
	// Slot 3 is the length of the y axis, after the x axis pair and the y angle. A plain value is
	// data and needs no new build.
	transformOf(same, 0).pre_affine->y_axis_length->value = 4;
	EXPECT_TRUE(gen2.packInputData(same));
	EXPECT_EQ(gen2.inputRealData()[3], 4.0);
}

TEST(IfsCodeGeneratorTest, IFSWithoutIteratorsCompilesOnlyTheFixedBuffers)
{
	WorldNodeIFSRef ifs = makeBareIFS(0);
	IfsCodeGenerator gen;
	buildAndInit(gen, ifs, fixtureLibrary());
	const std::vector<Virel::SourceBufferRef>& buffers = gen.constructionArgs().source_buffers;
	ASSERT_EQ(buffers.size(), 2u);
	// Compares pointers: the library buffer is passed on as it is, not copied.
	EXPECT_EQ(buffers[0].getPointer(), stdlib().getPointer());
	EXPECT_EQ(buffers[1]->name(), "fmod buffer");
	EXPECT_EQ(buffers[1]->source(), "def fmod(real x, real y) real : _frem_(x, y)");
	EXPECT_TRUE(gen.constructionArgs().entry_point_sigs.empty());
	EXPECT_TRUE(gen.compiledIterators().empty());
	EXPECT_EQ(gen.internalCount(), 0u);
	EXPECT_TRUE(gen.inputRealData().empty());
	// A machine is still created, even with no function to call.
	EXPECT_TRUE(gen.virtualMachine().nonNull());
}

TEST(IfsCodeGeneratorTest, BuildingTwiceStartsAfresh)
{
	WorldNodeIFSRef ifs = makeBareIFS(2);
	transformOf(ifs, 1).transforms->addChild(makeVariation("spherical", { { "spherical", 1.0 } }));
	IfsCodeGenerator gen;
	buildAndInit(gen, ifs, fixtureLibrary());
	const std::string first = iteratorText(gen, 1);
	const uint32_t inputs = gen.inputCount(), internals = gen.internalCount();
	// Builds again with the same generator. State left from the first build would show as four
	// iterators, doubled counts or shifted offsets in the text.
	buildAndInit(gen, ifs, fixtureLibrary());
	EXPECT_EQ(gen.compiledIterators().size(), 2u);
	EXPECT_EQ(iteratorText(gen, 1), first);
	EXPECT_EQ(gen.inputCount(), inputs);
	EXPECT_EQ(gen.internalCount(), internals);
}

TEST(IfsCodeGeneratorTest, OnlyInitEvalAndTransformFunctionsStayAfterOptimisation)
{
	WorldNodeIFSRef ifs = makeBareIFS(1);
	WorldNodeFlam3Transform& t = transformOf(ifs, 0);
	t.post_affine = new WorldNodeAffine2("Post affine");
	t.transforms->addChild(makeVariation("linear", { { "linear", 1.0 } }));
	IfsCodeGenerator gen;
	buildAndInit(gen, ifs, fixtureLibrary());

	std::set<std::string> entry_symbols;
	for(const Virel::FunctionSignature& sig : gen.constructionArgs().entry_point_sigs)
		entry_symbols.insert(sig.symbolName());
	EXPECT_EQ(entry_symbols.size(), 5u); // Two affine inits, the variation's init and eval, xf_func_0.

	const llvm::Module& module = *gen.virtualMachine()->llvm_module;
	// Each function that still has a body must be an entry point or local to the module; any other
	// would be a leftover helper with an exported name.
	for(const llvm::Function& f : module)
		if(!f.isDeclaration())
			EXPECT_TRUE(entry_symbols.count(f.getName().str()) || f.hasLocalLinkage()) << f.getName().str();
	// The parameter and affine eval functions were inlined into their callers and are gone.
	const Virel::TypeRef real = gen.realType(), big = gen.bigArrayType(), vec2 = gen.vec2Type(), small = gen.smallArrayType();
	// The number after real or vec2 is the parameter's index: vec24_eval is vec2 parameter 4, the
	// offset after the four axis values. aff0 is the pre affine and aff1 the post affine.
	for(const Virel::FunctionSignature& sig : { Virel::FunctionSignature("real0_eval", { real, big }), Virel::FunctionSignature("vec24_eval", { real, big }),
			 Virel::FunctionSignature("xf0_aff0_eval", { vec2, big, small, small }),
			 Virel::FunctionSignature("xf0_aff1_eval", { vec2, big, small, small }) })
		EXPECT_EQ(module.getFunction(sig.symbolName()), nullptr) << sig.toString();
	// Counterpart to the lookups above: a function known to stay is found by its symbol name, so
	// the nulls are not merely failed name lookups.
	EXPECT_NE(module.getFunction(gen.compiledIterators()[0].xf_func_sig.symbolName()), nullptr);
}

TEST(IfsCodeGeneratorTest, UnknownVariationIsPrintedLoggedAndRethrown)
{
	// Must exist before the build, so that the log is written to a temporary folder and not to the
	// user's own data.
	ScopedAppData app_data;
	WorldNodeIFSRef ifs = makeBareIFS(1);
	transformOf(ifs, 0).transforms->addChild(makeVariation("nosuch", { { "nosuch", 1.0 } }));
	IfsCodeGenerator gen;
	testing::internal::CaptureStdout();
	const std::string error = buildError(gen, ifs, fixtureLibrary());
	const std::string out = testing::internal::GetCapturedStdout();

	// The exception carries a prefix that the printed text and the log file do not have.
	EXPECT_EQ(error, "Error initialising transforms: Could not find required transform 'nosuch'.");
	EXPECT_EQ(out, "Virel compile error:\nCould not find required transform 'nosuch'.\nWritten build log to '" + app_data.logPath() + "'.\n");
	EXPECT_EQ(FileUtils::readEntireFileTextMode(app_data.logPath()), "Could not find required transform 'nosuch'.");
	// The build may create nothing in the data folder besides its own subfolder.
	EXPECT_EQ(app_data.dir.entries(), std::set<std::string>{ "Nebulith" });
}

TEST(IfsCodeGeneratorTest, RefusedBuildsGiveClearMessagesAndLeaveNothingCallable)
{
	struct Case
	{
		const char* what;
		// Applied to a fresh world of two bare iterators, so each case starts from something that
		// would build.
		std::function<void(WorldNodeIFS&)> spoil;
		// A distinctive piece of the message. Every message must also begin with the common
		// prefix, which is checked separately.
		std::string message_part;
	};
	const auto add = [](WorldNodeIFS& ifs, WorldNodeFlam3VariationRef v) { ifs.getTransforms()[0]->transforms->addChild(v); };
	const std::vector<Case> cases = {
		{ "65 uniform randoms",
			[&](WorldNodeIFS& ifs) {
				// manyrandoms uses 64 of each kind, and the single uniform number of spherical
				// makes it 65.
				add(ifs, makeVariation("manyrandoms", { { "manyrandoms", 1.0 } }));
				add(ifs, makeVariation("spherical", { { "spherical", 1.0 } }));
			},
			"needs 65 uniform and 64 Gaussian random numbers; at most 64 of each are supported." },
		{ "65 Gaussian randoms",
			[&](WorldNodeIFS& ifs) {
				// One Gaussian number in the pre list and 64 in the post list: the limit applies
				// to the whole transform, not to a single list.
				ifs.getTransforms()[0]->pre_transforms->addChild(makeVariation("gaussonly", { { "gaussonly", 1.0 } }));
				ifs.getTransforms()[0]->post_transforms->addChild(makeVariation("manyrandoms", { { "manyrandoms", 1.0 } }));
			},
			"needs 64 uniform and 65 Gaussian random numbers" },
		{ "a parameter named 'a b'", [&](WorldNodeIFS& ifs) { add(ifs, makeVariation("linear", { { "a b", 1.0 } })); },
			"Invalid parameter name 'a b': a name must consist of letters, digits and '_' and not start with a digit." },
		{ "a parameter named '1x'", [&](WorldNodeIFS& ifs) { add(ifs, makeVariation("linear", { { "1x", 1.0 } })); }, "'1x'" },
		{ "a transform without an eval text", [&](WorldNodeIFS& ifs) { add(ifs, makeVariation("noeval", { { "noeval", 1.0 } })); },
			"Error: No Virel eval function found for transform type 'noeval'" },
		{ "more input data than the array holds",
			[&](WorldNodeIFS& ifs) {
				// At four reals per knot, 16385 knots need 65540 reals, which is over the limit
				// even without the other parameters.
				std::vector<CurveKnot> knots(16385);
				for(size_t i = 0; i < knots.size(); ++i)
					knots[i].time = (float)i;
				addCurve(*ifs.getTransforms()[0]->pre_affine->x_axis_angle, knots);
				ifs.updateAnimation(ifs.makeAnimationContext(0.f));
			},
			"reals of input data; at most 65536 are supported." },
		{ "an undefined name in a library text", [&](WorldNodeIFS& ifs) { add(ifs, makeVariation("broken", { { "broken", 1.0 } })); },
			"Iterator 0 transform" },
		{ "257 variations in one list",
			[&](WorldNodeIFS& ifs) {
				for(int i = 0; i < 257; ++i)
					ifs.getTransforms()[1]->transforms->addChild(makeVariation("linear", { { "linear", 1.0 } }));
			},
			"Transform 'Iterator 1 transform' holds 257 variations; at most 256 are supported." },
		{ "257 variations over the pre, main and post lists",
			[&](WorldNodeIFS& ifs) {
				WorldNodeFlam3Transform& t = *ifs.getTransforms()[0];
				// 100 pre, 100 main and 57 post variations: each list is within the limit, and
				// only their total of 257 is not.
				for(int i = 0; i < 257; ++i)
					(i < 100 ? t.pre_transforms : (i < 200 ? t.transforms : t.post_transforms))->addChild(makeVariation("linear", { { "linear", 1.0 } }));
			},
			"Transform 'Iterator 0 transform' holds 257 variations; at most 256 are supported." },
	};

	ScopedAppData app_data;
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// A generator that built successfully before: the failure must leave nothing of that build callable.
		IfsCodeGenerator gen;
		WorldNodeIFSRef good = makeBareIFS(1);
		add(*good, makeVariation("linear", { { "linear", 1.0 } }));
		buildAndInit(gen, good, fixtureLibrary());
		ASSERT_EQ(gen.compiledIterators().size(), 1u);

		WorldNodeIFSRef ifs = makeBareIFS(2);
		c.spoil(*ifs);
		// Captured only to keep the expected compile error out of the test output.
		testing::internal::CaptureStdout();
		const std::string error = buildError(gen, ifs, fixtureLibrary());
		testing::internal::GetCapturedStdout();
		// rfind from position 0 finds a match only at the very start, so this tests for a prefix.
		EXPECT_EQ(error.rfind("Error initialising transforms: ", 0), 0u) << error;
		EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
		EXPECT_TRUE(gen.compiledIterators().empty());
		EXPECT_TRUE(gen.inputRealData().empty());
		EXPECT_EQ(gen.internalCount(), 0u);
		EXPECT_EQ(gen.inputCount(), 0u);
		// This world matches the last successful build and would have packed before; the failed
		// build must have dropped that layout.
		EXPECT_FALSE(gen.packInputData(good));
		// The null pointer is allowed only because no init function is left to write through it.
		gen.runInitFunctions(0.0, nullptr); // Nothing to run.
	}
}

TEST(IfsCodeGeneratorTest, ExactlySixtyFourRandomsOfEachKindBuild)
{
	WorldNodeIFSRef ifs = makeBareIFS(1);
	// The accepted side of the limit whose other side is refused with 65.
	transformOf(ifs, 0).transforms->addChild(makeVariation("manyrandoms", { { "manyrandoms", 1.0 } }));
	IfsCodeGenerator gen;
	buildAndInit(gen, ifs, fixtureLibrary());
	EXPECT_EQ(gen.compiledIterators()[0].num_unit_randoms, 64u);
	EXPECT_EQ(gen.compiledIterators()[0].num_gauss_randoms, 64u);
}

// The most variations a transform may hold build and sum like the same weights in one variation.
TEST(IfsCodeGeneratorTest, ExactlyTheVariationLimitBuilds)
{
	WorldNodeIFSRef ifs = makeBareIFS(1);
	// At a weight of 0.5 each, 256 variations add up to a factor of 128, so (0.25, -0.5) goes to
	// (32, -64).
	for(uint32_t i = 0; i < IfsCodeGenerator::MAX_VARIATIONS; ++i)
		transformOf(ifs, 0).transforms->addChild(makeVariation("linear", { { "linear", 0.5 } }));
	IfsCodeGenerator gen;
	const std::vector<double> internal = buildAndInit(gen, ifs, fixtureLibrary());
	const Point out = callXf(gen, 0, internal, Point{ 0.25, -0.5 }, RandomArray{}, RandomArray{});
	EXPECT_NEAR(out.x, 0.25 * 0.5 * IfsCodeGenerator::MAX_VARIATIONS, 1e-9);
	EXPECT_NEAR(out.y, -0.5 * 0.5 * IfsCodeGenerator::MAX_VARIATIONS, 1e-9);
}

TEST(IfsCodeGeneratorTest, EveryShippedDefinitionCompilesInAOneIteratorWorld)
{
	ASSERT_GT(shippedLibrary().numDefinitions(), 0u);
	RandomArray u{}, g{};
	// Uniform values are the midpoints (i + 0.5) / 64, so neither 0 nor 1 occurs. Gaussian values
	// run from -3.2 to 3.1 and include 0.
	for(int i = 0; i < 64; ++i)
	{
		u.v[i] = (i + 0.5) / 64;
		g.v[i] = 0.1 * (i - 32);
	}
	for(const WorldNodeTransformDefRef& def : shippedLibrary().definitions_in_file_order)
	{
		SCOPED_TRACE(def->name);
		WorldNodeIFSRef ifs = makeBareIFS(1);
		transformOf(ifs, 0).transforms->addChild(makeDefaultVariation(*def));
		IfsCodeGenerator gen;
		testing::internal::CaptureStdout();
		const std::string error = buildError(gen, ifs, shippedLibrary());
		const std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(error, "") << out;
		// A failed expectation does not end the loop body. Skipping here avoids calling a
		// transform that was never compiled, and the remaining definitions are still tried.
		if(!error.empty())
			continue;
		ASSERT_TRUE(gen.packInputData(ifs));
		std::vector<double> internal(gen.internalCount());
		gen.runInitFunctions(0.0, internal.data());
		// The result is not checked, because a definition may give any value for its defaults; the
		// call only has to return.
		callXf(gen, 0, internal, Point{ 0.3, -0.2 }, u, g);
	}
}

TEST(IfsCodeGeneratorTest, DefinitionsChangedInMemoryAreCheckedAgain)
{
	ScopedAppData app_data;
	// A private copy, since the edits below would otherwise reach every test that uses the shared
	// fixture registry.
	TransformRegistryRef registry = new TransformRegistry(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml");
	WorldNodeIFSRef ifs = makeBareIFS(1);
	transformOf(ifs, 0).transforms->addChild(makeVariation("spherical", { { "spherical", 1.0 } }));
	WorldNodeList& internals = *registry->definitions_by_name["spherical"]->internal_params;

	// Changed in the loaded definition, after the file was read, so only a check made during the
	// build can notice it.
	internals.children[0]->name = "c d";
	IfsCodeGenerator gen;
	testing::internal::CaptureStdout();
	EXPECT_EQ(buildError(gen, ifs, *registry), "Error initialising transforms: Invalid internal parameter name 'c d': a name must consist of "
											   "letters, digits and '_' and not start with a digit.");

	// More internal reals than the declared array holds.
	internals.children[0]->name = "c";
	// With the existing parameter and the affine's six reals this makes 65536 + 1 + 6 = 65543.
	for(int i = 0; i < 65536; ++i)
		internals.addChild(new WorldNodeReal("c" + std::to_string(i), 0));
	const std::string error = buildError(gen, ifs, *registry);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(error, "Error initialising transforms: The world's transforms need 65543 reals of internal data; at most 65536 are supported.");
	// The log holds the message as a single line without a final newline.
	EXPECT_EQ(countOf(FileUtils::readEntireFileTextMode(app_data.logPath()), "\n"), 0u);
}

// A library text too long to walk recursively is refused with the parser's message, not by running out of stack.
TEST(IfsCodeGeneratorTest, LongSumInALibraryEvalTextIsRefused)
{
	ScopedAppData app_data;
	TransformRegistryRef registry = new TransformRegistry(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml");
	std::string sum = "p_in * w";
	// Builds a sum of 20000 terms. A parser that nests each addition inside the next makes a tree
	// about that deep.
	for(int i = 1; i < 20000; ++i)
		sum += " + p_in * w";
	registry->definitions_by_name["linear"]->virel_eval_function->value = sum;
	WorldNodeIFSRef ifs = makeBareIFS(1);
	transformOf(ifs, 0).transforms->addChild(makeVariation("linear", { { "linear", 1.0 } }));
	IfsCodeGenerator gen;
	testing::internal::CaptureStdout();
	const std::string error = buildError(gen, ifs, *registry);
	// The captured output is discarded.
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(error.rfind("Error initialising transforms: ", 0), 0u) << error;
	EXPECT_NE(error.find("Expression nested too deeply."), std::string::npos) << error;
	EXPECT_TRUE(gen.compiledIterators().empty());
}

TEST(IfsCodeGeneratorTest, RecentWorldsReuseTheirMachine)
{
	WorldNodeIFSRef a = makeBareIFS(1);
	transformOf(a, 0).transforms->addChild(makeVariation("spherical", { { "spherical", 1.0 } }));
	WorldNodeIFSRef b = makeBareIFS(2);
	transformOf(b, 1).transforms->addChild(makeVariation("linear", { { "linear", 1.0 } }));
	IfsCodeGenerator gen;
	buildAndInit(gen, a, fixtureLibrary());
	// Machines are compared by address throughout, so an old one must stay alive for a difference
	// to mean anything.
	const Virel::VirtualMachineRef machine_a = gen.virtualMachine(); // Held, so that no address is reused.
	buildAndInit(gen, b, fixtureLibrary());
	EXPECT_NE(gen.virtualMachine(), machine_a);

	// A parameter value is data: the world is the same program, and computes with the new value.
	transformOf(a, 0).transforms->children[0].downcast<WorldNodeFlam3Variation>()->params[0].downcast<WorldNodeReal>()->value = 0.5;
	// The machine is reused, but the input is packed and the init functions run again; otherwise
	// the old weight would remain in the internal block.
	const std::vector<double> internal = buildAndInit(gen, a, fixtureLibrary());
	EXPECT_EQ(gen.virtualMachine(), machine_a);
	// A second generator that never saw the old weight provides the reference result.
	IfsCodeGenerator fresh;
	const std::vector<double> fresh_internal = buildAndInit(fresh, a, fixtureLibrary());
	const RandomArray u{}, g{};
	const Point p = callXf(gen, 0, internal, Point{ 0.3, -0.7 }, u, g);
	const Point q = callXf(fresh, 0, fresh_internal, Point{ 0.3, -0.7 }, u, g);
	EXPECT_EQ(p.x, q.x);
	EXPECT_EQ(p.y, q.y);

	// A changed structure is another program.
	transformOf(a, 0).transforms->addChild(makeVariation("linear", { { "linear", 1.0 } }));
	// One more variation changes the generated text, so the machine kept for the earlier world no
	// longer fits.
	buildAndInit(gen, a, fixtureLibrary());
	EXPECT_NE(gen.virtualMachine(), machine_a);

	// Only the most recent distinct builds are kept: after MAX_RECENT_MACHINES others, a world is compiled again.
	IfsCodeGenerator gen2;
	std::vector<Virel::VirtualMachineRef> machines; // Held, so that no address is reused.
	// Each n gives a different number of iterators and so a different program. Together they fill
	// the list of recent machines exactly.
	for(int n = 1; n <= (int)IfsCodeGenerator::MAX_RECENT_MACHINES; ++n)
	{
		buildAndInit(gen2, makeBareIFS(n), fixtureLibrary());
		machines.push_back(gen2.virtualMachine());
	}
	// Finding the oldest entry shows that all of them were kept. It also makes this world the most
	// recently used, which leaves n = 2 as the oldest.
	buildAndInit(gen2, makeBareIFS(1), fixtureLibrary());
	EXPECT_EQ(gen2.virtualMachine(), machines[0]);
	// One distinct build too many, so the machine for n = 2 has to go.
	buildAndInit(gen2, makeBareIFS((int)IfsCodeGenerator::MAX_RECENT_MACHINES + 1), fixtureLibrary());
	buildAndInit(gen2, makeBareIFS(2), fixtureLibrary()); // The least recently used.
	EXPECT_NE(gen2.virtualMachine(), machines[1]);
	// Building n = 2 again pushed out n = 3, not this world, because it was used more recently.
	// That holds only while at least three machines are kept.
	buildAndInit(gen2, makeBareIFS(1), fixtureLibrary());
	EXPECT_EQ(gen2.virtualMachine(), machines[0]);
}
