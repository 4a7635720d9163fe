// The OpenCL C text of whole programs: section layout, built-in text by the switches, reserved words, which types
// and definitions are written, the forms of the nodes, and constructs refused at emission. Whether the text runs
// and computes what the JIT computes is checked on the device by the program tables (OpenCLTestHarness.h).

#include "lang/vm/VirtualMachine.h"

#include "OpenCLTestHarness.h"
#include "lang/frontend/ExternalFunction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Virel;

namespace
{

// The code is only meaningful while error is empty; emission that throws may leave it empty or
// half filled.
struct Result
{
	OpenCLCode code;
	std::string error; // Empty when emission succeeded.
};

// Compiles source as a single buffer and returns its OpenCL text. set_up runs after the defaults
// are in place, so it can change any argument. The machine is constructed inside the try as well,
// so a BaseException thrown while the program is still being read ends up in error too, not just
// one from emission.
Result emit(const std::string& source, const std::vector<FunctionSignature>& entries, const std::function<void(VMConstructionArgs&)>& set_up = nullptr,
	const std::vector<TypeRef>& extra_tuples = {})
{
	// Reached on every call, many times in one process, so init has to bear repetition.
	VirtualMachine::init();
	VMConstructionArgs args;
	args.buildLLVMCode = false;
	args.source_buffers.push_back(new SourceBuffer("prog", source));
	args.entry_point_sigs = entries;
	if(set_up)
		set_up(args);
	Result r;
	try
	{
		VirtualMachine vm(args);
		vm.buildOpenCLCode(r.code, extra_tuples);
	}
	catch(BaseException& e)
	{
		r.error = e.what();
	}
	return r;
}

FunctionSignature intSig(const char* name, size_t n = 1)
{
	return FunctionSignature(name, std::vector<TypeRef>(n, new Int(32, true)));
}

// The search moves on by one character, so overlapping matches count separately: "aa" occurs twice
// in "aaa".
size_t count(const std::string& s, const std::string& part)
{
	size_t n = 0;
	for(size_t i = s.find(part); i != std::string::npos; i = s.find(part, i + 1))
		++n;
	return n;
}

// The text of the top-level definitions section.
std::string topLevelDefs(const OpenCLCode& code)
{
	// Throws std::out_of_range when the heading is missing, as substr then starts at npos, so
	// error should be checked before this is called.
	return code.function_code.substr(code.function_code.find("\n// Top level defs:\n"));
}

} // namespace

TEST(OpenCLCodeTest, SectionsInOrderWithAndWithoutComments)
{
	const Result r = emit("struct S { int a, float b }\ndef f(int x) int : S(x, 1.0f).a", { intSig("f") });
	ASSERT_EQ(r.error, "");
	EXPECT_EQ(r.code.struct_def_code.find("// OpenCL structure definitions for Virel structs and tuples, from VirtualMachine::buildOpenCLCode()\n"), 0u);
	const std::string& f = r.code.function_code;
	EXPECT_EQ(f.find("\n// Constructor code:\n // Constructor OpenCL code, from VirtualMachine::buildOpenCLCode()\n// Constructor for S\n"), 0u);
	// Position of the previous heading. Because each search starts at the beginning, order is only
	// proved by comparing with it, and after the loop it points at the top-level section.
	size_t last = 0;
	for(const char* heading : { "\n// Built-in func code:\n// Virel built-in functions \n", "// End Virel built-in functions\n\n// File-scope code:\nint f_int_(const int x);\n",
			"\n// File-scope func defs:\n", "\n// Top level defs:\nint f_int_(const int x)\n{\n\treturn S_int__float_(x, 1.f).a;\n}\n\n" })
	{
		const size_t at = f.find(heading);
		ASSERT_NE(at, std::string::npos) << heading << "\n" << f;
		EXPECT_GT(at, last) << heading;
		last = at;
	}
	EXPECT_EQ(f.substr(last), "\n// Top level defs:\nint f_int_(const int x)\n{\n\treturn S_int__float_(x, 1.f).a;\n}\n\n");

	const Result quiet = emit("struct S { int a, float b }\ndef f(int x) int : S(x, 1.0f).a", { intSig("f") }, [](VMConstructionArgs& a) { a.emit_comments = false; });
	EXPECT_EQ(quiet.code.struct_def_code, "typedef struct S\n{\n\tint a;\n\tfloat b;\n} S;\n\n");
	// Section headings remain with comments switched off, but the line naming the structure goes:
	// the constructor follows at once.
	EXPECT_EQ(quiet.code.function_code.find("\n// Constructor code:\n // Constructor OpenCL code, from VirtualMachine::buildOpenCLCode()\nS S_int__float_("), 0u);
	EXPECT_EQ(emit("def f(int x) int : x", { intSig("f") }, [](VMConstructionArgs& a) { a.emit_comments = false; }).code.struct_def_code, "");
}

