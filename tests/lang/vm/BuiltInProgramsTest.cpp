// The built-in families and the math externals reached from Virel programs: each program of the table is built once
// for the interpreter and once JIT-compiled, and both are called with the same run-time arguments; the results must
// be identical (floats compared by their printed shortest round-trip text, which keeps the sign of zero and of
// NaN). Rows whose compiled result differs by design name that result. The factory's checks give the same exact
// messages whether native code is built or not.

#include "JITTestHarness.h"

#include "lang/vm/InterpreterState.h"
#include "lang/vm/MapFoldBuiltInFuncs.h"
#include "lang/vm/MathExternals.h"
#include "lang/vm/RuntimeLibrary.h"
#include "lang/vm/VirtualMachine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Virel;
using namespace Virel::JITTestHarness;

namespace
{

// Interpreted ints are read in the result type's width and signedness, as the compiled results are.
std::string interpret(VirtualMachine& vm, const FunctionSignature& sig, const std::vector<std::string>& arg_texts)
{
	// The qualified name is needed: the enclosing function has the same name and hides the
	// harness's four-argument one from a plain call in this namespace.
	return JITTestHarness::interpret(vm, sig, arg_texts, IntResults::ByResultType);
}

void compareWithInterpreter(const std::vector<Program>& programs)
{
	JITTestHarness::compareWithInterpreter(programs, IntResults::ByResultType);
}

struct ErrorCase
{
	// A whole program with an entry f() that takes no arguments, since runErrorCases asks for
	// exactly that signature.
	const char* source;
	const char* message; // Exact.
	// The text "<no position>" stands for an error that carries no source position.
	const char* marked; // The source text at the error's position.
};

// Each program must fail to compile with the message at the marked text, whether native code is built or not.
void runErrorCases(const std::vector<ErrorCase>& cases)
{
	VirtualMachine::init();
	Options options;
	// One set of options serves the whole table, so the externals are on for the rows that do not
	// use mod() as well.
	options.math_externals = true;
	for(bool native : { false, true })
		for(const ErrorCase& c : cases)
		{
			try
			{
				// The constructor does all the compiling, so the error has to come from here; the
				// machine is never called.
				VirtualMachine vm(makeArgs(c.source, { FunctionSignature("f", {}) }, native, options));
				// Reached only when nothing was thrown. ADD_FAILURE does not leave the function,
				// so the remaining rows still run.
				ADD_FAILURE() << c.source << "\ncompiled without error";
			}
			catch(ExceptionWithPosition& e)
			{
				EXPECT_EQ(e.what(), c.message) << c.source;
				// Cuts the marked text out of the program itself. In "def f() int : mod(7, 0)" the
				// name starts at character 14 and is 3 long, which gives "mod". Without a buffer
				// there is no source to cut from, so the placeholder is used instead.
				const std::string marked = e.position().buffer.nonNull() ? e.position().buffer->source().substr(e.position().char_index, e.position().len) : "<no position>";
				EXPECT_EQ(marked, c.marked) << c.source << "\n" << e.what();
			}
			catch(BaseException& e)
			{
				EXPECT_EQ(e.what(), c.message) << c.source;
				// An error without a position passes only if its row says so, which means that
				// losing the position of a known error fails the test. STREQ compares the
				// characters, where EXPECT_EQ on two char pointers would compare addresses.
				EXPECT_STREQ("<no position>", c.marked) << c.source;
			}
		}
}

} // namespace

TEST(BuiltInProgramsTest, MapFoldAndIterate)
{
	// Each row holds the program, its entry signature and the argument lists to call it with; a
	// fourth field names a compiled result that differs by design, or null, and options may
	// follow. Worked example for the in-place float fold with x = 3: the state starts as [1, 0]
	// and element 1 becomes 1 + 0 * 3 = 1, then 1 + 1 * 0.5 = 1.5, then 1 + 1.5 * 3 = 5.5. The
	// histogram with x = 2 sees 2, 1, 1, 3, 2 and counts [0, 2, 2, 1].
	compareWithInterpreter({
		{ "def f(float x) array<float, 4> : map(\\(float v) : v + 1.0f, [x, x * 2.0f, -x, 0.5f]a)", "f(float)", { { "1.25" }, { "-3" } } },
		// A closure capturing an argument, and a named function of another result type.
		{ "def f(int x) array<int, 3> : map(\\(int v) : v * x, [1, 2, 3]a)", "f(int)", { { "7" }, { "-2" } } },
		{ "def g(int v) double : toDouble(v) * 0.5\ndef f(int x) array<double, 3> : map(g, [x, x + 1, -x]a)", "f(int)", { { "3" } } },
		// Elements and results that are not passed by value.
		{ "struct P { int a, float b }\ndef f(int x) array<float, 2> : map(\\(P p) : p.b * 2.0f + toFloat(p.a), [P(x, 1.5f), P(2, -0.25f)]a)", "f(int)", { { "4" } } },
		{ "struct P { int a, float b }\ndef f(int x) array<P, 2> : map(\\(int v) : P(v * 2, 1.0f), [x, 5]a)", "f(int)", { { "4" } } },
		{ "def f(float x) array<array<float, 2>, 2> : map(\\(array<float, 2> a) : [elem(a, 1), elem(a, 0)]a, [[x, 1.0f]a, [2.0f, x]a]a)", "f(float)", { { "0.5" } } },

		// Plain folds: by-value states, a non-associative float body, and an array state rebuilt by each call.
		{ "def add(int s, int v) int : s + v\ndef f(int x) int : fold(add, [x, 2, 3]a, 1)", "f(int)", { { "10" }, { "-6" } } },
		{ "def g(float s, float v) float : s * 0.5f + v\ndef f(float x) float : fold(g, [x, 0.1f, 0.2f, 0.3f]a, x)", "f(float)", { { "0.7" } } },
		{ "def g(array<double, 2> s, double v) array<double, 2> : [elem(s, 1) + v, elem(s, 0)]a\ndef f(double x) array<double, 2> : fold(g, [x, 1.5, -2.0]a, [0.0, 1.0]a)",
			"f(double)", { { "0.25" } } },
		{ "def f(int x) int : fold(\\(int s, int v) : s * v + x, [x, 2, 3]a, 1)", "f(int)", { { "2" }, { "-1" } } },
		// Folds whose body is an update of the state: the in-place form (named function, no captures).
		{ "def g(array<float, 2> s, float v) array<float, 2> : update(s, 1, elem(s, 0) + elem(s, 1) * v)\ndef f(float x) array<float, 2> : fold(g, [x, 0.5f, x]a, [1.0f, 0.0f]a)",
			"f(float)", { { "3" } } },
		{ "def g(array<int, 3> s, int v) array<int, 3> : update(s, 2, if v > 0 then elem(s, 2) + v else elem(s, 0) - v)\n"
		  "def f(int x) array<int, 3> : fold(g, [x, 1, -x, 3]a, [7, 0, 1]a)",
			"f(int)", { { "2" }, { "-5" } } },
		// A histogram: the index comes from the element. Its range cannot be proven, so the domain checks are off and
		// the rows keep every index in range.
		{ "def g(array<int, 4> s, int v) array<int, 4> : update(s, v, elem(s, v) + 1)\ndef f(int x) array<int, 4> : fold(g, [x, 1, 3 - x, 3, x]a, [0, 0, 0, 0]a)",
			"f(int)", { { "0" }, { "2" }, { "3" } }, nullptr, { true, false, true } },
		{ "def g(array<double, 4> s, int v) array<double, 4> : update(s, v, elem(s, 3 - v) * 0.5 + toDouble(v))\n"
		  "def f(int x) array<double, 4> : fold(g, [x, 1, 2, 3 - x]a, [1.0, 2.0, 3.0, 4.0]a)",
			"f(int)", { { "0" }, { "3" } }, nullptr, { true, false, true } },
		// The same body in a closure that captures: the plain form.
		{ "def f(int x) array<int, 4> : fold(\\(array<int, 4> s, int v) : update(s, v, elem(s, v) + x), [x, 1, 2, x]a, [0, 0, 0, 0]a)",
			"f(int)", { { "1" }, { "3" } }, nullptr, { true, false, true } },

		{ "def step(int s, int i, int lim) tuple<int, bool> : [s * 2 + i, i < lim]t\ndef f(int x, int n) int : iterate(step, x, n)", "f(int, int)",
			{ { "1", "0" }, { "1", "5" }, { "-3", "3" } } },
		{ "def f(float x) float : iterate(\\(float s, int i) : [s * 0.5f + x, i < 4]t, x)", "f(float)", { { "0.3" } } },
		{ "def step(array<float, 2> s, int i) tuple<array<float, 2>, bool> : [[elem(s, 1), elem(s, 0) + elem(s, 1)]a, i < 5]t\n"
		  "def f(float x) array<float, 2> : iterate(step, [x, 1.0f]a)",
			"f(float)", { { "0.5" } } },
		{ "def step(double s, int i, double a, double b) tuple<double, bool> : [s * a + b, i < 2]t\ndef f(double x) double : iterate(step, x, 0.5, 0.25)",
			"f(double)", { { "3" } } },
	});
}

