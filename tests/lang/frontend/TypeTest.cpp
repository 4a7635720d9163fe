/*
 * Checks the frontend's type objects: their text, their order, matching a declared type against an
 * actual one, size and passing properties, and the search for contained types. Small factory
 * functions build types held in TypeRefs, and most tests walk a table of such types with the
 * expected answers. Order and matching follow different rules: the order looks at a structure's
 * name alone, while matching also compares its members and fills a bindings vector that carries
 * over between calls.
 */
#include "lang/frontend/BaseException.h"
#include "lang/frontend/Type.h"

#include <gtest/gtest.h>

using namespace Virel;

namespace
{

TypeRef f32() { return new Float(); }
TypeRef f64() { return new Double(); }
TypeRef i32() { return new Int(32, true); }
TypeRef intN(uint32_t bits, bool is_signed) { return new Int(bits, is_signed); }
TypeRef str() { return new String(); }
TypeRef boolean() { return new Bool(); }
TypeRef tp(const std::string& name, uint32_t index) { return new TypeParameter(name, index); }
TypeRef arr(const TypeRef& e, uint64_t n) { return new Array(e, n); }
TypeRef varr(const TypeRef& e) { return new VArray(e); }
TypeRef vec(const TypeRef& e, uint32_t n) { return new VectorType(e, n); }
TypeRef tup(const std::vector<TypeRef>& c) { return new TupleType(c); }
TypeRef func(const std::vector<TypeRef>& args, const TypeRef& ret, bool cap = false) { return new Function(args, ret, cap); }
TypeRef structure(const std::string& name, const std::vector<TypeRef>& types, const std::vector<std::string>& names)
{
	return new StructureType(name, types, names);
}

TypeRef withAddressSpace(TypeRef t, const std::string& space)
{
	// Writes to the object the reference points to, not to a copy, so each holder of the same type
	// would see the new address space. The callers here pass freshly built types.
	t->address_space = space;
	return t;
}

} // namespace

TEST(TypeTest, Texts)
{
	// A 32-bit integer prints without its width: Int(32, false) is "uint", but 16 bits give
	// "uint16". In function<float, int, double> the last entry is the return type, so
	// function<int> takes no arguments. An address space goes in front of the whole text.
	const std::vector<std::pair<TypeRef, const char*>> cases = {
		{ f32(), "float" }, { f64(), "double" }, { boolean(), "bool" }, { str(), "string" }, { TypeRef(new CharType()), "char" },
		{ i32(), "int" }, { intN(16, true), "int16" }, { intN(64, true), "int64" },
		{ intN(32, false), "uint" }, { intN(16, false), "uint16" }, { intN(64, false), "uint64" },
		{ tp("T", 0), "T" },
		{ TypeRef(new Map(str(), f32())), "map<string, float>" },
		{ arr(f32(), 4), "array<float, 4>" },
		{ withAddressSpace(arr(f32(), 4), "__global"), "__global array<float, 4>" },
		{ varr(intN(64, false)), "varray<uint64>" },
		{ func({ f32(), i32() }, f64()), "function<float, int, double>" },
		{ func({}, i32()), "function<int>" },
		{ structure("vec2", { vec(f32(), 2) }, { "v" }), "vec2" },
		{ withAddressSpace(structure("P", {}, {}), "__constant"), "__constant P" },
		{ vec(f64(), 2), "vector<double, 2>" },
		{ TypeRef(new OpaqueType()), "opaque" },
		{ withAddressSpace(new OpaqueType(), "global"), "global opaque" },
		{ TypeRef(new SumType({ i32(), f32() })), "int | float" },
		{ tup({ f32(), str() }), "tuple<float, string>" },
	};
	for(const auto& c : cases)
		EXPECT_EQ(c.first->toString(), c.second);
}

