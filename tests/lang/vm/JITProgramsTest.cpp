// Virel programs JIT-compiled and called with run-time arguments, compared with the interpreter's results; the shape
// of the optimised module (internal non-entry functions, stack sizes), strings and their reference counts, closures
// through function values and the heap or stack placement of strings, varrays and closures.

#include "JITTestHarness.h"

#include "lang/ast/BracketLiterals.h"
#include "lang/ast/LLVMEmitParams.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/frontend/TypeLowering.h"
#include "lang/vm/FastMath.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/RuntimeLibrary.h"
#include "lang/vm/VirtualMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <malloc.h>

#include <llvm/ExecutionEngine/ExecutionEngine.h>
#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Target/TargetMachine.h>

using namespace Virel;
using namespace Virel::JITTestHarness;

namespace
{

// Interpreted ints are printed as the interpreter stores them, so a result it failed to wrap to its type differs
// from the compiled one.
void compareWithInterpreter(const std::vector<Program>& programs)
{
	JITTestHarness::compareWithInterpreter(programs, IntResults::AsStored);
}

bool isInternalOrGone(llvm::Module& module, const std::string& name)
{
	llvm::Function* f = module.getFunction(name);
	return !f || f->hasLocalLinkage();
}

} // namespace

TEST(JITProgramsTest, LiteralsArithmeticAndNarrowing)
{
	compareWithInterpreter({
		{ "def f() int : 42", "f()", { {} } },
		{ "def f() int64 : 5i64", "f()", { {} } },
		{ "def f() uint : 7u", "f()", { {} } },
		{ "def f() float : 1.5f", "f()", { {} } },
		{ "def f() double : 1.5", "f()", { {} } },
		{ "def f() bool : true", "f()", { {} } },
		{ "def f() float : 3", "f()", { {} } },
		{ "def f() double : 3", "f()", { {} } },
		{ "def f() vector<float, 3> : [1, 2.5f, 3]v", "f()", { {} } },
		{ "def f() vector<int, 2> : [7]v2", "f()", { {} } },
		{ "def f() tuple<int, float> : [1, 2.0f]t", "f()", { {} } },
		{ "def f() array<int, 3> : [4]a3", "f()", { {} } },
		{ "def f(int x, int y) int : x + y * 2 - 1", "f(int, int)", { { "3", "4" }, { "-3", "1" } } },
		{ "def f(float x) float : x * 2 + 0.5f", "f(float)", { { "1.25" } } },
		{ "def f(double x) double : x * 3", "f(double)", { { "0.5" } } },
		{ "def f(int x) int : x + 1", "f(int)", { { "2147483647" } } },
		{ "def f() bool : (2147483647 + 1) > 0", "f()", { {} } },
		{ "def f(int x) int : x * 65536 * 65536", "f(int)", { { "3" } } },
		{ "def f(int64 x) int64 : x + 1i64", "f(int64)", { { "2147483647" } } },
		{ "def f(uint x) uint : x - 1u", "f(uint)", { { "0" } } },
		{ "def f() vector<float, 2> : [1.0f, 2.0f]v + [0.5f, 0.25f]v", "f()", { {} } },
		{ "def f() vector<float, 2> : 3.0f * [1.0f, 2.0f]v", "f()", { {} } },
		{ "def f(int x) int : -x", "f(int)", { { "-2147483648" }, { "5" } } },
		// Run-time vectors: built from arguments, not folded.
		{ "def f(float x, float y) vector<float, 4> : [x, y, x * y, -x]v * 2.0f", "f(float, float)", { { "1.5", "-2" } } },
		{ "def f(double x) vector<double, 2> : [x, x + 1.0]v / 2.0", "f(double)", { { "3" } } },
		{ "def f(int x, float y) tuple<int, float> : [x * 2, y]t", "f(int, float)", { { "21", "0.25" } } },
	});
}

TEST(JITProgramsTest, ComparisonsIfLetAndBooleans)
{
	compareWithInterpreter({
		{ "def f(int x) bool : x < 3", "f(int)", { { "2" }, { "3" } } },
		{ "def f(float x) bool : x != x", "f(float)", { { "nan" }, { "1" } } },
		{ "def f() bool : true < false", "f()", { {} } },
		{ "def f(int x) int : if x > 0 then 1 else 2", "f(int)", { { "5" }, { "-5" } } },
		{ "def f(int x) int : x > 0 ? x : -x", "f(int)", { { "-7" } } },
		{ "def f(float x) float : if x > 0.0f then 1 else 2.5f", "f(float)", { { "1" }, { "-1" } } },
		{ "def f(int x) int : let a = x + 1 b = a * 2 in a + b", "f(int)", { { "1" } } },
		{ "def f(int x) int : let x = 2 in x", "f(int)", { { "9" } } },
		{ "def f(int x) int : let a, b = [x, x + 1]t in a * b", "f(int)", { { "3" } } },
		{ "def f(int x) float : let float y = 3 in y", "f(int)", { { "0" } } },
		{ "def f() bool : let n = 0.0f / 0.0f in n != n", "f()", { {} } },
		{ "def f() bool : let n = 0.0 / 0.0 in n == n || n < n", "f()", { {} } },
		{ "struct P { int a }\ndef op_eq(P p, P q) bool : p.a == q.a\ndef f(int x) bool : P(x) == P(3)", "f(int)", { { "3" }, { "4" } } },
		{ "def f(bool a, bool b) bool : a && !b || false", "f(bool, bool)", { { "true", "false" }, { "true", "true" } } },
		// An if of structure type, chosen at run time.
		{ "struct P { int a, float b }\ndef f(int x) P : if x > 0 then P(x, 1.5f) else P(-x, 2.5f)", "f(int)", { { "4" }, { "-4" } } },
	});
}

TEST(JITProgramsTest, DivisionBitwiseAndShifts)
{
	compareWithInterpreter({
		{ "def f(int x) int : x / 2", "f(int)", { { "7" }, { "-7" } } },
		{ "def f(int x, int y) int : if y > 0 then x / y else 0", "f(int, int)", { { "7", "2" }, { "7", "0" } } },
		{ "def f(int x, int y) int : if y != 0 && x > 0 then x / y else 0", "f(int, int)", { { "8", "-2" } } },
		{ "def f(int x, int y) int : if y >= 1 && y < 10 then x / y else 0", "f(int, int)", { { "9", "3" } } },
		{ "def f(float x) float : x / 0.0f", "f(float)", { { "1" } } },
		{ "def f(int x) int : 12 & 10 | 1 ^ 4", "f(int)", { { "0" } } },
		{ "def f(uint x) uint : x >> 1u", "f(uint)", { { "4294967288" } } },
		// Unsigned ints divide and compare as unsigned in compiled code as in the interpreter.
		{ "def f(uint x) uint : x / 3u", "f(uint)", { { "4294967295" }, { "7" } } },
		{ "def f(uint x) int : if x > 2147483648u then 1 else 0", "f(uint)", { { "4294967295" }, { "5" } } },
		{ "def f(uint x, uint y) bool : x <= y", "f(uint, uint)", { { "4294967295", "1" }, { "1", "4294967295" } } },
		{ "def f(int x) int : 1 << 31", "f(int)", { { "0" } } },
		{ "def f(int x, int y) int : (x & y) ^ (x | 3) << 2", "f(int, int)", { { "12", "10" } } },
		// Signed ints shift right arithmetically in compiled code as in the interpreter; unsigned ones logically.
		{ "def f(int x) int : x >> 1", "f(int)", { { "-8" }, { "7" } } },
		{ "def f(int64 x) int64 : x >> 3i64", "f(int64)", { { "-64" } } },
	});
}

TEST(JITProgramsTest, CallsClosuresGenericsAndStructures)
{
	compareWithInterpreter({
		{ "def g(int x) int : x * 3\ndef f(int x) int : g(x) + 1", "f(int)", { { "2" } } },
		{ "def g(int x) !noinline int : x * 3\ndef f(int x) int : g(x) + g(x + 1)", "f(int)", { { "2" } } },
		{ "def g(double x) double : x * 2.0\ndef f(int x) double : g(3)", "f(int)", { { "0" } } },
		{ "def g(float x) float : x * 2.0f\ndef f(int x) float : g(3)", "f(int)", { { "0" } } },
		{ "def f(int x) int : let g = \\(int y) : x + y in g(10)", "f(int)", { { "5" } } },
		{ "def apply(function<int, int> h, int v) int : h(v)\ndef f(int x) int : apply(\\(int y) : y * x, 4)", "f(int)", { { "3" } } },
		{ "def apply(function<int, int> h, int v) !noinline int : h(v)\ndef f(int x) int : apply(\\(int y) : y * x, 4) + apply(\\(int y) : y - x, 1)",
			"f(int)", { { "3" }, { "-2" } } },
		{ "def sq(int x) int : x * x\ndef f(int x) int : let h = sq in h(x)", "f(int)", { { "6" } } },
		{ "def twice<T>(T x) T : x + x\ndef f(int x) int : twice(x)", "f(int)", { { "21" } } },
		{ "def twice<T>(T x) T : x + x\ndef f(float x) float : twice(x)", "f(float)", { { "1.25" } } },
		{ "struct P { int a, int b }\ndef op_add(P p, P q) P : P(p.a + q.a, p.b + q.b)\ndef f(int x) int : let s = P(x, 2) + P(1, x) in s.a * s.b",
			"f(int)", { { "3" } } },
		{ "struct P { int a }\ndef op_lt(P p, P q) bool : p.a < q.a\ndef f(int x) bool : P(x) < P(2)", "f(int)", { { "1" }, { "2" } } },
		{ "struct P { int a }\ndef op_unary_minus(P p) P : P(-p.a)\ndef f(int x) int : (-P(x)).a", "f(int)", { { "4" } } },
		{ "def f(int x) int : elem([x, 2]t, 1) + e1([3, 4]v)", "f(int)", { { "0" } } },
		{ "k = 40\ndef f(int x) int : x + k + 2", "f(int)", { { "0" } } },
		{ "float k = 2\ndef f(float x) float : x * k", "f(float)", { { "1.5" } } },
		// Structures returned through the result pointer, from a noinline callee.
		{ "struct P { int a, float b }\ndef mk(int x) !noinline P : P(x + 1, 0.5f)\ndef f(int x) P : mk(x)", "f(int)", { { "41" } } },
	});
}

