/*
 * Orders, matches and prints the language's types. Each lessThan decides by kind and then by the
 * kind's own fields, recursing into member types; equality and the type sets are derived from that
 * ordering, so a field it ignores does not make two types different. Matching is separate and
 * one-sided: the declared type drives the recursion, and one bindings vector passes through it to
 * collect what each type parameter stands for. Destructor collection and containment walk the same
 * member types.
 */
#include "lang/frontend/Type.h"

#include "lang/frontend/BaseException.h"
#include <cstring>
#include <limits>

namespace Virel
{

bool TypeRefLessThan::operator()(const TypeRef& a, const TypeRef& b) const { return a->lessThan(*b); }

// Equality follows from the ordering, so two type parameters with different names are equal, and
// so are two arrays that differ only in address space.
bool typesEqual(const Type& a, const Type& b) { return !a.lessThan(b) && !b.lessThan(a); }

std::string withoutAddressSpaces(const std::string& text)
{
	static const char* const qualifiers[] = { "__constant ", "__global ", "constant ", "global " };
	std::string out;
	size_t i = 0;
	while(i < text.size())
	{
		// A qualifier counts only at the start of a word, so a longer name that ends in "global"
		// is kept. In "array<__constant array<int, 2>, 3>" the word after the first '<' is
		// dropped, which gives "array<array<int, 2>, 3>".
		const bool word_start = i == 0 || text[i - 1] == '<' || text[i - 1] == ' ' || text[i - 1] == ',';
		bool skipped = false;
		if(word_start)
			for(const char* q : qualifiers)
				if(text.compare(i, std::strlen(q), q) == 0)
				{
					// The index now stands just behind the qualifier's blank, which is itself a
					// word start, so a second qualifier directly after it is dropped too.
					i += std::strlen(q);
					skipped = true;
					break;
				}
		if(!skipped)
			out += text[i++];
	}
	return out;
}

bool typesDiffer(const Type& a, const Type& b) { return !typesEqual(a, b); }

namespace
{

// Result of comparing one criterion of an ordering: decided (less or not), or equal so far.
enum Order
{
	Less,
	Greater,
	Same
};

// Needs up to two lessThan calls because lessThan alone cannot tell "greater" from "equal".
// Callers go on to their next criterion only on Same.
Order compareTypes(const Type& a, const Type& b)
{
	if(a.lessThan(b))
		return Less;
	if(b.lessThan(a))
		return Greater;
	return Same;
}

/// Fewer members first, then the first members that differ.
bool lessThanTypeLists(const std::vector<TypeRef>& a, const std::vector<TypeRef>& b)
{
	// The size test also keeps the loop below within both lists. A list of two types sorts before
	// any list of three, whatever the members are.
	if(a.size() != b.size())
		return a.size() < b.size();
	for(size_t i = 0; i < a.size(); ++i)
	{
		const Order o = compareTypes(*a[i], *b[i]);
		if(o != Same)
			return o == Less;
	}
	return false;
}

// Matches pairwise from left to right with shared bindings, so a parameter bound by an early
// member constrains the later ones. Matching (T, T) against (int, float) binds T to int and then
// fails on float.
bool matchTypeLists(const std::vector<TypeRef>& a, const std::vector<TypeRef>& b, std::vector<TypeRef>& bindings)
{
	if(a.size() != b.size())
		return false;
	for(size_t i = 0; i < a.size(); ++i)
		if(!a[i]->matchTypes(b[i], bindings))
			return false;
	return true;
}

std::string joinTypeTexts(const std::vector<TypeRef>& types, const std::string& separator)
{
	std::string s;
	for(size_t i = 0; i < types.size(); ++i)
	{
		if(i > 0)
			s += separator;
		s += types[i]->toString();
	}
	return s;
}

// Tests the member itself before looking inside it. For array<varray<int>, 2> and int, the element
// varray<int> is not equal to int, but its own element is, so the answer is true.
bool equivalentOrContains(const Type& member, const Type& t) { return typesEqual(member, t) || member.containsType(t); }

/// For kinds whose types are all equivalent: only the kind decides.
bool lessThanByKind(const Type& a, const Type& b) { return a.kind < b.kind; }

} // namespace

// The lowering to LLVM IR and OpenCL C and the reference-counting code are in TypeLowering.cpp.

// TypeParameter

bool TypeParameter::lessThan(const Type& other) const { return lessThanByKind(*this, other); }

bool TypeParameter::matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const
{
	// A parameter that is already bound accepts only an equal type; the first binding is never
	// replaced.
	if(index < bindings.size() && bindings[index].nonNull())
		return typesEqual(*bindings[index], *other);
	// Grows the vector just far enough for this index. Binding index 2 in an empty vector makes
	// three slots, and slots 0 and 1 stay null until their parameters are met.
	if(bindings.size() <= index)
		bindings.resize(index + 1);
	bindings[index] = other;
	return true;
}

// Scalars

bool Float::lessThan(const Type& other) const { return lessThanByKind(*this, other); }
bool Float::matchTypes(const TypeRef& other, std::vector<TypeRef>&) const { return other->kind == kind; }

ValueRef Float::getInvalidValue() const
{
	// The bit pattern of a quiet NaN, copied bytewise because reading an integer through a float
	// pointer would be undefined behaviour.
	const uint32_t bits = 0x7FC00000u;
	float nan;
	std::memcpy(&nan, &bits, sizeof(nan));
	return new FloatValue(nan);
}

bool Double::lessThan(const Type& other) const { return lessThanByKind(*this, other); }
bool Double::matchTypes(const TypeRef& other, std::vector<TypeRef>&) const { return other->kind == kind; }

ValueRef Double::getInvalidValue() const
{
	const uint64_t bits = 0x7FF8000000000000ull;
	double nan;
	std::memcpy(&nan, &bits, sizeof(nan));
	return new DoubleValue(nan);
}

std::string Int::toString() const
{
	const std::string base = is_signed ? "int" : "uint";
	// The width is left out only for 32 bits: a signed 32-bit type prints "int", an unsigned
	// 64-bit one "uint64".
	return num_bits == 32 ? base : base + std::to_string(num_bits);
}

bool Int::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	const Int& b = static_cast<const Int&>(other);
	// Signedness outranks width, so uint64 sorts before int16.
	if(is_signed != b.is_signed)
		return !is_signed; // Unsigned first.
	return num_bits < b.num_bits;
}

