/*
 * Describes the runtime library's string, array and closure functions to the compiler as external
 * functions, each with its native address, signature, cost bounds and effect flags. Where an
 * interpreter form exists, it works on ValueRef arguments, which it reads through arg, and
 * produces a new value without calling the native. Errors of the UTF-8 helpers are turned into
 * BaseException on the way out. isRuntimeExternal recognises an external by looking up its native
 * address among those of the same table.
 */
#include "lang/vm/RuntimeExternals.h"

#include "lang/frontend/BaseException.h"
#include "lang/vm/RuntimeLibrary.h"
#include "utils/Exception.h"
#include "utils/UTF8Utils.h"

#include <set>

namespace VirelRuntime
{

namespace
{

using namespace Virel;

// Stands for a time, stack or heap bound that cannot be given as a fixed number, such as the time
// of length, which grows with the text.
const uint64_t unbounded = ExternalFunction::UNKNOWN_BOUND;

template <typename T>
const T& arg(const std::vector<ValueRef>& args, size_t i, uint32_t value_kind)
{
	// The order matters: the index is checked before the element is read, and null before
	// value_kind. The static_cast below is unchecked, so the caller must pass the kind that
	// belongs to T.
	if(i >= args.size() || args[i].isNull() || args[i]->value_kind != value_kind)
		throw BaseException("Type error.");
	return static_cast<const T&>(*args[i]);
}

const std::string& stringArg(const std::vector<ValueRef>& args, size_t i)
{
	return arg<StringValue>(args, i, Value::StringValueKind).value;
}

ValueRef interpretedLength(const std::vector<ValueRef>& args)
{
	const std::string& s = stringArg(args, 0);
	int64_t count = 0;
	// Counts code points, not bytes, by skipping UTF-8 continuation bytes, whose top two bits are
	// 10. The bytes 61 C3 A9 give 2, since A9 & C0 is 80. An empty string gives 0.
	for(unsigned char c : s)
		if((c & 0xC0) != 0x80)
			++count;
	return new IntValue(count, true);
}

ValueRef interpretedConcatStrings(const std::vector<ValueRef>& args)
{
	return new StringValue(stringArg(args, 0) + stringArg(args, 1));
}

ValueRef interpretedToString(const std::vector<ValueRef>& args)
{
	return new StringValue(arg<CharValue>(args, 0, Value::CharValueKind).value);
}

ValueRef interpretedCodePoint(const std::vector<ValueRef>& args)
{
	try
	{
		return new IntValue(UTF8Utils::firstCodePoint(arg<CharValue>(args, 0, Value::CharValueKind).value), true);
	}
	catch(Lumerin::Exception& e)
	{
		// Rethrown as the exception type that code evaluating constants catches, as
		// checkIntModDivisor does.
		throw BaseException(e.what());
	}
}

ValueRef interpretedElem(const std::vector<ValueRef>& args)
{
	const std::string& s = stringArg(args, 0);
	const int64_t index = arg<IntValue>(args, 1, Value::IntValueKind).value;
	try
	{
		// A negative index must be refused before the cast to size_t, which would turn -1 into the
		// largest size_t value. The throw passes through the handler below, so it leaves as a
		// BaseException like the helper's own errors.
		if(index < 0)
			throw Lumerin::Exception("out of bounds");
		const uint32_t c = UTF8Utils::charAtIndex(reinterpret_cast<const uint8_t*>(s.data()), s.size(), (size_t)index);
		return new CharValue(UTF8Utils::packedCharToString(c));
	}
	catch(Lumerin::Exception& e)
	{
		throw BaseException(e.what());
	}
}

ValueRef interpretedCompareEqualString(const std::vector<ValueRef>& args)
{
	// Compares the bytes of the two strings; different encodings of the same visible text are
	// unequal.
	return new BoolValue(stringArg(args, 0) == stringArg(args, 1));
}

ValueRef interpretedCompareNotEqualString(const std::vector<ValueRef>& args)
{
	return new BoolValue(stringArg(args, 0) != stringArg(args, 1));
}

/// The allocation functions have an interpreter form that yields no value.
ValueRef noValue(const std::vector<ValueRef>&)
{
	// The result is a null reference, not an exception, so whoever receives it has to test for
	// null before reading value_kind.
	return ValueRef();
}

template <typename F>
void* native(F* f)
{
	return reinterpret_cast<void*>(f);
}

ExternalFunctionRef make(void* func, ExternalFunction::InterpreterFunc interpreted, const std::string& name,
	const std::vector<TypeRef>& arg_types, const TypeRef& return_type, uint64_t time, uint64_t stack, uint64_t heap,
	bool allocates, bool has_side_effects)
{
	ExternalFunctionRef f = new ExternalFunction(func, interpreted, FunctionSignature(name, arg_types), return_type, time,
		stack, heap);
	// Allocation implies side effects, so an allocating function is marked as having them even if
	// the caller passes false.
	f->has_side_effects = has_side_effects || allocates;
	f->is_allocation_function = allocates;
	return f;
}

} // namespace

std::vector<ExternalFunctionRef> makeRuntimeExternals()
{
	// Qualified because the bare name String finds the runtime's own type inside this namespace,
	// as in the cast that selects the toString overload below.
	const TypeRef string_type = new Virel::String();
	const TypeRef char_type = new CharType();
	const TypeRef int_type = new Int(32, true);
	const TypeRef int64_type = new Int(64, true);
	const TypeRef bool_type = new Bool();
	const TypeRef opaque_type = new OpaqueType();
	const TypeRef varray_type = new Virel::VArray(int_type);
	const TypeRef closure_type = new Function(std::vector<TypeRef>(), int_type, /*takes_captured_variables=*/true);

	// Names for the last two arguments of make, allocates and then has_side_effects. "pure" is
	// plain false and serves in either place: "pure, side_effects" marks a function that allocates
	// nothing but has effects, "pure, pure" one with neither.
	const bool allocates = true, side_effects = true, pure = false;
	return {
		// The interpreter has no opaque value to read a C text from, so allocateString is not evaluated at compile time.
		make(native(&allocateString), nullptr, "allocateString", { opaque_type }, string_type,
			unbounded, unbounded, unbounded, allocates, side_effects),
		make(native(&freeString), nullptr, "freeString", { string_type }, int_type,
			unbounded, unbounded, unbounded, pure, side_effects),
		make(native(&length), &interpretedLength, "length", { string_type }, int64_type,
			unbounded, 1024, 0, pure, pure),
		make(native(&concatStrings), &interpretedConcatStrings, "concatStrings", { string_type, string_type }, string_type,
			unbounded, unbounded, unbounded, allocates, side_effects),
		make(native(static_cast<String* (*)(uint32_t)>(&VirelRuntime::toString)), &interpretedToString, "toString",
			{ char_type }, string_type, 1000, 1024, 28, allocates, side_effects),
		make(native(&codePoint), &interpretedCodePoint, "codePoint", { char_type }, int_type,
			16, 1024, 0, pure, pure),
		make(native(&elem), &interpretedElem, "elem", { string_type, int64_type }, char_type,
			unbounded, 1024, 0, pure, pure),
		// A comparison walks both texts: its time grows with their length, and it allocates nothing.
		make(native(&compareEqualString), &interpretedCompareEqualString, "compareEqualString",
			{ string_type, string_type }, bool_type, unbounded, 1024, 0, pure, pure),
		make(native(&compareNotEqualString), &interpretedCompareNotEqualString, "compareNotEqualString",
			{ string_type, string_type }, bool_type, unbounded, 1024, 0, pure, pure),
		make(native(&allocateVArray), &noValue, "allocateVArray", { int64_type, int64_type }, varray_type,
			unbounded, unbounded, unbounded, allocates, side_effects),
		make(native(&freeString), nullptr, "freeVArray", { varray_type }, int_type,
			unbounded, unbounded, unbounded, pure, side_effects),
		make(native(&allocateClosure), &noValue, "allocateClosure", { int64_type }, closure_type,
			unbounded, unbounded, unbounded, allocates, side_effects),
		make(native(&freeClosure), nullptr, "freeClosure", { closure_type }, int_type,
			unbounded, unbounded, unbounded, pure, side_effects),
	};
}

bool isRuntimeExternal(const Virel::ExternalFunction& f)
{
	// Built once, on the first call. Only the addresses are kept; the externals made for the
	// purpose are dropped. Comparing addresses works across separate calls of
	// makeRuntimeExternals, which return new objects each time.
	static const std::set<void*> natives = [] {
		std::set<void*> s;
		for(const Virel::ExternalFunctionRef& e : makeRuntimeExternals())
			s.insert(e->func);
		return s;
	}();
	// An external without a native function is never one of the runtime's.
	return f.func && natives.count(f.func) != 0;
}

} // namespace VirelRuntime