TEST(OpenCLCodeTest, BuiltInTextFollowsTheSwitches)
{
	struct Case
	{
		bool real_is_double, double_support, printf_calls, asserts;
		std::vector<const char*> present, absent;
	};
	// nan((uint)0) is the float overload and nan((ulong)0) the double one, so the argument's width
	// follows real. With printf calls off the print functions still exist and return x, and
	// doVirelAssert keeps an empty body, so calls to them still compile. In the last case real is
	// double without double support, and then the real functions are left out together with every
	// mention of double.
	const std::vector<Case> cases = {
		{ false, true, true, false, { "float toReal_int_(int x) { return (float)x; }\n", "float realNaN__() { return nan((uint)0); }\n", "double doubleNaN__()",
			"printf((__constant char *)\"%1.7f\\n\", x); return x;", "double print_double_(double x) { printf(" }, { "NOTE:", "virelAssert" } },
		{ true, true, false, true, { "double toReal_int_(int x) { return (double)x; }\n", "double realNaN__() { return nan((ulong)0); }\n",
			"// NOTE: printf calls have been disabled as emit_opencl_printf_calls vm arg is false.\nfloat print_bool_(bool x) { return x; }\n",
			"// NOTE: printf calls have been disabled as emit_opencl_printf_calls vm arg is false.\ndouble print_double_(double x) { return x; }\n",
			"#define virelAssert(expr) doVirelAssert(expr, #expr, __FILE__, __LINE__)\n\n// NOTE: printf calls have been disabled as emit_opencl_printf_calls vm arg is false.\n"
			"inline void doVirelAssert(bool val, const __constant char* message, const __constant char* file, unsigned int line) {}\n" },
			{ "printf(" } },
		{ true, false, true, true, { "float floatNaN__() { return nan((uint)0); }\n", "printf((__constant char *)\"!!! virel assert failed: %s, file %s, line %i\\n\", message, file, line);" },
			{ "toReal_int_", "realNaN__", "double" } },
	};
	for(const Case& c : cases)
	{
		const Result r = emit("def f(int x) int : x", { intSig("f") }, [&](VMConstructionArgs& a) {
			a.real_is_double = c.real_is_double;
			a.opencl_double_support = c.double_support;
			a.emit_opencl_printf_calls = c.printf_calls;
			a.emit_in_bound_asserts = c.asserts;
		});
		const std::string& f = r.code.function_code;
		// Cutting out the section keeps the program's own text and the other sections from
		// satisfying or spoiling a search.
		const std::string built_in = f.substr(f.find("// Virel built-in functions"), f.find("// End Virel built-in functions") - f.find("// Virel built-in functions"));
		for(const char* p : c.present)
			EXPECT_NE(built_in.find(p), std::string::npos) << p << "\n" << built_in;
		for(const char* p : c.absent)
			EXPECT_EQ(built_in.find(p), std::string::npos) << p << "\n" << built_in;
	}
}