// Which folds take the in-place form: a named function, without captured variables, whose whole body updates its
// own state argument, over state and array elements without reference counts.
TEST(BuiltInProgramsTest, FoldsThatTakeTheInPlaceForm)
{
	const struct
	{
		const char* source;
		// The false rows break one condition each, in this order: the update starts from a new
		// array instead of the state argument, the update sits inside a let, the function captures
		// x, the elements are strings, which are reference counted, and the state is an int with
		// no update at all.
		bool in_place;
	} cases[] = {
		{ "def g(array<int, 2> s, int v) array<int, 2> : update(s, 1, elem(s, 0) + v)\ndef f(int x) array<int, 2> : fold(g, [x, 2]a, [0, 0]a)", true },
		{ "def g(array<int, 2> s, int v) array<int, 2> : update([v, v]a, 1, elem(s, 0) + v)\ndef f(int x) array<int, 2> : fold(g, [x, 2]a, [0, 0]a)", false },
		{ "def g(array<int, 2> s, int v) array<int, 2> : let t = update(s, 1, v) in t\ndef f(int x) array<int, 2> : fold(g, [x, 2]a, [0, 0]a)", false },
		{ "def f(int x) array<int, 2> : fold(\\(array<int, 2> s, int v) : update(s, 1, elem(s, 0) + x), [x, 2]a, [0, 0]a)", false },
		{ "def g(array<string, 2> s, string v) array<string, 2> : update(s, 1, v)\ndef f(int x) array<string, 2> : fold(g, [\"a\", \"b\"]a, [\"c\", \"d\"]a)", false },
		{ "def g(int s, int v) int : s + v\ndef f(int x) int : fold(g, [x, 2]a, 0)", false },
	};
	for(const auto& c : cases)
	{
		// A machine without native code is enough, since the choice of form can be read from the
		// bound definition. Nothing is run.
		VirtualMachine vm(makeArgs(c.source, { parseSig("f(int)") }, false, Options()));
		// Each program contains a single fold, so entry 0 is the one under test. ASSERT is used
		// because the next line would index an empty vector otherwise.
		ASSERT_EQ(vm.function_table.map_fold_defs.size(), 1u) << c.source;
		const BuiltInFuncRef& b = vm.function_table.map_fold_defs[0]->built_in_func_impl;
		// Guards the static_cast below, which does not check the type itself.
		ASSERT_EQ(b->builtin_kind, BuiltInFunc::ArrayFoldKind) << c.source;
		// A non-null update call means the in-place form; null means the plain fold.
		EXPECT_EQ(static_cast<const ArrayFoldBuiltInFunc&>(*b).inPlaceUpdateCall() != nullptr, c.in_place) << c.source;
	}
}

