// Virel programs compiled without native code: each either fails with its exact message at its position, or
// its entry function evaluates through the interpreter to the expected value for every row of arguments.

#include "lang/ast/LetBlock.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"
#include "lang/vm/VirtualMachine.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

using namespace Virel;

namespace
{

TypeRef parseTypeName(const std::string& s)
{
	if(s == "int") return new Int(32, true);
	if(s == "int64") return new Int(64, true);
	if(s == "int16") return new Int(16, true);
	if(s == "uint") return new Int(32, false);
	if(s == "uint64") return new Int(64, false);
	if(s == "float") return new Float();
	if(s == "double") return new Double();
	if(s == "bool") return new Bool();
	ADD_FAILURE() << "unknown type " << s;
	return new Int(32, true);
}

// "f(int, float)" -> signature.
FunctionSignature parseSig(const std::string& text)
{
	const size_t open = text.find('(');
	FunctionSignature sig;
	sig.name = text.substr(0, open);
	std::string rest = text.substr(open + 1, text.size() - open - 2);
	std::stringstream ss(rest);
	std::string part;
	while(std::getline(ss, part, ','))
	{
		while(!part.empty() && part[0] == ' ')
			part.erase(0, 1);
		if(!part.empty())
			sig.param_types.push_back(parseTypeName(part));
	}
	return sig;
}

ValueRef parseValue(const Type& t, const std::string& s)
{
	switch(t.kind)
	{
	case Type::IntKind: return new IntValue(std::stoll(s), static_cast<const Int&>(t).is_signed);
	case Type::FloatKind: return new FloatValue(std::stof(s));
	case Type::DoubleKind: return new DoubleValue(std::stod(s));
	case Type::BoolKind: return new BoolValue(s == "true");
	default: ADD_FAILURE() << "unsupported argument type"; return ValueRef();
	}
}

std::string formatValue(const ValueRef& v)
{
	if(v.isNull())
		return "null";
	char buf[64];
	switch(v->value_kind)
	{
	case Value::IntValueKind: return std::to_string(static_cast<const IntValue&>(*v).value);
	case Value::FloatValueKind: std::snprintf(buf, sizeof(buf), "%.9g", static_cast<const FloatValue&>(*v).value); return std::string(buf) + "f";
	case Value::DoubleValueKind: std::snprintf(buf, sizeof(buf), "%.17g", static_cast<const DoubleValue&>(*v).value); return buf;
	case Value::BoolValueKind: return static_cast<const BoolValue&>(*v).value ? "true" : "false";
	case Value::StringValueKind: return "\"" + static_cast<const StringValue&>(*v).value + "\"";
	case Value::CharValueKind: return "'" + static_cast<const CharValue&>(*v).value + "'";
	case Value::VectorValueKind:
	case Value::TupleValueKind:
	case Value::ArrayValueKind:
	{
		const std::vector<ValueRef>& e = v->value_kind == Value::VectorValueKind ? static_cast<const VectorValue&>(*v).e
			: (v->value_kind == Value::TupleValueKind ? static_cast<const TupleValue&>(*v).e : static_cast<const ArrayValue&>(*v).e);
		std::string s = "[";
		for(size_t i = 0; i < e.size(); ++i)
			s += (i ? ", " : "") + formatValue(e[i]);
		return s + (v->value_kind == Value::VectorValueKind ? "]v" : (v->value_kind == Value::TupleValueKind ? "]t" : "]a"));
	}
	case Value::StructureValueKind:
	{
		std::string s = "{";
		const std::vector<ValueRef>& f = static_cast<const StructureValue&>(*v).fields;
		for(size_t i = 0; i < f.size(); ++i)
			s += (i ? ", " : "") + formatValue(f[i]);
		return s + "}";
	}
	default: return "value of kind " + std::to_string(v->value_kind);
	}
}

VMConstructionArgs makeArgs(const std::string& source, const FunctionSignature& entry)
{
	VMConstructionArgs args;
	args.buildLLVMCode = false;
	args.source_buffers.push_back(new SourceBuffer("prog", source));
	args.entry_point_sigs.push_back(entry);
	return args;
}

// Evaluates the entry definition through the interpreter for one row of argument texts.
std::string evaluate(VirtualMachine& vm, const FunctionSignature& sig, const std::vector<std::string>& arg_texts)
{
	const FunctionDefinitionRef def = vm.findDefinition(sig);
	if(def.isNull())
		return "entry point not found";
	InterpreterState state;
	for(size_t i = 0; i < arg_texts.size(); ++i)
		state.argument_stack.push_back(parseValue(*sig.param_types[i], arg_texts[i]));
	state.func_args_start.push_back(0);
	try
	{
		return formatValue(def->invoke(state));
	}
	catch(BaseException& e)
	{
		return "eval error: " + e.what();
	}
}

struct EvalCase
{
	const char* source;
	const char* entry;
	std::vector<std::pair<std::vector<std::string>, std::string>> rows; // Arguments -> expected value.
};

struct ErrorCase
{
	const char* source;
	const char* message; // Exact.
	const char* marked; // The source text at the error's position.
};

void runEvalCases(const std::vector<EvalCase>& cases)
{
	for(const EvalCase& c : cases)
	{
		const FunctionSignature sig = parseSig(c.entry);
		try
		{
			VirtualMachine vm(makeArgs(c.source, sig));
			for(const auto& row : c.rows)
				EXPECT_EQ(evaluate(vm, sig, row.first), row.second) << c.source;
		}
		catch(BaseException& e)
		{
			ADD_FAILURE() << c.source << "\nfailed to compile: " << e.messageWithPosition();
		}
	}
}

void runErrorCases(const std::vector<ErrorCase>& cases)
{
	for(const ErrorCase& c : cases)
	{
		try
		{
			VirtualMachine vm(makeArgs(c.source, FunctionSignature("f", {})));
			ADD_FAILURE() << c.source << "\ncompiled without error";
		}
		catch(ExceptionWithPosition& e)
		{
			EXPECT_EQ(e.what(), c.message) << c.source;
			const std::string marked = e.position().buffer.nonNull() ? e.position().buffer->source().substr(e.position().char_index, e.position().len) : "<no position>";
			EXPECT_EQ(marked, c.marked) << c.source << "\n" << e.what();
		}
		catch(BaseException& e)
		{
			EXPECT_EQ(e.what(), c.message) << c.source;
			EXPECT_STREQ("<no position>", c.marked) << c.source;
		}
	}
}

} // namespace