TEST(OpenCLCodeTest, ReservedWordsAreRenamedButFunctionNamesNeedNot)
{
	// Parameters and let variables get the suffix where their name is reserved. The function
	// kernel needs none, because its parameter types become part of the name and kernel_int__int_
	// is no keyword.
	const Result r = emit("def kernel(int float4, int global) !noinline int : float4 + global\ndef f(int ITER_DEPTH) int : let size_t = ITER_DEPTH * 2 in kernel(size_t, ITER_DEPTH)",
		{ intSig("f") }, [](VMConstructionArgs& a) { a.do_constant_folding = false; });
	ASSERT_EQ(r.error, "");
	const std::string defs = topLevelDefs(r.code);
	EXPECT_NE(defs.find("int kernel_int__int_(const int float4_MODIFIED_, const int global_MODIFIED_)\n{\n\treturn (float4_MODIFIED_ + global_MODIFIED_);\n}\n"), std::string::npos) << defs;
	EXPECT_NE(defs.find("int f_int_(const int ITER_DEPTH_MODIFIED_)"), std::string::npos) << defs;
	EXPECT_NE(defs.find("\t\tint size_t_MODIFIED_ = (ITER_DEPTH_MODIFIED_ * 2);\n"), std::string::npos) << defs;
}

// A tuple that is a structure's field is defined before the structure and gets no constructor; a tuple met only in
// the program or the extra list gets its definition and constructor once.
TEST(OpenCLCodeTest, TupleDefinitionsAndConstructors)
{
	const TypeRef int_float = new TupleType({ new Int(32, true), new Float() });
	const TypeRef float_int = new TupleType({ new Float(), new Int(32, true) });
	const TypeRef bool_bool = new TupleType({ new Bool(), new Bool() });
	// float_int comes from both h and the extra list, and bool_bool only from the list but twice,
	// so a count of one below proves that duplicates are merged.
	const Result r = emit("struct S { tuple<int, float> t, int a }\n"
						  "def g(int x) tuple<int, float> : [x, 1.0f]t\n"
						  "def h(int x) !noinline tuple<float, int> : [1.0f, x]t\n"
						  "def f(int x) int : S(g(x), 2).a + elem(h(x), 1)",
		{ intSig("f") }, nullptr, { float_int, bool_bool, bool_bool });
	ASSERT_EQ(r.error, "");
	const std::string& s = r.code.struct_def_code;
	EXPECT_EQ(count(s, "} tuple_int__float_;\n"), 1u);
	// S holds the tuple by value, and C needs a field's type complete before the structure that
	// contains it.
	EXPECT_LT(s.find("} tuple_int__float_;\n"), s.find("typedef struct S\n"));
	EXPECT_EQ(count(s, "} tuple_float__int_;\n"), 1u);
	EXPECT_EQ(count(s, "} tuple_bool__bool_;\n"), 1u);
	const std::string& f = r.code.function_code;
	EXPECT_EQ(count(f, "tuple_int__float__cnstr("), 0u);
	EXPECT_EQ(count(f, "tuple_float__int_ tuple_float__int__cnstr(const float field_0, const int field_1)"), 0u); // Scalars are not pointers.
	EXPECT_EQ(count(f, "tuple_float__int_ tuple_float__int__cnstr("), 1u);
	EXPECT_EQ(count(f, "tuple_bool__bool_ tuple_bool__bool__cnstr("), 1u);
}