TEST(JITProgramsTest, BuiltInsCompiledThroughTheirDefinitions)
{
	compareWithInterpreter({
		{ "def f(float x) float : sqrt(x) + floor(x) + abs(-x)", "f(float)", { { "2.25" } } },
		{ "def f(double x) double : pow(x, 2.0) + cos(x)", "f(double)", { { "0.5" } } },
		{ "def f(int x) float : toFloat(x) * 0.5f", "f(int)", { { "3" } } },
		{ "def f(float x) int : truncateToInt(x)", "f(float)", { { "-2.75" } } },
		{ "def f(float x) float : dot([x, 1.0f, 2.0f, 3.0f]v, [1.0f, x, 1.0f, 0.5f]v)", "f(float)", { { "2" } } },
		{ "def f(int x) int : elem(update([1, 2, 3]a, 1, x), 1)", "f(int)", { { "9" } } },
		{ "def f(float x) float : sqrt(x) + pow(x, 2.0f) + abs(-1.0f) + floor(1.5f)", "f(float)", { { "4" } } },
		{ "def f(double x) double : sqrt(x)", "f(double)", { { "2.25" } } },
		{ "def f(int x) double : toReal(x)", "f(int)", { { "3" } } },
		{ "def f(int x) int64 : toInt64(x) * 4294967296i64", "f(int)", { { "2" } } },
		{ "def f(float x) float : dot([x, 1.0f]v, [2.0f, 3.0f]v) + dot1([x, 1.0f]v, [2.0f, 3.0f]v)", "f(float)", { { "1" } } },
		{ "def f(int x) vector<int, 2> : min([x, 5]v, [3, x]v)", "f(int)", { { "4" } } },
		{ "def f(int x) vector<int, 3> : shuffle([x, 10]v, [1, 0, 1]v)", "f(int)", { { "7" } } },
		{ "def f(float x) bool : floatNaN() == floatNaN()", "f(float)", { { "0" } } },
		{ "def f(int x) int64 : length([x, x, x]a)", "f(int)", { { "0" } } },
		{ "def f(int64 x) int : if x >= 0i64 && x < 100i64 then toInt32(x) else 0", "f(int64)", { { "42" }, { "-5" } } },
		// Collections.
		{ "def f(int i) int : if i >= 0 && i < 3 then elem([10, 20, 30]a, i) else 0", "f(int)", { { "2" }, { "3" } } },
		{ "def f(int i) int : elem([10, 20, 30]a, 1)", "f(int)", { { "0" } } },
		{ "def f(int x) bool : [x, 1]a == [x, 1]a", "f(int)", { { "5" } } },
		{ "struct P { int a }\ndef f(int x) bool : P(x) != P(1)", "f(int)", { { "1" }, { "2" } } },
		{ "def f(int x) int : let a = map(\\(int v) : v + 1, [1, 2]a) b = map(\\(int v) : v * 10, [1, 2]a) in elem(a, 1) + elem(b, 1)", "f(int)", { { "0" } } },
		{ "def add(int s, int v) int : s + v\ndef f(int x) int : fold(add, [1, 2, 3]a, x)", "f(int)", { { "10" } } },
	});
}

TEST(JITProgramsTest, StandardLibrary)
{
	const SourceBufferRef buffer = SourceBuffer::loadFromDisk(std::string(NEBULITH_SOURCE_DIR) + "/data/virel_stdlib.txt");
	const std::string source = buffer->source() + "\ndef f(double x) double : let p = vec2(x, 4.0) - vec2(0.0, 0.0) in length(-p) + (p * 2.0).x\n";
	compareWithInterpreter({ { source.c_str(), "f(double)", { { "3" }, { "-1.5" } } } });
}

TEST(JITProgramsTest, MissingEntryPointAndNonEntryFunctionsAreInternal)
{
	VirtualMachine::init();
	const FunctionSignature f("f", { new Int() });
	const FunctionSignature missing("nosuch", { new Int() });
	VirtualMachineRef vm = new VirtualMachine(makeArgs("def g(int x) !noinline int : x * 7\ndef f(int x) int : g(x) + g(x + 2)", { f, missing }, true));
	try
	{
		vm->getJittedFunction(missing);
		FAIL();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "Failed to find function nosuch(int)");
	}
	EXPECT_TRUE(isInternalOrGone(*vm->llvm_module, "g_int_"));
	ASSERT_NE(vm->llvm_module->getFunction("f_int_"), nullptr);
	EXPECT_FALSE(vm->llvm_module->getFunction("f_int_")->hasLocalLinkage());
	EXPECT_EQ(callNative(*vm, f, { "1" }), "28");
}

TEST(JITProgramsTest, StackSizesAreRecorded)
{
	VirtualMachine::init();
	const FunctionSignature f("f", { new Int() });
	const FunctionSignature h("h", { new Int() });
	// f keeps a value across a call of a function that is not inlined, so it saves a register in its frame.
	const std::string src = "def g(int x) !noinline int : x * 7\n"
							"def f(int x) int : g(x) + g(x + 2) * x\n"
							"def h(int x) int : x + 1";
	VirtualMachineRef vm = new VirtualMachine(makeArgs(src, { f, h }, true));
	const uint64_t f_size = vm->findDefinition(f)->stack_frame_size;
	EXPECT_NE(f_size, ~(uint64_t)0);
	EXPECT_GE(f_size, 8u);
	EXPECT_EQ(vm->findDefinition(h)->stack_frame_size, ~(uint64_t)0); // No frame, no report.
	EXPECT_EQ(callNative(*vm, f, { "3" }), "126");
}

TEST(JITProgramsTest, StringNativesAndReferenceCounts)
{
	Options unchecked;
	unchecked.skip_domain_checks = true;
	compareWithInterpreter({
		{ "def f(int x) int64 : length(\"héllo\")", "f(int)", { { "0" } } },
		{ "def f(int x) int64 : length(concatStrings(\"ab\", \"cé\"))", "f(int)", { { "0" } } },
		{ "def f(int x) string : concatStrings(\"ab\", \"cd\")", "f(int)", { { "0" } } },
		{ "def f(int x) string : \"abc\"", "f(int)", { { "0" } } },
		{ "def f(int64 i) int : codePoint(elem(\"aéc\", i))", "f(int64)", { { "0" }, { "1" }, { "2" } }, nullptr, unchecked },
		// Outside the string the native gives the character 0, while the interpreter refuses.
		{ "def f(int64 i) int : codePoint(elem(\"aéc\", i))", "f(int64)", { { "3" } }, "0", unchecked },
		{ "def f(int x) bool : compareEqualString(concatStrings(\"a\", \"b\"), \"ab\")", "f(int)", { { "0" } } },
		{ "def f(int x) bool : compareNotEqualString(\"ab\", \"abc\")", "f(int)", { { "0" } } },
		{ "def f(int x) string : let s = \"x\" t = concatStrings(s, s) in concatStrings(t, s)", "f(int)", { { "0" } } },
		// A let value returned by the block, and a string going into and out of a structure.
		{ "def f(int x) string : let s = concatStrings(\"p\", \"q\") in s", "f(int)", { { "0" } } },
		{ "struct S { string a, float b }\ndef f(int x) string : let s = S(concatStrings(\"m\", \"n\"), 1.0f) in s.a", "f(int)", { { "0" } } },
		{ "struct S { string a, float b }\ndef g(S s) !noinline int64 : length(s.a)\ndef f(int x) int64 : let s = S(\"uvw\", 1.0f) in g(s) + g(s)", "f(int)", { { "0" } } },
		{ "def f(int x) int64 : let t = [concatStrings(\"a\", \"b\"), 2]t in length(elem(t, 0))", "f(int)", { { "0" } } },
	});
}

TEST(JITProgramsTest, ReturnedStringsAreOnTheHeapAndLocalOnesOnTheStack)
{
	VirtualMachine::init();
	const FunctionSignature returned("r", { new Int() });
	const FunctionSignature local("l", { new Int() });
	VirtualMachineRef vm = new VirtualMachine(makeArgs("def r(int x) string : \"abc\"\ndef l(int x) int64 : length(\"abcd\")", { returned, local }, true));

	const auto literalOf = [&](const FunctionSignature& sig) { return static_cast<StringLiteral*>(vm->findDefinition(sig)->body.getPointer()); };
	ASSERT_EQ(vm->findDefinition(returned)->body->node_type, StringLiteralType);
	ASSERT_EQ(vm->findDefinition(local)->body->node_type, FunctionExpressionType);
	EXPECT_TRUE(literalOf(returned)->heap_allocated);

	typedef VirelRuntime::String* (*StringFn)(int32_t);
	VirelRuntime::String* s = reinterpret_cast<StringFn>(vm->getJittedFunction(returned))(0);
	EXPECT_EQ(s->refcount, 1);
	EXPECT_EQ(s->flags, 1u);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->data()), s->len), "abc");
	VirelRuntime::freeString(s);

	typedef int64_t (*LengthFn)(int32_t);
	EXPECT_EQ(reinterpret_cast<LengthFn>(vm->getJittedFunction(local))(0), 4);
}