TEST(VirelProgramsTest, Literals)
{
	runEvalCases({
		{ "def f() int : 42", "f()", { { {}, "42" } } },
		{ "def f() int64 : 5i64", "f()", { { {}, "5" } } },
		{ "def f() uint : 7u", "f()", { { {}, "7" } } },
		{ "def f() float : 1.5f", "f()", { { {}, "1.5f" } } },
		{ "def f() double : 1.5", "f()", { { {}, "1.5" } } },
		{ "def f() bool : true", "f()", { { {}, "true" } } },
		{ "def f() float : 3", "f()", { { {}, "3f" } } }, // Promoted by the declared return type.
		{ "def f() double : 3", "f()", { { {}, "3" } } },
		{ "def f() vector<float, 3> : [1, 2.5f, 3]v", "f()", { { {}, "[1f, 2.5f, 3f]v" } } },
		{ "def f() vector<int, 2> : [7]v2", "f()", { { {}, "[7, 7]v" } } },
		{ "def f() tuple<int, float> : [1, 2.0f]t", "f()", { { {}, "[1, 2f]t" } } },
		{ "def f() array<int, 3> : [4]a3", "f()", { { {}, "[4, 4, 4]a" } } },
		// Hexadecimal literals are bit patterns of their type's width.
		{ "def f() int : 0xFFFF0000", "f()", { { {}, "-65536" } } },
		{ "def f() int : 0x80000000 + 1", "f()", { { {}, "-2147483647" } } },
		{ "def f() int16 : 5i16 + 32767i16", "f()", { { {}, "-32764" } } },
		{ "def f() uint64 : 0u64 - 1u64", "f()", { { {}, "-1" } } }, // All bits set.
		{ "def f() double : 1.5d + 2.0", "f()", { { {}, "3.5" } } },
		{ "def f() string : \"ab\"", "f()", { { {}, "\"ab\"" } } },
		{ "def f() char : 'x'", "f()", { { {}, "'x'" } } },
		{ "def f() varray<int> : [1, 2]va", "f()", {} },
	});
}

TEST(VirelProgramsTest, ArithmeticAndNarrowing)
{
	runEvalCases({
		{ "def f(int x, int y) int : x + y * 2 - 1", "f(int, int)", { { { "3", "4" }, "10" }, { { "-3", "1" }, "-2" } } },
		{ "def f(float x) float : x * 2 + 0.5f", "f(float)", { { { "1.25" }, "3f" } } },
		{ "def f(double x) double : x * 3", "f(double)", { { { "0.5" }, "1.5" } } },
		// 32-bit ints wrap at 32 bits, folded or not.
		{ "def f(int x) int : x + 1", "f(int)", { { { "2147483647" }, "-2147483648" } } },
		{ "def f() bool : (2147483647 + 1) > 0", "f()", { { {}, "false" } } },
		{ "def f(int x) int : x * 65536 * 65536", "f(int)", { { { "3" }, "0" } } },
		{ "def f(int64 x) int64 : x + 1i64", "f(int64)", { { { "2147483647" }, "2147483648" } } },
		{ "def f(uint x) uint : x - 1u", "f(uint)", { { { "0" }, "4294967295" } } },
		{ "def f() vector<float, 2> : [1.0f, 2.0f]v + [0.5f, 0.25f]v", "f()", { { {}, "[1.5f, 2.25f]v" } } },
		{ "def f() vector<float, 2> : 3.0f * [1.0f, 2.0f]v", "f()", { { {}, "[3f, 6f]v" } } },
		{ "def f(int x) int : -x", "f(int)", { { { "-2147483648" }, "-2147483648" }, { { "5" }, "-5" } } },
	});
}

TEST(VirelProgramsTest, ComparisonsIfLetAndBooleans)
{
	runEvalCases({
		{ "def f(int x) bool : x < 3", "f(int)", { { { "2" }, "true" }, { { "3" }, "false" } } },
		{ "def f(uint x) bool : x > 1u", "f(uint)", { { { "4294967295" }, "true" } } }, // Unsigned order.
		{ "def f(float x) bool : x != x", "f(float)", { { { "nan" }, "true" }, { { "1" }, "false" } } },
		{ "def f() bool : true < false", "f()", { { {}, "false" } } },
		{ "def f(int x) int : if x > 0 then 1 else 2", "f(int)", { { { "5" }, "1" }, { { "-5" }, "2" } } },
		{ "def f(int x) int : x > 0 ? x : -x", "f(int)", { { { "-7" }, "7" } } },
		{ "def f(float x) float : if x > 0.0f then 1 else 2.5f", "f(float)", { { { "1" }, "1f" } } },
		{ "def f(int x) int : let a = x + 1 b = a * 2 in a + b", "f(int)", { { { "1" }, "6" } } },
		{ "def f(int x) int : let x = 2 in x", "f(int)", { { { "9" }, "2" } } },
		{ "def f(int x) int : let a, b = [x, x + 1]t in a * b", "f(int)", { { { "3" }, "12" } } },
		{ "def f(int x) float : let float y = 3 in y", "f(int)", { { { "0" }, "3f" } } },
		{ "def f() bool : let n = 0.0f / 0.0f in n != n", "f()", { { {}, "true" } } }, // Folded like compiled code: NaN != NaN.
		{ "def f() bool : let n = 0.0 / 0.0 in n == n || n < n", "f()", { { {}, "false" } } },
		{ "struct P { int a }\ndef op_eq(P p, P q) bool : p.a == q.a\ndef f(int x) bool : P(x) == P(3)", "f(int)", { { { "3" }, "true" }, { { "4" }, "false" } } },
		{ "def f(bool a, bool b) bool : a && !b || false", "f(bool, bool)", { { { "true", "false" }, "true" }, { { "true", "true" }, "false" } } },
	});
}