TEST(OpenCLCodeTest, ExternalsBuiltInsGenericsAndAnonymousFunctions)
{
	const TypeRef pair = new TupleType({ new Int(32, true), new Int(32, true) });
	const Result r = emit("def twice<T>(T x) T : x + x\n"
						  "def f(int x) int : elem(pairOf(x), 0) + twice(x) + iterate(\\(int s, int i) : [s + x, i < 3]t, 0)",
		{ intSig("f") }, [&](VMConstructionArgs& a) {
			a.do_constant_folding = false;
			// Both function pointers are null, which is enough here because the program is turned
			// into text and never run.
			a.external_functions.push_back(new ExternalFunction(nullptr, nullptr, FunctionSignature("pairOf", { new Int(32, true) }), pair, 1, 0, 0));
		});
	ASSERT_EQ(r.error, "");
	// The external is not written, but its tuple result is defined.
	EXPECT_NE(r.code.struct_def_code.find("} tuple_int__int_;\n"), std::string::npos);
	EXPECT_NE(r.code.function_code.find("tuple_int__int_ tuple_int__int__cnstr("), std::string::npos);
	const std::string defs = topLevelDefs(r.code);
	// The const of a parameter list marks a definition; a call such as pairOf_int_(x) does not
	// match.
	EXPECT_EQ(defs.find("pairOf_int_(const"), std::string::npos);
	EXPECT_EQ(defs.find("elem_"), std::string::npos);
	EXPECT_EQ(defs.find("twice_T_"), std::string::npos);
	// The anonymous function comes last, taking its captured-variable structure, which struct_def_code defines.
	const size_t anon = defs.rfind("(const int s, const int i, const ");
	ASSERT_NE(anon, std::string::npos) << defs;
	EXPECT_GT(anon, defs.find("int f_int_("));
	EXPECT_NE(defs.find("_captured_var_struct* const cap_var_struct)\n{\n", anon), std::string::npos) << defs;
	EXPECT_NE(defs.find("(s + cap_var_struct->captured_var_0)", anon), std::string::npos) << defs;
	EXPECT_NE(r.code.struct_def_code.find("_captured_var_struct\n{\n\tint captured_var_0;\n}"), std::string::npos) << r.code.struct_def_code;
	// The loop function, and the captured values set before the call.
	EXPECT_NE(r.code.function_code.find("\t\tif(res.field_1 == false)\n\t\t\treturn res.field_0;\n\t\titeration++;\n\t\tstate = res.field_0;\n"), std::string::npos);
	EXPECT_NE(defs.find(".captured_var_0 = x;\n"), std::string::npos) << defs;
}

TEST(OpenCLCodeTest, NodeForms)
{
	struct Case
	{
		const char* source;
		const char* entry_text; // Expected in the top-level definitions.
	};
	// A let declares its result outside a block and assigns it inside, so the bindings stay local
	// and the return comes after. inBounds turns into two comparisons against the fixed length.
	// Constant indices into a vector become component names: e2 gives .s2, elem with 1 gives .s1,
	// and shuffle with 3 and 0 gives .s30. A one-element vector literal with a width is written as
	// a cast from a scalar, which fills all lanes.
	const std::vector<Case> cases = {
		{ "def f(int x) int : let a = x b = a + 2 in b", "\tint let_result_0;\n\t{\n\t\tint a = x;\n\t\tint b = (a + 2);\n\t\tlet_result_0 = b;\n\t}\n\treturn let_result_0;\n" },
		{ "def f(int x) int : if x > 0 then x else -x", "\treturn ((x > 0) ? x :  - x);\n" },
		{ "A = [1, 2, 3]a\ndef f(int x) int : if inBounds(A, x) then elem(A, x) else 0", "\treturn (((x >= 0) && (x < 3)) ? A[x] : 0);\n" },
		{ "def f(int x) float : e2([toFloat(x)]v4) + elem([1.0f, 2.0f]v, 1)", "((float4)(toFloat_int_(x))).s2" },
		{ "def f(int x) float : elem([1.0f, 2.0f]v + [0.5f]v2, 1)", "(((float2)(1.f, 2.f)) + ((float2)(0.5f))).s1" },
		{ "def f(int x) bool : x >= 3 && !(x == 5) || x < -1", "\treturn (((x >= 3) && !(x == 5)) || (x < -1));\n" },
		{ "def f(int x) int : (x << 2) ^ (x >> 1)", "((x << 2) ^ (x >> 1))" },
		{ "def f(int x) int : if inBounds([1, 2, 3, 4]v, x) then x else 0", "\treturn (((x >= 0) && (x < 4)) ? x : 0);\n" },
		{ "def f(int x) vector<int, 2> : shuffle([x, 1, 2, 3]v, [3, 0]v)", "((int4)(x, 1, 2, 3)).s30" },
	};
	for(const Case& c : cases)
	{
		// Folding could replace constant parts such as the sum of two literal vectors by their
		// value, and the operators searched for would be gone.
		const Result r = emit(c.source, { intSig("f") }, [](VMConstructionArgs& a) { a.do_constant_folding = false; });
		ASSERT_EQ(r.error, "") << c.source;
		const std::string defs = topLevelDefs(r.code);
		EXPECT_NE(defs.find(c.entry_text), std::string::npos) << c.source << "\n" << defs;
	}
	const Result arrays = emit("A = [1.5f, 2.0f]a\ndef f(int x) float : if inBounds([1, 2, 3]a, x) then elem(A, 1) + toFloat(elem([5]a3, x)) else 0.0f", { intSig("f") },
		[](VMConstructionArgs& a) { a.emit_in_bound_asserts = true; a.do_constant_folding = false; });
	const std::string& f = arrays.code.function_code;
	EXPECT_NE(f.find("\n// File-scope code:\n__constant float A[] = {1.5f, 2.f};\n"), std::string::npos) << f;
	// [5]a3 is written out as three equal elements. It takes number 0 although [1, 2, 3]a comes
	// earlier in the source, where inBounds needs just the length.
	EXPECT_NE(f.find("__constant int array_literal_0[] = {5, 5, 5};\n"), std::string::npos) << f;
	EXPECT_NE(f.find("virelAssert((x) >= 0 && (x) < 3);\n"), std::string::npos) << f;
	EXPECT_NE(f.find("A[1]"), std::string::npos) << f;
}

