/*
 * Writes the text of a random, typed program in which root(x) computes a value of a random type
 * and three digest functions reduce that value to an int64, a float and a double. generate picks
 * the type and calls expr, which recurses through the other methods; each returns the text of an
 * expression of the wanted type, built from the variables in the given scope. Structs and
 * top-level functions arising on the way are collected in structs and defs and written out before
 * the source is complete. The random draws and the budget are shared by the whole recursion, so
 * adding or moving a draw changes the programs that seeds stand for. Nothing clears the collected
 * definitions, so an object serves for one program.
 */
#include "RandomProgramGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Virel
{

typedef RandomProgramGenerator::GenType GenType;
typedef RandomProgramGenerator::TypePtr TypePtr;

namespace
{
// Closes a type's bracket; a blank keeps two closing brackets from lexing as a shift.
std::string closed(const std::string& s) { return s + (s.back() == '>' ? " >" : ">"); }
}

// The text is also the identity of a type: leaf finds matching variables by it and digestCall
// finds existing digest functions by it. A struct gives only its name, so two structs with the
// same fields remain different types.
std::string GenType::text() const
{
	switch(kind)
	{
	case IntKind: return std::string(is_signed ? "int" : "uint") + (bits == 32 ? "" : std::to_string(bits));
	case FloatKind: return "float";
	case DoubleKind: return "double";
	case BoolKind: return "bool";
	case CharKind: return "char";
	case StringKind: return "string";
	// Vectors and arrays end in a number before the bracket, so they need no closed(). A tuple of
	// a varray does and gives "tuple<varray<int> >".
	case VectorKind: return "vector<" + members[0]->text() + ", " + std::to_string(count) + ">";
	case ArrayKind: return "array<" + members[0]->text() + ", " + std::to_string(count) + ">";
	case VArrayKind: return closed("varray<" + members[0]->text());
	case StructKind: return name;
	case TupleKind:
	case FunctionKind:
	{
		std::string s = kind == TupleKind ? "tuple<" : "function<";
		for(size_t i = 0; i < members.size(); ++i)
			s += (i ? ", " : "") + members[i]->text();
		return closed(s);
	}
	}
	return "?";
}

namespace
{

// Leaves the width and signedness at the defaults of GenType, so integer types other than the
// default are made by intType or set by hand.
TypePtr make(GenType::Kind kind, std::vector<TypePtr> members = {}, int count = 0)
{
	auto t = std::make_shared<GenType>();
	t->kind = kind;
	t->members = std::move(members);
	t->count = count;
	return t;
}

const TypePtr int_type = [] { auto t = std::make_shared<GenType>(); t->kind = GenType::IntKind; return t; }();
const TypePtr int64_type = [] { auto t = std::make_shared<GenType>(); t->kind = GenType::IntKind; t->bits = 64; return t; }();
const TypePtr float_type = make(GenType::FloatKind);
const TypePtr double_type = make(GenType::DoubleKind);
const TypePtr bool_type = make(GenType::BoolKind);
const TypePtr char_type = make(GenType::CharKind);
const TypePtr string_type = make(GenType::StringKind);

// The suffix gives a literal its exact type: 5 is an int, 5u a uint, 5i64 an int64 and 5u16 a
// uint16.
std::string intSuffix(const GenType& t)
{
	if(t.bits == 32)
		return t.is_signed ? "" : "u";
	return (t.is_signed ? "i" : "u") + std::to_string(t.bits);
}

bool isFloat(const GenType& t) { return t.kind == GenType::FloatKind || t.kind == GenType::DoubleKind; }
std::string floatSuffix(const GenType& t) { return t.kind == GenType::FloatKind ? "f" : "d"; }

std::string paren(const std::string& s) { return "(" + s + ")"; }

} // namespace

RandomProgramGenerator::RandomProgramGenerator(uint64_t seed)
	: rng(seed * 0x9E3779B97F4A7C15ull + 12345)
{
}

TypePtr RandomProgramGenerator::intType(int bits, bool is_signed)
{
	auto t = std::make_shared<GenType>();
	t->kind = GenType::IntKind;
	t->bits = bits;
	t->is_signed = is_signed;
	return t;
}

TypePtr RandomProgramGenerator::scalarType()
{
	// Ten of the twelve draws name a type; the other two fall to the default, which makes int
	// twice as likely as any single other scalar.
	switch(below(12))
	{
	case 0: return intType(16, true);
	case 1: return intType(16, false);
	case 2: return intType(32, false);
	case 3: return intType(64, false);
	case 4: return int64_type;
	case 5: return float_type;
	case 6: return double_type;
	case 7: return bool_type;
	case 8: return char_type;
	case 9: return string_type;
	default: return int_type;
	}
}

TypePtr RandomProgramGenerator::vectorElementType()
{
	switch(below(6))
	{
	case 0: return int_type;
	case 1: return int64_type;
	case 2: return intType(32, false);
	case 3: return double_type;
	default: return float_type;
	}
}

// Makes a new struct on each call, even for fields seen before. Field names contain the struct's
// name, such as f0_S3, so they are unique in the program. The field types exist before the call,
// so any struct they use has already been added and the definitions come out in an order where
// each one uses only earlier ones.
TypePtr RandomProgramGenerator::structType(const std::vector<TypePtr>& fields)
{
	auto t = std::make_shared<GenType>();
	t->kind = GenType::StructKind;
	t->members = fields;
	t->name = freshName("S");
	std::string def = "struct " + t->name + " { ";
	for(size_t i = 0; i < fields.size(); ++i)
		def += (i ? ", " : "") + fields[i]->text() + " f" + std::to_string(i) + "_" + t->name;
	structs.push_back(def + " }");
	struct_types.push_back(t);
	return t;
}

TypePtr RandomProgramGenerator::randomType(int depth)
{
	// Each level passes depth - 1 on, so the nesting of types is bounded. Below the top level 30
	// in 100 draws also stop early at a scalar.
	if(depth <= 0 || chance(30))
		return scalarType();
	switch(below(7))
	{
	case 0:
	// With NARROW set in the environment, whatever its value, vectors have one element. The draw
	// for the width is then skipped too, so the same seed gives a different program.
	case 1: return make(GenType::VectorKind, { vectorElementType() }, (getenv("NARROW") ? 1 : std::vector<int>{ 2, 3, 4, 8, 16 }[below(5)]));
	// One to four elements, never none, so element 0 can be read without a test.
	case 2: return make(GenType::ArrayKind, { randomType(depth - 1) }, 1 + (int)below(4));
	case 3: return make(GenType::VArrayKind, { randomType(depth - 1) });
	case 4:
	{
		std::vector<TypePtr> m;
		for(int i = 0, n = 1 + (int)below(3); i < n; ++i)
			m.push_back(randomType(depth - 1));
		return make(GenType::TupleKind, m);
	}
	case 5:
	{
		std::vector<TypePtr> m;
		for(int i = 0, n = 1 + (int)below(3); i < n; ++i)
			m.push_back(randomType(depth - 1));
		return structType(m);
	}
	default:
	{
		// The last member is the result type and those before it are the parameters, of which
		// there are none to two. The other methods read function types by this layout.
		std::vector<TypePtr> m;
		for(int i = 0, n = (int)below(3); i < n; ++i)
			m.push_back(chance(70) ? scalarType() : randomType(depth - 1));
		m.push_back(randomType(depth - 1));
		return make(GenType::FunctionKind, m);
	}
	}
}

std::string RandomProgramGenerator::literal(const TypePtr& t)
{
	switch(t->kind)
	{
	case GenType::IntKind:
	{
		int64_t v;
		// For int16 this gives 32767, 32766 or 32765, and for uint16 65535 down to 65533. An
		// unsigned 64-bit type gets a fixed value that still fits the signed v.
		if(chance(10)) // Near the ends of the type's range, to make arithmetic wrap.
			v = t->is_signed ? (int64_t)((1ull << (t->bits - 1)) - 1 - below(3)) : (int64_t)(t->bits == 64 ? (int64_t)0x7FFFFFFFFFFFFFF0 : (int64_t)((1ull << t->bits) - 1 - below(3)));
		else
			v = t->is_signed ? (int64_t)below(41) - 20 : (int64_t)below(41);
		return std::to_string(v) + intSuffix(*t);
	}
	case GenType::FloatKind:
	case GenType::DoubleKind:
	{
		char buf[32];
		// Quarters from -8.00 to 8.00: two decimals write them in full and binary floating point
		// holds them exactly.
		std::snprintf(buf, sizeof(buf), "%.2f", ((int)below(65) - 32) / 4.0);
		return buf + floatSuffix(*t);
	}
	case GenType::BoolKind: return chance(50) ? "true" : "false";
	case GenType::CharKind: return std::string("'") + (char)('a' + below(26)) + "'";
	case GenType::StringKind:
	{
		// At least one letter, because character expressions and the string digest read element 0
		// without testing the length.
		std::string s;
		for(int i = 0, n = 1 + (int)below(4); i < n; ++i)
			s += (char)('a' + below(26));
		return "\"" + s + "\"";
	}
	default: return "";
	}
}

std::string RandomProgramGenerator::leaf(const TypePtr& t, const Scope& scope, int closure_depth)
{
	std::vector<const Variable*> matching;
	// Types are compared by text since equal types are often separate objects.
	const std::string text = t->text();
	for(const Variable& v : scope)
		if(v.type->text() == text)
			matching.push_back(&v);
	if(!matching.empty() && chance(60))
		return matching[below(matching.size())]->name;
	// A member of a variable in scope, so that closures read from the containers they capture.
	std::vector<std::string> members;
	for(const Variable& v : scope)
	{
		const GenType& vt = *v.type;
		for(size_t i = 0; i < vt.members.size(); ++i)
			if(vt.members[i]->text() == text)
				switch(vt.kind)
				{
				case GenType::VectorKind:
				// The index is drawn below the fixed element count, so it is in bounds when the
				// text is written.
				case GenType::ArrayKind: members.push_back("elem(" + v.name + ", " + std::to_string(below(vt.count)) + ")"); break;
				// Only index 0 is used, as the length of a varray is not part of its type and one
				// element is all that is guaranteed.
				case GenType::VArrayKind: members.push_back("elem(" + v.name + ", 0i64)"); break;
				case GenType::TupleKind: members.push_back("elem(" + v.name + ", " + std::to_string(i) + ")"); break;
				case GenType::StructKind: members.push_back(v.name + ".f" + std::to_string(i) + "_" + vt.name); break;
				// The members of a function type are its parameters and result, which cannot be
				// read from the value.
				default: break;
				}
	}
	if(!members.empty() && chance(60))
		return members[below(members.size())];
	// Relies on the enumerators up to StringKind being the scalar kinds, since literal gives an
	// empty text for the others.
	if(t->kind <= GenType::StringKind)
		return literal(t);
	// With depth 0 construct calls leaf again for the members. Each round works on a smaller type,
	// so this ends even when the budget is spent.
	return construct(t, 0, scope, closure_depth);
}

// A value of a composite type from its members' expressions.
std::string RandomProgramGenerator::construct(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	// While depth remains, members are full expressions; at 0 they are leaves. Each call draws
	// anew, so the elements of one container differ.
	const auto sub = [&](const TypePtr& m) { return depth > 0 ? expr(m, depth - 1, scope, closure_depth) : leaf(m, scope, closure_depth); };
	switch(t->kind)
	{
	case GenType::VectorKind:
	{
		// The short form has one expression and a count, so "[x]v4" is a vector of four equal
		// elements, where the long form writes out four expressions.
		if(chance(25))
			return "[" + sub(t->members[0]) + "]v" + std::to_string(t->count);
		std::string s = "[";
		for(int i = 0; i < t->count; ++i)
			s += (i ? ", " : "") + sub(t->members[0]);
		return s + "]v";
	}
	case GenType::ArrayKind:
	{
		if(chance(25))
			return "[" + sub(t->members[0]) + "]a" + std::to_string(t->count);
		std::string s = "[";
		for(int i = 0; i < t->count; ++i)
			s += (i ? ", " : "") + sub(t->members[0]);
		return s + "]a";
	}
	case GenType::VArrayKind:
	{
		// Each of the forms yields at least one element: a fixed count from the list, 1 to 20
		// through makeVArray, or one to three written out. Reads of element 0 elsewhere depend on
		// this.
		const uint64_t form = below(4);
		if(form == 0)
			return "[" + sub(t->members[0]) + "]va" + std::to_string(std::vector<int>{ 1, 2, 16, 17, 20, 33 }[below(6)]);
		if(form == 1)
			return "makeVArray(" + sub(t->members[0]) + ", " + std::to_string(1 + below(20)) + "i64)";
		std::string s = "[";
		for(int i = 0, n = 1 + (int)below(3); i < n; ++i)
			s += (i ? ", " : "") + sub(t->members[0]);
		return s + "]va";
	}
	case GenType::TupleKind:
	{
		std::string s = "[";
		for(size_t i = 0; i < t->members.size(); ++i)
			s += (i ? ", " : "") + sub(t->members[i]);
		return s + "]t";
	}
	case GenType::StructKind:
	{
		std::string s = t->name + "(";
		for(size_t i = 0; i < t->members.size(); ++i)
			s += (i ? ", " : "") + sub(t->members[i]);
		return s + ")";
	}
	case GenType::FunctionKind: return function(t, depth, scope, closure_depth);
	default: return sub(t);
	}
}

// An anonymous function capturing from the scope, or a named function.
std::string RandomProgramGenerator::function(const TypePtr& t, int depth, const Scope& scope, int closure_depth, bool named)
{
	const TypePtr& result = t->members.back();
	std::string params;
	// inner is what a closure can see, its surroundings and its parameters. own has the parameters
	// alone, for a named function, which stands at top level and cannot capture.
	Scope inner = scope;
	Scope own;
	for(size_t i = 0; i + 1 < t->members.size(); ++i)
	{
		const Variable p{ freshName("p"), t->members[i] };
		params += (i ? ", " : "") + p.type->text() + " " + p.name;
		inner.push_back(p);
		own.push_back(p);
	}
	// Closures nest at most four deep; beyond that a named function is used. fold and map ask for
	// a named one directly.
	if(named || closure_depth >= 4 || chance(25))
	{
		const std::string name = freshName("fn");
		// The body is made before the definition is pushed, so functions that the body calls are
		// already in defs when this one is added. The depth is capped at 2.
		const std::string body = expr(result, std::min(depth, 2), own, 1);
		defs.push_back("def " + name + "(" + params + ")" + (chance(40) ? " !noinline " : " ") + result->text() + " : " + body);
		return name;
	}
	deepest_closure = std::max(deepest_closure, closure_depth + 1);
	// Often a value bound just for the closure to capture, mostly wide vectors and what holds them.
	std::string bound;
	// The let goes around the closure and not inside it, as in "(let c5 = ... in (\(int p4) int :
	// ...))", so the value is computed outside and has to be captured if the body uses it.
	if(depth > 0 && chance(40))
	{
		const TypePtr vt = chance(60) ? make(GenType::VectorKind, { vectorElementType() }, std::vector<int>{ 4, 8, 16 }[below(3)]) : randomType(2);
		const Variable v{ freshName("c"), vt };
		bound = "let " + v.name + " = " + expr(vt, depth - 1, scope, closure_depth) + " in ";
		inner.push_back(v);
	}
	const std::string body = depth > 0 ? expr(result, depth - 1, inner, closure_depth + 1) : leaf(result, inner, closure_depth + 1);
	if(!bound.empty())
		return paren(bound + paren("\\(" + params + ") " + result->text() + (chance(50) ? " : " : " -> ") + body));
	return paren("\\(" + params + ") " + result->text() + (chance(50) ? " : " : " -> ") + body);
}

std::string RandomProgramGenerator::intExpr(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	// Each call spends one level of depth and makes a new, independent expression, so the two
	// sides of an operator differ.
	const auto sub = [&] { return expr(t, depth - 1, scope, closure_depth); };
	const std::string suffix = intSuffix(*t);
	switch(below(12))
	{
	case 0: return paren(sub() + " + " + sub());
	case 1: return paren(sub() + " - " + sub());
	case 2: return paren(sub() + " * " + sub());
	case 3: return paren(sub() + (chance(50) ? " & " : chance(50) ? " | " : " ^ ") + sub());
	// The shift is 0 to 7, below the width of the narrowest type, 16 bits.
	case 4: return paren(sub() + " << " + std::to_string(below(8)) + suffix);
	case 5: // Masked to non-negative values, where the interpreter's arithmetic shift and the logical one agree.
		// The mask is at most 30000, which fits a signed 16-bit value, so the operand is never
		// negative. For example (x & 1000) >> 3 lies between 0 and 125.
		return paren(paren(sub() + " & " + std::to_string(1 + below(30000)) + suffix) + " >> " + std::to_string(below(8)) + suffix);
	case 6:
		// The divisor is 2 to 10, so neither a division by zero nor the overflow of the smallest
		// value divided by -1 can occur.
		if(t->is_signed) // Signed division by a positive constant: truncation toward zero in both.
			return paren(sub() + " / " + std::to_string(2 + below(9)) + suffix);
		return sub();
	case 7:
		if(t->is_signed)
			return paren("-" + sub());
		return sub();
	case 8:
		if(t->bits == 32 && t->is_signed)
			return "truncateToInt(" + expr(chance(50) ? float_type : double_type, depth - 1, scope, closure_depth) + ")";
		if(t->bits == 64 && t->is_signed)
			return "toInt64(" + expr(int_type, depth - 1, scope, closure_depth) + ")";
		return sub();
	case 9:
		if(t->bits == 32 && t->is_signed)
			return "codePoint(" + expr(char_type, depth - 1, scope, closure_depth) + ")";
		if(t->bits == 64 && t->is_signed)
		{
			// The type is drawn first and tested afterwards. If it has no length, as with a scalar
			// or a struct, the code goes on to a plain subexpression.
			const TypePtr c = chance(30) ? string_type : randomType(2);
			if(c->kind == GenType::StringKind || c->kind == GenType::VectorKind || c->kind == GenType::ArrayKind || c->kind == GenType::VArrayKind || c->kind == GenType::TupleKind)
				return "length(" + expr(c, depth - 1, scope, closure_depth) + ")";
		}
		return sub();
	default: return literal(t);
	}
}

std::string RandomProgramGenerator::floatExpr(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	const auto sub = [&] { return expr(t, depth - 1, scope, closure_depth); };
	const std::string f = floatSuffix(*t);
	switch(below(9))
	{
	case 0: return paren(sub() + " + " + sub());
	case 1: return paren(sub() + " - " + sub());
	// A product or quotient takes a constant as its second operand, never another expression. So
	// values do not gain many digits at once, and no division by zero arises.
	case 2: return paren(sub() + " * " + std::vector<std::string>{ "2.0", "0.5", "-1.0", "0.25", "3.0" }[below(5)] + f);
	case 3: return paren(sub() + " / " + std::vector<std::string>{ "2.0", "4.0", "-0.5" }[below(3)] + f);
	case 4: // Small ints convert exactly.
		// The mask keeps the int between 0 and 255, also for a negative operand.
		return std::string(t->kind == GenType::FloatKind ? "toFloat(" : "toDouble(") + paren(expr(int_type, depth - 1, scope, closure_depth) + " & 255") + ")";
	case 5: return "abs(" + sub() + ")";
	case 6: return "floor(" + sub() + ")";
	case 7: return paren("-" + sub());
	default: return literal(t);
	}
}

std::string RandomProgramGenerator::boolExpr(int depth, const Scope& scope, int closure_depth)
{
	const auto sub = [&] { return expr(bool_type, depth - 1, scope, closure_depth); };
	switch(below(7))
	{
	case 0: return paren(sub() + " && " + sub());
	case 1: return paren(sub() + " || " + sub());
	case 2: return paren("!" + sub());
	case 3:
	case 4:
	{
		const TypePtr c = chance(70) ? scalarType() : randomType(1);
		// Comparisons are not made for these types; the draw becomes a plain bool subexpression
		// instead.
		if(c->kind == GenType::FunctionKind || c->kind == GenType::BoolKind || c->kind == GenType::CharKind)
			return sub();
		// Numbers get the six comparisons. Strings and composite types get only equality and
		// inequality.
		const bool ordered = c->kind == GenType::IntKind || isFloat(*c);
		const std::vector<std::string> ops = ordered ? std::vector<std::string>{ " < ", " <= ", " > ", " >= ", " == ", " != " } : std::vector<std::string>{ " == ", " != " };
		return paren(expr(c, depth - 1, scope, closure_depth) + ops[below(ops.size())] + expr(c, depth - 1, scope, closure_depth));
	}
	default: return literal(bool_type);
	}
}

std::string RandomProgramGenerator::letBlock(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	Scope inner = scope;
	std::string clauses;
	for(int i = 0, n = 1 + (int)below(2); i < n; ++i)
	{
		// Often the wanted type itself, so that the body finds a variable it can return.
		const TypePtr vt = chance(40) ? t : randomType(2);
		const Variable v{ freshName("v"), vt };
		clauses += (chance(40) ? vt->text() + " " : "") + v.name + " = " + expr(vt, depth - 1, inner, closure_depth) + " ";
		// Added only after its own expression was made, so a clause can use the clauses before it
		// but not itself.
		inner.push_back(v);
	}
	return paren("let " + clauses + "in " + expr(t, depth - 1, inner, closure_depth));
}

// A value of type t read from a container made around it.
std::string RandomProgramGenerator::fromContainer(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	switch(below(5))
	{
	case 0:
	{
		// The value sits between two members of random types, so index 1 reads it.
		const TypePtr c = make(GenType::TupleKind, { randomType(1), t, randomType(1) });
		return "elem(" + expr(c, depth - 1, scope, closure_depth) + ", 1)";
	}
	case 1:
	{
		const int n = 1 + (int)below(4);
		const TypePtr c = make(GenType::ArrayKind, { t }, n);
		return "elem(" + expr(c, depth - 1, scope, closure_depth) + ", " + std::to_string(below(n)) + ")";
	}
	case 2:
	{
		const TypePtr c = make(GenType::VArrayKind, { t });
		// Every generated varray holds at least one element; a later index is read only after a length test.
		if(chance(50))
			return "elem(" + expr(c, depth - 1, scope, closure_depth) + ", 0i64)";
		const Variable v{ freshName("v"), c };
		// An index from 1 to 20 may lie past the end, so the text tests it: "if 7i64 < length(v2)
		// then elem(v2, 7i64) else ...". The other branch supplies a value of the same type.
		const std::string k = std::to_string(1 + below(20)) + "i64";
		Scope inner = scope;
		inner.push_back(v);
		return paren("let " + v.name + " = " + expr(c, depth - 1, scope, closure_depth) + " in if " + k + " < length(" + v.name + ") then elem(" + v.name + ", " + k + ") else " + expr(t, depth - 1, inner, closure_depth));
	}
	case 3:
	{
		std::vector<TypePtr> fields{ randomType(1), t };
		if(chance(50))
			std::swap(fields[0], fields[1]);
		const TypePtr s = structType(fields);
		// Finds by pointer where t is after the swap. If the other field happens to be the same
		// shared type object, index 0 is still a field of type t, so the expression stays well
		// typed.
		const int i = fields[0] == t ? 0 : 1;
		return expr(s, depth - 1, scope, closure_depth) + ".f" + std::to_string(i) + "_" + s->name;
	}
	default:
		if(t->kind == GenType::IntKind || isFloat(*t))
		{
			// Vectors are made here only of 32-bit and 64-bit integers and of floating-point
			// types, so a 16-bit integer goes back to expr.
			if(t->kind == GenType::IntKind && !(t->bits == 32 || t->bits == 64))
				return expr(t, depth - 1, scope, closure_depth);
			TypePtr et = t;
			if(t->kind == GenType::IntKind && t->bits == 32 && !t->is_signed)
				et = intType(32, false);
			const int w = (getenv("NARROW") ? 1 : std::vector<int>{ 2, 3, 4, 8, 16 }[below(5)]);
			const TypePtr v = make(GenType::VectorKind, { et }, w);
			const int i = (int)below(w);
			// The short accessors are written for e0 to e7 only; higher indices of 16-wide vectors
			// go through elem.
			if(i < 8 && chance(50))
				return "e" + std::to_string(i) + "(" + expr(v, depth - 1, scope, closure_depth) + ")";
			return "elem(" + expr(v, depth - 1, scope, closure_depth) + ", " + std::to_string(i) + ")";
		}
		return expr(t, depth - 1, scope, closure_depth);
	}
}

// A call of a new top-level function that computes the value from its parameters.
std::string RandomProgramGenerator::callHelper(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	Scope params;
	std::string param_text, args;
	for(int i = 0, n = (int)below(3); i < n; ++i)
	{
		// Half the time the type of a variable in scope is taken, so that the argument can be that
		// variable.
		const TypePtr pt = !scope.empty() && chance(50) ? scope[below(scope.size())].type : randomType(2);
		const Variable p{ freshName("a"), pt };
		param_text += (i ? ", " : "") + pt->text() + " " + p.name;
		args += (i ? ", " : "") + expr(pt, depth - 1, scope, closure_depth);
		params.push_back(p);
	}
	const std::string name = freshName("h");
	// The body sees only the parameters, since a top-level function cannot refer to the caller's
	// variables; those reach it through the arguments.
	const std::string body = expr(t, depth - 1, params, 1);
	defs.push_back("def " + name + "(" + param_text + ")" + (chance(50) ? " !noinline " : " ") + t->text() + " : " + body);
	return name + "(" + args + ")";
}

// The function that fills large stack collections, called between making a closure and calling it.
std::string RandomProgramGenerator::stackWriter()
{
	if(stack_writer.empty())
	{
		// Made on first use and then shared by later calls. The masks keep the indices inside 256
		// and 16 elements. With k = 5 it returns 6 + 7 + 5 = 18.
		stack_writer = freshName("stackWriter");
		defs.push_back("def " + stack_writer + "(int k) !noinline int : let w = [k + 1]a256 v = [k + 2]va256 u = [toDouble(k & 255)]v16 in "
			"elem(w, k & 255) + elem(v, toInt64(k & 255)) + truncateToInt(elem(u, k & 15))");
	}
	return stack_writer;
}

// A call of a function value returning t.
std::string RandomProgramGenerator::callClosure(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	std::vector<TypePtr> m;
	for(int i = 0, n = (int)below(3); i < n; ++i)
		m.push_back(chance(70) ? scalarType() : randomType(1));
	m.push_back(t);
	const TypePtr ft = make(GenType::FunctionKind, m);
	std::string args;
	for(size_t i = 0; i + 1 < m.size(); ++i)
		args += (i ? ", " : "") + expr(m[i], depth - 1, scope, closure_depth);
	const std::string callee = expr(ft, depth - 1, scope, closure_depth);
	// Binds the closure, runs the stack writer, then calls the closure. Both branches hold the
	// same call, so the comparison cannot change the result, yet the writer has to run first.
	// Captures left in dead stack space would be overwritten by then.
	if(chance(40))
	{
		const std::string g = freshName("g");
		const std::string call = g + "(" + args + ")";
		return paren("let " + g + " = " + callee + " in if " + stackWriter() + "(" + std::to_string(below(100)) + ") == 7 then " + call + " else " + call);
	}
	return paren(callee) + "(" + args + ")";
}

std::string RandomProgramGenerator::expr(const TypePtr& t, int depth, const Scope& scope, int closure_depth)
{
	// Counts calls over the whole program, not per branch. The depth limits how far one expression
	// nests; the budget limits the total, and once it is used up the remaining calls give leaves.
	--budget;
	if(depth <= 0 || budget <= 0)
		return leaf(t, scope, closure_depth);
	// Draws from 8 to 19, and some of 7, continue to the switch on the type below. The cases here
	// work for any type, except that fold is left out for functions.
	switch(below(20))
	{
	case 0:
	case 1: return leaf(t, scope, closure_depth);
	case 2: return paren("if " + expr(bool_type, depth - 1, scope, closure_depth) + " then " + expr(t, depth - 1, scope, closure_depth) + " else " + expr(t, depth - 1, scope, closure_depth));
	case 3: return letBlock(t, depth, scope, closure_depth);
	case 4: return callHelper(t, depth, scope, closure_depth);
	case 5: return fromContainer(t, depth, scope, closure_depth);
	case 6: return callClosure(t, depth, scope, closure_depth);
	case 7:
		if(t->kind != GenType::FunctionKind && chance(50))
		{
			const TypePtr e = chance(50) ? scalarType() : randomType(1);
			// The function of fold takes the value so far, then an element, and returns the new
			// value, hence the order { t, e, t }.
			const TypePtr fn = make(GenType::FunctionKind, { t, e, t });
			return "fold(" + function(fn, depth - 1, scope, closure_depth, true) + ", " + expr(make(GenType::ArrayKind, { e }, 1 + (int)below(4)), depth - 1, scope, closure_depth) + ", " +
				expr(t, depth - 1, scope, closure_depth) + ")";
		}
		break;
	default: break;
	}
	switch(t->kind)
	{
	case GenType::IntKind: return intExpr(t, depth, scope, closure_depth);
	case GenType::FloatKind:
	case GenType::DoubleKind: return floatExpr(t, depth, scope, closure_depth);
	case GenType::BoolKind: return boolExpr(depth, scope, closure_depth);
	case GenType::CharKind:
		if(chance(50))
			return "elem(" + expr(string_type, depth - 1, scope, closure_depth) + ", 0i64)";
		return literal(t);
	case GenType::StringKind:
		if(chance(50))
			return "concatStrings(" + expr(t, depth - 1, scope, closure_depth) + ", " + expr(t, depth - 1, scope, closure_depth) + ")";
		if(chance(30))
			return "toString(" + expr(char_type, depth - 1, scope, closure_depth) + ")";
		return literal(t);
	case GenType::VectorKind:
	{
		const TypePtr& e = t->members[0];
		const auto sub = [&] { return expr(t, depth - 1, scope, closure_depth); };
		switch(below(6))
		{
		case 0: return paren(sub() + " + " + sub());
		case 1: return paren(sub() + " - " + sub());
		case 2:
			// Integer vectors may be multiplied by each other, as wrapping is the same on both
			// sides. Floating-point ones are only scaled by a constant to keep their values exact.
			if(e->kind == GenType::IntKind)
				return paren(sub() + " * " + sub());
			return paren(sub() + " * " + std::vector<std::string>{ "2.0", "0.5", "-1.0" }[below(3)] + floatSuffix(*e));
		case 3: return std::string(chance(50) ? "min(" : "max(") + sub() + ", " + sub() + ")";
		default: return construct(t, depth - 1, scope, closure_depth);
		}
	}
	case GenType::ArrayKind:
		if(chance(15))
		{
			// map of a function over an array of another element type.
			const TypePtr from = chance(50) ? scalarType() : randomType(1);
			// The source array gets the same count as t, because map keeps the number of elements.
			const TypePtr fn = make(GenType::FunctionKind, { from, t->members[0] });
			return "map(" + function(fn, depth - 1, scope, closure_depth, true) + ", " + expr(make(GenType::ArrayKind, { from }, t->count), depth - 1, scope, closure_depth) + ")";
		}
		if(chance(30))
			return "update(" + expr(t, depth - 1, scope, closure_depth) + ", " + std::to_string(below(t->count)) + ", " + expr(t->members[0], depth - 1, scope, closure_depth) + ")";
		return construct(t, depth - 1, scope, closure_depth);
	default: return construct(t, depth - 1, scope, closure_depth);
	}
}

bool RandomProgramGenerator::holds(const TypePtr& t, Digest d) const
{
	switch(t->kind)
	{
	case GenType::FloatKind: return d == Digest::Floats;
	case GenType::DoubleKind: return d == Digest::Doubles;
	// A function counts by its result alone, as the digest calls it and looks only at what comes
	// back.
	case GenType::FunctionKind: return holds(t->members.back(), d);
	case GenType::VectorKind:
	case GenType::ArrayKind:
	case GenType::VArrayKind:
	case GenType::TupleKind:
	case GenType::StructKind:
		for(const TypePtr& m : t->members)
			if(holds(m, d))
				return true;
		return false;
	default: return d == Digest::Ints;
	}
}

// A call of the function that reduces a value of type t to the digest's scalar.
std::string RandomProgramGenerator::digestCall(const TypePtr& t, Digest d, const std::string& value)
{
	const char* zero = d == Digest::Ints ? "0i64" : (d == Digest::Floats ? "0.0f" : "0.0d");
	// Parts without a value for this digest contribute a plain zero of its type, and no function
	// is written for them.
	if(!holds(t, d))
		return zero;
	// One function for each pair of digest and type, so a type that occurs many times does not
	// repeat its text.
	const std::string key = std::to_string((int)d) + ":" + t->text();
	auto found = digest_names.find(key);
	if(found != digest_names.end())
		return found->second + "(" + value + ")";
	const std::string name = freshName(d == Digest::Ints ? "digestI" : (d == Digest::Floats ? "digestF" : "digestD"));
	digest_names[key] = name;
	const char* result = d == Digest::Ints ? "int64" : (d == Digest::Floats ? "float" : "double");
	// Combines member digests: ints mix by multiplication (wrapping alike), floats add (exactly).
	const auto combine = [&](const std::string& acc, const std::string& next) {
		// Integer digests 1, 2 and 3 combine to (1 * 31 + 2) * 31 + 3 = 1026, so swapped members
		// normally change the result. The floating-point sum does not depend on their order.
		if(acc.empty())
			return next;
		return d == Digest::Ints ? paren(acc + " * 31i64 + " + next) : paren(acc + " + " + next);
	};
	std::string body;
	switch(t->kind)
	{
	case GenType::IntKind:
		if(t->bits == 64 && t->is_signed)
			body = "v";
		else if(t->bits == 32 && t->is_signed)
			body = "toInt64(v)";
		else if(t->bits == 16) // 16-bit values convert exactly through float.
			body = "toInt64(truncateToInt(toFloat(v)))";
		else
		{
			// Unsigned values in 16-bit pieces, each converted exactly through float.
			const std::string s = intSuffix(*t);
			// Goes from the high piece to the low one. For the uint 65537 both pieces are 1, and
			// the result is 1 * 2048 * 31 + 1 = 63489. A piece is at most 65535, which a float
			// holds exactly.
			for(int shift = t->bits - 16; shift >= 0; shift -= 16)
				body = combine(body.empty() ? "" : paren(body + " * 2048i64"),
					"toInt64(truncateToInt(toFloat((v >> " + std::to_string(shift) + s + ") & 65535" + s + ")))");
		}
		break;
	case GenType::FloatKind:
	case GenType::DoubleKind: body = "v"; break;
	case GenType::BoolKind: body = "if v then 1i64 else 2i64"; break;
	case GenType::CharKind: body = "toInt64(codePoint(v))"; break;
	// Covers the length and the first character only: "ab" gives 2 * 131 + 97 = 359.
	case GenType::StringKind: body = "length(v) * 131i64 + toInt64(codePoint(elem(v, 0i64)))"; break;
	case GenType::VectorKind:
	case GenType::ArrayKind:
		for(int i = 0; i < t->count; ++i)
			body = combine(body, digestCall(t->members[0], d, "elem(v, " + std::to_string(i) + ")"));
		break;
	case GenType::VArrayKind:
		// The length is known only when the program runs, so the first and last elements stand for
		// the whole. With a single element the last is replaced by zero, not counted twice. The
		// integer digest mixes in the length as well.
		body = combine(digestCall(t->members[0], d, "elem(v, 0i64)"),
			"(if length(v) > 1i64 then " + digestCall(t->members[0], d, "elem(v, length(v) - 1i64)") + " else " + zero + ")");
		if(d == Digest::Ints)
			body = combine(body, "length(v)");
		break;
	case GenType::TupleKind:
		for(size_t i = 0; i < t->members.size(); ++i)
			body = combine(body, digestCall(t->members[i], d, "elem(v, " + std::to_string(i) + ")"));
		break;
	case GenType::StructKind:
		for(size_t i = 0; i < t->members.size(); ++i)
			body = combine(body, digestCall(t->members[i], d, "v.f" + std::to_string(i) + "_" + t->name));
		break;
	case GenType::FunctionKind:
	{
		std::string args;
		// The arguments are made in an empty scope and written into the digest function. As that
		// function is shared by type, function values of the same type are called with the same
		// argument expressions.
		for(size_t i = 0; i + 1 < t->members.size(); ++i)
			args += (i ? ", " : "") + expr(t->members[i], 1, Scope(), 1);
		body = digestCall(t->members.back(), d, "v(" + args + ")");
		break;
	}
	}
	// Pushed after the body, whose member digests have by then added their own definitions, so a
	// digest function follows those it calls.
	defs.push_back("def " + name + "(" + t->text() + " v)" + (chance(30) ? " !noinline " : " ") + result + " : " + body);
	return name + "(" + value + ")";
}

GeneratedProgram RandomProgramGenerator::generate()
{
	GeneratedProgram p;
	p.seed = 0;
	p.argument = (int32_t)below(2000) - 1000;
	// Between 40 and 159 calls of expr before only leaves are made. It must be set before the
	// first expression.
	budget = 40 + (int)below(120);
	TypePtr root_type = chance(30) ? make(GenType::FunctionKind, { scalarType(), randomType(2) }) : randomType(3);
	// Wraps three more function types around the root type. A digest then has to call the result
	// of a call, level by level, before it reaches a value.
	if(chance(10)) // Curried: closures made inside closures, four deep.
		for(int i = 0; i < 3; ++i)
			root_type = make(GenType::FunctionKind, { scalarType(), root_type });
	const Scope scope{ Variable{ "x", int_type } };
	// Made before root is pushed, so the functions it uses come first in defs. The only variable
	// at the start is x, and closure nesting counts from 0.
	const std::string body = expr(root_type, 4 + (int)below(3), scope, 0);
	defs.push_back("def root(int x)" + std::string(chance(50) ? " !noinline " : " ") + root_type->text() + " : " + body);
	// Each of the three entries calls root(x) for itself, so one can run without the others.
	// digestCall adds its helper functions while the argument is evaluated, before the entry
	// itself is pushed.
	defs.push_back("def digestInts(int x) int64 : " + digestCall(root_type, Digest::Ints, "root(x)"));
	defs.push_back("def digestFloats(int x) float : " + digestCall(root_type, Digest::Floats, "root(x)"));
	defs.push_back("def digestDoubles(int x) double : " + digestCall(root_type, Digest::Doubles, "root(x)"));
	// Structs are written first because the function texts name them in their types.
	for(const std::string& s : structs)
		p.source += s + "\n";
	for(const std::string& d : defs)
		p.source += d + "\n";
	p.deepest_closure = deepest_closure;
	return p;
}

} // namespace Virel