TEST(TypeTest, OrderingInSets)
{
	// Ten types go in and eight stay. The second S is dropped although its members differ, and U
	// is dropped against T although both name and index differ, because neither orders before the
	// other. The type inserted first is the one kept.
	TypeRefSet set;
	set.insert(structure("S", { f32() }, { "a" }));
	set.insert(structure("S", { i32(), i32() }, { "b", "c" }));
	set.insert(tp("T", 0));
	set.insert(tp("U", 3));
	set.insert(i32());
	set.insert(intN(16, true));
	set.insert(intN(64, false));
	set.insert(intN(16, false));
	set.insert(TypeRef(new Map(i32(), f32())));
	set.insert(TypeRef(new Map(i32(), f64())));
	std::vector<std::string> texts;
	for(const TypeRef& t : set)
		texts.push_back(t->toString());
	// The kind decides first: type parameter, int, map, structure. Among ints, unsigned comes
	// before signed and only then does the width count, so uint64 precedes int16.
	const std::vector<std::string> expected = { "T", "uint16", "uint64", "int16", "int", "map<int, float>", "map<int, double>", "S" };
	EXPECT_EQ(texts, expected);
}

TEST(TypeTest, LessThan)
{
	struct Case
	{
		TypeRef a, b;
		// Both directions are stated because a false a < b alone cannot tell equal from greater.
		// Two false values mean the order treats the types as equal.
		bool a_less, b_less;
	};
	const std::vector<Case> cases = {
		{ f32(), f64(), true, false }, // by kind
		{ arr(f32(), 3), arr(i32(), 4), true, false }, // count first
		{ arr(i32(), 4), arr(f32(), 4), false, true }, // then element
		{ vec(f32(), 8), vec(f64(), 4), false, true },
		{ varr(f32()), varr(f64()), true, false },
		{ func({ f32(), i32() }, f32()), func({ f32(), i32() }, f64()), true, false }, // return type first
		{ func({ f32() }, f32()), func({ f32(), f32() }, f32()), true, false }, // then argument count
		{ func({ f32() }, i32(), true), func({ f32() }, i32(), false), false, false }, // flag takes no part
		{ structure("A", { f32() }, { "x" }), structure("B", {}, {}), true, false },
		{ tup({ f32(), f32() }), tup({ f32() }), false, true },
		{ tup({ f32(), i32() }), tup({ f32(), f64() }), false, true },
		{ TypeRef(new SumType({ i32() })), TypeRef(new SumType({ i32(), f32() })), true, false },
		{ TypeRef(new OpaqueType()), withAddressSpace(new OpaqueType(), "__global"), false, false },
		{ withAddressSpace(arr(f32(), 2), "__constant"), arr(f32(), 2), false, false },
	};
	for(const Case& c : cases)
	{
		EXPECT_EQ(c.a->lessThan(*c.b), c.a_less) << c.a->toString() << " < " << c.b->toString();
		EXPECT_EQ(c.b->lessThan(*c.a), c.b_less) << c.b->toString() << " < " << c.a->toString();
	}
	// Agrees with the set test above: two type parameters count as equal whatever their names and
	// indices, so this comparison cannot tell T from U.
	EXPECT_TRUE(typesEqual(*tp("T", 0), *tp("U", 1)));
	EXPECT_TRUE(typesDiffer(*i32(), *intN(32, false)));
}