// Literal texts that C reads differently are written so that the device reads the same value.
TEST(OpenCLCodeTest, LiteralsThatNeedCare)
{
	struct Case
	{
		const char* source;
		const char* text;
	};
	// Folding stays on here, as it makes single literals out of the sums and products. 0u64 - 1u64
	// wraps to 2^64 - 1. In C, 2147483648 does not fit an int, so negating it would give a long;
	// -2147483647 - 1 keeps the type. 1.0e38f * 10 exceeds the largest float, about 3.4e38, and
	// INFINITY is a float constant, hence the cast for double.
	for(const Case& c : std::vector<Case>{
			{ "def f(int x) uint64 : 0u64 - 1u64", "return 18446744073709551615u;" },
			{ "def f(int x) uint64 : 9223372036854775807u64 + 1u64", "return 9223372036854775808u;" },
			{ "def f(int x) int : -2147483648", "return (-2147483647 - 1);" },
			{ "def f(int x) int64 : -9223372036854775808i64", "return (-9223372036854775807L - 1L);" },
			{ "def f(int x) float : 1.0e38f * 10.0f", "return INFINITY;" },
			{ "def f(int x) double : -1.0e308 * 10.0", "return (-(double)INFINITY);" },
			{ "def f(int x) float : 0.0f / 0.0f", "return nan((uint)0);" },
			{ "def f(int x) float : 3", "return 3.f;" } })
	{
		const Result r = emit(c.source, { intSig("f") });
		ASSERT_EQ(r.error, "") << c.source;
		EXPECT_NE(topLevelDefs(r.code).find(c.text), std::string::npos) << c.source << "\n" << topLevelDefs(r.code);
	}
}

