// The natives of generated code called from compiled Virel, with the externals exactly as the code generator
// registers them: the results must be the natives' own, bit for bit, which proves the calling convention (vec2
// arguments and results by pointer, bools, ints, the data array).

#include "render/CrackleNoise.h"
#include "render/IfsCodeGenerator.h"
#include "render/SplineNatives.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Nebulith;

namespace
{

// Two adjacent doubles without padding, so a pointer to x serves as the vec2 pointer that the
// compiled functions and the natives take.
struct alignas(16) Vec2
{
	double x, y;
};

// Each definition wraps a single external. The constants written here must match those passed to
// the natives in the test below. li swaps the components, so its external receives a vec2 built in
// compiled code and not the caller's own argument.
const char* const PROGRAM =
	"def spline(real t, bool wrap, int n, array<real, 65536> data) real : real_spline_eval(t, wrap, n, 2, data)\n"
	"def spline2(real t, array<real, 65536> data) vec2 : vec2_spline_eval(t, true, 2, 8, data)\n"
	"def ei(vec2 z, real s) vec2 : Ei_internal(z, s)\n"
	"def li(vec2 z, real s) vec2 : Li_internal(vec2(z.y, z.x), s)\n"
	"def crackle(real a, real b) vec2 : crackle_internal(a, b, 1.5, 0.4, 0.7, 0.9, 1.2, 3.0)\n"
	"def crackle_old(real a, real b) vec2 : crackle_old_internal(a, b, 0.3, b, 1.5, 0.4, 0.7, 0.9, 1.2, a)\n";

// Comparing bytes tells 0.0 from -0.0 and accepts two NaNs of the same pattern, where == would do
// the opposite in both cases.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

} // namespace

TEST(GeneratedCodeNativesJITTest, CompiledCallsGiveTheNativesResults)
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen; // Its construction registers the externals of a build.
	Virel::VMConstructionArgs args = gen.constructionArgs();
	const std::vector<std::string> names = { "real_spline_eval", "vec2_spline_eval", "Ei_internal", "Li_internal", "crackle_internal",
		"crackle_old_internal" };
	// Stops the test before the index below, an unsigned subtraction, could wrap round on a short
	// list.
	ASSERT_GE(args.external_functions.size(), names.size());
	for(size_t i = 0; i < names.size(); ++i) // Last, in this order.
		EXPECT_EQ(args.external_functions[args.external_functions.size() - names.size() + i]->sig.name, names[i]);

	args.source_buffers.push_back(Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt"));
	args.source_buffers.push_back(new Virel::SourceBuffer("natives test", PROGRAM));
	const Virel::TypeRef real = gen.realType(), vec2 = gen.vec2Type(), big = gen.bigArrayType();
	// The parameter types must repeat those in the program text, because the signature is what
	// finds the function.
	const Virel::FunctionSignature spline("spline", { real, new Virel::Bool(), new Virel::Int(32, true), big });
	const Virel::FunctionSignature spline2("spline2", { real, big });
	const Virel::FunctionSignature ei("ei", { vec2, real }), li("li", { vec2, real });
	const Virel::FunctionSignature crackle("crackle", { real, real }), crackle_old("crackle_old", { real, real });
	args.entry_point_sigs = { spline, spline2, ei, li, crackle, crackle_old };
	Virel::VirtualMachineRef vm = new Virel::VirtualMachine(args);

	// A real comes back as an ordinary return value. A vec2 result is written through a first
	// pointer argument, and a vec2 argument is passed by pointer too.
	typedef double (*SplineFn)(double, bool, int32_t, const double*);
	typedef void (*Spline2Fn)(double*, double, const double*);
	typedef void (*SeriesFn)(double*, const double*, double);
	typedef void (*CrackleFn)(double*, double, double);
	const SplineFn spline_fn = reinterpret_cast<SplineFn>(vm->getJittedFunction(spline));
	const Spline2Fn spline2_fn = reinterpret_cast<Spline2Fn>(vm->getJittedFunction(spline2));
	const SeriesFn ei_fn = reinterpret_cast<SeriesFn>(vm->getJittedFunction(ei));
	const SeriesFn li_fn = reinterpret_cast<SeriesFn>(vm->getJittedFunction(li));
	const CrackleFn crackle_fn = reinterpret_cast<CrackleFn>(vm->getJittedFunction(crackle));
	const CrackleFn crackle_old_fn = reinterpret_cast<CrackleFn>(vm->getJittedFunction(crackle_old));

	// A scalar table of two knots at offset 2, then a vec2 table of two knots at offset 8.
	alignas(16) const double data[22] = { 7, 7, 0, 2, 1, 0.5, -0.5, 3, 2, 1, 0, 1.5, 0, 1, -1, 0, 0.5, 0.25, 2, 3, 1, 1 };
	// The scalar table has its knots at 0 and 2, so these times fall before, between and after
	// them.
	for(double t : { -1.0, 0.3, 1.0, 1.99, 2.5, 4.75 })
	{
		SCOPED_TRACE(t);
		// Counts 0 and 1 are the degenerate tables; the compiled call must agree with the native
		// there as well.
		for(bool wrap : { false, true })
			for(int32_t n : { 0, 1, 2 })
				EXPECT_TRUE(sameBits(spline_fn(t, wrap, n, data), realSplineEvalNative(t, wrap, n, 2, data))) << wrap << n;
		Vec2 jit, native;
		spline2_fn(&jit.x, t, data);
		// The program text fixes wrap to true for this call, so the native gets 1.
		vec2SplineEvalNative(&native.x, t, 1, 2, 8, data);
		EXPECT_TRUE(sameBits(jit.x, native.x) && sameBits(jit.y, native.y));
	}

	for(const Vec2& z : { Vec2{ 1, 0 }, Vec2{ 0.25, -1.5 }, Vec2{ -2, 0.5 } })
	{
		Vec2 jit, native;
		ei_fn(&jit.x, &z.x, 0.75);
		eiSeriesNative(&native.x, &z.x, 0.75);
		EXPECT_TRUE(sameBits(jit.x, native.x) && sameBits(jit.y, native.y));
		li_fn(&jit.x, &z.x, -1.25);
		// Repeats the swap that li makes in the program, so that both sides evaluate the same
		// point.
		const Vec2 swapped{ z.y, z.x };
		liSeriesNative(&native.x, &swapped.x, -1.25);
		EXPECT_TRUE(sameBits(jit.x, native.x) && sameBits(jit.y, native.y));
	}

	for(int i = 0; i < 20; ++i)
	{
		// a rises from 0 to 0.95 while b falls from 0.9 to 0.14, so both stay inside the unit
		// interval.
		const double a = 0.05 * i, b = 0.9 - 0.04 * i;
		Vec2 jit, native;
		crackle_fn(&jit.x, a, b);
		crackleNative(&native.x, a, b, 1.5, 0.4, 0.7, 0.9, 1.2, 3.0);
		EXPECT_TRUE(sameBits(jit.x, native.x) && sameBits(jit.y, native.y)) << i;
		crackle_old_fn(&jit.x, a, b);
		// Same order as in the program text: b is used twice, and a is also the layer.
		crackleOldNative(&native.x, a, b, 0.3, b, 1.5, 0.4, 0.7, 0.9, 1.2, a);
		EXPECT_TRUE(sameBits(jit.x, native.x) && sameBits(jit.y, native.y)) << i;
	}
}