namespace
{

void* compileEntry(VirtualMachineRef& vm, const std::string& source, const FunctionSignature& sig)
{
	VirtualMachine::init();
	vm = new VirtualMachine(makeArgs(source, { sig }, true));
	return vm->getJittedFunction(sig);
}

// A program f(string) int64 and its result for the string "abc".
struct StringProgram
{
	const char* source;
	int64_t result;
};

// Calls each program repeatedly: the result is right, the argument's count is back to the caller's one reference
// and the calls leave no allocation behind (the allocator's count is not kept under the sanitizers).
template <size_t N>
void expectBalancedStringPrograms(const StringProgram (&cases)[N])
{
	for(const StringProgram& c : cases)
	{
		VirtualMachineRef vm;
		try
		{
			typedef int64_t (*Fn)(VirelRuntime::String*);
			Fn f = reinterpret_cast<Fn>(compileEntry(vm, c.source, FunctionSignature("f", { new String() })));
			VirelRuntime::String* s = heapString("abc");
			EXPECT_EQ(f(s), c.result) << c.source;
			const size_t in_use = mallinfo2().uordblks;
			for(int i = 0; i < 200; ++i)
				f(s);
			if(in_use != 0)
			{
				EXPECT_LT(mallinfo2().uordblks, in_use + 4096) << c.source;
			}
			EXPECT_EQ(s->refcount, 1) << c.source;
			VirelRuntime::freeString(s);
		}
		catch(BaseException& e)
		{
			ADD_FAILURE() << c.source << "\n" << e.what();
		}
	}
}

struct StringAndFloat
{
	VirelRuntime::String* a;
	float b;
};

} // namespace

// Every value a let clause holds is released at the block's end, whatever its type, and nothing the caller owns is
// released: the caller's string keeps its single reference after each call.
TEST(JITProgramsTest, LetBlocksBalanceReferenceCountsForEveryType)
{
	const StringProgram cases[] = {
		{ "def f(string s) int64 : let t = s in length(t)", 3 },
		{ "def f(string s) int64 : let t = concatStrings(s, s) u = t in length(u) + length(t)", 12 },
		// Two equal allocating calls stay two objects, each released once.
		{ "def f(string s) int64 : let a = concatStrings(s, s) b = concatStrings(s, s) in length(a) + length(b)", 12 },
		{ "def g(string s) !noinline int64 : length(s)\ndef f(string s) int64 : g(concatStrings(s, s)) + g(concatStrings(s, s))", 12 },
		{ "def f(string s) int64 : let t = [s, 1]t in length(elem(t, 0))", 3 },
		{ "def f(string s) int64 : let a, b = [s, s]t in length(a) + length(b)", 6 },
		{ "struct S { string a, float b }\ndef f(string s) int64 : let t = S(s, 1.0f) u = t in length(u.a)", 3 },
		{ "def f(string s) int64 : let g = \\(int64 y) : length(s) + y in g(1i64)", 4 },
		{ "def f(string s) int64 : let v = [s, s, concatStrings(s, s)]va in length(s)", 3 },
		{ "def f(string s) int64 : let v = [s]va20 in length(s)", 3 },
		{ "def f(string s) int64 : if length(s) > 2i64 then length(let t = s in t) else 0i64", 3 },
	};
	expectBalancedStringPrograms(cases);
}

// A structure argument's fields belong to the caller: binding the structure in a let block, reading a field and
// passing it on take and give back references of their own.
TEST(JITProgramsTest, StructureArgumentsKeepTheirFields)
{
	const TypeRef s_type = new StructureType("S", { new String(), new Float() }, { "a", "b" });
	const char* sources[] = {
		"struct S { string a, float b }\ndef f(S s) int64 : let t = s in length(t.a)",
		"struct S { string a, float b }\ndef g(S s) !noinline int64 : length(s.a)\ndef f(S s) int64 : let t = s in g(t) + g(s) - 4i64",
		"struct S { string a, float b }\ndef f(S s) int64 : let x = s.a in length(x)",
	};
	for(const char* source : sources)
	{
		VirtualMachineRef vm;
		typedef int64_t (*Fn)(StringAndFloat*);
		Fn f = reinterpret_cast<Fn>(compileEntry(vm, source, FunctionSignature("f", { s_type })));
		StringAndFloat arg = { heapString("wxyz"), 2.0f };
		EXPECT_EQ(f(&arg), 4) << source;
		EXPECT_EQ(f(&arg), 4) << source;
		EXPECT_EQ(arg.a->refcount, 1) << source;
		VirelRuntime::freeString(arg.a);
	}
}

// A structure made in a let block and returned: the result holds its own reference to the string.
TEST(JITProgramsTest, ReturnedStructureOwnsItsFields)
{
	VirtualMachineRef vm;
	typedef void (*Fn)(StringAndFloat*, VirelRuntime::String*);
	Fn f = reinterpret_cast<Fn>(compileEntry(vm, "struct S { string a, float b }\ndef f(string s) S : let t = S(s, 1.5f) in t",
		FunctionSignature("f", { new String() })));
	VirelRuntime::String* s = heapString("pq");
	StringAndFloat result = { nullptr, 0 };
	f(&result, s);
	EXPECT_EQ(result.a, s);
	EXPECT_EQ(result.b, 1.5f);
	EXPECT_EQ(s->refcount, 2);
	s->refcount = 1;
	VirelRuntime::freeString(s);
}

// Closures made in one function and called through function values elsewhere, capturing strings and numbers.
TEST(JITProgramsTest, ClosuresCaptureVariablesAndReleaseThem)
{
	VirtualMachineRef vm;
	typedef int64_t (*Fn)(VirelRuntime::String*, int64_t);
	Fn f = reinterpret_cast<Fn>(compileEntry(vm,
		"def apply(function<int64, int64> h, int64 v) !noinline int64 : h(v)\n"
		"def f(string s, int64 k) int64 : let n = k in apply(\\(int64 y) : length(s) * y + n, 10i64) + apply(\\(int64 y) : y - n, 1i64)",
		FunctionSignature("f", { new String(), new Int(64, true) })));
	VirelRuntime::String* s = heapString("abcd");
	EXPECT_EQ(f(s, 3), 4 * 10 + 3 + 1 - 3);
	EXPECT_EQ(f(s, -1), 4 * 10 - 1 + 1 + 1);
	EXPECT_EQ(s->refcount, 1);
	VirelRuntime::freeString(s);
}

TEST(JITProgramsTest, ReturnedVArraysAreOnTheHeapAndLocalOnesOnTheStack)
{
	VirtualMachine::init();
	const FunctionSignature returned("r", { new Int() });
	const FunctionSignature local("l", { new Int() });
	VirtualMachineRef vm = new VirtualMachine(makeArgs("def r(int x) varray<int> : [x, x + 1, 7]va\ndef l(int x) int64 : length([x, 2]va)", { returned, local }, true));

	ASSERT_EQ(vm->findDefinition(returned)->body->node_type, VArrayLiteralType);
	EXPECT_TRUE(static_cast<VArrayLiteral*>(vm->findDefinition(returned)->body.getPointer())->heap_allocated);
	const ASTNodeRef& call = vm->findDefinition(local)->body;
	ASSERT_EQ(call->node_type, FunctionExpressionType);
	const ASTNodeRef& literal = static_cast<FunctionExpression&>(*call).argument_expressions[0];
	ASSERT_EQ(literal->node_type, VArrayLiteralType);
	EXPECT_FALSE(static_cast<VArrayLiteral&>(*literal).heap_allocated);

	typedef VirelRuntime::VArray* (*VArrayFn)(int32_t);
	VirelRuntime::VArray* v = reinterpret_cast<VArrayFn>(vm->getJittedFunction(returned))(5);
	EXPECT_EQ(v->refcount, 1);
	EXPECT_EQ(v->flags, 1u);
	ASSERT_EQ(v->num_elems, 3u);
	const int32_t* elems = reinterpret_cast<const int32_t*>(v->data());
	EXPECT_EQ(elems[0], 5);
	EXPECT_EQ(elems[1], 6);
	EXPECT_EQ(elems[2], 7);
	VirelRuntime::freeString(v); // One native frees strings and varrays.

	typedef int64_t (*LengthFn)(int32_t);
	EXPECT_EQ(reinterpret_cast<LengthFn>(vm->getJittedFunction(local))(0), 2);
}

TEST(JITProgramsTest, TraceCodePrintsFloatLetValues)
{
	VirtualMachine::init();
	const FunctionSignature sig("f", { new Float(), new Int() });
	VMConstructionArgs args = makeArgs("def f(float x, int k) float : let y = x * 2.0f n = k + 1 in if n > 2 then y + 1.0f else y", { sig }, true);
	args.emit_trace_code = true;
	VirtualMachineRef vm = new VirtualMachine(args);
	typedef float (*Fn)(float, int32_t);
	testing::internal::CaptureStdout();
	const float r = reinterpret_cast<Fn>(vm->getJittedFunction(sig))(0.25f, 5);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(r, 1.5f);
	EXPECT_EQ(out, "y = 0.5\n"); // Only the float clause.
}

