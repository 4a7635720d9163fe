/*
 * Supplies elementary math functions to the language as external functions: registerMathExternals
 * pairs the address of each native function with a signature, a result type and cost bounds, and
 * appends it to the caller's list. The integer mod alone also carries an interpreter form. Its two
 * forms agree except on a zero divisor, where the native returns x and the interpreted one throws.
 * checkIntModDivisor covers constant divisors ahead of time by evaluating them, and
 * isIntModExternal tells which external that check concerns.
 */
#include "lang/vm/MathExternals.h"

#include "lang/frontend/BaseException.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/FastMath.h"
#include "lang/vm/InterpreterState.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Virel
{

namespace
{

const uint64_t stack_bound = 1024;

// Positive remainder for y > 0, in [0, y). For a negative x the complement y - fmod(-x, y) can round to y itself
// (or be NaN); both give 0, so that the result stays in range. The curve-time wrap of the world model uses the same
// rule.
float modFloat(float x, float y)
{
	if(x >= 0)
		return std::fmod(x, y);
	const float z = y - std::fmod(-x, y);
	// For x = -1, y = 3 this is 3 - 1 = 2. For x = -3, y = 3 the fmod is 0 and z equals y, so
	// neither comparison holds and the result is 0. A NaN z fails both as well, so a NaN x gives 0
	// here, not NaN.
	return (z < y || z > y) ? z : 0.0f;
}

double modDouble(double x, double y)
{
	if(x >= 0)
		return std::fmod(x, y);
	const double z = y - std::fmod(-x, y);
	return (z < y || z > y) ? z : 0.0;
}

// The remainder of the unsigned division of the bit patterns. A zero divisor gives x: compiled code has no trap for
// it, and the processor's division would fault.
int32_t modInt(int32_t x, int32_t y)
{
	const uint32_t ux = (uint32_t)x;
	const uint32_t uy = (uint32_t)y;
	if(uy == 0)
		return x;
	// Negative operands count as large unsigned numbers: -1 mod 10 is 4294967295 % 10 = 5, neither
	// the -1 of a signed % nor the 9 of a floored remainder.
	return (int32_t)(ux % uy);
}

// The interpreter refuses the zero divisor instead, so that constant folding leaves such a call alone and the
// domain check reports it.
ValueRef interpretedModInt(const std::vector<ValueRef>& args)
{
	if(args.size() != 2)
		throw BaseException("Type error.");
	// Narrowing to 32 unsigned bits keeps the result equal to that of modInt for every nonzero
	// divisor; change both together.
	const uint32_t x = (uint32_t)checkedCast<IntValue>(args[0])->value;
	const uint32_t y = (uint32_t)checkedCast<IntValue>(args[1])->value;
	if(y == 0)
		throw BaseException("Divide by zero.");
	return new IntValue((int32_t)(x % y), true);
}

bool isFiniteFloat(float x)
{
	uint32_t bits;
	static_assert(sizeof(bits) == sizeof(x), "float is 32 bits");
	std::memcpy(&bits, &x, sizeof(bits));
	// An exponent field of all ones means infinity or NaN, whatever the sign and mantissa bits
	// hold.
	return (bits & 0x7F800000u) != 0x7F800000u;
}

bool isFiniteDouble(double x) { return std::isfinite(x); }

// NaN is the one value unequal to itself. The test relies on IEEE comparison, so a build that lets
// the compiler assume there are no NaNs could fold it to false.
bool isNaNFloat(float x) { return x != x; }

bool isNaNDouble(double x) { return x != x; }

// Each wrapper has a single signature, so that native() can deduce its type; the overloaded
// std::tan would be ambiguous there. Arguments outside a function's domain are not refused:
// asin(2) gives NaN.
float tanFloat(float x) { return std::tan(x); }
double tanDouble(double x) { return std::tan(x); }
float asinFloat(float x) { return std::asin(x); }
double asinDouble(double x) { return std::asin(x); }
float acosFloat(float x) { return std::acos(x); }
double acosDouble(double x) { return std::acos(x); }
float atanFloat(float x) { return std::atan(x); }
double atanDouble(double x) { return std::atan(x); }
float sinhFloat(float x) { return std::sinh(x); }
double sinhDouble(double x) { return FastMath::sinh(x); }
float asinhFloat(float x) { return std::asinh(x); }
double asinhDouble(double x) { return std::asinh(x); }
float coshFloat(float x) { return std::cosh(x); }
double coshDouble(double x) { return FastMath::cosh(x); }
float acoshFloat(float x) { return std::acosh(x); }
double acoshDouble(double x) { return std::acosh(x); }
float tanhFloat(float x) { return std::tanh(x); }
double tanhDouble(double x) { return std::tanh(x); }
float atanhFloat(float x) { return std::atanh(x); }
double atanhDouble(double x) { return std::atanh(x); }
float atan2Float(float y, float x) { return std::atan2(y, x); }
double atan2Double(double y, double x) { return FastMath::atan2(y, x); }

template <typename F>
void* native(F* f)
{
	// The cast drops the signature, so the argument and return types passed to make must match the
	// C++ function by hand; the compiler no longer checks them.
	return reinterpret_cast<void*>(f);
}

ExternalFunctionRef make(void* func, ExternalFunction::InterpreterFunc interpreted, const std::string& name,
	const std::vector<TypeRef>& arg_types, const TypeRef& return_type, uint64_t time_bound)
{
	// The final 0 is the heap bound: none of these functions allocates.
	return new ExternalFunction(func, interpreted, FunctionSignature(name, arg_types), return_type, time_bound, stack_bound, 0);
}

} // namespace

void registerMathExternals(std::vector<ExternalFunctionRef>& externals)
{
	const TypeRef f = new Float();
	const TypeRef d = new Double();
	const TypeRef i = new Int(32, true);
	const TypeRef b = new Bool();

	const struct
	{
		const char* name;
		void* float_native;
		void* double_native;
	} unary[] = {
		{ "tan", native(&tanFloat), native(&tanDouble) },
		{ "asin", native(&asinFloat), native(&asinDouble) },
		{ "acos", native(&acosFloat), native(&acosDouble) },
		{ "atan", native(&atanFloat), native(&atanDouble) },
		{ "sinh", native(&sinhFloat), native(&sinhDouble) },
		{ "asinh", native(&asinhFloat), native(&asinhDouble) },
		{ "cosh", native(&coshFloat), native(&coshDouble) },
		{ "acosh", native(&acoshFloat), native(&acoshDouble) },
		{ "tanh", native(&tanhFloat), native(&tanhDouble) },
		{ "atanh", native(&atanhFloat), native(&atanhDouble) },
	};
	for(const auto& u : unary)
	{
		// The float and double forms share a name and are told apart by their argument types
		// alone.
		externals.push_back(make(u.float_native, nullptr, u.name, { f }, f, 30));
		externals.push_back(make(u.double_native, nullptr, u.name, { d }, d, 30));
	}
	externals.push_back(make(native(&atan2Float), nullptr, "atan2", { f, f }, f, 60));
	externals.push_back(make(native(&atan2Double), nullptr, "atan2", { d, d }, d, 60));
	externals.push_back(make(native(&modFloat), nullptr, "mod", { f, f }, f, 10));
	externals.push_back(make(native(&modDouble), nullptr, "mod", { d, d }, d, 10));
	externals.push_back(make(native(&modInt), &interpretedModInt, "mod", { i, i }, i, 10));
	externals.push_back(make(native(&isFiniteFloat), nullptr, "isFinite", { f }, b, 10));
	externals.push_back(make(native(&isFiniteDouble), nullptr, "isFinite", { d }, b, 10));
	externals.push_back(make(native(&isNaNFloat), nullptr, "isNaN", { f }, b, 10));
	externals.push_back(make(native(&isNaNFloat), nullptr, "isNAN", { f }, b, 10));
	externals.push_back(make(native(&isNaNDouble), nullptr, "isNaN", { d }, b, 10));
	externals.push_back(make(native(&isNaNDouble), nullptr, "isNAN", { d }, b, 10));
}

bool isIntModExternal(const ExternalFunction& f)
{
	// The interpreter form identifies the external because no other registration here uses it. The
	// name would not do, as the float and double forms are called "mod" too.
	return f.interpreted_func == &interpretedModInt;
}

void checkIntModDivisor(const ASTNode& divisor, const BufferPosition& call_position)
{
	if(!divisor.isConstant())
		return;
	ValueRef v;
	try
	{
		InterpreterState state;
		v = const_cast<ASTNode&>(divisor).exec(state);
	}
	catch(EvaluationLimitExcep&)
	{
		// This handler must stay ahead of the BaseException one, so that an exceeded evaluation
		// limit reaches the caller and is not taken for a divisor that cannot be evaluated.
		throw;
	}
	catch(BaseException&)
	{
		return; // The divisor's own evaluation error is reported where the divisor is checked.
	}
	// The kind is tested before the static_cast, which checks nothing itself. Zero is judged on
	// the same 32 bits as in interpretedModInt.
	if(v.nonNull() && v->value_kind == Value::IntValueKind && (uint32_t)static_cast<const IntValue&>(*v).value == 0)
		throw ExceptionWithPosition("Integer division by zero.", call_position);
}

} // namespace Virel