TEST(BuiltInProgramsTest, VectorBuiltIns)
{
	// The first row shows why the order of additions matters. Floats near 1e8 are 8 apart, so (1e8
	// + 1) + (-1e8 + 1) gives 1e8 - 1e8 = 0, while adding from left to right would give 1. The
	// uint rows use values above 2147483647: read as signed, 4000000000 would be -294967296 and
	// min and max would pick the wrong side. The NaN and signed-zero rows pin down which operand
	// is returned when neither is smaller. A shuffle takes its length from the mask, so two
	// elements can give four.
	compareWithInterpreter({
		// The sums are in the order of the dpps instruction, ((p0 + p1) + (p2 + p3)), used when SSE4.1 is present.
		{ "def f(float a, float b, float c, float d) float : dot([a, b, c, d]v, [1.0f, 1.0f, 1.0f, 1.0f]v)", "f(float, float, float, float)",
			{ { "1e8", "1", "-1e8", "1" }, { "0.1", "0.2", "0.3", "0.4" }, { "1", "nan", "2", "3" } } },
		{ "def f(float a, float b, float c, float d) float : dot2([a, b, c, d]v, [d, c, b, a]v)", "f(float, float, float, float)", { { "1e8", "3", "-1e8", "0.5" } } },
		{ "def f(float a, float b, float c, float d) float : dot1([a, b, c, d]v, [d, c, b, a]v) + dot3([a, b, c, d]v, [d, c, b, a]v)",
			"f(float, float, float, float)", { { "0.1", "3", "-7", "0.5" } } },
		{ "def f(float a, float b) float : dot([a, b, a]v, [b, b, 1.0f]v)", "f(float, float)", { { "1e8", "0.7" } } },
		{ "def f(float a, float b) float : dot([a, b, a, b, a, b, a, b]v, [b, a, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f]v)", "f(float, float)", { { "1e7", "0.3" } } },
		{ "def f(double a, double b) double : dot([a, b]v, [b, a]v) + dot1([a, b]v, [b, a]v)", "f(double, double)", { { "1e17", "0.3" } } },

		{ "def f(int x, int y) vector<int, 4> : min([x, -5, 7, 0]v, [3, y, -7, 0]v)", "f(int, int)", { { "-4", "-6" }, { "2147483647", "-2147483648" } } },
		{ "def f(int x, int y) vector<int, 4> : max([x, -5, 7, 0]v, [3, y, -7, 0]v)", "f(int, int)", { { "-4", "-6" }, { "2147483647", "-2147483648" } } },
		{ "def f(uint x) vector<uint, 4> : max([x, 1u, 4000000000u, 0u]v, [2u, x, 5u, 1u]v)", "f(uint)", { { "3000000000" }, { "0" } } },
		{ "def f(uint x) vector<uint, 4> : min([x, 1u, 4000000000u, 0u]v, [2u, x, 5u, 1u]v)", "f(uint)", { { "3000000000" }, { "0" } } },
		{ "def f(float x) vector<float, 4> : min([x, 0.0f, -0.0f, 1.0f]v, [1.0f, -0.0f, 0.0f, x]v)", "f(float)", { { "nan" }, { "-2" }, { "0" } } },
		{ "def f(float x) vector<float, 4> : max([x, 0.0f, -0.0f, 1.0f]v, [1.0f, -0.0f, 0.0f, x]v)", "f(float)", { { "nan" }, { "-2" }, { "-0" } } },
		{ "def f(double x) vector<double, 2> : min([x, -0.0]v, [1.0, x]v)", "f(double)", { { "nan" }, { "0.5" } } },
		{ "def f(double x) vector<double, 2> : max([x, -0.0]v, [1.0, x]v)", "f(double)", { { "nan" }, { "0.5" } } },

		{ "def f(float x, float y) vector<float, 4> : shuffle([x, y, x + y, x - y]v, [3, 0, 0, 2]v)", "f(float, float)", { { "1.5", "-4" } } },
		{ "def f(int x) vector<int, 4> : shuffle([x, x * 2]v, [1, 1, 0, 1]v)", "f(int)", { { "21" } } },
		{ "def f(double x) vector<double, 2> : shuffle([x, 1.0, -x]v, [2, 0]v)", "f(double)", { { "0.125" } } },
	});
}

// On a processor with SSE4.1 the 4-float dot product is the dpps instruction (whose order of additions the
// interpreter follows, as the table above checks).
TEST(BuiltInProgramsTest, DotOfFourFloatsUsesDppsWithSSE41)
{
	// GTEST_SKIP returns from the test, so without the instruction nothing below is built or
	// checked.
	if(!__builtin_cpu_supports("sse4.1"))
		GTEST_SKIP() << "no SSE4.1";
	// Called here too because gtest can run a test alone or in another order, so none may rely on
	// an earlier one for this set-up.
	VirtualMachine::init();
	const FunctionSignature sig = parseSig("f(float, float)");
	VirtualMachineRef vm = new VirtualMachine(makeArgs("def f(float a, float b) float : dot([a, b, a, b]v, [b, a, 1.0f, 2.0f]v)", { sig }, true, Options()));
	// The module declares the intrinsic only if the generated code refers to it; getFunction gives
	// null for a name that the module lacks.
	EXPECT_NE(vm->llvm_module->getFunction("llvm.x86.sse41.dpps"), nullptr);
	// The expected value is added up in the same pairs as the instruction. The products are 5e7,
	// 5e7, 1e8 and 1; the first pair gives 1e8, the second rounds to 1e8 because the 1 is lost,
	// and the result is 2e8.
	EXPECT_EQ(callNative(*vm, sig, { "1e8", "0.5" }), formatFloat((1e8f * 0.5f + 0.5f * 1e8f) + (1e8f + 0.5f * 2.0f)));
}

TEST(BuiltInProgramsTest, MathBuiltIns)
{
	// The rows lean on values where two implementations easily part. floor(x * 1e9f) with x = 3 is
	// 3e9, beyond a 32-bit int, and 1e300 is beyond any integer type, so floor cannot go through
	// an integer. With x = -1 the square root and logarithm are NaN, and the sign of the resulting
	// NaN must agree too. The _frem_ rows cover each combination of signs, a zero divisor and an
	// infinite dividend. The realNaN() row declares a float result, so its options make real a
	// float.
	compareWithInterpreter({
		{ "def f(float x) float : sign(x)", "f(float)", { { "-0" }, { "0" }, { "-3.5" }, { "2" }, { "nan" }, { "-nan" }, { "-inf" } } },
		{ "def f(double x) double : sign(x)", "f(double)", { { "-0" }, { "0" }, { "1e-300" }, { "nan" }, { "-nan" } } },
		{ "def f(float x) vector<float, 4> : sign([x, -x, -0.0f, 1.0f]v)", "f(float)", { { "-0" }, { "nan" }, { "0.25" } } },
		{ "def f(float x) float : sign(-0.0f) + x", "f(float)", { { "-0" } } }, // Folded at compile time.
		{ "def f(double x, double y) double : _frem_(x, y)", "f(double, double)", { { "-7", "3" }, { "7", "-3" }, { "-7", "-3" }, { "5.5", "0" }, { "1e300", "3" } } },
		{ "def f(float x, float y) float : _frem_(x, y)", "f(float, float)", { { "-7", "3" }, { "7.5", "-2" }, { "inf", "2" } } },
		{ "def f(float x) float : _frem_(-7.0f, 3.0f) + x", "f(float)", { { "0" } } },
		{ "def f(float x) vector<float, 4> : _frem_([x, -x, 7.0f, -7.0f]v, [3.0f, 3.0f, -3.0f, x]v)", "f(float)", { { "7" } } },
		{ "def f(float x) float : pow(x, 2.5f) + sqrt(x) + exp(x) + log(x) + sin(x) + cos(x)", "f(float)", { { "0.7" }, { "3" }, { "-1" } } },
		{ "def f(double x) double : pow(x, 2.5) + sqrt(x) + exp(x) + log(x) + sin(x) + cos(x)", "f(double)", { { "0.7" }, { "3" } } },
		{ "def f(float x) vector<float, 4> : [abs(x), floor(x), ceil(x), floor(x * 1e9f)]v", "f(float)", { { "-0.5" }, { "0.25" }, { "3" }, { "-0" }, { "nan" } } },
		{ "def f(double x) vector<double, 2> : [floor(x), ceil(x)]v", "f(double)", { { "-0.5" }, { "1e300" } } },
		{ "def f(float x) vector<float, 4> : sqrt([x, x * 4.0f, 0.0f, -x]v)", "f(float)", { { "2.25" } } },
		{ "def f(float x) bool : let n = floatNaN() in n != n && x == x", "f(float)", { { "1" } } },
		{ "def f(double x) double : doubleNaN() * 0.0 + x", "f(double)", { { "1" } } },
		{ "def f(float x) float : realNaN() + x", "f(float)", { { "1" } }, nullptr, { false, false } },
	});
}