// An entry point that is also used as a function value hands out its plain form, not its closure form.
TEST(JITProgramsTest, EntryPointUsedAsValueKeepsItsPlainForm)
{
	VirtualMachine::init();
	const FunctionSignature sq("sq", { new Int() });
	const FunctionSignature f("f", { new Int() });
	VirtualMachineRef vm = new VirtualMachine(makeArgs(
		"def sq(int x) int : x * x\ndef apply(function<int, int> h, int v) !noinline int : h(v)\ndef f(int x) int : apply(sq, x)", { sq, f }, true));
	ASSERT_NE(vm->llvm_module->getFunction("sq_int_"), nullptr);
	EXPECT_EQ(vm->getJittedFunction(sq), vm->llvm_exec_engine->getPointerToFunction(vm->llvm_module->getFunction("sq_int_")));
	typedef int32_t (*Fn)(int32_t);
	EXPECT_EQ(reinterpret_cast<Fn>(vm->getJittedFunction(sq))(7), 49);
	EXPECT_EQ(reinterpret_cast<Fn>(vm->getJittedFunction(f))(-3), 9);
}

TEST(JITProgramsTest, SmallCodeModelPlacesTheCodeItself)
{
	VirtualMachine::init();
	const FunctionSignature f("f", { new Float() });
	VMConstructionArgs args = makeArgs("def f(float x) float : let v = [x, 1.5f, 2.5f, x]v in e1(v) * x + e2(v)", { f }, true);
	args.small_code_model = true;
	VirtualMachineRef vm = new VirtualMachine(args);
	EXPECT_FALSE(vm->jit_sections.empty());
	typedef float (*Fn)(float);
	EXPECT_EQ(reinterpret_cast<Fn>(vm->getJittedFunction(f))(2.0f), 5.5f);
}

TEST(JITProgramsTest, MultiplyAddIsNotContracted)
{
	// (1 + 2^-30)(1 - 2^-30) = 1 - 2^-60 rounds to 1, so the sum is 0; a fused multiply-add gives -2^-60.
	const std::string a = "1.000000000931322574615478515625", b = "0.999999999068677425384521484375";
	compareWithInterpreter({
		{ "def f(double a, double b, double c) double : a * b + c", "f(double, double, double)", { { a, b, "-1" } }, "0" },
		{ "def f(double a, double b, double c) double : c + a * b", "f(double, double, double)", { { a, b, "-1" } }, "0" },
		{ "def f(float a, float b, float c) float : a * b + c", "f(float, float, float)",
			{ { "1.0001220703125", "0.9998779296875", "-1" } }, "0f" },
	});
}

// Compiled code calls the interpreter's own sine, cosine, sinh and cosh: a sine and cosine of one angle become one
// sincos call, negated arguments are folded by LLVM's rewrites, and both routes of the argument reduction are taken.
TEST(JITProgramsTest, ElementaryFunctionsMatchTheInterpreter)
{
	Options externals;
	externals.math_externals = true;
	const std::vector<std::vector<std::string>> angles = { { "0.6343000000000002" }, { "0.25069999999999992" }, { "1.1686000000000019" },
		{ "-3.2784000000000089" }, { "7.8131000000000235" }, { "1e-9" }, { "3.141592653589793" }, { "-60000.5" },
		{ "1234567.25" } };
	const std::vector<std::vector<std::string>> angle_pairs = { { "0.6343000000000002", "0.25069999999999992" },
		{ "1.1686000000000019", "-3.2784000000000089" }, { "-3.2784000000000089", "7.8131000000000235" }, { "1e-9", "-0.5" },
		{ "3.141592653589793", "1e-9" }, { "-60000.5", "0.125" }, { "0.25", "617283.625" }, { "1234567.25", "-30000.25" } };
	const std::vector<std::vector<std::string>> reals = { { "0.57950000000000002" }, { "-1.3878000000000026" },
		{ "0.125" }, { "-20.5" }, { "700" } };
	compareWithInterpreter({
		{ "def f(double x) vector<double, 2> : [sin(x), cos(x)]v", "f(double)", angles },
		{ "def f(double x) vector<double, 2> : [sin(-x) + sin(x * 0.5), cos(-x) - cos(x * 0.5)]v", "f(double)", angles },
		{ "def f(double x) vector<double, 2> : [sinh(x), cosh(x)]v", "f(double)", reals, nullptr, externals },
		// Independent sines, and sines with cosines, go to the two-lane functions: lanes of each route, and of two
		// routes at once.
		{ "def f(double x, double y) vector<double, 2> : [sin(x), sin(y * 2.0)]v", "f(double, double)", angle_pairs },
		{ "def f(double x, double y) vector<double, 2> : [sin(x) - cos(y * 2.0), cos(x) - sin(y * 2.0)]v", "f(double, double)", angle_pairs },
		{ "def f(double x, double y) vector<double, 2> : [sin(x) * cos(x), cos(y * 2.0)]v", "f(double, double)", angle_pairs },
		// A sinh and cosh of one argument are one call in compiled code: the routes of both, and their special values.
		{ "def f(double x, double y) vector<double, 2> : [sinh(x) * cos(y), cosh(x) * sin(y)]v", "f(double, double)",
			{ { "0.57950000000000002", "0.25" }, { "-0.49999999999999994", "1" }, { "0.5", "1" }, { "-3.75", "2" },
				{ "708.99999999999989", "0.5" }, { "-709", "0.5" }, { "710", "0.5" }, { "-0", "1" }, { "1e-300", "1" },
				{ "-inf", "1" }, { "nan", "1" } }, nullptr, externals },
		// Independent ones are one two-lane call: both lanes on one route, on two, and one lane off the lanes' routes.
		{ "def f(double x, double y) vector<double, 2> : [sinh(x) * cosh(y * 2), cosh(x) + sinh(y)]v", "f(double, double)",
			{ { "0.25", "0.125" }, { "-3.75", "1.5" }, { "0.49999999999999994", "-0.25" }, { "2.5", "0.125" }, { "-1e-300", "4" },
				{ "708.99999999999989", "0.5" }, { "-710", "0.3" }, { "nan", "-2" } }, nullptr, externals },
		{ "def f(double y, double x) double : atan2(y, x)", "f(double, double)",
			{ { "0.57950000000000002", "-1.3878000000000026" }, { "-3.25", "0.125" }, { "1e-300", "2.5" }, { "0", "-0" } },
			nullptr, externals },
		// exp, log and pow: the fast routes, and the arguments that go to the C library (zero and negative
		// bases, pow's integer-y rules, x = 1 with y NaN, overflow and underflow).
		{ "def f(double x) double : exp(x)", "f(double)",
			{ { "2.3524422821899753" }, { "-3.75" }, { "0" }, { "1e-300" }, { "699.5" }, { "-700.5" }, { "710" }, { "-746" },
				{ "inf" }, { "nan" } } },
		{ "def f(double x) double : log(x)", "f(double)",
			{ { "1.2253865506446751" }, { "0.91651621231440794" }, { "1" }, { "0.99999975719531431" }, { "1e-300" }, { "0" },
				{ "-3.75" }, { "inf" }, { "nan" } } },
		{ "def f(double x, double y) double : pow(x, y)", "f(double, double)",
			{ { "2.5737284508495586", "-1.7390814020526344" }, { "1.3308515006060186", "-1.5992404979739687" },
				{ "0.57950000000000002", "0.125" }, { "3.25", "0.083333333333333329" }, { "-2", "3" }, { "-2", "0.5" },
				{ "0", "-1" }, { "1e-300", "-1.5" }, { "1", "nan" }, { "7.5", "0" }, { "10", "400" }, { "0.5", "1100" },
				{ "inf", "-2" } } },
		// Constant arguments reached through a call give the same results as the interpreter too.
		{ "def g(double x) double : sin(x)\ndef f(double y) double : g(0.6343000000000002) + y", "f(double)", { { "0" } } },
		{ "def g(double x) double : cos(x)\ndef f(double y) double : g(1.1686000000000019) * y", "f(double)", { { "1" } } },
		{ "def g(double x) double : exp(x)\ndef f(double y) double : g(2.3524422821899753) + y", "f(double)", { { "0" } } },
		{ "def g(double x, double y) double : pow(x, y)\ndef f(double y) double : g(2.5737284508495586, -1.7390814020526344) + y",
			"f(double)", { { "0" } } },
	});

	// At these arguments the C library's results differ by an ulp.
	VirtualMachine::init();
	const FunctionSignature sig = parseSig("f(double)");
	const struct
	{
		const char* source;
		double x;
		double (*ours)(double);
		double (*glibc)(double);
	} cases[] = {
		{ "def f(double x) double : sin(x)", 0.6343000000000002, &FastMath::sin, static_cast<double (*)(double)>(&::sin) },
		{ "def f(double x) double : cos(x)", 1.1686000000000019, &FastMath::cos, static_cast<double (*)(double)>(&::cos) },
		{ "def f(double x) double : sinh(x)", 0.57950000000000002, &FastMath::sinh, static_cast<double (*)(double)>(&::sinh) },
		{ "def f(double x) double : cosh(x)", 1.3878000000000026, &FastMath::cosh, static_cast<double (*)(double)>(&::cosh) },
		{ "def f(double x) double : exp(x)", 2.3524422821899753, &FastMath::exp, static_cast<double (*)(double)>(&::exp) },
		{ "def f(double x) double : log(x)", 1.2253865506446751, &FastMath::log, static_cast<double (*)(double)>(&::log) },
	};
	for(const auto& c : cases)
	{
		volatile double x = c.x;
		ASSERT_NE(c.ours(x), c.glibc(x)) << c.source;
		VirtualMachineRef vm = new VirtualMachine(makeArgs(c.source, { sig }, true, externals));
		EXPECT_EQ(callNative(*vm, sig, { formatDouble(c.x) }), formatDouble(c.ours(c.x))) << c.source;
	}
	// The exp, log and pow arguments differ from the C library's results in every encoding of ours.
	const FunctionSignature pow_sig = parseSig("f(double, double)");
	volatile double x = 2.5737284508495586, y = -1.7390814020526344;
	ASSERT_NE(FastMath::pow(x, y), std::pow(x, y));
	VirtualMachineRef vm = new VirtualMachine(makeArgs("def f(double x, double y) double : pow(x, y)", { pow_sig }, true));
	EXPECT_EQ(callNative(*vm, pow_sig, { formatDouble(x), formatDouble(y) }), formatDouble(FastMath::pow(x, y)));
}

