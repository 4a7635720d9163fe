/*
 * Checks the list of math functions that registerMathExternals appends for programs to call: their
 * signatures, types, cost bounds and order, and then what their native pointers compute. A helper
 * finds an entry by the text of its signature and another calls its untyped pointer through a
 * cast, so a test names the signature and supplies arguments of exactly those types. The integer
 * mod is checked more closely, as it also has a form for the interpreter and a check that refuses
 * a constant zero divisor.
 */
#include "lang/vm/MathExternals.h"

#include "lang/ast/ScalarLiterals.h"
#include "lang/frontend/BaseException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Virel;

namespace
{

std::vector<ExternalFunctionRef> mathExternals()
{
	std::vector<ExternalFunctionRef> externals;
	registerMathExternals(externals);
	return externals;
}

// Builds a new list on every call; the returned reference keeps the entry alive after that list is
// gone. An unknown signature throws, so a misspelt one fails the test before any pointer is
// called.
ExternalFunctionRef find(const std::string& signature)
{
	for(const ExternalFunctionRef& f : mathExternals())
		if(f->sig.toString() == signature)
			return f;
	throw std::runtime_error("no external " + signature);
}

// R is named by the caller and A is deduced from the arguments, so the literals decide the type of
// the call: 1.0f is needed for a float parameter, since 1.0 would call the function through a
// double signature.
template <typename R, typename... A>
R callNative(const std::string& signature, A... args)
{
	return reinterpret_cast<R (*)(A...)>(find(signature)->func)(args...);
}

uint32_t floatBits(float x)
{
	uint32_t b;
	std::memcpy(&b, &x, 4);
	return b;
}

const float nanf_ = std::numeric_limits<float>::quiet_NaN();
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const float inff = std::numeric_limits<float>::infinity();
const double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(MathExternalsTest, ThirtyOneExternalsAppendedInOrderWithTheirTypesAndBounds)
{
	std::vector<ExternalFunctionRef> externals;
	// An entry already in the list has to stay first and unchanged, which is why the checks below
	// start at index 1.
	externals.push_back(new ExternalFunction(nullptr, nullptr, FunctionSignature("mine", {}), new Float(), 1, 2, 3));
	registerMathExternals(externals);

	const struct
	{
		const char* signature;
		const char* result;
		uint64_t time;
	} expected[] = {
		{ "tan(float)", "float", 30 }, { "tan(double)", "double", 30 }, { "asin(float)", "float", 30 },
		{ "asin(double)", "double", 30 }, { "acos(float)", "float", 30 }, { "acos(double)", "double", 30 },
		{ "atan(float)", "float", 30 }, { "atan(double)", "double", 30 }, { "sinh(float)", "float", 30 },
		{ "sinh(double)", "double", 30 }, { "asinh(float)", "float", 30 }, { "asinh(double)", "double", 30 },
		{ "cosh(float)", "float", 30 }, { "cosh(double)", "double", 30 }, { "acosh(float)", "float", 30 },
		{ "acosh(double)", "double", 30 }, { "tanh(float)", "float", 30 }, { "tanh(double)", "double", 30 },
		{ "atanh(float)", "float", 30 }, { "atanh(double)", "double", 30 }, { "atan2(float, float)", "float", 60 },
		{ "atan2(double, double)", "double", 60 }, { "mod(float, float)", "float", 10 },
		{ "mod(double, double)", "double", 10 }, { "mod(int, int)", "int", 10 }, { "isFinite(float)", "bool", 10 },
		{ "isFinite(double)", "bool", 10 }, { "isNaN(float)", "bool", 10 }, { "isNAN(float)", "bool", 10 },
		{ "isNaN(double)", "bool", 10 }, { "isNAN(double)", "bool", 10 },
	};
	ASSERT_EQ(externals.size(), 1 + sizeof(expected) / sizeof(expected[0]));
	EXPECT_EQ(externals[0]->sig.name, "mine");
	EXPECT_EQ(externals[0]->time_bound, 1u);
	for(size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
	{
		const ExternalFunction& f = *externals[i + 1];
		SCOPED_TRACE(expected[i].signature);
		EXPECT_EQ(f.sig.toString(), expected[i].signature);
		EXPECT_EQ(f.return_type->toString(), expected[i].result);
		EXPECT_EQ(f.time_bound, expected[i].time);
		EXPECT_EQ(f.stack_size_bound, 1024u);
		EXPECT_EQ(f.heap_size_bound, 0u);
		EXPECT_FALSE(f.has_side_effects);
		EXPECT_FALSE(f.is_allocation_function);
		EXPECT_NE(f.func, nullptr);
		EXPECT_EQ(f.interpreted_func != nullptr, f.sig.toString() == "mod(int, int)");
		EXPECT_EQ(isIntModExternal(f), f.sig.toString() == "mod(int, int)");
	}
	// Brackets, comma and space each turn into an underscore, so a comma with its space becomes
	// two.
	EXPECT_EQ(find("mod(int, int)")->sig.symbolName(), "mod_int__int_");
	EXPECT_EQ(find("tan(float)")->sig.symbolName(), "tan_float_");
	// isNaN and isNAN share their natives.
	EXPECT_EQ(find("isNaN(float)")->func, find("isNAN(float)")->func);
	EXPECT_EQ(find("isNaN(double)")->func, find("isNAN(double)")->func);
}

TEST(MathExternalsTest, ElementaryNativesInBothPrecisions)
{
	const char* names[] = { "tan", "asin", "acos", "atan", "sinh", "asinh", "cosh", "acosh", "tanh", "atanh" };
	float (*float_ref[])(float) = { tanf, asinf, acosf, atanf, sinhf, asinhf, coshf, acoshf, tanhf, atanhf };
	// The declared pointer type picks the double overload out of those <cmath> offers under one
	// name.
	double (*double_ref[])(double) = { tan, asin, acos, atan, sinh, asinh, cosh, acosh, tanh, atanh };
	for(size_t i = 0; i < 10; ++i)
	{
		SCOPED_TRACE(names[i]);
		// acosh is only defined from 1 up, while asin, acos and atanh need a value within 1. Both
		// inputs are exact in binary, so the double equals the float.
		const float xf = (std::string(names[i]) == "acosh") ? 1.75f : 0.375f;
		const double xd = xf;
		EXPECT_EQ(floatBits(callNative<float>(std::string(names[i]) + "(float)", xf)), floatBits(float_ref[i](xf)));
		EXPECT_EQ(callNative<double>(std::string(names[i]) + "(double)", xd), double_ref[i](xd));
	}
	EXPECT_EQ(callNative<float>("atan2(float, float)", 1.0f, -1.0f), atan2f(1.0f, -1.0f));
	EXPECT_EQ(callNative<double>("atan2(double, double)", -1.0, -1.0), atan2(-1.0, -1.0));
}

TEST(MathExternalsTest, RealModIsPositiveWithZeroForTheRoundedAndNaNComplement)
{
	// For a negative x the result is y - fmod(-x, y): -7 mod 3 is 3 - 1 = 2. For -3 and -6 that
	// difference is 3 itself, which lies outside the range and becomes 0, as does the result for a
	// NaN x.
	const struct
	{
		double x, y, expected;
	} cases[] = {
		{ -1.0, 3.0, 2.0 }, { -3.0, 3.0, 0.0 }, { 5.5, 2.0, 1.5 }, { 7.0, 3.0, 1.0 }, { -7.0, 3.0, 2.0 }, { 0.0, 3.0, 0.0 },
		{ -6.0, 3.0, 0.0 }, { nan_, 3.0, 0.0 },
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.x) + " mod " + std::to_string(c.y));
		EXPECT_EQ(callNative<float>("mod(float, float)", (float)c.x, (float)c.y), (float)c.expected);
		EXPECT_EQ(callNative<double>("mod(double, double)", c.x, c.y), c.expected);
	}
	// A tiny negative x: y - fmod(-x, y) rounds to y, which must not be returned.
	EXPECT_EQ(callNative<float>("mod(float, float)", -1.0e-9f, 3.0f), 0.0f);
	// Doubles near 3 are about 4e-16 apart, so 3 - 1e-20 rounds to 3.
	EXPECT_EQ(callNative<double>("mod(double, double)", -1.0e-20, 3.0), 0.0);
	// A positive NaN passes to fmod.
	EXPECT_TRUE(std::isnan(callNative<double>("mod(double, double)", 1.0, nan_)));
}