TEST(VirelProgramsTest, DivisionAndRangeProofs)
{
	runEvalCases({
		{ "def f(int x) int : x / 2", "f(int)", { { { "7" }, "3" }, { { "-7" }, "-3" } } },
		{ "def f(int x, int y) int : if y > 0 then x / y else 0", "f(int, int)", { { { "7", "2" }, "3" }, { { "7", "0" }, "0" } } },
		{ "def f(int x, int y) int : if y != 0 && x > 0 then x / y else 0", "f(int, int)", { { { "8", "-2" }, "-4" } } },
		{ "def f(int x, int y) int : if y >= 1 && y < 10 then x / y else 0", "f(int, int)", { { { "9", "3" }, "3" } } },
		{ "def f(uint x, uint y) uint : if y > 0u then x / y else 0u", "f(uint, uint)", { { { "4294967295", "2" }, "2147483647" } } },
		{ "def f(float x) float : x / 0.0f", "f(float)", { { { "1" }, "inff" } } },
		{ "def f() vector<float, 2> : [2.0f, 4.0f]v / 2.0f", "f()", { { {}, "[1f, 2f]v" } } },
		{ "def f() bool : \"ab\" != \"ac\"", "f()", { { {}, "true" } } },
		{ "def f(int x) int : 12 & 10 | 1 ^ 4", "f(int)", { { { "0" }, "13" } } },
		{ "def f(int x) int : x >> 1", "f(int)", { { { "-8" }, "-4" } } },
		{ "def f(uint x) uint : x >> 1u", "f(uint)", { { { "4294967288" }, "2147483644" } } },
		{ "def f(int x) int : 1 << 31", "f(int)", { { { "0" }, "-2147483648" } } },
	});
	runErrorCases({
		{ "def f(int x, int y) int : x / y", "Failed to prove divisor is != 0.", "/" },
		{ "def f(int x) int : x / 0", "Integer division by zero.", "/" },
		{ "def f(int x, int y) int : if y < 5 then x / y else 0", "Failed to prove divisor is != 0.", "/" },
		{ "def f(int x, int y) int : if x > 0 then x / y else 0", "Failed to prove divisor is != 0.", "/" },
		{ "def f(int x, int y) int : if y != 0 then x / y else 0", "Failed to prove division is not -2147483648 / -1.  (INT_MIN / -1)", "/" },
		{ "def f(int64 x, int64 y) int64 : if y != 0i64 then x / y else 0i64", "Failed to prove division is not -9223372036854775808 / -1.  (INT_MIN / -1)", "/" },
		{ "def f() int : -2147483648 / -1", "Failed to prove division is not -2147483648 / -1.  (INT_MIN / -1)", "/" },
		// The divisor's width decides: 4294967296 does not fit a 32-bit int at all.
		{ "def f(int x) int : x / 4294967296", "Int literal 4294967296 does not fit in type int.", "4294967296" },
		{ "def f(int x) int : x << 32", "left shift by value >= bit width", "<<" },
		{ "def f(int x) int : x >> -1", "right shift by negative value.", ">>" },
		{ "def f(int16 x, int16 y) int16 : x / y", "invalid num bits", "<no position>" },
	});
}