// Every construct without an OpenCL form is refused when the text is made, with a message naming OpenCL C.
TEST(OpenCLCodeTest, ConstructsWithoutAnOpenCLFormAreRefused)
{
	struct Case
	{
		const char* source;
		const char* message;
	};
	// Messages that end in an open bracket stop before the argument types. A vector element is
	// picked by a component name such as .s1, so elem with a variable index into a vector cannot
	// be written, and an array literal holding x cannot become a __constant array, whose
	// initialisers must be constant.
	for(const Case& c : std::vector<Case>{
			{ "def f(int x) int64 : length(\"abc\") + toInt64(x)", "Error while emitting OpenCL C: strings have no OpenCL C form." },
			{ "def f(int x) int : elem(map(\\(int y) : y + x, [1, 2]a), 0)", "Error while emitting OpenCL C: map_0_(" },
			{ "def f(int x) int : fold(\\(int s, int v) : s + v, [x, 2]a, 0)", "Error while emitting OpenCL C: fold_0_(" },
			{ "def f(int x) int64 : length([x, 2]va)", "Error while emitting OpenCL C: length(varray<int>) has no OpenCL C form." },
			{ "def g(int y) int : y\ndef apply(function<int, int> h, int v) !noinline int : h(v)\ndef f(int x) int : apply(g, x)",
				"Error while emitting OpenCL C: type function<int, int> has no OpenCL C form." },
			{ "def f(int x) int : elem(update([1, 2, 3]a, 1, x), 1)", "Error while emitting OpenCL C: update(" },
			{ "def f(int x) float : if inBounds([1.0f, 2.0f]v, x) then elem([1.0f, 2.0f]v, x) else 0.0f", "Error while emitting OpenCL C: elem() function with 2nd arg that is not an Int literal." },
			{ "def f(int x) int : elem([x, 2]a, 0)", "Error while emitting OpenCL C: array literal elements must be constant." },
			{ "def f(int x) bool : [x, 2]v == [3, 2]v", "Error while emitting OpenCL C: __compare_equal(vector<int, 2>, vector<int, 2>) has no OpenCL C form." },
			{ "def f(int x) int : elem([1.0, 2.0]a, 0) > 1.0 ? 1 : 0", "Array literal must be of int or float type for OpenCL emission currently." },
			// The run-time library's functions exist for compiled code only.
			{ "def f(int x) int : codePoint('a') + x", "Error while emitting OpenCL C: codePoint(char) has no OpenCL C form." } })
	{
		// With folding on, a call on constants such as length("abc") could be gone before the
		// emitter sees it.
		const Result r = emit(c.source, { intSig("f") }, [](VMConstructionArgs& a) { a.do_constant_folding = false; });
		// Position 0 demands that the error begins with the message; an empty error gives npos and
		// fails too.
		EXPECT_EQ(r.error.find(c.message), 0u) << c.source << "\n" << r.error;
	}
}

// The device's compiler accepts the text under every choice of the switches (the program tables run with the
// defaults only).
TEST(OpenCLCodeTest, TextCompilesOnTheDeviceUnderEverySwitch)
{
	// Must come before devices[0] is read, since without a device that list may be empty.
	if(!OpenCLTestHarness::deviceAvailable())
		GTEST_SKIP() << "no OpenCL device";
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	const OpenCLDeviceRef device = runtime->devices[0];
	OpenCLContextRef context = new OpenCLContext(device->opencl_platform_id);
	// The four variants mix the switches instead of trying all combinations: variant 0 has
	// everything on, 1 makes real a float and drops comments, 2 drops double support and printf
	// calls, and 3 drops comments, printf calls and asserts.
	for(int variant = 0; variant < 4; ++variant)
	{
		// The entry signature of g has to name the type real stands for, so it follows
		// real_is_double: float in variant 1, double elsewhere.
		const Result r = emit("def g(real x) real : x * toReal(2)\n"
							  "def f(int x) float : if inBounds([1.5f, 2.0f, 3.0f]a, x) then elem([1.5f, 2.0f, 3.0f]a, x) + toFloat(x) else 0.0f",
			{ intSig("f"), FunctionSignature("g", { variant != 1 ? TypeRef(new Double()) : TypeRef(new Float()) }) }, [&](VMConstructionArgs& a) {
				a.emit_comments = variant % 2 == 0;
				a.emit_opencl_printf_calls = variant < 2;
				a.emit_in_bound_asserts = variant != 3;
				a.real_is_double = variant != 1;
				a.opencl_double_support = variant != 2;
			});
		ASSERT_EQ(r.error, "") << variant;
		const std::string source = std::string(variant != 2 ? "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\n" : "") + r.code.struct_def_code + "\n" +
			r.code.function_code + "\n__kernel void k(__global float* out) { out[0] = f_int_(1); }\n";
		std::string log;
		// Catching inside the loop lets the remaining variants build after one fails, with the log
		// and source printed for that one.
		try
		{
			OpenCLProgram::buildFromSource(source, context, { device }, "", log);
		}
		catch(Lumerin::Exception& e)
		{
			ADD_FAILURE() << "variant " << variant << ": " << e.what() << "\n" << log << "\n" << source;
		}
	}
}
