#pragma once

// Random well-typed Virel programs for comparing the interpreter with compiled code. A program is made from its
// result type downwards, so every expression has the type its context asks for, over every kind of type the
// language has: ints of each width and signedness, float, double, bool, char, strings, vectors of 2, 3, 4, 8 and
// 16 elements, arrays, varrays, tuples, structures and functions (closures nested up to four deep, passed,
// returned, stored in containers, with and without !noinline).
//
// Every program defines three entry points of one int argument that reduce the root value to scalars:
//   digestInts(int x) int64, digestFloats(int x) float, digestDoubles(int x) double
// Programs terminate (no recursion), stay inside every collection's bounds by construction (they are built with
// domain checks off, since varray indices cannot be proven), and keep floating-point values exact (small dyadic
// numbers under +, - and multiplication or division by powers of two), so fast-math and the interpreter's
// reciprocal division give the same values and comparisons of them cannot flip. Integer arithmetic wraps alike in
// both; right shifts and divisions are kept to the cases where signed and unsigned readings agree.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Virel
{

struct GeneratedProgram
{
	uint64_t seed;
	std::string source;
	int32_t argument; // The value of x for the entry points.
	int deepest_closure; // How deep anonymous functions nest in it (1: one not inside another).
};

class RandomProgramGenerator
{
public:
	explicit RandomProgramGenerator(uint64_t seed);

	GeneratedProgram generate();

	// A type of a generated program: its kind and its members.
	struct GenType
	{
		enum Kind
		{
			IntKind,
			FloatKind,
			DoubleKind,
			BoolKind,
			CharKind,
			StringKind,
			VectorKind,
			ArrayKind,
			VArrayKind,
			TupleKind,
			StructKind,
			FunctionKind
		};
		Kind kind;
		int bits = 32; // Ints.
		bool is_signed = true; // Ints.
		int count = 0; // Vector width, array length.
		std::vector<std::shared_ptr<const GenType>> members; // Element; tuple or field types; function arguments then result.
		std::string name; // Structures.

		std::string text() const;
	};
	typedef std::shared_ptr<const GenType> TypePtr;

private:
	struct Variable
	{
		std::string name;
		TypePtr type;
	};
	typedef std::vector<Variable> Scope;

	uint64_t below(uint64_t n) { return n ? rng() % n : 0; }
	bool chance(int percent) { return (int)below(100) < percent; }
	std::string freshName(const char* prefix) { return prefix + std::to_string(++names_made); }

	TypePtr intType(int bits, bool is_signed);
	TypePtr scalarType();
	TypePtr randomType(int depth);
	TypePtr vectorElementType();
	TypePtr structType(const std::vector<TypePtr>& fields);

	std::string expr(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	std::string leaf(const TypePtr& t, const Scope& scope, int closure_depth);
	std::string literal(const TypePtr& t);
	std::string intExpr(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	std::string floatExpr(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	std::string boolExpr(int depth, const Scope& scope, int closure_depth);
	std::string construct(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	// named: a top-level function (map and fold take only functions known when the program is built).
	std::string function(const TypePtr& t, int depth, const Scope& scope, int closure_depth, bool named = false);
	std::string fromContainer(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	std::string callHelper(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	std::string callClosure(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	std::string letBlock(const TypePtr& t, int depth, const Scope& scope, int closure_depth);
	std::string stackWriter();

	enum class Digest
	{
		Ints,
		Floats,
		Doubles
	};
	bool holds(const TypePtr& t, Digest d) const;
	std::string digestCall(const TypePtr& t, Digest d, const std::string& value);

	std::mt19937_64 rng;
	int names_made = 0;
	int deepest_closure = 0;
	int budget = 0; // Expression nodes left for the program.
	std::vector<std::string> structs; // Structure definitions, written first.
	std::vector<std::string> defs; // Function definitions.
	std::vector<TypePtr> struct_types;
	std::map<std::string, std::string> digest_names; // "<digest>:<type text>" -> function name.
	std::string stack_writer; // Name of the function that fills a large stack varray, once made.
};

} // namespace Virel