TEST(VirelProgramsTest, CallsClosuresGenericsAndOverloads)
{
	runEvalCases({
		{ "def g(int x) int : x * 3\ndef f(int x) int : g(x) + 1", "f(int)", { { { "2" }, "7" } } },
		// Int literal arguments retry as double first, then float.
		{ "def g(double x) double : x * 2.0\ndef f(int x) double : g(3)", "f(int)", { { { "0" }, "6" } } },
		{ "def g(float x) float : x\ndef g(double x) double : x\ndef f(int x) double : g(1)", "f(int)", { { { "0" }, "1" } } },
		{ "def g(float x) float : x * 2.0f\ndef f(int x) float : g(3)", "f(int)", { { { "0" }, "6f" } } },
		// An argument of a non-function type does not hide a global function.
		{ "def h(float x) float : x + 1.0f\ndef f(float h, float x) float : h(x)", "f(float, float)", { { { "5", "2" }, "3f" } } },
		{ "def g(double a, double b) double : a - b\ndef f(int x) double : g(2, 3)", "f(int)", { { { "0" }, "-1" } } },
		// Closures capture variables of the enclosing function.
		{ "def f(int x) int : let g = \\(int y) : x + y in g(10)", "f(int)", { { { "5" }, "15" } } },
		{ "def apply(function<int, int> h, int v) int : h(v)\ndef f(int x) int : apply(\\(int y) : y * x, 4)", "f(int)", { { { "3" }, "12" } } },
		{ "def sq(int x) int : x * x\ndef f(int x) int : let h = sq in h(x)", "f(int)", { { { "6" }, "36" } } },
		// A captured variable read while a call's earlier arguments are already evaluated.
		{ "def g2(int a, int b) !noinline int : a * 10 + b\ndef f(int x) int : let h = \\(int z) !noinline : g2(1, x) in h(0)", "f(int)", { { { "5" }, "15" } } },
		// Inlined callees whose bodies hold closures are rebound at the call site.
		{ "def g(int y) int : let h = \\(int z) : z + y in h(1)\ndef f(int x) int : g(x) * 2 + g(x + 1)", "f(int)", { { { "3" }, "13" } } },
		{ "def f(int x) int : let a = x * 2 in (\\(int z) : let b = \\(int w) : w + a + z in b(1))(5)", "f(int)", { { { "1" }, "8" } } },
		// Generic functions are instantiated per argument type.
		{ "def twice<T>(T x) T : x + x\ndef f(int x) int : twice(x)", "f(int)", { { { "21" }, "42" } } },
		{ "def twice<T>(T x) T : x + x\ndef f(float x) float : twice(x)", "f(float)", { { { "1.25" }, "2.5f" } } },
		// Structures: constructors, field access, operator overloads.
		{ "struct P { int a, int b }\ndef op_add(P p, P q) P : P(p.a + q.a, p.b + q.b)\ndef f(int x) int : let s = P(x, 2) + P(1, x) in s.a * s.b", "f(int)",
			{ { { "3" }, "20" } } },
		// A constant structure expression folds into a constructor call.
		{ "struct P { int a, int b }\ndef op_add(P p, P q) P : P(p.a + q.a, p.b + q.b)\ndef f(int x) int : (P(1, 2) + P(3, 4)).b * x", "f(int)", { { { "2" }, "12" } } },
		{ "struct P { int a }\ndef op_lt(P p, P q) bool : p.a < q.a\ndef f(int x) bool : P(x) < P(2)", "f(int)", { { { "1" }, "true" }, { { "2" }, "false" } } },
		{ "struct P { int a }\ndef op_unary_minus(P p) P : P(-p.a)\ndef f(int x) int : (-P(x)).a", "f(int)", { { { "4" }, "-4" } } },
		{ "def f(int x) int : elem([x, 2]t, 1) + e1([3, 4]v)", "f(int)", { { { "0" }, "6" } } },
		// Named constants are visible after their definition.
		{ "k = 40\ndef f(int x) int : x + k + 2", "f(int)", { { { "0" }, "42" } } },
		{ "float k = 2\ndef f(float x) float : x * k", "f(float)", { { { "1.5" }, "3f" } } },
	});
}

TEST(VirelProgramsTest, BindingAndTypeErrors)
{
	runErrorCases({
		{ "def f(int x) int : y", "No such function, function argument, named constant or let definition 'y'.", "y" },
		{ "def f(int x) int : let a = a + 1 in a", "Variable 'a' is in a let expression with the same name", "a" },
		{ "def g(int x) int : x\ndef g(float x) float : x\ndef f(int x) int : let h = g in 1", "Ambiguous binding for variable 'g': multiple functions with name.", "g" },
		{ "def f(float x) float : nosuch(x)", "Failed to find function 'nosuch(float)'.", "nosuch" },
		{ "def nosuch(int x) int : x\ndef f(float x) float : nosuch(x)", "Failed to find function 'nosuch(float)'.\nOther functions with the same name: \nnosuch(int)\n", "nosuch" },
		{ "def f(int x) int : k\nk = 3", "No such function, function argument, named constant or let definition 'k'.", "k" },
		{ "def f(int x, float y) float : x + y", "AdditionExpression: Binary operator '+' not defined for types 'int' and 'float'", "+" },
		{ "def f(int x, int64 y) int : x - y", "SubtractionExpression: Binary operator '-' not defined for types 'int' and 'int64'", "-" },
		{ "def f(float x) float : x / 0", "Binary operator '/' not defined for types 'float' and 'int'.", "/" },
		{ "def f(int x) int : if x then 1 else 2", "First argument to if expression must have bool type.", "x" },
		{ "def f(bool x) int : if x then 1 else 2.5", "Second and third arguments to if expression must have same type.", "1" },
		{ "def f(int x) bool : x < 2.5", "Comparison operand types must be the same.  Left operand type: int, right operand type: double.", "<" },
		{ "def f(uint x) uint : -x", "Unary minus not defined for unsigned type 'uint'.", "-" },
		{ "def f(int x) bool : !x", "Type '" "int' does not define logical negation operator '!'.", "!" },
		{ "def f(int x) bool : 1 && true", "First child does not have boolean type.", "&&" },
		{ "def f(int64 x) int64 : x << 1", "Binary operator '<<' not defined for types 'int64' and 'int'", "<<" },
		{ "def f(int x) int : let float y = 16777217 in x", "Type error for let 'y': Computed return type 'int' is not equal to the declared return type 'float'.", "float" },
		{ "def f(int x) int : let a, b = x in a", "Type error for let with destructuring assignment.  Value expression must have tuple type.", "a" },
		{ "def f(int x) int : let a, b = [1, 2, 3]t in a", "Number of let vars must equal num elements in tuple.", "a" },
		{ "def f() int : 3000000000", "Int literal 3000000000 does not fit in type int.", "3000000000" },
		{ "def f() uint : -1u", "Int literal -1 does not fit in type uint.", "-1u" },
		{ "def f() vector<float, 3> : [1, 2.5f, 16777217]v", "Vector element did not have required type float.", "16777217" },
		{ "def f(int x) int : elem([x, 2]t, 2)", "Second argument to tuple elem() function is out of range.", "elem" },
		{ "def f() array<int, 2> : [1, 2.0]a", "Array element 1 did not have required type int.", "[" },
		{ "def f(int x) vector<double, 2> : [x, 1.0]v", "Vector element did not have required type double.", "x" },
		{ "def f() vector<bool, 2> : [true, false]v", "Vector types can only contain float, double or int elements.", "[" },
		// Every int literal argument changes together: g(double, int) is not found for g(2, 3).
		{ "def g(double a, int b) double : a\ndef f() double : g(2, 3)", "Failed to find function 'g(int, int)'.\nOther functions with the same name: \ng(double, int)\n", "g" },
		// A local name that is not a function makes the call one through a value.
		{ "def f(float x) float : let h = 1.0f in h(x)", "expression did not have function type.", "h" },
		{ "def f(int x) int : elem([x, 2]t, x)", "Second arg to elem(tuple, i) must be constant", "elem" },
		{ "def f(int x) float : e2([1.0f, 2.0f]v)", "eN function has N >= vector size.", "e2" },
		{ "def f(vector<float, 4> a, vector<float, 8> b) vector<float, 4> : a + b",
			"AdditionExpression: Binary operator '+' not defined for types 'vector<float, 4>' and 'vector<float, 8>'", "+" },
		{ "def f(vector<float, 4> a) vector<float, 4> : a + 1.0f", "AdditionExpression: Binary operator '+' not defined for types 'vector<float, 4>' and 'float'.", "+" },
		{ "def f(string a) string : a - a", "SubtractionExpression: Binary operator '-' not defined for types 'string' and 'string'.", "-" },
		{ "def f(float a, float b) float : a & b", " Binary operator '&' not defined for types 'float' and 'float'.", "&" },
		{ "def f(string a) bool : a < a", "Type 'string' does not define comparison operators.", "<" },
		{ "struct P { int a }\ndef f(int x) bool : P(x) < P(2)", "Failed to find function 'op_lt(P, P)'.", "<" },
		{ "double k = 2\ndef f() double : k", "Type error for named constant 'k': Computed return type 'int' is not equal to the declared return type 'double'.", "double" },
		{ "def f(array<int, 2> a) array<int, 2> : update(a, 0, 1.0f)", "Invalid argument types for update.", "update" },
		{ "def f(int x) int : e0([1, 2]v, x)", "eN() functions must take one argument.  (While trying to find function e0(vector<int, 2>, int))", "e0" },
		{ "def f() float : 16777217", "Type error for function 'f()': Computed return type 'int' is not equal to the declared return type 'float'.", "f" },
	});
}