TEST(JITProgramsTest, TupleElementAccessIsInlineAndModuleVerificationFails)
{
	VirtualMachine::init();
	const FunctionSignature f("f", { new Int() });
	VirtualMachineRef vm = new VirtualMachine(makeArgs("def f(int x) int : elem([x, 2.0f]t, 0) + 1", { f }, true));
	ASSERT_FALSE(vm->function_table.tuple_elem_defs.empty());
	for(const FunctionDefinitionRef& def : vm->function_table.tuple_elem_defs)
		EXPECT_EQ(def->built_llvm_function, nullptr);
	EXPECT_EQ(callNative(*vm, f, { "4" }), "5");

	// A function without a terminator is refused with the verifier's text.
	llvm::Function* broken = llvm::Function::Create(llvm::FunctionType::get(llvm::Type::getVoidTy(*vm->llvm_context), false),
		llvm::GlobalValue::ExternalLinkage, "broken", *vm->llvm_module);
	llvm::BasicBlock::Create(*vm->llvm_context, "entry", broken);
	try
	{
		VirtualMachine::verifyModule(*vm->llvm_module);
		ADD_FAILURE() << "verified";
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what().rfind("Module verification errors: ", 0), 0u) << e.what();
	}
	broken->eraseFromParent();
}

TEST(JITProgramsTest, DeclaredLetTypesHoldInCompiledCode)
{
	compareWithInterpreter({
		{ "def f(float y) float : let float x = 7 in x / 2 + y", "f(float)", { { "0" } }, "3.5f" },
		{ "def f(int z) double : let double x = 3 in x / 2", "f(int)", { { "0" } }, "1.5" },
	});
}

// Found by the random-program comparison (RandomProgramsTest.cpp). Aggregates holding bools are copied member by
// member: a byte copy, or the optimiser's rewrite of a whole-aggregate copy, of a stored true read back as 0xFF and
// turned 1 into -253. makeVArray of an aggregate element gives every
// slot its own references to the counted objects inside it; the varrays in the array were freed once per slot.
// A fold dropped with the branch of a constant if took its per-call definition along: it was emitted anyway and
// read its function's body, whose callees the use analysis had freed. The copies of anonymous functions that
// inlining makes have LLVM names of their own: a copy capturing nothing shared the original's closure types and
// function, and the build crashed storing a captured value past the copy's fields. The type check of a bitwise
// expression evaluated any constant-looking right operand (for a shift amount that only shifts have): a call taking
// a closure over an argument failed the build with "out of bounds".
TEST(JITProgramsTest, RandomProgramFindings)
{
	Options unchecked;
	unchecked.skip_domain_checks = true;
	compareWithInterpreter({
		{ "struct S { array<bool, 1> f }\ndef r(int x) !noinline S : S([true]a)\ndef f(int x) int64 : if elem(r(x).f, 0) then 1i64 else 2i64",
			"f(int)", { { "1" } } },
		{ "struct S { int a, tuple<int, bool> b }\ndef r(int x) !noinline S : S(7, [9, true]t)\ndef f(int x) int64 : if elem(r(x).b, 1) then 1i64 else 2i64",
			"f(int)", { { "1" } } },
		{ "def r(int x) !noinline array<tuple<bool>, 3> : update([[true]t]a3, 0, [false]t)\n"
		  "def f(int x) bool : let a = r(x) in elem(elem(a, 0), 0) || !elem(elem(a, 2), 0)",
			"f(int)", { { "1" } } },
		{ "def r(int x) !noinline varray<array<varray<int>, 1> > : makeVArray([[x, 2]va]a, 3i64)\n"
		  "def f(int x) int : let v = r(x) in elem(elem(elem(v, 2i64), 0), 0i64) + elem(elem(elem(v, 0i64), 0), 1i64)",
			"f(int)", { { "5" } }, nullptr, unchecked },
		{ "def g(array<vector<float, 4>, 2> s, bool b) array<vector<float, 4>, 2> : update(update([elem(s, 0), [1.0f]v4]a, 1, elem(s, 1)), 0, [2.0f]v4)\n"
		  "def f(int x) float : e0(if !(true && (8 >= 9)) then [0.5f]v4 else elem(fold(g, [false, true]a, [[7.0f]v4]a2), 0))",
			"f(int)", { { "1" } } },
		{ "def r(int x) function<int, tuple<function<int>, int> > : \\(int p) tuple<function<int>, int> -> [\\() int -> p, 2]t\n"
		  "def d(function<int, tuple<function<int>, int> > v) !noinline int : elem(v(4), 1)\n"
		  "def f(int x) int : elem(r(x)(3), 0)() + d(r(x))",
			"f(int)", { { "0" } } },
		{ "def h(function<int> g) !noinline int : 38\ndef f(int x) int : 27 | h(\\() int -> x)", "f(int)", { { "5" } } },
		// Long arrays holding bools are copied in a loop.
		{ "struct S { array<bool, 40> f }\ndef r(int x) !noinline S : S(update([false]a40, 39, x > 3))\n"
		  "def f(int x) int64 : let s = r(x) in if elem(s.f, 39) && !elem(s.f, 0) then 1i64 else 2i64",
			"f(int)", { { "5" }, { "1" } } },
		{ "def r(int x) !noinline array<tuple<int, bool>, 20> : update([[1, false]t]a20, 19, [x, x > 3]t)\n"
		  "def f(int x) int : let a = r(x) in if elem(elem(a, 19), 1) then elem(elem(a, 19), 0) else elem(elem(a, 0), 0)",
			"f(int)", { { "5" }, { "1" } } },
	});
}

// A closure that reaches the result inside a tuple or structure outlives its maker's frame: it is on the heap.
TEST(JITProgramsTest, ClosuresReturnedInsideAggregatesAreOnTheHeap)
{
	struct Result
	{
		VirelRuntime::Closure* closure;
		int32_t i;
	};
	const char* sources[] = {
		"def f(float c) tuple<function<float, float>, int> : [\\(float x) float : x + c, 1]t",
		"struct S { function<float, float> g, int i }\ndef f(float c) S : S(\\(float x) float : x + c, 1)",
		"def f(float c) tuple<tuple<function<float, float> >, int> : [[\\(float x) float : x + c]t, 1]t",
		"def f(float c) tuple<function<float, float>, int> : let g = \\(float x) float : x + c in [g, 1]t",
		"def add(float c, float x) float : x + c\ndef f(float c) tuple<function<float, float>, int> : [\\(float x) float : add(c, x), 1]t",
		"def f(float c) tuple<function<float, float>, int> : let t = [\\(float x) float : x + c, 1]t in t",
		"def f(float c) tuple<function<float, float>, int> : if c > 0.0f then [\\(float x) float : x + c, 1]t else [\\(float x) float : x - c, 1]t",
		"def mk(float c) tuple<function<float, float>, int> : [\\(float x) float : x + c, 1]t\n"
		"def f(float c) tuple<function<float, float>, int> : mk(c)",
		"def mk(float c) !noinline tuple<function<float, float>, int> : [\\(float x) float : x + c, 1]t\n"
		"def f(float c) tuple<function<float, float>, int> : mk(c)",
		"def g(float x) float : x + 1.5f\ndef f(float c) tuple<function<float, float>, int> : [g, 1]t",
		"struct S { function<float, float> g, int i }\ndef h(float x) float : x + 1.5f\ndef f(float c) S : S(h, 1)",
		"def mk(float c) !noinline function<float, float> : \\(float x) float : x + c\n"
		"def f(float c) tuple<function<float, float>, int> : [mk(c), 1]t",
	};
	for(const char* source : sources)
	{
		VirtualMachineRef vm;
		typedef void (*Fn)(Result*, float);
		Fn f = nullptr;
		try
		{
			f = reinterpret_cast<Fn>(compileEntry(vm, source, FunctionSignature("f", { new Float() })));
		}
		catch(BaseException& e)
		{
			ADD_FAILURE() << source << "\nfailed to compile: " << e.what();
			continue;
		}
		Result r{ nullptr, 0 };
		f(&r, 1.5f);
		ASSERT_NE(r.closure, nullptr) << source;
		EXPECT_EQ(r.closure->flags, 1u) << source;
		EXPECT_EQ(r.closure->refcount, 1) << source;
		typedef float (*Closure)(float, void*);
		EXPECT_EQ(reinterpret_cast<Closure>(r.closure->func)(2.0f, reinterpret_cast<char*>(r.closure) + 32), 3.5f) << source;
		if(r.closure->flags == 1u)
			VirelRuntime::freeClosure(r.closure);
	}

	// A returned closure that captures a tuple holding another closure: that one reaches the result as well.
	VirtualMachineRef vm;
	typedef VirelRuntime::Closure* (*Fn)(float);
	Fn f = reinterpret_cast<Fn>(compileEntry(vm,
		"def f(float c) function<int, float> : let t = [\\(float x) float : x + c, 1]t in \\(int y) float : elem(t, 0)(2.0f)",
		FunctionSignature("f", { new Float() })));
	VirelRuntime::Closure* outer = f(1.5f);
	ASSERT_NE(outer, nullptr);
	EXPECT_EQ(outer->flags, 1u);
	VirelRuntime::Closure* inner = *reinterpret_cast<VirelRuntime::Closure**>(reinterpret_cast<char*>(outer) + 32);
	EXPECT_EQ(inner->flags, 1u);
	typedef float (*Outer)(int32_t, void*);
	EXPECT_EQ(reinterpret_cast<Outer>(outer->func)(0, reinterpret_cast<char*>(outer) + 32), 3.5f);
	ASSERT_EQ(outer->refcount, 1);
	// The destructor releases the captured tuple's closure.
	reinterpret_cast<void (*)(void*)>(outer->destructor)(reinterpret_cast<char*>(outer) + 32);
	VirelRuntime::freeClosure(outer);
}