TEST(BuiltInProgramsTest, ModOfRealsAndInts)
{
	Options externals;
	externals.math_externals = true;
	// Unsigned division explains the int rows. -7 is 4294967289, which 3 divides evenly, so the
	// result is 0 and not C's -1. For 7 and -3 the divisor is 4294967293, larger than 7, so 7
	// comes back. -2147483648 and -1 is an overflow in signed division but harmless here:
	// 2147483648 is below 4294967295 and is returned unchanged. For reals, the tiny negative
	// dividends are an edge case, since -1e-20 + 3 rounds to 3, the divisor itself.
	compareWithInterpreter({
		{ "def f(double x, double y) double : mod(x, y)", "f(double, double)", { { "-1", "3" }, { "-3", "3" }, { "5.5", "2" }, { "nan", "3" }, { "-7", "3" }, { "-1e-20", "3" } }, nullptr, externals },
		{ "def f(float x, float y) float : mod(x, y)", "f(float, float)", { { "-1", "3" }, { "-3", "3" }, { "5.5", "2" }, { "nan", "3" }, { "-7", "3" }, { "-1e-9", "3" } }, nullptr, externals },
		// Ints divide as unsigned 32-bit numbers: -1 is 4294967295.
		{ "def f(int x, int y) int : mod(x, y)", "f(int, int)", { { "7", "3" }, { "-7", "3" }, { "-1", "3" }, { "7", "-3" }, { "-7", "-3" }, { "-2147483648", "-1" } }, nullptr, externals },
		{ "def f(int x) int : mod(-7, 3) + x", "f(int)", { { "0" } }, nullptr, externals },
		// A zero divisor at run time: the interpreter refuses, compiled code gives the dividend.
		{ "def f(int x, int y) int : mod(x, y)", "f(int, int)", { { "7", "0" } }, "7", externals },
	});
	// The last row of the table names only the compiled result, so the interpreter's answer to a
	// zero divisor gets its own machine here.
	VirtualMachine vm(makeArgs("def f(int x, int y) int : mod(x, y)", { parseSig("f(int, int)") }, false, externals));
	// The harness hands an evaluation error back as text with the prefix "eval error: ", so a
	// refusal is compared like any other result.
	EXPECT_EQ(interpret(vm, parseSig("f(int, int)"), { "7", "0" }), "eval error: Divide by zero.");
}

TEST(BuiltInProgramsTest, Conversions)
{
	// Values outside the int range, infinities and NaN have no defined result in a plain C++ cast,
	// so both sides need one agreed answer for them. 2147483520 is the largest float below 2^31.
	// 16777217 is 2^24 + 1 and 9007199254740993 is 2^53 + 1, the first integers that a float and a
	// double cannot hold, so these rows check rounding. The uint64 argument "-1" has all bits set,
	// about 1.8e19. The toInt32 row tests the range first, because the conversion is refused for
	// values outside it. The length row adds 2 + 3 + 3 + x, so x = 4 gives 12.
	compareWithInterpreter({
		{ "def f(float x) int : truncateToInt(x)", "f(float)", { { "-2.7" }, { "2.7" }, { "3e9" }, { "-3e9" }, { "nan" }, { "inf" }, { "2147483520" }, { "-2147483648" } } },
		{ "def f(double x) int : truncateToInt(x)", "f(double)", { { "-2.7" }, { "2147483647.9" }, { "2147483648" }, { "-2147483649" }, { "nan" } } },
		{ "def f(uint x) float : toFloat(x)", "f(uint)", { { "4000000000" }, { "16777217" }, { "0" } } },
		{ "def f(int x) float : toFloat(x)", "f(int)", { { "-5" }, { "-2147483648" } } },
		{ "def f(uint64 x) float : toFloat(x)", "f(uint64)", { { "-1" } }, "1.84467441e+19f" },
		{ "def f(int64 x) double : toDouble(x)", "f(int64)", { { "-9007199254740993" } } },
		{ "def f(uint x) double : toDouble(x)", "f(uint)", { { "4000000000" } } },
		{ "def f(int x) double : toDouble(x)", "f(int)", { { "-5" } } },
		{ "def f(uint x) int64 : toInt64(x)", "f(uint)", { { "4000000000" }, { "5" } } },
		{ "def f(int x) int64 : toInt64(x)", "f(int)", { { "-5" }, { "2147483647" } } },
		{ "def f(int64 x) int : if x >= -2147483648i64 && x <= 2147483647i64 then toInt32(x) else 7", "f(int64)",
			{ { "-2147483648" }, { "2147483647" }, { "2147483648" } } },
		{ "def f(int x) real : toReal(x) / 3", "f(int)", { { "1" } } },
		{ "def f(int x) real : toReal(x) / 3", "f(int)", { { "1" } }, nullptr, { false, false } },
		{ "def f(int x) int64 : length([x, 2]a) + length([x, 1.0f, 2.0]t) + length([x, x, x]v) + length(makeVArray(x, toInt64(x)))", "f(int)", { { "4" }, { "0" } } },
	});
}