TEST(VirelProgramsTest, FunctionDefinedLaterIsRefused)
{
	const std::string src = "def f(int x) int : g(x)\ndef g(int x) int : x";
	try
	{
		VirtualMachine vm(makeArgs(src, FunctionSignature("f", { new Int() })));
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		const std::string msg = e.what();
		const std::string prefix = "Tried to refer to a function defined later: g(int)\nprog, line 1:\n";
		const std::string suffix = "\ntried to call function defined later: ";
		EXPECT_EQ(msg.substr(0, prefix.size()), prefix);
		ASSERT_GE(msg.size(), suffix.size());
		EXPECT_EQ(msg.substr(msg.size() - suffix.size()), suffix);
		EXPECT_NE(e.position().char_index, 0u); // At the later definition.
	}
}

TEST(VirelProgramsTest, InliningRenamesClashingLetNamesAndPruningDropsTheCallee)
{
	const std::string src = "def g(int y) int : let x = y * 2 in x + 1\ndef f(int x) int : g(x) + x";
	const FunctionSignature sig("f", { new Int() });
	VirtualMachine vm(makeArgs(src, sig));
	const FunctionDefinitionRef f = vm.findDefinition(sig);
	ASSERT_TRUE(f.nonNull());
	EXPECT_NE(f->sourceString().find("x_0"), std::string::npos) << f->sourceString();
	EXPECT_TRUE(vm.findDefinition(FunctionSignature("g", { new Int() })).isNull());
	EXPECT_EQ(evaluate(vm, sig, { "3" }), "10");
}

TEST(VirelProgramsTest, UnusedLetsAndConstantIfsAreRemoved)
{
	const FunctionSignature sig("f", { new Int() });
	VirtualMachine vm(makeArgs("def f(int x) int : let unused = x * 7 in if 1 < 2 then x + 1 else x", sig));
	EXPECT_EQ(vm.findDefinition(sig)->body->sourceString(), "(x + 1)");
}

TEST(VirelProgramsTest, CallNestingIsLimited)
{
	const auto chain = [](int depth) {
		std::string src = "def g0(int x) !noinline int : x\n";
		for(int i = 1; i <= depth; ++i)
			src += "def g" + std::to_string(i) + "(int x) !noinline int : g" + std::to_string(i - 1) + "(x)\n";
		return src + "def f(int x) int : g" + std::to_string(depth) + "(x)\n";
	};
	const FunctionSignature sig("f", { new Int() });
	{
		VirtualMachine vm(makeArgs(chain(990), sig));
		EXPECT_EQ(evaluate(vm, sig, { "5" }), "5");
	}
	{
		VirtualMachine vm(makeArgs(chain(1005), sig));
		EXPECT_EQ(evaluate(vm, sig, { "5" }), "eval error: Function call level too deep, aborting.");
	}
}

TEST(VirelProgramsTest, CompileTimeEvaluationIsBounded)
{
	// Folding g30(1) would take 2^31 calls.
	std::string src = "def g0(int x) !noinline int : x\n";
	for(int i = 1; i <= 30; ++i)
		src += "def g" + std::to_string(i) + "(int x) !noinline int : g" + std::to_string(i - 1) + "(x) + g" + std::to_string(i - 1) + "(x)\n";
	src += "def f() int : g30(1)\n";
	try
	{
		VirtualMachine vm(makeArgs(src, FunctionSignature("f", {})));
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(e.what(), "Compile-time evaluation stopped after " + std::to_string(InterpreterState::DEFAULT_MAX_STEPS) + " steps.");
	}
}