bool Int::matchTypes(const TypeRef& other, std::vector<TypeRef>&) const
{
	if(other->kind != kind)
		return false;
	// The cast relies on the kind test above; the other matchTypes and lessThan bodies that cast
	// keep the same order.
	const Int& b = static_cast<const Int&>(*other);
	return num_bits == b.num_bits && is_signed == b.is_signed;
}

ValueRef Int::getInvalidValue() const { return new IntValue(0, true); }

bool String::lessThan(const Type& other) const { return lessThanByKind(*this, other); }
bool String::matchTypes(const TypeRef& other, std::vector<TypeRef>&) const { return other->kind == kind; }

bool CharType::lessThan(const Type& other) const { return lessThanByKind(*this, other); }
bool CharType::matchTypes(const TypeRef& other, std::vector<TypeRef>&) const { return other->kind == kind; }

bool Bool::lessThan(const Type& other) const { return lessThanByKind(*this, other); }
bool Bool::matchTypes(const TypeRef& other, std::vector<TypeRef>&) const { return other->kind == kind; }

bool OpaqueType::lessThan(const Type& other) const { return lessThanByKind(*this, other); }
bool OpaqueType::matchTypes(const TypeRef& other, std::vector<TypeRef>&) const { return other->kind == kind; }

// Map

std::string Map::toString() const { return "map<" + from_type->toString() + ", " + to_type->toString() + ">"; }

bool Map::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	const Map& b = static_cast<const Map&>(other);
	const Order o = compareTypes(*from_type, *b.from_type);
	if(o != Same)
		return o == Less;
	return to_type->lessThan(*b.to_type);
}

// The exception also leaves any enclosing match, such as that of an array whose elements are maps,
// instead of giving false.
bool Map::matchTypes(const TypeRef&, std::vector<TypeRef>&) const { throw BaseException("Map::matchTypes: unimplemented."); }

// Array

std::string Array::toString() const { return addressSpacePrefix() + "array<" + elem_type->toString() + ", " + std::to_string(num_elems) + ">"; }

bool Array::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	const Array& b = static_cast<const Array&>(other);
	// Length is compared before the element type: an array of 2 strings sorts before an array of 3
	// floats.
	if(num_elems != b.num_elems)
		return num_elems < b.num_elems;
	return elem_type->lessThan(*b.elem_type);
}

bool Array::matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const
{
	if(other->kind != kind)
		return false;
	const Array& b = static_cast<const Array&>(*other);
	return num_elems == b.num_elems && elem_type->matchTypes(b.elem_type, bindings);
}

bool Array::containsType(const Type& t) const { return equivalentOrContains(*elem_type, t); }

// Adds the element type itself and then whatever it holds. The set drops equivalent types, so a
// type reached along several paths is entered once.
void Array::getTypesNeedingDestructors(TypeRefSet& types) const
{
	if(elem_type->hasDestructor())
		types.insert(elem_type);
	elem_type->getTypesNeedingDestructors(types);
}

// VArray

std::string VArray::toString() const { return "varray<" + elem_type->toString() + ">"; }

bool VArray::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	return elem_type->lessThan(*static_cast<const VArray&>(other).elem_type);
}

bool VArray::matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const
{
	// The && must stay in this order, since the cast is valid only once the kinds agree.
	return other->kind == kind && elem_type->matchTypes(static_cast<const VArray&>(*other).elem_type, bindings);
}

void VArray::getTypesNeedingDestructors(TypeRefSet& types) const
{
	types.insert(elem_type);
	elem_type->getTypesNeedingDestructors(types);
}

bool VArray::containsType(const Type& t) const { return equivalentOrContains(*elem_type, t); }