TEST(TypeTest, MatchTypesWithBindings)
{
	const TypeRef T = tp("T", 0);
	// Declared (array<T, 4>, T) against actual (array<float, 4>, float): binds float.
	{
		// One vector serves both calls: the array's element type binds slot 0 to float, and the
		// second call then compares its actual type with that binding.
		std::vector<TypeRef> bindings;
		EXPECT_TRUE(arr(T, 4)->matchTypes(arr(f32(), 4), bindings));
		EXPECT_TRUE(T->matchTypes(f32(), bindings));
		ASSERT_EQ(bindings.size(), 1u);
		EXPECT_EQ(bindings[0]->toString(), "float");
	}
	// Against (array<float, 4>, double): fails at the second, the binding stays.
	{
		std::vector<TypeRef> bindings;
		EXPECT_TRUE(arr(T, 4)->matchTypes(arr(f32(), 4), bindings));
		EXPECT_FALSE(T->matchTypes(f64(), bindings));
		EXPECT_EQ(bindings[0]->toString(), "float");
	}
	// A parameter of index 2 grows the bindings with null entries.
	{
		std::vector<TypeRef> bindings;
		// Index 2 on an empty vector needs slots 0 to 2. The first two have no type yet, so a
		// reader of the bindings must test for null.
		EXPECT_TRUE(tp("V", 2)->matchTypes(i32(), bindings));
		ASSERT_EQ(bindings.size(), 3u);
		EXPECT_TRUE(bindings[0].isNull());
		EXPECT_EQ(bindings[2]->toString(), "int");
	}

	struct Case
	{
		TypeRef declared, actual;
		bool matches;
	};
	// Matching is stricter than the order: a structure's member names and types count too. For
	// tuple<T, T> against tuple<float, int>, the first component binds T to float and the second
	// then fails on int.
	const std::vector<Case> cases = {
		{ f32(), f32(), true },
		{ f32(), f64(), false },
		{ i32(), intN(32, false), false },
		{ intN(64, false), intN(64, false), true },
		{ arr(f32(), 4), arr(f32(), 5), false },
		{ vec(f32(), 4), vec(f32(), 4), true },
		{ varr(T), varr(str()), true },
		{ func({ f32() }, i32()), func({ f32() }, f64()), true }, // return types ignored
		{ func({ f32() }, i32(), true), func({ f32() }, i32(), false), true },
		{ func({ f32() }, i32()), func({ f32(), f32() }, i32()), false },
		{ structure("S", { f32() }, { "x" }), structure("S", { f32() }, { "x" }), true },
		{ structure("S", { f32() }, { "x" }), structure("S", { f32() }, { "y" }), false },
		{ structure("S", { f32() }, { "x" }), structure("S", { f32(), f32() }, { "x", "y" }), false },
		{ structure("S", {}, {}), structure("R", {}, {}), false },
		{ tup({ T, T }), tup({ f32(), f32() }), true },
		{ tup({ T, T }), tup({ f32(), i32() }), false },
		{ TypeRef(new OpaqueType()), TypeRef(new OpaqueType()), true },
	};
	for(const Case& c : cases)
	{
		// Fresh for each row, since T uses slot 0 in all of them: the string bound by the varray
		// row would make the later tuple<float, float> row fail.
		std::vector<TypeRef> bindings;
		EXPECT_EQ(c.declared->matchTypes(c.actual, bindings), c.matches) << c.declared->toString() << " / " << c.actual->toString();
	}

	const TypeRef sum = new SumType({ i32(), f32() });
	std::vector<TypeRef> bindings;
	EXPECT_FALSE(sum->matchTypes(sum, bindings));

	try
	{
		// Matching maps throws even when both are alike; FAIL() ends the test if the call returns.
		TypeRef(new Map(i32(), f32()))->matchTypes(new Map(i32(), f32()), bindings);
		FAIL();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "Map::matchTypes: unimplemented.");
	}
}