// iterate and fold keep one reference for their running state of a counted type: each intermediate state is
// released when the next one replaces it, the result owns its reference, and the caller's value is untouched.
TEST(JITProgramsTest, IterateAndFoldBalanceReferenceCounts)
{
	const StringProgram cases[] = {
		{ "def step(string t, int i) tuple<string, bool> : [t, i < 5]t\ndef f(string s) int64 : length(iterate(step, s))", 3 },
		{ "def step(string t, int i) tuple<string, bool> : [concatStrings(t, \"x\"), i < 5]t\n"
		  "def f(string s) int64 : length(iterate(step, s))", 9 },
		{ "def step(varray<float> v, int i) tuple<varray<float>, bool> : [[1.0f]va100, i < 998]t\n"
		  "def f(string s) int64 : length(iterate(step, [0.0f]va1)) + length(s)", 103 },
		{ "struct S { string a, int n }\n"
		  "def step(S t, int i) tuple<S, bool> : [S(concatStrings(t.a, \"y\"), i), i < 3]t\n"
		  "def f(string s) int64 : length(iterate(step, S(s, 0)).a)", 7 },
		{ "def f(string s) int64 : length(fold(\\(string acc, int x) string : concatStrings(acc, s), [1, 2, 3]a, s))", 12 },
		{ "def f(string s) int64 : length(fold(\\(string acc, int x) string : acc, [1, 2]a, s))", 3 },
		{ "struct S { string a, int n }\n"
		  "def f(string s) int64 : length(fold(\\(S acc, int x) S : S(concatStrings(acc.a, s), x), [1, 2]a, S(s, 0)).a)", 9 },
	};
	expectBalancedStringPrograms(cases);
}

// Array literals are typed in the constant address space; types that hold them, however deeply, share their
// reference-counting functions with the declared types and print without the qualifier.
TEST(JITProgramsTest, NestedArrayLiteralTypesShareTheDeclaredTypesFunctions)
{
	compareWithInterpreter({
		{ "struct S { varray<array<int, 2> > v }\ndef f(int x) int64 : let s = S([[1, x]a, [3, 4]a]va) in length(s.v)", "f(int)", { { "5" } } },
		{ "def f(int x) int64 : let t = [[[1, x]a]va, 1]t in length(elem(t, 0))", "f(int)", { { "5" } } },
	});
	try
	{
		VirtualMachine vm(makeArgs("def f(int x) array<float, 2> : [1, 2]a", { FunctionSignature("f", { new Int() }) }, false));
		ADD_FAILURE() << "compiled";
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "Type error for function 'f(int)': Computed return type 'array<int, 2>' is not equal to the declared return type 'array<float, 2>'.");
	}
}

TEST(JITProgramsTest, HeapStringLiteralsKeepTheirNulBytes)
{
	compareWithInterpreter({
		{ "def f(int x) string : \"a\\u{0}bc\\u{0}\"", "f(int)", { { "0" } } },
		{ "def f(int x) string : if x > 0 then \"\\u{0}\" else \"xy\\u{0}z\"", "f(int)", { { "1" }, { "0" } } },
	});
}