TEST(MathExternalsTest, IntModIsUnsignedRemainderNativeAndInterpreted)
{
	// Both operands are taken as unsigned: -1 is 4294967295, a multiple of 3, and -3 is
	// 4294967293, larger than 7, so 7 is left over. The lowest int with -1 would overflow in a
	// signed division, but here 2147483648 is less than 4294967295 and comes back unchanged.
	const struct
	{
		int32_t x, y, expected;
	} cases[] = {
		{ 7, 3, 1 }, { -1, 3, 0 }, { 6, 3, 0 }, { -7, 3, 0 }, { 7, -3, 7 }, { -2147483647 - 1, -1, -2147483647 - 1 },
		{ 2147483647, 10, 7 },
	};
	const ExternalFunctionRef f = find("mod(int, int)");
	for(const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.x) + " mod " + std::to_string(c.y));
		EXPECT_EQ(callNative<int32_t>("mod(int, int)", c.x, c.y), c.expected);
		const ValueRef v = f->interpreted_func({ new IntValue(c.x, true), new IntValue(c.y, true) });
		ASSERT_EQ(v->value_kind, (uint32_t)Value::IntValueKind);
		EXPECT_EQ(static_cast<const IntValue&>(*v).value, c.expected);
		EXPECT_TRUE(static_cast<const IntValue&>(*v).is_signed);
	}
	// The interpreter form reads the low 32 bits of its arguments.
	const ValueRef wide = f->interpreted_func({ new IntValue(((int64_t)1 << 32) + 7, true), new IntValue(3, true) });
	// The low bits give 7 mod 3 = 1; the full 4294967303 would leave 2.
	EXPECT_EQ(static_cast<const IntValue&>(*wide).value, 1);
}