TEST(VirelProgramsTest, BuiltInsFromTheFactory)
{
	runEvalCases({
		{ "def f(float x) float : sqrt(x) + pow(x, 2.0f) + abs(-1.0f) + floor(1.5f)", "f(float)", { { { "4" }, "20f" } } },
		{ "def f(double x) double : sqrt(x)", "f(double)", { { { "2.25" }, "1.5" } } },
		{ "def f(int x) float : toFloat(x) * 0.5f", "f(int)", { { { "3" }, "1.5f" } } },
		{ "def f(int x) double : toReal(x)", "f(int)", { { { "3" }, "3" } } },
		{ "def f(float x) int : truncateToInt(x)", "f(float)", { { { "-2.75" }, "-2" } } },
		{ "def f(int x) int64 : toInt64(x) * 4294967296i64", "f(int)", { { { "2" }, "8589934592" } } },
		{ "def f(float x) float : dot([x, 1.0f]v, [2.0f, 3.0f]v) + dot1([x, 1.0f]v, [2.0f, 3.0f]v)", "f(float)", { { { "1" }, "7f" } } },
		{ "def f(int x) vector<int, 2> : min([x, 5]v, [3, x]v)", "f(int)", { { { "4" }, "[3, 4]v" } } },
		{ "def f(int x) vector<int, 3> : shuffle([x, 10]v, [1, 0, 1]v)", "f(int)", { { { "7" }, "[10, 7, 10]v" } } },
		{ "def f(float x) bool : floatNaN() == floatNaN()", "f(float)", { { { "0" }, "false" } } },
		{ "def f(int x) int64 : length([x, x, x]a)", "f(int)", { { { "0" }, "3" } } },
	});
	runErrorCases({
		{ "def f(vector<int, 2> v, vector<int, 2> m) vector<int, 2> : shuffle(v, m)", "Second arg to shuffle must be constant", "shuffle" },
		{ "def f(int x) int : toInt32(x)", "Failed to find function 'toInt32(int)'.", "toInt32" },
		{ "def f(int64 x) int : toInt32(x)", "Failed to prove toInt32() argument is in-bounds.", "toInt32" },
		{ "def f() int : toInt32(2147483648i64)", "Value 2147483648 was out of domain of toInt32().", "toInt32" },
	});
	runEvalCases({
		{ "def f(int64 x) int : if x >= 0i64 && x < 100i64 then toInt32(x) else 0", "f(int64)", { { { "42" }, "42" } } },
	});
}

TEST(VirelProgramsTest, CollectionsAndTheirBoundsProofs)
{
	runEvalCases({
		{ "def f(int i) int : if i >= 0 && i < 3 then elem([10, 20, 30]a, i) else 0", "f(int)", { { { "2" }, "30" }, { { "3" }, "0" } } },
		{ "def f(int i) int : elem([10, 20, 30]a, 1)", "f(int)", { { { "0" }, "20" } } },
		{ "def f(int x) bool : [x, 1]a == [x, 1]a", "f(int)", { { { "5" }, "true" } } },
		{ "struct P { int a }\ndef f(int x) bool : P(x) != P(1)", "f(int)", { { { "1" }, "false" }, { { "2" }, "true" } } },
		// Two maps of one signature keep their own functions.
		{ "def f(int x) int : let a = map(\\(int v) : v + 1, [1, 2]a) b = map(\\(int v) : v * 10, [1, 2]a) in elem(a, 1) + elem(b, 1)", "f(int)",
			{ { { "0" }, "23" } } },
		{ "def add(int s, int v) int : s + v\ndef f(int x) int : fold(add, [1, 2, 3]a, x)", "f(int)", { { { "10" }, "16" } } },
		{ "def f(int x) int : fold(\\(int s, int v) : s * v + x, [x, 2, 3]a, 1)", "f(int)", { { { "2" }, "32" } } },
	});
	runErrorCases({
		{ "def f(int x) int : elem([10, 20, 30]a, 3)", "Constant index with value 3 was out of bounds of array type __constant array<int, 3>", "elem" },
		{ "def f(int i) int : elem([10, 20, 30]a, i)", "Failed to prove elem() argument is in-bounds.", "elem" },
		{ "def f(int i) int : if inBounds([1, 2]a, i) then 0 else elem([10, 20, 30]a, i)", "Failed to prove elem() argument is in-bounds.", "elem" },
		{ "def f(int x) varray<int> : makeVArray(x, 3)", "second argument to makeVArray() must have type int64.", "makeVArray" },
		{ "def f(int x) array<int, 2> : map(\\(int a, int b) : a, [1, 2]a)", "Function argument to map must take one argument.", "map" },
	});
}

TEST(VirelProgramsTest, IterateThatNeverStopsIsBoundedInTheInterpreter)
{
	// Function values are never folded, so the program compiles; evaluating it stops at the step budget.
	const std::string src = "def step(int s, int i) tuple<int, bool> : [s + 1, true]t\ndef f() int : iterate(step, 0)\n";
	const FunctionSignature sig("f", {});
	VirtualMachine vm(makeArgs(src, sig));
	EXPECT_EQ(evaluate(vm, sig, {}), "eval error: Compile-time evaluation stopped after " + std::to_string(InterpreterState::DEFAULT_MAX_STEPS) + " steps.");
}

TEST(VirelProgramsTest, StandardLibraryCompilesAndEvaluates)
{
	std::string stdlib;
	{
		const SourceBufferRef buffer = SourceBuffer::loadFromDisk(std::string(NEBULITH_SOURCE_DIR) + "/data/virel_stdlib.txt");
		stdlib = buffer->source();
	}
	runEvalCases({
		{ (stdlib + "\ndef f(double x) double : let p = vec2(x, 4.0) - vec2(0.0, 0.0) in length(-p) + (p * 2.0).x\n").c_str(), "f(double)",
			{ { { "3" }, "11" } } },
	});
}

