// Programs whose OpenCL C needed care: literal texts that C reads differently, reserved names, aggregates passed by
// pointer, statements in branches, loop functions, element counts and vector min and max. Each runs in the
// interpreter, as JIT-compiled code and on the OpenCL device (JITTestHarness.h, OpenCLTestHarness.h).

#include "JITTestHarness.h"

#include <gtest/gtest.h>

using namespace Virel;
using namespace Virel::JITTestHarness;

namespace
{

// Every program must run on the device, none refused.
void compareEverywhere(const std::vector<Program>& programs)
{
	if(!OpenCLTestHarness::deviceAvailable())
		GTEST_SKIP() << "no OpenCL device";
	EXPECT_EQ(compareWithInterpreter(programs, IntResults::ByResultType), programs.size());
}

} // namespace

TEST(OpenCLProgramsTest, LiteralsThatNeedCare)
{
	compareEverywhere({
		{ "def f(uint64 x) uint64 : x + (9223372036854775807u64 + 1u64)", "f(uint64)", { { "1" }, { "0" } } },
		{ "def f(uint64 x) bool : x < 0u64 - 1u64", "f(uint64)", { { "5" } } },
		{ "def f(int x) int : -2147483648 * x", "f(int)", { { "1" }, { "-1" } } },
		{ "def f(int x) bool : -2147483648 < x", "f(int)", { { "0" }, { "-2147483648" } } },
		{ "def f(float x) float : x * (1.0e38f * 10.0f)", "f(float)", { { "2" }, { "-1" }, { "0" } } },
		{ "def f(double x) double : x - (1.0e308 * 10.0)", "f(double)", { { "1" } } },
		{ "def f(float x) bool : x < (0.0f - 1.0e38f * 10.0f)", "f(float)", { { "-1e38" } } },
	});
}

TEST(OpenCLProgramsTest, NamesAggregatesBranchesAndLoops)
{
	compareEverywhere({
		{ "def kernel(int float4, int global) !noinline int : float4 * 2 + global\ndef f(int ITER_DEPTH) int : let size_t = ITER_DEPTH * 2 in kernel(size_t, ITER_DEPTH)",
			"f(int)", { { "3" } } },
		{ "struct S { int a, float b }\ndef g(S s) !noinline float : s.b * toFloat(s.a)\ndef f(int x) float : let s = S(x, 1.5f) in g(s) + g(S(2, 0.5f))", "f(int)", { { "3" } } },
		{ "struct S { int a, float b }\ndef f(int x) S : S(x * 2, 0.5f)", "f(int)", { { "3" } } },
		{ "def g(tuple<int, float> t) !noinline tuple<float, int> : [elem(t, 1) * 2.0f, elem(t, 0) + 1]t\ndef f(int x) tuple<float, int> : g([x, 0.25f]t)", "f(int)", { { "4" } } },
		{ "def f(int x) int : if x > 0 then let a = x * 2 in a + 1 else let b = -x in b * 3", "f(int)", { { "5" }, { "-5" } } },
		{ "def f(int x) int : iterate(\\(int s, int i) : [s + x, i < 3]t, 0)", "f(int)", { { "2" } } },
		{ "def step(tuple<int, float> s, int i) tuple<tuple<int, float>, bool> : [[elem(s, 0) + i, elem(s, 1) * 0.5f]t, i < 4]t\n"
		  "def f(int x) tuple<int, float> : iterate(step, [x, 1.0f]t)", "f(int)", { { "1" } } },
		{ "def f(int x) vector<int, 4> : min([x, 1, -x, 3]v, [0, x, 2, -3]v)", "f(int)", { { "5" }, { "-2" } } },
		{ "def f(int x) vector<int, 4> : max([x, 1, -x, 3]v, [0, x, 2, -3]v)", "f(int)", { { "5" }, { "-2" } } },
		{ "def f(float x) int64 : length([x, 1.0f, 2.0f]v) + length([x, 2.0f]t)", "f(float)", { { "1" } } },
		{ "A = [1, 2, 3]a\ndef f(int x) int : if inBounds(A, x) then elem(A, x) else -1", "f(int)", { { "0" }, { "2" }, { "3" }, { "-1" } } },
		{ "K = 2.5f\ndef f(float x) float : x * K", "f(float)", { { "2" } } },
		{ "def f(float x) vector<float, 4> : shuffle([x, 1.0f, 2.0f, 3.0f]v, [3, 2, 1, 0]v)", "f(float)", { { "7" } } },
	});
}

// Curried makers whose closures hold only numbers: inlining leaves no function value, so they run on the device.
TEST(OpenCLProgramsTest, CurriedMakersInlineAway)
{
	compareEverywhere({
		{ "def f(int x) int : let g = \\(int a) -> \\(int y) -> a * 10 + y in let p = g(x) in p(2)", "f(int)", { { "5" }, { "-3" } } },
		{ "def mk(int x) function<int, function<int, int> > : \\(int a) -> \\(int y) -> a * 10 + y + x\n"
		  "def f(int x) int : let g = mk(x) in let p = g(1) in p(2)", "f(int)", { { "5" }, { "-3" } } },
	});
}