// Function

std::string Function::toString() const
{
	std::string s = "function<";
	// Every argument is followed by a comma because the return type comes last: one int argument
	// and a float result print "function<int, float>", and no arguments "function<float>".
	for(const TypeRef& t : arg_types)
		s += t->toString() + ", ";
	return s + return_type->toString() + ">";
}

bool Function::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	const Function& b = static_cast<const Function&>(other);
	// The return type is compared first, then the number of arguments, then the arguments in
	// order.
	const Order o = compareTypes(*return_type, *b.return_type);
	if(o != Same)
		return o == Less;
	return lessThanTypeLists(arg_types, b.arg_types);
}

bool Function::matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const
{
	return other->kind == kind && matchTypeLists(arg_types, static_cast<const Function&>(*other).arg_types, bindings);
}

// StructureType

bool StructureType::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	// Equality thus looks at the name only, whereas matchTypes also compares the fields.
	return name < static_cast<const StructureType&>(other).name;
}

bool StructureType::matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const
{
	if(other->kind != kind)
		return false;
	const StructureType& b = static_cast<const StructureType&>(*other);
	if(name != b.name || component_types.size() != b.component_types.size())
		return false;
	// Indexes component_names by field, so both structures need one name per field. Types are
	// matched before names, so a field whose name differs may already have added bindings.
	for(size_t i = 0; i < component_types.size(); ++i)
		if(!component_types[i]->matchTypes(b.component_types[i], bindings) || component_names[i] != b.component_names[i])
			return false;
	return true;
}

bool StructureType::hasDestructor() const
{
	for(const TypeRef& t : component_types)
		if(t->hasDestructor())
			return true;
	return false;
}

void StructureType::getTypesNeedingDestructors(TypeRefSet& types) const
{
	for(const TypeRef& t : component_types)
	{
		// The field goes in only if it needs releasing, but the walk continues into it either way.
		// A field of structure type that holds a string adds both that structure and string.
		if(t->hasDestructor())
			types.insert(t);
		t->getTypesNeedingDestructors(types);
	}
}

bool StructureType::containsType(const Type& t) const
{
	for(const TypeRef& c : component_types)
		if(equivalentOrContains(*c, t))
			return true;
	return false;
}

uint64_t StructureType::memSize() const
{
	// A plain sum without alignment padding: a char and a double count as 1 + 8 = 9 bytes. An
	// empty structure counts as 0.
	uint64_t sum = 0;
	for(const TypeRef& t : component_types)
		sum += t->memSize();
	return sum;
}

// VectorType

std::string VectorType::toString() const { return "vector<" + elem_type->toString() + ", " + std::to_string(num_elems) + ">"; }

bool VectorType::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	const VectorType& b = static_cast<const VectorType&>(other);
	// Same order as for arrays: element count first, then element type.
	if(num_elems != b.num_elems)
		return num_elems < b.num_elems;
	return elem_type->lessThan(*b.elem_type);
}

bool VectorType::matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const
{
	if(other->kind != kind)
		return false;
	const VectorType& b = static_cast<const VectorType&>(*other);
	return num_elems == b.num_elems && elem_type->matchTypes(b.elem_type, bindings);
}

// SumType

std::string SumType::toString() const { return joinTypeTexts(types, " | "); }

bool SumType::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	// Alternatives are compared by position, so the same types listed in another order form a
	// different sum type.
	return lessThanTypeLists(types, static_cast<const SumType&>(other).types);
}

// TupleType

std::string TupleType::toString() const { return "tuple<" + joinTypeTexts(component_types, ", ") + ">"; }

bool TupleType::lessThan(const Type& other) const
{
	if(kind != other.kind)
		return kind < other.kind;
	// Tuples have no name, so their components alone decide: fewer first, then the first differing
	// pair.
	return lessThanTypeLists(component_types, static_cast<const TupleType&>(other).component_types);
}

bool TupleType::matchTypes(const TypeRef& other, std::vector<TypeRef>& bindings) const
{
	return other->kind == kind && matchTypeLists(component_types, static_cast<const TupleType&>(*other).component_types, bindings);
}

void TupleType::getTypesNeedingDestructors(TypeRefSet& types) const
{
	for(const TypeRef& t : component_types)
	{
		// Nested tuples are always added, since a tuple reports a destructor whatever it holds; a
		// float component adds nothing.
		if(t->hasDestructor())
			types.insert(t);
		t->getTypesNeedingDestructors(types);
	}
}

bool TupleType::containsType(const Type& t) const
{
	// Stops at the first component that is equal to t or holds it at some depth; an empty tuple
	// contains nothing.
	for(const TypeRef& c : component_types)
		if(equivalentOrContains(*c, t))
			return true;
	return false;
}

uint64_t TupleType::memSize() const
{
	// Nested tuples and structures contribute their own sums, while a string or varray component
	// adds its fixed 24 bytes however long its contents are.
	uint64_t sum = 0;
	for(const TypeRef& t : component_types)
		sum += t->memSize();
	return sum;
}

} // namespace Virel