// A closure that leaves its function inside a structure or a tuple keeps what it captures alive after that
// function's frame is reused by another call.
TEST(JITProgramsTest, ClosuresEscapingInsideAggregatesCaptureHeapValues)
{
	compareWithInterpreter({
		{ "struct S { function<int, int64> g }\n"
		  "def mk(int x) !noinline S : let v = [x, x, x]va in S(\\(int y) -> length(v))\n"
		  "def clobber(int x) !noinline int64 : let w = [x + 7]va100 in length(w) + toInt64(elem(w, 3i64))\n"
		  "def f(int x) int64 : let s = mk(x) c = clobber(x) in s.g(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		{ "def mk(int x) !noinline tuple<function<int, int64>, int> : let s = \"abcd\" in [\\(int y) -> length(s), x]t\n"
		  "def clobber(int x) !noinline int64 : let w = [x + 7]va100 in length(w) + toInt64(elem(w, 3i64))\n"
		  "def f(int x) int64 : let a, b = mk(x) in let c = clobber(x) in a(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		// Deeper: a closure in an array and in a tuple inside a structure.
		{ "def mk(int x) !noinline array<function<int, int64>, 1> : let v = [x, x]va in [\\(int y) -> length(v)]a\n"
		  "def clobber(int x) !noinline int64 : let w = [x + 7]va100 in length(w) + toInt64(elem(w, 3i64))\n"
		  "def f(int x) int64 : let a = mk(x) c = clobber(x) in elem(a, 0)(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		{ "struct T { tuple<int, function<int, int64> > p }\n"
		  "def mk(int x) !noinline T : let v = [x, x, x, x]va in T([x, \\(int y) -> length(v)]t)\n"
		  "def clobber(int x) !noinline int64 : let w = [x + 7]va100 in length(w) + toInt64(elem(w, 3i64))\n"
		  "def f(int x) int64 : let t = mk(x) c = clobber(x) in elem(t.p, 1)(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
	});
}

// Long chains of inlined calls (each vec2 sum an inlined op_add whose first argument is the chain so far) and
// long let blocks compile to the interpreter's results.
TEST(JITProgramsTest, LongInlinedChainsAndLetBlocks)
{
	std::string chain = "def f(double x) double : let v = vec2(x, 1.0)";
	std::string sum = "v";
	for(int i = 1; i < 60; ++i)
	{
		chain += " v" + std::to_string(i) + " = vec2(x * " + std::to_string(i) + ".0, 2.0)";
		sum += " + v" + std::to_string(i);
	}
	chain += " s = " + sum + " in s.x + s.y";
	compareWithInterpreter({ { "struct vec2 { vector<double, 2> v }\ndef vec2(double x, double y) vec2 : vec2([x, y]v)\n"
							   "def op_add(vec2 a, vec2 b) vec2 : vec2(a.v + b.v)\ndef x(vec2 p) double : e0(p.v)\ndef y(vec2 p) double : e1(p.v)\n" + chain,
		"f(double)", { { "0.5" }, { "-3" } } } });
}

// Closures made inside anonymous functions, at any depth, that leave them alone or inside an aggregate, or that a
// call hands back around a value passed to it: what they capture outlives the frame of the function that made it,
// which the next noinline call reuses.
TEST(JITProgramsTest, ClosuresEscapingAnonymousFunctionsCaptureHeapValues)
{
	const std::string clobber = "def clobber(int x) !noinline int64 : let w = [x + 7]va100 in length(w) + toInt64(elem(w, 3i64))\n";
	compareWithInterpreter({
		{ "def mk(int x) !noinline function<int, tuple<function<int, int64>, int> > : \\(int a) -> let v = [a, a, a]va in [\\(int y) -> length(v), a]t\n" + clobber +
			"def f(int x) int64 : let g = mk(x) in let p, b = g(1) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		{ "def mk(int x) !noinline function<int, function<int, int64> > : \\(int a) -> let v = [a, a, a]va in \\(int y) -> length(v)\n" + clobber +
			"def f(int x) int64 : let g = mk(x) in let p = g(1) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		{ "def mk(int x) !noinline function<int, function<int, int64> > : \\(int a) -> let s = \"abcd\" in \\(int y) -> length(s)\n" + clobber +
			"def f(int x) int64 : let g = mk(x) in let p = g(1) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		// Three deep: a lambda returning a lambda returning a closure over the middle one's varray; and over the
		// outer one's, two levels further in.
		{ "def mk(int x) !noinline function<int, function<int, function<int, int64> > > : \\(int a) -> \\(int b) -> let v = [a, b, x, b]va in \\(int y) -> length(v)\n" +
			clobber + "def f(int x) int64 : let g = mk(x) in let h = g(1) in let p = h(3) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		{ "def mk(int x) !noinline function<int, function<int, function<int, int64> > > : \\(int a) -> let v = [a, a, a]va in \\(int b) -> \\(int y) -> length(v)\n" +
			clobber + "def f(int x) int64 : let g = mk(x) in let h = g(1) in let p = h(3) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		// An inner lambda applied in place, so inlined into the one around it.
		{ "def mk(int x) !noinline function<int, function<int, int64> > : \\(int a) -> let g = \\(int b) -> let v = [a, b, a]va in \\(int y) -> length(v) in g(a)\n" +
			clobber + "def f(int x) int64 : let g = mk(x) in let p = g(1) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		// A named maker inlined into a function that returns its closure, alone or in a tuple.
		{ "def mk(int x) function<int, int64> : let v = [x, x, x]va in \\(int y) -> length(v)\n"
		  "def mk2(int x) !noinline function<int, int64> : mk(x)\n" +
			clobber + "def f(int x) int64 : let p = mk2(x) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		{ "def mk(int x) function<int, int64> : let v = [x, x, x]va in \\(int y) -> length(v)\n"
		  "def mk2(int x) !noinline tuple<function<int, int64>, int> : [mk(x), x]t\n" +
			clobber + "def f(int x) int64 : let p, b = mk2(x) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		// A value passed on to a call whose closure keeps it, from a named and from an anonymous function.
		{ "def keep(varray<int> v) !noinline function<int, int64> : \\(int y) -> length(v)\n"
		  "def mk(int x) !noinline function<int, int64> : let v = [x, x, x]va in keep(v)\n" +
			clobber + "def f(int x) int64 : let p = mk(x) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
		{ "def keep(varray<int> v) !noinline function<int, int64> : \\(int y) -> length(v)\n"
		  "def mk(int x) !noinline function<int, function<int, int64> > : \\(int a) -> let v = [a, a, a]va in keep(v)\n" +
			clobber + "def f(int x) int64 : let g = mk(x) in let p = g(1) in let c = clobber(x) in p(2) * 1000i64 + c",
			"f(int)", { { "5" } } },
	});
}

namespace
{

// One line per compiled Virel function that makes varrays, strings or closures: its name (an anonymous one as a
// backslash and its argument list) and, sorted, each object's kind and where its unoptimised IR puts it: "stack"
// for space in the frame, "heap" for a call of the run-time's allocator.
std::string placementsInEmittedCode(const std::string& source, const FunctionSignature& entry)
{
	VirtualMachine vm(makeArgs(source, { entry }, false));
	llvm::LLVMContext context;
	llvm::Module module("placements", context);
	std::string error;
	const std::unique_ptr<llvm::TargetMachine> target = LLVMBuildUtils::makeTargetMachine(false, error);
	if(!target)
		return "no target machine: " + error;
	module.setDataLayout(target->createDataLayout());

	const TypeRef int64_type = new Int(64, true);
	CommonFunctions common;
	common.allocateStringFunc = vm.findDefinition(FunctionSignature("allocateString", { new OpaqueType() })).getPointer();
	common.freeStringFunc = vm.findDefinition(FunctionSignature("freeString", { new String() })).getPointer();
	common.allocateVArrayFunc = vm.findDefinition(FunctionSignature("allocateVArray", { int64_type, int64_type })).getPointer();
	common.freeVArrayFunc = vm.findDefinition(FunctionSignature("freeVArray", { new VArray(new Int(32, true)) })).getPointer();
	common.allocateClosureFunc = vm.findDefinition(FunctionSignature("allocateClosure", { int64_type })).getPointer();
	common.freeClosureFunc = vm.findDefinition(FunctionSignature("freeClosure", { makeGenericClosureType() })).getPointer();
	emitRefCountingFunctions(module, common);
	vm.function_table.emitLLVMCode(module, module.getDataLayout(), common, false);

	std::vector<const FunctionDefinition*> defs;
	for(const ASTNodeRef& node : vm.function_table.top_level_defs)
		if(node->node_type == FunctionDefinitionType && static_cast<const FunctionDefinition&>(*node).body.nonNull())
			defs.push_back(static_cast<const FunctionDefinition*>(node.getPointer()));
	for(const FunctionDefinitionRef& def : vm.function_table.anon_func_defs)
		defs.push_back(def.getPointer());
	std::stable_sort(defs.begin(), defs.end(), [](const FunctionDefinition* a, const FunctionDefinition* b) { return a->location.char_index < b->location.char_index; });

	std::string text;
	for(const FunctionDefinition* def : defs)
	{
		std::string name = def->sig.name;
		if(def->is_anon_func)
		{
			name = "\\(";
			for(size_t i = 0; i < def->args.size(); ++i)
				name += (i ? ", " : "") + def->args[i].type->toString() + " " + def->args[i].name;
			name += ")";
		}
		const llvm::Function* f = module.getFunction(def->sig.symbolName() + (def->is_anon_func ? "_with_cap_var_struct_arg" : ""));
		if(!f)
			continue;
		std::vector<std::string> placements;
		for(const llvm::BasicBlock& block : *f)
			for(const llvm::Instruction& instruction : block)
			{
				std::string placed;
				if(const llvm::AllocaInst* alloca = llvm::dyn_cast<llvm::AllocaInst>(&instruction))
				{
					const std::string n = alloca->getName().str();
					if(n.compare(0, 18, "string_stack_space") == 0)
						placed = "string stack";
					else if(n.compare(0, 6, "varray") == 0 && n.find(" stack space") != std::string::npos)
						placed = "varray stack";
					else if(n.compare(0, 7, "closure") == 0)
						placed = "closure stack";
				}
				else if(const llvm::CallInst* call = llvm::dyn_cast<llvm::CallInst>(&instruction))
				{
					const llvm::Function* callee = call->getCalledFunction();
					const std::string n = callee ? callee->getName().str() : "";
					if(n.compare(0, 14, "allocateString") == 0)
						placed = "string heap";
					else if(n.compare(0, 14, "allocateVArray") == 0 || n.compare(0, 10, "makeVArray") == 0)
						placed = "varray heap";
					else if(n.compare(0, 15, "allocateClosure") == 0)
						placed = "closure heap";
				}
				if(!placed.empty())
					placements.push_back(placed);
			}
		std::sort(placements.begin(), placements.end());
		for(size_t i = 0; i < placements.size(); ++i)
			text += (i ? ", " : name + ": ") + placements[i] + (i + 1 == placements.size() ? "\n" : "");
	}
	return text;
}

} // namespace

// Every function decides for itself, at any depth, from the closures that can leave it: what they capture is made
// on the heap, and a closure that cannot leave keeps its captured values, and itself, in the frame.
TEST(JITProgramsTest, OnlyWhatEscapingClosuresCaptureLeavesTheFrame)
{
	VirtualMachine::init();
	struct Case
	{
		std::string source;
		std::string placements;
	};
	const std::string apply = "def apply(function<int, int64> h, int v) !noinline int64 : h(v)\n";
	const Case cases[] = {
		// Escaping, from each depth.
		{ "def mk(int x) !noinline function<int, function<int, int64> > : \\(int a) -> let v = [a, a, a]va in \\(int y) -> length(v)\n"
		  "def f(int x) int64 : let g = mk(x) in g(1)(2)",
			"mk: closure heap\n\\(int a): closure heap, varray heap\n" },
		{ "def mk(int x) !noinline function<int, function<int, int64> > : \\(int a) -> let s = \"abcd\" in \\(int y) -> length(s)\n"
		  "def f(int x) int64 : let g = mk(x) in g(1)(2)",
			"mk: closure heap\n\\(int a): closure heap, string heap\n" },
		{ "def mk(int x) !noinline function<int, function<int, function<int, int64> > > : \\(int a) -> \\(int b) -> let v = [a, b]va in \\(int y) -> length(v)\n"
		  "def f(int x) int64 : let g = mk(x) in g(1)(3)(2)",
			"mk: closure heap\n\\(int a): closure heap\n\\(int b): closure heap, varray heap\n" },
		// Brought in by inlining, and handed to a call whose closure keeps it.
		{ "def mk(int x) function<int, int64> : let v = [x, x, x]va in \\(int y) -> length(v)\n"
		  "def mk2(int x) !noinline function<int, int64> : mk(x)\n"
		  "def f(int x) int64 : mk2(x)(2)",
			"mk2: closure heap, varray heap\n" },
		{ "def keep(varray<int> v) !noinline function<int, int64> : \\(int y) -> length(v)\n"
		  "def mk(int x) !noinline function<int, int64> : let v = [x, x, x]va in keep(v)\n"
		  "def f(int x) int64 : mk(x)(2)",
			"keep: closure heap\nmk: varray heap\n" },
		// Not escaping: made and used inside a function whose result cannot hold a closure, at the top level and
		// inside an anonymous function.
		{ apply + "def f(int x) int64 : let v = [x, x]va in apply(\\(int y) -> length(v) + toInt64(y), x)",
			"f: closure stack, varray stack\n" },
		{ apply + "def mk(int x) !noinline function<int, int64> : \\(int a) -> let v = [a, x]va in apply(\\(int y) -> length(v) + toInt64(y), a)\n"
		  "def f(int x) int64 : mk(x)(1)",
			"mk: closure heap\n\\(int a): closure stack, varray stack\n" },
		// The returned closure leaves, but it captures only a number: the varray stays in the frame.
		{ "def mk(int x) !noinline function<int, function<int, int64> > : \\(int a) -> let v = [a, a]va in let n = length(v) in \\(int y) -> n + toInt64(y)\n"
		  "def f(int x) int64 : let g = mk(x) in g(1)(2)",
			"mk: closure heap\n\\(int a): closure heap, varray stack\n" },
	};
	for(const Case& c : cases)
	{
		try
		{
			EXPECT_EQ(placementsInEmittedCode(c.source, FunctionSignature("f", { new Int() })), c.placements) << c.source;
		}
		catch(BaseException& e)
		{
			ADD_FAILURE() << c.source << "\n" << e.what();
		}
	}
}

// Vectors wider than 8 bytes in varrays and closures: elements and captured values lie where the data layout puts
// them (a varray's elements at 32 or 64, a captured structure of a 64-byte vector at 64), in blocks aligned as their
// aligned vector moves need, on the stack and on the heap. Each compiled call runs in a child process: a misplaced
// or misaligned access crashes it.
TEST(JITProgramsTest, WideVectorsInVArraysAndClosuresAgreeWithTheInterpreter)
{
	const std::string d8 = "[toDouble(x), 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]v";
	const std::string f16 = "[toFloat(x), 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f]v";
	const std::string f4 = "[toFloat(x), 1.0f, 2.0f, 3.0f]v";
	Options isolated;
	isolated.in_child_process = true;
	Options isolated_unchecked = isolated;
	isolated_unchecked.skip_domain_checks = true;
	std::vector<Program> programs = {
		// Varrays returned, from a literal and from makeVArray, with elements aligned to 16, 32 and 64 bytes.
		{ "def f(int x) varray<vector<float, 4> > : [" + f4 + "]va", "f(int)", { { "5" } } },
		{ "def f(int x) varray<vector<int, 4> > : makeVArray([x, 1, 2, 3]v, 2i64)", "f(int)", { { "5" } } },
		{ "def f(int x) varray<vector<float, 3> > : [[toFloat(x), 1.0f, 2.0f]v, [3.0f]v3]va", "f(int)", { { "5" } } },
		{ "def f(int x) varray<vector<double, 8> > : makeVArray(" + d8 + ", toInt64(x) - 3i64)", "f(int)", { { "5" } } },
		{ "def f(int x) varray<vector<float, 4> > : [" + f4 + "]va17", "f(int)", { { "5" } } },
		// Varrays in the stack frame.
		{ "def f(int x) float : let v = [[toFloat(x), 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f]v]va in e0(elem(v, 0i64)) + e7(elem(v, 0i64))",
			"f(int)", { { "5" } } },
		{ "def f(int x) float : let v = [" + f16 + ", [2.0f]v16]va in e15(elem(v, 0i64)) + e0(elem(v, 1i64))", "f(int)", { { "5" } } },
		{ "def f(int x) int64 : let a = [[" + d8 + ", \"ab\"]t, [" + d8 + ", \"c\"]t]va in length(elem(elem(a, 1i64), 1)) + toInt64(truncateToInt(e7(elem(elem(a, 0i64), 0))))",
			"f(int)", { { "5" } } },
		// Closures over a 64-byte vector, leaving their maker and not.
		{ "def mk(int x) !noinline function<int, double> : let v = " + d8 + " in \\(int y) -> e7(v) + e0(v) + toDouble(y)\n"
		  "def f(int x) double : mk(x)(1)",
			"f(int)", { { "5" } } },
		{ "def ap(function<int, double> g, int y) !noinline double : g(y)\n"
		  "def f(int x) double : let v = " + d8 + " in ap(\\(int y) -> e7(v) + e0(v) + toDouble(y), 1)",
			"f(int)", { { "5" } } },
		{ "def mk(int x) !noinline function<int, float> : let v = " + f16 + " in \\(int y) -> e15(v) + e0(v) + toFloat(y)\n"
		  "def f(int x) float : mk(x)(1)",
			"f(int)", { { "5" } } },
		{ "def ap(function<int, float> g, int y) !noinline float : g(y)\n"
		  "def f(int x) float : let v = " + f16 + " in ap(\\(int y) -> e15(v) + e0(v) + toFloat(y), 1)",
			"f(int)", { { "5" } } },
		// Over a 32-byte vector: the captured values stay at 32, the block is aligned to 32; two blocks in a row
		// cannot both be so aligned by chance.
		{ "def mk(int x) !noinline function<int, int> : let v = [x, 1, 2, 3, 4, 5, 6, 7]v in \\(int y) -> e7(v) + e0(v) + y\n"
		  "def f(int x) int : mk(x)(1)",
			"f(int)", { { "5" } } },
		{ "def mk(int x) !noinline function<int, int> : let v = [x, 1, 2, 3, 4, 5, 6, 7]v in \\(int y) -> e7(v) + e0(v) + y\n"
		  "def f(int x) int : let g = mk(x) h = mk(x + 1) in g(1) + h(2)",
			"f(int)", { { "5" } } },
		// A string captured beside a wide vector is read and released at the shifted place; a closure made inside
		// another reads the outer one's captured vector; fold calls a closure over one.
		{ "def mk(int x) !noinline function<int, int64> : let v = " + d8 + " s = toString(elem(\"abc\", toInt64(x) - 5i64)) in "
		  "\\(int y) -> length(s) + toInt64(truncateToInt(e7(v) + e0(v)) + y)\n"
		  "def f(int x) int64 : mk(x)(1)",
			"f(int)", { { "5" } }, nullptr, isolated_unchecked },
		{ "def mk(int x) !noinline function<int, function<int, double> > : let v = " + d8 + " in \\(int a) -> \\(int y) -> e7(v) + toDouble(a + y)\n"
		  "def f(int x) double : mk(x)(2)(1)",
			"f(int)", { { "5" } } },
		{ "def f(int x) double : let v = " + d8 + " in fold(\\(double acc, int i) double : acc + e7(v) + toDouble(i), [1, 2, 3]a, toDouble(x))",
			"f(int)", { { "5" } } },
		// A varray of closures above 16 elements (made by makeVArray), called from a returned varray.
		{ "def mk(int x) !noinline varray<function<int, int64> > : [\\(int y) -> toInt64(y + x)]va20\n"
		  "def f(int x) int64 : let a = mk(x) in elem(a, 19i64)(1)",
			"f(int)", { { "5" } }, nullptr, isolated_unchecked },
	};
	for(Program& p : programs)
		if(!p.options.skip_domain_checks)
			p.options = isolated;
	compareWithInterpreter(programs);
}

// A repeated varray literal holds one reference per slot at any length (above 16 elements makeVArray fills it and
// takes a reference for each slot, so the literal gives its own back), and makeVArray takes one for every counted
// object inside an aggregate element. Each maker returns a varray whose slots share one object; its count must be
// the number of slots. Read in a child process (which leaves the blocks to the end of the process): a count too
// low frees the object while slots still hold it.
TEST(JITProgramsTest, RepeatedVArrayElementsHoldOneReferencePerSlot)
{
	const std::string string_of_x = "let s = toString(elem(\"abc\", toInt64(x) - 5i64)) in ";
	const struct
	{
		std::string maker_body; // The result of mk(int x), with {n} for the count.
		const char* element_type; // Its first word is the object that all slots share.
	} kinds[] = {
		{ "[\\(int y) -> toInt64(y + x)]va{n}", "function<int, int64>" },
		{ "let v = [x, x]va in [v]va{n}", "varray<int>" },
		{ string_of_x + "[s]va{n}", "string" },
		{ string_of_x + "[[s, x]t]va{n}", "tuple<string, int>" },
		{ string_of_x + "makeVArray([s, x]t, {n}i64)", "tuple<string, int>" },
	};
	Options unchecked; // elem of a run-time index into a string.
	unchecked.skip_domain_checks = true;
	VirtualMachine::init();
	for(const auto& kind : kinds)
		for(int n : { 1, 16, 17, 20, 100 })
		{
			std::string body = kind.maker_body;
			body.replace(body.find("{n}"), 3, std::to_string(n));
			const std::string source = std::string("def mk(int x) !noinline varray<") + kind.element_type + " > : " + body;
			const FunctionSignature sig("mk", { new Int() });
			VirtualMachineRef vm;
			try
			{
				vm = new VirtualMachine(makeArgs(source, { sig }, true, unchecked));
			}
			catch(BaseException& e)
			{
				ADD_FAILURE() << source << "\n" << e.what();
				continue;
			}
			const TypeRef varray_type = vm->findDefinition(sig)->returnType();
			const HeapObjectLayout layout = varrayObjectLayout(*vm->llvm_module, *varray_type);
			typedef VirelRuntime::VArray* (*Fn)(int32_t);
			Fn mk = reinterpret_cast<Fn>(vm->getJittedFunction(sig));
			const std::string counts = runInChildProcess([&] {
				VirelRuntime::VArray* v = mk(5);
				int64_t* shared = nullptr;
				bool same = true;
				for(uint64_t i = 0; i < v->num_elems; ++i)
				{
					int64_t* object = *reinterpret_cast<int64_t**>(reinterpret_cast<uint8_t*>(v) + layout.payload_offset + i * layout.elem_size);
					same = same && (!shared || object == shared);
					shared = object;
				}
				std::string text = std::to_string(v->num_elems) + " slots, " + (same ? "one object" : "several objects");
				if(shared)
					text += ", " + std::to_string(*shared) + " references";
				return text;
			});
			EXPECT_EQ(counts, std::to_string(n) + " slots, one object, " + std::to_string(n) + " references") << source;
		}

	// As filed: a varray of 20 closures made by a maker and called from it gives the interpreter's value and leaves
	// no block behind (the allocator's count is not kept under the sanitizers, whose leak check covers it).
	const std::string source = "def mk(int x) !noinline varray<function<int, int64> > : [\\(int y) -> toInt64(y + x)]va20\n"
							   "def f(int x) int64 : let a = mk(x) in elem(a, 19i64)(1)";
	const FunctionSignature sig("f", { new Int() });
	VirtualMachineRef vm = new VirtualMachine(makeArgs(source, { sig }, true, unchecked));
	typedef int64_t (*Fn)(int32_t);
	Fn f = reinterpret_cast<Fn>(vm->getJittedFunction(sig));
	EXPECT_EQ(f(5), 6);
	const size_t in_use = mallinfo2().uordblks;
	for(int i = 0; i < 200; ++i)
		f(5);
	if(in_use != 0)
	{
		EXPECT_LT(mallinfo2().uordblks, in_use + 4096);
	}
}