TEST(TypeTest, Properties)
{
	struct Case
	{
		TypeRef t;
		bool pass_by_value, opencl_pass_by_pointer, has_destructor, heap_allocated, compare_equal_function;
		uint64_t mem_size;
	};
	// Member sizes add up without padding: double and int16 give 8 + 2 = 10, float and string 4 +
	// 24 = 28. An array of 100 floats reports 24, the same as a varray. The structure of plain
	// numbers has no destructor, while the tuple of two floats reports one.
	const std::vector<Case> cases = {
		{ tp("T", 0), true, false, false, false, false, 0 },
		{ f32(), true, false, false, false, false, 4 },
		{ f64(), true, false, false, false, false, 8 },
		{ intN(16, true), true, false, false, false, false, 2 },
		{ intN(64, false), true, false, false, false, false, 8 },
		{ str(), true, false, true, true, true, 24 },
		{ TypeRef(new CharType()), true, false, false, false, false, 1 },
		{ boolean(), true, false, false, false, false, 1 },
		{ TypeRef(new Map(i32(), f32())), false, false, false, false, true, 24 },
		{ arr(f32(), 100), false, false, false, false, true, 24 },
		{ varr(f32()), true, false, true, true, true, 24 },
		{ func({}, i32()), true, false, true, true, true, 24 },
		{ structure("S", { f64(), intN(16, true) }, { "a", "b" }), false, true, false, false, true, 10 },
		{ structure("S", { f32(), str() }, { "a", "b" }), false, true, true, false, true, 28 },
		{ vec(f32(), 4), true, false, false, false, true, 16 },
		{ TypeRef(new OpaqueType()), true, false, false, false, false, 8 },
		{ TypeRef(new SumType({ i32(), f32() })), false, false, false, false, false, 0 },
		{ tup({ f32(), f32() }), false, true, true, false, true, 8 },
	};
	for(const Case& c : cases)
	{
		const std::string name = c.t->toString();
		EXPECT_EQ(c.t->passByValue(), c.pass_by_value) << name;
		EXPECT_EQ(c.t->OpenCLPassByPointer(), c.opencl_pass_by_pointer) << name;
		EXPECT_EQ(c.t->hasDestructor(), c.has_destructor) << name;
		EXPECT_EQ(c.t->isHeapAllocated(), c.heap_allocated) << name;
		EXPECT_EQ(c.t->requiresCompareEqualFunction(), c.compare_equal_function) << name;
		EXPECT_EQ(c.t->memSize(), c.mem_size) << name;
	}
	EXPECT_EQ(TypeRef(new Int())->toString(), "int");
}

TEST(TypeTest, ContainsType)
{
	// The search descends through nested types, here from array to varray to string. A function
	// type reports false even for its own argument and return type.
	EXPECT_TRUE(arr(varr(str()), 2)->containsType(*str()));
	EXPECT_TRUE(varr(f32())->containsType(*f32()));
	EXPECT_FALSE(varr(f32())->containsType(*f64()));
	EXPECT_TRUE(structure("S", { f32(), tup({ i32(), str() }) }, { "a", "b" })->containsType(*str()));
	EXPECT_TRUE(tup({ i32(), f32() })->containsType(*f32()));
	EXPECT_FALSE(vec(f32(), 4)->containsType(*f32())); // vectors report false
	EXPECT_FALSE(func({ f32() }, f32())->containsType(*f32()));
}

TEST(TypeTest, TypesNeedingDestructors)
{
	auto texts = [](const TypeRefSet& set) {
		std::vector<std::string> v;
		for(const TypeRef& t : set)
			v.push_back(t->toString());
		return v;
	};
	{
		TypeRefSet set;
		// The varray adds its element type and the tuple adds its string; the varray itself and
		// the float stay out. The order by kind puts the string first.
		varr(tup({ str(), f32() }))->getTypesNeedingDestructors(set);
		// The extra parentheses keep the preprocessor from splitting the braced list at its comma
		// into two macro arguments.
		EXPECT_EQ(texts(set), (std::vector<std::string>{ "string", "tuple<string, float>" }));
	}
	{
		// A varray inserts its element type whatever its kind.
		TypeRefSet set;
		varr(f32())->getTypesNeedingDestructors(set);
		EXPECT_EQ(texts(set), (std::vector<std::string>{ "float" }));
	}
	{
		TypeRefSet set;
		structure("S", { f32(), str(), str() }, { "a", "b", "c" })->getTypesNeedingDestructors(set);
		EXPECT_EQ(texts(set), (std::vector<std::string>{ "string" }));
	}
	{
		TypeRefSet set;
		structure("S", { f32() }, { "a" })->getTypesNeedingDestructors(set);
		EXPECT_TRUE(set.empty());
	}
}