TEST(VirelProgramsTest, ConstantSubtreesFoldIntoLiterals)
{
	const struct
	{
		const char* source;
		const char* body;
	} cases[] = {
		{ "def f() int : 1 + 2 * 3", "7" },
		{ "def f() bool : (2147483647 + 1) > 0", "false" },
		{ "def f() float : 2.0f * 3.0f", "6.f" },
		{ "def f() float : let a = 2.0f * 3.0f in a", "6.f" },
		{ "struct P { int a, int b }\ndef op_add(P p, P q) P : P(p.a + q.a, p.b + q.b)\ndef f() P : P(1, 2) + P(3, 4)", "P(4, 6)" },
		{ "def f() int : 7 / 0 + 1", "" }, // Not folded: reported by the domain checks instead.
	};
	for(const auto& c : cases)
	{
		try
		{
			VirtualMachine vm(makeArgs(c.source, FunctionSignature("f", {})));
			EXPECT_EQ(vm.findDefinition(FunctionSignature("f", {}))->body->sourceString(), c.body) << c.source;
		}
		catch(ExceptionWithPosition& e)
		{
			EXPECT_EQ(std::string(c.body), "") << c.source;
			EXPECT_EQ(e.what(), "Integer division by zero.");
		}
	}
}

TEST(VirelProgramsTest, IntLiteralRetriesFloatFirstWhenAsked)
{
	const std::string src = "def g(float x) float : x\ndef g(double x) double : x * 2.0\ndef f() bool : g(1) == 1.0f";
	VMConstructionArgs args = makeArgs(src, FunctionSignature("f", {}));
	args.int_literal_to_double_first = false;
	VirtualMachine vm(args);
	EXPECT_EQ(vm.findDefinition(FunctionSignature("f", {}))->body->sourceString(), "true");
	// Double first (the default) would not type-check: g(1) is then a double.
	try
	{
		VirtualMachine vm_double_first(makeArgs(src, FunctionSignature("f", {})));
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(e.what(), "Comparison operand types must be the same.  Left operand type: double, right operand type: float.");
	}
}

TEST(VirelProgramsTest, FreshNamesForInlinedLets)
{
	std::unordered_set<std::string> names{ "x" };
	EXPECT_EQ(makeFreshName("x", names), "x_0");
	for(int i = 0; i < 10; ++i)
		names.insert("x_" + std::to_string(i));
	EXPECT_EQ(makeFreshName("x", names), "x_11"); // From the set's size on.
	for(int i = 111; i < 211; ++i) // With x and x_0 to x_9 the set then holds 111 names: x_111 to x_210 are all taken.
		names.insert("x_" + std::to_string(i));
	EXPECT_THROW(makeFreshName("x", names), BaseException);
}

TEST(VirelProgramsTest, InliningDecisions)
{
	const struct
	{
		const char* source;
		bool call_remains;
		const char* value_for_2;
	} cases[] = {
		{ "def g(int x) int : x + 1\ndef f(int x) int : g(x) * g(x)", false, "9" }, // Small: inlined at every call.
		{ "def g(int x) int : x + x + x + x + x + x + x + x + x + x + x\ndef f(int x) int : g(x) - g(x)", true, "0" }, // Complexity 21, two calls.
		{ "def g(int x) int : x + x + x + x + x + x + x + x + x + x + x\ndef f(int x) int : g(x) - 1", false, "21" }, // One call.
		{ "def g(int x) !noinline int : x * 3\ndef h(int y) int : y + y\ndef f(int x) int : h(g(x))", true, "12" }, // Expensive argument used twice.
		{ "def h(int y) int : y + y\ndef f(int x) int : h(e0([x, 1]v))", false, "4" }, // A cheap built-in argument.
	};
	const FunctionSignature sig("f", { new Int() });
	for(const auto& c : cases)
	{
		VirtualMachine vm(makeArgs(c.source, sig));
		const std::string body = vm.findDefinition(sig)->body->sourceString();
		const bool has_call = body.find("g(") != std::string::npos || body.find("h(") != std::string::npos;
		EXPECT_EQ(has_call, c.call_remains) << c.source << "\n" << body;
		EXPECT_EQ(evaluate(vm, sig, { "2" }), c.value_for_2) << c.source;
	}
}

TEST(VirelProgramsTest, TimeAndSpaceBoundsOfCalls)
{
	const FunctionSignature sig("f", { new Int() });
	VirtualMachine vm(makeArgs("def g(int x) !noinline int : x + 1\ndef f(int x) int : g(x) * 2", sig));
	const ASTNodeRef body = vm.findDefinition(sig)->body;
	GetTimeBoundParams time_params;
	EXPECT_EQ(body->getTimeBound(time_params), 6u); // (g's body 3 + its argument 1) + the literal 1 + the product 1.
	EXPECT_EQ(time_params.steps, 1u);
	GetSpaceBoundParams space_params;
	const GetSpaceBoundResults space = body->getSpaceBound(space_params);
	EXPECT_EQ(space.stack_space, 8u); // The callee's return address; ints and the call's frame (not built) add nothing.
	EXPECT_EQ(space.heap_space, 0u);

	GetTimeBoundParams tight;
	tight.max_bound_computation_steps = 0;
	try
	{
		body->getTimeBound(tight);
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(e.what(), "Too many steps when computing time bound.");
	}

	// A call of an external whose time is unbounded.
	VMConstructionArgs args = makeArgs("def f(string s) int64 : length(s)", FunctionSignature("f", { new String() }));
	VirtualMachine vm2(args);
	GetTimeBoundParams params2;
	try
	{
		vm2.findDefinition(FunctionSignature("f", { new String() }))->body->getTimeBound(params2);
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(e.what(), "Could not bound time for external function length(string)");
	}
}