TEST(MathExternalsTest, IntModByZeroIsDefinedNativelyAndAnErrorInTheInterpreter)
{
	EXPECT_EQ(callNative<int32_t>("mod(int, int)", 7, 0), 7);
	EXPECT_EQ(callNative<int32_t>("mod(int, int)", -5, 0), -5);

	const ExternalFunctionRef f = find("mod(int, int)");
	// 2^32 counts as zero since its low 32 bits are zero, and a list with too few arguments is a
	// type error, not a read past its end.
	const struct
	{
		std::vector<ValueRef> args;
		const char* message;
	} cases[] = {
		{ { new IntValue(7, true), new IntValue(0, true) }, "Divide by zero." },
		{ { new IntValue(7, true), new IntValue((int64_t)1 << 32, true) }, "Divide by zero." },
		{ { new IntValue(7, true), new FloatValue(1.0f) }, "Type error." },
		{ { new IntValue(7, true) }, "Type error." },
	};
	for(const auto& c : cases)
	{
		try
		{
			f->interpreted_func(c.args);
			ADD_FAILURE() << "no error";
		}
		catch(BaseException& e)
		{
			EXPECT_EQ(std::string(e.what()), c.message);
		}
	}
}

TEST(MathExternalsTest, FiniteAndNaNTests)
{
	// -1.0e300 is finite as a double but becomes minus infinity as a float, so the float checks
	// compare with the narrowed value.
	const double values[] = { 0.0, -0.0, 1.5, -1.0e300, inf, -inf, nan_, -nan_, std::numeric_limits<double>::denorm_min() };
	for(double x : values)
	{
		SCOPED_TRACE(x);
		const float xf = (float)x;
		EXPECT_EQ(callNative<bool>("isFinite(float)", xf), std::isfinite(xf));
		EXPECT_EQ(callNative<bool>("isFinite(double)", x), std::isfinite(x));
		EXPECT_EQ(callNative<bool>("isNaN(float)", xf), std::isnan(xf));
		EXPECT_EQ(callNative<bool>("isNAN(float)", xf), std::isnan(xf));
		EXPECT_EQ(callNative<bool>("isNaN(double)", x), std::isnan(x));
		EXPECT_EQ(callNative<bool>("isNAN(double)", x), std::isnan(x));
	}
	EXPECT_FALSE(callNative<bool>("isFinite(float)", inff));
	EXPECT_FALSE(callNative<bool>("isFinite(float)", nanf_));
	EXPECT_TRUE(callNative<bool>("isFinite(float)", std::numeric_limits<float>::max()));
}

TEST(MathExternalsTest, ConstantZeroDivisorOfIntModIsRefused)
{
	const BufferPosition pos;
	IntLiteral zero(0, 32, true, invalidBufferPosition());
	IntLiteral three(3, 32, true, invalidBufferPosition());
	// Not zero as a 64-bit number, but its low 32 bits are, and that is enough for the check to
	// refuse it.
	IntLiteral wrapped_zero((int64_t)1 << 32, 64, true, invalidBufferPosition());
	try
	{
		checkIntModDivisor(zero, pos);
		ADD_FAILURE() << "no error";
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(std::string(e.what()), "Integer division by zero.");
	}
	EXPECT_NO_THROW(checkIntModDivisor(three, pos));
	EXPECT_THROW(checkIntModDivisor(wrapped_zero, pos), ExceptionWithPosition);
}