TEST(BuiltInProgramsTest, CollectionAccess)
{
	// An index vector picks several elements at once: with x = 1.5 the array is [1.5, 3, 4.5,
	// -1.5], and the indices [2, 0, 3] give [4.5, 1.5, -1.5]. The int64 index 4294967296 is 2^32,
	// which would become 0 and pass if it were cut to 32 bits. Where the index is only known at
	// run time, inBounds() guards the elem() call, since an index that cannot be proven in range
	// is a compile error. The rows comparing varrays cover equal contents, a different length and
	// a different element.
	compareWithInterpreter({
		{ "def f(float x) vector<float, 3> : elem([x, x * 2.0f, x * 3.0f, -x]a, [2, 0, 3]v)", "f(float)", { { "1.5" } } },
		{ "def f(int x) vector<int, 4> : elem([x, x + 1]a, [1, 1, 0, 1]v)", "f(int)", { { "-9" } } },
		{ "def f(double x) vector<double, 2> : elem([x, 0.5, -x]a, [2, 1]v)", "f(double)", { { "3" } } },
		{ "def f(int i) bool : inBounds([1, 2, 3, 4]a, i)", "f(int)", { { "-1" }, { "0" }, { "3" }, { "4" } } },
		{ "def f(int64 i) bool : inBounds([1, 2, 3, 4]a, i)", "f(int64)", { { "-1" }, { "3" }, { "4" }, { "4294967296" } } },
		{ "def f(int i) bool : inBounds([1.0f, 2.0f]v, i)", "f(int)", { { "-1" }, { "1" }, { "2" } } },
		{ "def f(int i) float : if inBounds([1.0f, 2.0f, 4.0f]a, i) then elem([1.0f, 2.0f, 4.0f]a, i) else -1.0f", "f(int)", { { "2" }, { "3" } } },
		{ "def f(int i, float x) float : if inBounds([x, 1.0f]v, i) then elem([x, 1.0f]v, i) else -1.0f", "f(int, float)", { { "0", "2.5" }, { "2", "2.5" } } },
		{ "def f(int x, int64 n) varray<int> : makeVArray(x, n)", "f(int, int64)", { { "3", "0" }, { "-7", "4" } } },
		{ "def f(double x, int64 n) varray<double> : makeVArray(x * 2.0, n)", "f(double, int64)", { { "0.75", "3" } } },
		{ "def f(int x, int64 n) bool : makeVArray([x, 2]a, n) == [[5, 2]a, [5, 2]a]va", "f(int, int64)", { { "5", "2" }, { "5", "1" }, { "4", "2" } } },
		// Varrays of array literals, returned as the declared varray type (the literal's type is qualified "__constant").
		{ "def f(int x, int64 n) varray<array<int, 2> > : makeVArray([x, 2]a, n)", "f(int, int64)", { { "5", "2" } } },
		{ "def f(int x) varray<array<int, 2> > : [[x, 2]a, [1, 2]a]va", "f(int)", { { "5" } } },
		{ "def f(float x, int64 n) int64 : length(makeVArray([x, 1.0f]v, n))", "f(float, int64)", { { "1", "17" } } },
		// A negative count: the interpreter refuses, compiled code makes an empty varray.
		{ "def f(int x, int64 n) int64 : length(makeVArray(x, n))", "f(int, int64)", { { "3", "-1" } }, "0" },
	});
	// The table gives only the compiled answer, 0, for the count of -1; this machine checks that
	// the interpreter refuses the same call.
	VirtualMachine vm(makeArgs("def f(int x, int64 n) int64 : length(makeVArray(x, n))", { parseSig("f(int, int64)") }, false, Options()));
	EXPECT_EQ(interpret(vm, parseSig("f(int, int64)"), { "3", "-1" }), "eval error: Count value is invalid.");
}

// A constant mask index outside the vector: the interpreter's build keeps the call and its evaluation refuses the
// index; the native build stops when it emits the shuffle.
TEST(BuiltInProgramsTest, ShuffleMaskOutsideTheVector)
{
	VirtualMachine::init();
	// The vector has two elements, so 0 and 1 are the valid mask indices and 5 is outside.
	const char* source = "def f(int x) vector<int, 2> : shuffle([x, 2]v, [0, 5]v)";
	const FunctionSignature sig = parseSig("f(int)");
	// Refused when the call is bound, with or without native code.
	for(const bool native : { false, true })
		try
		{
			// Construction throws for both values of native, so the program is never called.
			VirtualMachine vm(makeArgs(source, { sig }, native, Options()));
			ADD_FAILURE() << "built without error";
		}
		catch(ExceptionWithPosition& e)
		{
			// The comparison is exact, including the space at the end of the message.
			EXPECT_EQ(e.what(), "Shuffle mask index 5 out of bounds: ");
		}
}

TEST(BuiltInProgramsTest, Equality)
{
	// Many rows come in pairs with == and !=, because the two operators must stay opposites for
	// whole collections and not just for single elements. The NaN rows and the one comparing 0
	// with -0 tell a comparison by value from one by bytes: 0 and -0 differ in their bits, while a
	// NaN can have the same bits on both sides. The varray rows cover two empty ones, different
	// lengths and different elements. Nested rows make the comparison descend through structures,
	// arrays and varrays, whose contents count and not their addresses.
	compareWithInterpreter({
		{ "def f(float a, float b) bool : [a, 1.0f, 2.0f]a == [1.0f, 1.0f, b]a", "f(float, float)", { { "1", "2" }, { "1", "3" }, { "nan", "2" }, { "-0", "2" } } },
		{ "def f(float a, float b) bool : [a, 1.0f, 2.0f]a != [1.0f, 1.0f, b]a", "f(float, float)", { { "1", "2" }, { "1", "3" }, { "nan", "2" }, { "-0", "2" } } },
		{ "def f(int x) bool : [[x, 1]a, [2, 3]a]a == [[1, 1]a, [2, 3]a]a", "f(int)", { { "1" }, { "2" } } },
		{ "def f(int x) bool : [[x, 1]a, [2, 3]a]a != [[1, 1]a, [2, 3]a]a", "f(int)", { { "1" }, { "2" } } },
		{ "struct S { float a, array<int, 2> b }\ndef f(float x, int y) bool : S(x, [y, 2]a) == S(1.0f, [3, 2]a)", "f(float, int)",
			{ { "1", "3" }, { "1", "4" }, { "2", "3" }, { "nan", "3" } } },
		{ "struct S { float a, array<int, 2> b }\ndef f(float x, int y) bool : S(x, [y, 2]a) != S(1.0f, [3, 2]a)", "f(float, int)",
			{ { "1", "3" }, { "1", "4" }, { "2", "3" }, { "nan", "3" } } },
		{ "struct S { int a, int b }\nstruct T { S s, double d }\ndef f(int x) bool : T(S(x, 1), 0.5) == T(S(2, 1), 0.5)", "f(int)", { { "2" }, { "3" } } },
		{ "def f(int x, int64 n, int64 m) bool : makeVArray(x, n) == makeVArray(3, m)", "f(int, int64, int64)",
			{ { "3", "0", "0" }, { "3", "2", "2" }, { "3", "2", "3" }, { "4", "2", "2" } } },
		{ "def f(int x, int64 n, int64 m) bool : makeVArray(x, n) != makeVArray(3, m)", "f(int, int64, int64)",
			{ { "3", "0", "0" }, { "3", "2", "2" }, { "3", "2", "3" }, { "4", "2", "2" } } },
		{ "def f(int x) bool : [x, 2]va == [3, 2]va", "f(int)", { { "3" }, { "2" } } },
		{ "def f(float x, int64 n) bool : makeVArray([x, 1.0f]a, n) == makeVArray([2.0f, 1.0f]a, 2i64)", "f(float, int64)", { { "2", "2" }, { "2", "1" }, { "3", "2" } } },
		// Varrays inside structures and arrays.
		{ "struct V { varray<int> v, int k }\ndef f(int x) bool : V([x, 1]va, 2) == V([3, 1]va, 2)", "f(int)", { { "3" }, { "4" } } },
		{ "struct V { varray<int> v, int k }\ndef f(int x) bool : V([x, 1]va, 2) != V([3, 1]va, 2)", "f(int)", { { "3" }, { "4" } } },
		{ "def f(int x, int64 n) bool : [makeVArray(x, n), [1]va]a == [[1, 1]va, [1]va]a", "f(int, int64)", { { "1", "2" }, { "1", "1" }, { "2", "2" } } },
		{ "def f(int x) bool : [x, 2]v == [3, 2]v", "f(int)", { { "3" }, { "2" } } },
		{ "def f(int x) bool : [x, 2]v != [3, 2]v", "f(int)", { { "3" }, { "2" } } },
		{ "def f(float x) bool : [x, 1.0f]v == [x, 1.0f]v", "f(float)", { { "nan" }, { "2" } } },
		{ "def f(float x) bool : [x, 1.0f]v != [x, 1.0f]v", "f(float)", { { "nan" }, { "2" } } },
		{ "def f(double x, double y) bool : [x, 1.0]v == [y, 1.0]v", "f(double, double)", { { "0", "-0" }, { "1", "2" } } },
		{ "def f(int x) bool : [x, 1.5f]t == [3, 1.5f]t", "f(int)", { { "3" }, { "4" } } },
		{ "def f(int x) bool : [x, 1.5f]t != [3, 1.5f]t", "f(int)", { { "3" }, { "4" } } },
	});
}