// The declared type of a let holds whether or not folding replaces its uses by literals, and named constants
// type-check by their declared types: a program compiles, and means the same, with folding on and off.
TEST(VirelProgramsTest, DeclaredTypesHoldWithAndWithoutFolding)
{
	const std::vector<EvalCase> cases = {
		{ "def f(float y) float : let float x = 7 in x / 2 + y", "f(float)", { { { "0" }, "3.5f" }, { { "1" }, "4.5f" } } },
		{ "def f() double : let double x = 3 in x / 2", "f()", { { {}, "1.5" } } },
		{ "def f() float : let float x = 7 a = x / 2 in a * 2", "f()", { { {}, "7f" } } },
		{ "def f(double y) double : let double x = 1 in x / 4 + y", "f(double)", { { { "0" }, "0.25" } } },
	};
	for(const bool fold : { true, false })
		for(const EvalCase& c : cases)
		{
			const FunctionSignature sig = parseSig(c.entry);
			VMConstructionArgs args = makeArgs(c.source, sig);
			args.do_constant_folding = fold;
			try
			{
				VirtualMachine vm(args);
				for(const auto& row : c.rows)
					EXPECT_EQ(evaluate(vm, sig, row.first), row.second) << c.source << (fold ? " (folded)" : " (not folded)");
			}
			catch(BaseException& e)
			{
				ADD_FAILURE() << c.source << (fold ? " (folded)" : " (not folded)") << "\nfailed to compile: " << e.messageWithPosition();
			}
		}
}

TEST(VirelProgramsTest, FoldedConstantsKeepTheirTypes)
{
	// Each program fails with the same message whether or not folding replaces the constant by its value first.
	const std::vector<std::pair<const char*, const char*>> cases = {
		{ "int k = 2\ndef f(float x) float : x * k", "MulExpression: Binary operator '*' not defined for types 'float' and 'int'" },
		{ "k = 2\ndef f(double x) double : x + k", "AdditionExpression: Binary operator '+' not defined for types 'double' and 'int'" },
		{ "int k = 2\ndef f(int64 x) int64 : x - k", "SubtractionExpression: Binary operator '-' not defined for types 'int64' and 'int'" },
		{ "k = 2\ndef f(float x) float : x * (k + 1)", "MulExpression: Binary operator '*' not defined for types 'float' and 'int'" },
	};
	for(const bool fold : { true, false })
		for(const auto& c : cases)
		{
			VMConstructionArgs args = makeArgs(c.first, FunctionSignature("f", {}));
			args.do_constant_folding = fold;
			try
			{
				VirtualMachine vm(args);
				ADD_FAILURE() << c.first << (fold ? " (folded)" : " (not folded)") << " compiled";
			}
			catch(BaseException& e)
			{
				EXPECT_EQ(e.what(), c.second) << c.first << (fold ? " (folded)" : " (not folded)");
			}
		}
}

// Compile-time evaluation has a memory budget beside its step budget: huge collections stop folding and the
// interpreter with a clear message at the call instead of exhausting memory or aborting.
TEST(VirelProgramsTest, CompileTimeEvaluationHasAMemoryBudget)
{
	const std::string message = "Compile-time evaluation needs more than " + std::to_string(InterpreterState::DEFAULT_MAX_MEMORY >> 20) +
		" MB of memory.";
	runErrorCases({ { "def f() int64 : length([1]a400000000)", message.c_str(), "[" } });
	const std::string eval_error = "eval error: " + message;
	runEvalCases({
		{ "def f() int64 : length(makeVArray(1.0, 9223372036854775807i64))", "f()", { { {}, eval_error } } },
		{ "def f() int64 : length(makeVArray(1.0, 40000000i64))", "f()", { { {}, eval_error } } },
		{ "def f() int64 : length(makeVArray(1.0, 4000i64))", "f()", { { {}, "4000" } } },
		{ "def step(string s, int i) tuple<string, bool> : [concatStrings(s, s), true]t\n"
		  "def f() int64 : length(iterate(step, \"ab\"))", "f()", { { {}, eval_error } } },
		{ "def f() int : elem(map(\\(int x) int : x + 1, [1]a9000000), 0)", "f()", { { {}, eval_error } } },
	});
}

namespace
{

// "let c0 = x c1 = c0 + 1 ... c(n-1) = c(n-2) + (n-1)", with one clause's value replaced.
std::string longLetClauses(int n, int replaced = -1, const std::string& replacement = "")
{
	std::string s = "let c0 = x";
	for(int i = 1; i < n; ++i)
		s += " c" + std::to_string(i) + " = " + (i == replaced ? replacement : "c" + std::to_string(i - 1) + " + " + std::to_string(i));
	return s;
}

} // namespace

// Let blocks of many clauses: a use binds to the earlier clause of its name only, through nested blocks, closures
// and functions inlined twice; later clauses and the clause's own names stay out of reach.
TEST(VirelProgramsTest, LongLetBlocksBindLikeShortOnes)
{
	// c_i = x + i(i+1)/2; g(a, b) = a + 39b; h(c20) = 3x + 990; g(c3, x) = 40x + 6; g(x, c5) = 40x + 585.
	std::string g = "def g(int a, int b) int : let t0 = a";
	for(int i = 1; i < 40; ++i)
		g += " t" + std::to_string(i) + " = t" + std::to_string(i - 1) + " + b";
	g += " in t39\n";
	const std::string program = g + "def f(int x) int : " + longLetClauses(40, 30, "let c5 = 100 in c5 + c29 - 100 + 30") +
		" h = \\(int y) -> y + c39 + x in h(c20) + g(c3, x) + g(x, c5)";
	runEvalCases({ { program.c_str(), "f(int)", { { { "2" }, "1747" }, { { "-1" }, "1498" } } } });

	const std::string later = "def f(int x) int : " + longLetClauses(40, 10, "c20") + " in c39";
	const std::string own = "def f(int x) int : " + longLetClauses(40, 35, "c35 + 1") + " in c39";
	runErrorCases({
		{ later.c_str(), "No such function, function argument, named constant or let definition 'c20'.", "c20" },
		{ own.c_str(), "Variable 'c35' is in a let expression with the same name", "c35" },
	});
}