// An array holds a reference for each counted element: reading, copying, updating and releasing it (directly or
// inside a structure, tuple or varray) gives every reference back, so the caller's string keeps exactly its own.
TEST(BuiltInProgramsTest, ArrayElementReferenceCounts)
{
	VirtualMachine::init();
	const TypeRef string_type = new String();
	struct Case
	{
		const char* source;
		// The string passed in is "abc", so length(elem(...)) gives 3 and the length of a
		// two-element array gives 2. In the update row b holds the joined string of 6 characters
		// while a keeps its own of 3, hence 9: updating b must leave a untouched.
		int64_t expected;
	};
	const Case cases[] = {
		{ "def f(string s) int64 : length([s, s]a)", 2 },
		{ "def f(string s) int64 : if [s, s]a == [s, s]a then 1i64 else 0i64", 1 },
		{ "def f(string s) int64 : if [makeVArray(s, 2i64)]a != [[s, s]va]a then 1i64 else 0i64", 0 },
		{ "def f(string s) int64 : length(elem([s, s]a, 1))", 3 },
		{ "def f(string s) int64 : let a = [s, s]a in length(elem(a, 0)) + length(elem(a, 1))", 6 },
		{ "def g(array<string, 2> a) array<string, 2> : a\ndef f(string s) int64 : length(elem(g([s, s]a), 0))", 3 },
		{ "def f(string s) int64 : let a = [s, s]a b = update(a, 1, concatStrings(s, s)) in length(elem(b, 1)) + length(elem(a, 1))", 9 },
		{ "struct S { array<string, 2> a, int k }\ndef f(string s) int64 : length(elem(S([s, s]a, 1).a, 0))", 3 },
		{ "def f(string s) int64 : length(elem(elem([[s]a, [s, s]a]t, 1), 0))", 3 },
		{ "def f(string s) int64 : length([[s, s]a, [s, s]a]va)", 2 },
		{ "def f(string s) int64 : length(elem([[s]va, [s]va]a, 0))", 1 },
		{ "def f(string s) int64 : length(elem([s, s]va, 1))", 3 },
		{ "def f(string s) int64 : let a = [s, s]a g = \\() : length(elem(a, 1)) in g()", 3 },
		{ "struct S { string t, int k }\ndef f(string s) int64 : let a = S(s, 1) g = \\() : length(a.t) in g()", 3 },
	};
	const FunctionSignature sig("f", { string_type });
	for(const Case& c : cases)
	{
		try
		{
			VirtualMachineRef vm = new VirtualMachine(makeArgs(c.source, { sig }, true, Options()));
			// Must match the compiled signature by hand: a string arrives as a pointer to the
			// run-time's String and int64 is returned directly. The cast is unchecked, so a
			// mismatch would show up only as a wrong call.
			typedef int64_t (*Fn)(VirelRuntime::String*);
			Fn f = reinterpret_cast<Fn>(vm->getJittedFunction(sig));
			VirelRuntime::String* s = heapString("abc");
			// The second call starts from the count that the first one left, so a reference lost
			// or kept on one call is not hidden by a fresh string.
			for(int call = 0; call < 2; ++call)
			{
				EXPECT_EQ(f(s), c.expected) << c.source;
				EXPECT_EQ(s->refcount, 1) << c.source;
			}
			// Puts the count back to the caller's single reference, so the clean-up does not
			// depend on the checks above having passed.
			s->refcount = 1;
			VirelRuntime::freeString(s);
		}
		catch(BaseException& e)
		{
			// Caught for each row, so one program that does not compile leaves the others to run.
			ADD_FAILURE() << c.source << "\nfailed to compile: " << e.what();
		}
	}
}

// makeVArray stores its element count times and takes a reference for each copy; the varray's release gives them back.
TEST(BuiltInProgramsTest, MakeVArrayReferenceCounts)
{
	VirtualMachine::init();
	const TypeRef string_type = new String();
	const TypeRef int64_type = new Int(64, true);
	{
		const FunctionSignature sig("f", { string_type, int64_type });
		// The string is used again after the varray, so a reference given back once too often
		// would matter within the same call. The result is n + 3, as "abc" has three characters.
		VirtualMachineRef vm = new VirtualMachine(makeArgs("def f(string s, int64 n) int64 : length(makeVArray(s, n)) + length(s)", { sig }, true, Options()));
		typedef int64_t (*Fn)(VirelRuntime::String*, int64_t);
		Fn f = reinterpret_cast<Fn>(vm->getJittedFunction(sig));
		VirelRuntime::String* s = heapString("abc");
		// With a count of 0 no copy is stored, yet the string passed in still has to end with its
		// original count.
		for(int64_t n : { 0, 1, 5 })
		{
			EXPECT_EQ(f(s, n), n + 3);
			EXPECT_EQ(s->refcount, 1) << n;
		}
		VirelRuntime::freeString(s);
	}
	{
		const FunctionSignature sig("f", { string_type, int64_type });
		VirtualMachineRef vm = new VirtualMachine(makeArgs("def f(string s, int64 n) varray<string> : makeVArray(s, n)", { sig }, true, Options()));
		typedef VirelRuntime::VArray* (*Fn)(VirelRuntime::String*, int64_t);
		VirelRuntime::String* s = heapString("xy");
		VirelRuntime::VArray* v = reinterpret_cast<Fn>(vm->getJittedFunction(sig))(s, 3);
		// The returned varray belongs to the caller, who holds its only reference and must free
		// it.
		EXPECT_EQ(v->refcount, 1);
		EXPECT_EQ(v->flags, 1u);
		// ASSERT, because the loop below reads three elements from the block.
		ASSERT_EQ(v->num_elems, 3u);
		VirelRuntime::String* const* elems = reinterpret_cast<VirelRuntime::String* const*>(v->data());
		for(int i = 0; i < 3; ++i)
			EXPECT_EQ(elems[i], s);
		EXPECT_EQ(s->refcount, 4); // The caller's and one per element.
		VirelRuntime::freeString(v);
		// The three references taken for the elements are written off by hand, leaving the
		// caller's one for the release that follows.
		s->refcount = 1;
		VirelRuntime::freeString(s);
	}
	{
		// The interpreter's varray holds the same value object count times.
		const FunctionSignature sig("f", { new Int(), int64_type });
		VirtualMachine vm(makeArgs("def f(int x, int64 n) varray<int> : makeVArray(x, n)", { sig }, false, Options()));
		InterpreterState state;
		const ValueRef x = new IntValue(9, true);
		// Sets up by hand what a call needs: the arguments lie on the stack in the order of the
		// parameters, and func_args_start tells where this call's arguments begin, here at 0.
		state.argument_stack = { x, new IntValue(3, true) };
		state.func_args_start.push_back(0);
		const ValueRef r = vm.findDefinition(sig)->invoke(state);
		// Guards the static_cast on the next line, which does not check the kind.
		ASSERT_EQ(r->value_kind, Value::VArrayValueKind);
		const VArrayValue& v = static_cast<const VArrayValue&>(*r);
		ASSERT_EQ(v.e.size(), 3u);
		// Same address, not merely the same number, so the interpreter adds references instead of
		// cloning the value.
		for(const ValueRef& e : v.e)
			EXPECT_EQ(e.getPointer(), x.getPointer());
	}
}

// A varray that the heap cannot hold, or whose size overflows, ends a guarded call of the compiled code with the
// run-time's message; the same code then runs again normally, and its strings keep their counts. The failing
// allocation comes first, so that nothing is left unreleased by the abandoned frames.
TEST(BuiltInProgramsTest, CompiledAllocationFailureEndsTheGuardedCall)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	const bool huge_requests_fail = false; // sanitizer allocators end the process on them instead of failing them
#else
	const bool huge_requests_fail = true;
#endif
	VirtualMachine::init();
	const FunctionSignature sig("f", { new String(), new Int(64, true) });
	// The three terms give n + 4 + n: the doubles, the joined string of four characters and the
	// varray of strings.
	VirtualMachineRef vm = new VirtualMachine(makeArgs(
		"def f(string s, int64 n) int64 : length(makeVArray(1.0, n)) + length(concatStrings(s, s)) + length(makeVArray(s, n))",
		{ sig }, true, Options()));
	typedef int64_t (*Fn)(VirelRuntime::String*, int64_t);
	const Fn f = reinterpret_cast<Fn>(vm->getJittedFunction(sig));
	VirelRuntime::String* s = heapString("ab");
	const struct
	{
		// A double takes 8 bytes, which separates the two failures. 2^62 elements need 2^65 bytes,
		// more than 64 bits can express, so the size calculation itself fails. 2^48 elements need
		// 2^51 bytes, a valid number that the heap cannot supply.
		int64_t n;
		const char* failure; // null: the call returns
		// False for the overflow row, which fails before the heap is asked and so also runs under
		// the sanitizers.
		bool needs_failing_heap;
	} cases[] = {
		{ int64_t(1) << 62, "allocateVArray(): size overflow.", false },
		{ int64_t(1) << 48, "out of memory.", true },
		{ 3, nullptr, false },
		{ int64_t(1) << 47, "out of memory.", true },
		{ 0, nullptr, false },
	};
	for(const auto& c : cases)
	{
		if(c.needs_failing_heap && !huge_requests_fail)
			continue;
		// No successful call can give -1, as the smallest result is 4, so an unchanged value shows
		// that the abandoned call never reached the assignment.
		int64_t result = -1;
		auto call = [&] { result = f(s, c.n); };
		std::string error;
		// runGuarded returns true when the call finishes and false when a fatal run-time error
		// cuts it short; in that case the message is left in error.
		EXPECT_EQ(VirelRuntime::runGuarded(call, error), c.failure == nullptr) << c.n;
		if(c.failure)
		{
			EXPECT_EQ(result, -1) << c.n;
			EXPECT_EQ(error, std::string("Fatal error in the Virel run-time library: ") + c.failure) << c.n;
		}
		else
		{
			// For n = 3 this is 3 + 4 + 3 = 10. These rows follow failed ones, so they also show
			// that the same compiled code still works after an abandoned call.
			EXPECT_EQ(result, 4 + 2 * c.n) << c.n;
			EXPECT_EQ(error, "") << c.n;
			// Checked only for a call that returns, since only that one runs its releases to the
			// end.
			EXPECT_EQ(s->refcount, 1) << c.n;
		}
	}
	VirelRuntime::freeString(s);
}

// Every external is callable from Virel in the precision real names, interpreted and compiled alike, and gives the
// native's own result.
TEST(BuiltInProgramsTest, MathExternalsCallableInBothPrecisions)
{
	std::vector<ExternalFunctionRef> externals;
	registerMathExternals(externals);
	// Pins the number of registered externals, so adding or removing one needs a change here as
	// well.
	ASSERT_EQ(externals.size(), 31u);
	std::vector<Program> programs;
	for(const ExternalFunctionRef& e : externals)
	{
		// The first parameter decides the type names for the whole program, so this relies on an
		// external's parameters sharing one type.
		const bool is_int = e->sig.param_types[0]->kind == Type::IntKind;
		const bool is_double = e->sig.param_types[0]->kind == Type::DoubleKind;
		// Real externals are reached through the name real; the option set below makes it float or
		// double, which selects the precision.
		const std::string t = is_int ? "int" : "real";
		const std::string r = e->return_type->kind == Type::BoolKind ? "bool" : t;
		const bool binary = e->sig.param_types.size() == 2;
		Program p;
		// Builds one program per external. For a two-argument real one named atan2 the text is
		// "def f(real x, real y) real : atan2(x, y)". A one-argument external ignores y, so all
		// programs can share the same two-argument rows.
		p.source = "def f(" + t + " x, " + t + " y) " + r + " : " + e->sig.name + (binary ? "(x, y)" : "(x)");
		// The entry names the concrete type and not real, so it has to agree with the option set
		// below.
		p.entry = is_int ? "f(int, int)" : (is_double ? "f(double, double)" : "f(float, float)");
		if(is_int)
			p.rows = { { "-7", "3" }, { "9", "4" } };
		else
			p.rows = { { "0.5", "2" }, { "-0.25", "-3" }, { "1.5", "0.75" }, { "nan", "1" }, { "inf", "2" } };
		p.options.real_is_double = is_double;
		p.options.math_externals = true;
		programs.push_back(p);
	}
	compareWithInterpreter(programs);

	// The compiled calls reach the natives: spot checks against the C library.
	VirtualMachine::init();
	Options single;
	single.real_is_double = false;
	single.math_externals = true;
	const FunctionSignature sig = parseSig("f(float, float)");
	VirtualMachineRef vm = new VirtualMachine(makeArgs("def f(real x, real y) real : atan2(x, y) + tan(x) * acosh(y)", { sig }, true, single));
	// The expected value uses the float versions from the C library. The double functions could
	// round differently in the last digit, and the texts are compared exactly.
	EXPECT_EQ(callNative(*vm, sig, { "0.5", "2" }), formatFloat(atan2f(0.5f, 2.0f) + tanf(0.5f) * acoshf(2.0f)));
	Options dbl;
	// real_is_double is left at its default, which makes real a double, as the signature below
	// expects.
	dbl.math_externals = true;
	const FunctionSignature dsig = parseSig("f(double, double)");
	vm = new VirtualMachine(makeArgs("def f(real x, real y) real : atanh(x) - sinh(y) + mod(x, y)", { dsig }, true, dbl));
	// The term 1.5 is mod(-0.5, 2): the result takes the sign of the divisor, -0.5 + 2, whereas
	// C's fmod would give -0.5.
	EXPECT_EQ(callNative(*vm, dsig, { "-0.5", "2" }), formatDouble(atanh(-0.5) - sinh(2.0) + 1.5));
}

TEST(BuiltInProgramsTest, FactoryCheckMessages)
{
	// Most rows break a single rule so that the message can come from that check alone. iterate
	// wants 2 + the number of invariant arguments: with none, a function of one or three
	// parameters is refused, and with one invariant it needs three. Several values sit just past a
	// limit: e2 on a vector of two, index 3 in an array of three, and 2147483648, one more than
	// the largest int. Rows with a helper g pass the index as a parameter or build the array from
	// one, and f calls g with constants.
	runErrorCases({
		{ "def f() array<int, 2> : map(\\(int a, int b) : a, [1, 2]a)", "Function argument to map must take one argument.", "map" },
		{ "def f() array<float, 2> : map(\\(float v) : v, [1.0, 2.0]a)",
			"Function argument to map must take same argument type as array element.\nFunction type: function<float, float>,\n array_elem_type: double", "map" },
		{ "def f() varray<int> : makeVArray(1, 3)", "second argument to makeVArray() must have type int64.", "makeVArray" },
		{ "def f() varray<int> : makeVArray(1, 3.0f)", "Failed to find function 'makeVArray(int, float)'.", "makeVArray" },
		{ "def g(int s) tuple<int, bool> : [s, false]t\ndef f() int : iterate(g, 1)", "function argument to iterate must have 2 + 'num invariant data args' args.", "iterate" },
		{ "def g(int s, int i, int k) tuple<int, bool> : [s, false]t\ndef f() int : iterate(g, 1)", "function argument to iterate must have 2 + 'num invariant data args' args.", "iterate" },
		{ "def g(float s, int i) tuple<float, bool> : [s, false]t\ndef f() int : iterate(g, 1)", "First argument type to function argument to iterate must be same as initial_state type.", "iterate" },
		{ "def g(int s, float i) tuple<int, bool> : [s, false]t\ndef f() int : iterate(g, 1)", "second argument type to function argument to iterate must be int.", "iterate" },
		{ "def g(int s, int i, float k) tuple<int, bool> : [s, false]t\ndef f() int : iterate(g, 1, 2)", "Argument type to function argument to iterate must be same as invariant_data type.", "iterate" },
		{ "def g(int s, int i) tuple<int, int> : [s, 0]t\ndef f() int : iterate(g, 1)", "function argument to iterate must return tuple<State, bool>", "iterate" },
		{ "def g(int s, int i) tuple<float, bool> : [1.0f, false]t\ndef f() int : iterate(g, 1)", "function argument to iterate must return tuple<State, bool>", "iterate" },
		{ "def g(int s, int i) tuple<int, bool, int> : [s, false, 1]t\ndef f() int : iterate(g, 1)", "function argument to iterate must return tuple<State, bool>", "iterate" },
		{ "def g(int s, int i) int : s\ndef f() int : iterate(g, 1)", "function argument to iterate must return tuple<State, bool>", "iterate" },
		{ "def g(int s) int : s\ndef f() int : fold(g, [1, 2]a, 0)", "function argument to fold must have 2 args.", "fold" },
		{ "def g(float s, int v) int : v\ndef f() int : fold(g, [1, 2]a, 0)", "First argument type to function argument to fold must be same as initial_state type.", "fold" },
		{ "def g(int s, float v) int : s\ndef f() int : fold(g, [1, 2]a, 0)", "Second argument type to function argument to fold must be same as array element type.", "fold" },
		{ "def g(int s, int v) float : 1.0f\ndef f() int : fold(g, [1, 2]a, 0)", "Function argument to fold return type must be same as initial_state type.", "fold" },
		{ "def f() array<int, 2> : update([1, 2]a, 0, 1.0f)", "Invalid argument types for update.", "update" },
		{ "def f() int : e0([1, 2]v, 1)", "eN() functions must take one argument.  (While trying to find function e0(vector<int, 2>, int))", "e0" },
		{ "def f() float : e2([1.0f, 2.0f]v)", "eN function has N >= vector size.", "e2" },
		{ "def f() int : mod(7, 0)", "Integer division by zero.", "mod" },
		{ "def g(int x) int : mod(x, 0)\ndef f() int : g(1)", "Integer division by zero.", "mod" },
		{ "def g(vector<int, 2> m) vector<int, 2> : shuffle([1, 2]v, m)\ndef f() vector<int, 2> : g([0, 1]v)", "Second arg to shuffle must be constant", "shuffle" },
		{ "def g(int x) vector<int, 2> : elem([x, 2]a, [0, 2]v)\ndef f() vector<int, 2> : g(1)", "Failed to prove elem() argument is in-bounds.", "elem" },
		{ "def g(int x, vector<int, 2> i) vector<int, 2> : elem([x, 2]a, i)\ndef f() vector<int, 2> : g(1, [0, 1]v)", "Failed to prove elem() argument is in-bounds.", "elem" },
		{ "def g(int x, int i) array<int, 2> : update([x, 2]a, i, 3)\ndef f() array<int, 2> : g(1, 0)", "Failed to prove update() index argument is in-bounds.", "update" },
		{ "def g(int x) array<int, 2> : update([x, 2]a, 2, 3)\ndef f() array<int, 2> : g(1)", "Constant index with value 2 was out of bounds of array type __constant array<int, 2>", "update" },
		{ "def f() int : elem([10, 20, 30]a, 3)", "Constant index with value 3 was out of bounds of array type __constant array<int, 3>", "elem" },
		{ "def f() int : toInt32(2147483648i64)", "Value 2147483648 was out of domain of toInt32().", "toInt32" },
	});
}
