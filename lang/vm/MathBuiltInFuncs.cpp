/*
 * Evaluates the numeric built-ins in the interpreter and emits LLVM code for them. Each operation
 * has the two paths side by side: invoke unwraps the argument values, computes and wraps a new
 * value, while emitLLVMBody builds an intrinsic call, an instruction or a constant on the
 * function's arguments. The operand type decides between float and double and whether the work is
 * spread over vector elements. Time bounds come from a cost per element and the vector width,
 * stack bounds from a fixed size per operation. A change to the result of one path needs the same
 * change in the other.
 */
#include "lang/vm/MathBuiltInFuncs.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/FastMath.h"
#include "lang/vm/InterpreterState.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/Module.h>

#include <cmath>
#include <cstring>

namespace Virel
{

namespace
{

// False for a scalar, even one of the given kind.
bool isVectorOf(const Type& t, uint32_t elem_kind)
{
	return t.kind == Type::VectorTypeKind && static_cast<const VectorType&>(t).elem_type->kind == elem_kind;
}

// A scalar counts as one element, so callers can multiply by the width without asking which it is.
uint32_t widthOf(const Type& t)
{
	return t.kind == Type::VectorTypeKind ? static_cast<const VectorType&>(t).num_elems : 1;
}

// Two functions are passed because the float and double versions may come from different
// libraries, as with std::exp and FastMath::exp. A type other than float takes the double branch,
// so callers must have ruled out other kinds or rely on checkedCast there.
template <typename F, typename D>
ValueRef applyScalar(const Type& t, const ValueRef& x, F float_func, D double_func)
{
	if(t.kind == Type::FloatKind)
		return new FloatValue(float_func(checkedCast<FloatValue>(x)->value));
	return new DoubleValue(double_func(checkedCast<DoubleValue>(x)->value));
}

// Element by element for a vector of `elem_kind` elements, else the scalar rule.
template <typename F, typename D>
ValueRef applyElementwise(const Type& t, const ValueRef& x, F float_func, D double_func)
{
	if(t.kind != Type::VectorTypeKind)
		return applyScalar(t, x, float_func, double_func);
	const VectorType& vt = static_cast<const VectorType&>(t);
	const VectorValue* v = checkedCast<VectorValue>(x);
	// The value's own length is compared with the length in the type, so the result has exactly
	// the width the type promises.
	if(v->e.size() != vt.num_elems)
		throw BaseException("Type error.");
	std::vector<ValueRef> results;
	results.reserve(vt.num_elems);
	for(const ValueRef& e : v->e)
		results.push_back(applyScalar(*vt.elem_type, e, float_func, double_func));
	return new VectorValue(results);
}

// The two-operand counterpart. A vector is handled by calling itself with the element type for
// each pair, which ends in the scalar branch: fmod on (7, 9) and (4, 5) gives (3, 4).
template <typename F, typename D>
ValueRef applyElementwise2(const Type& t, const ValueRef& x, const ValueRef& y, F float_func, D double_func)
{
	if(t.kind != Type::VectorTypeKind)
	{
		if(t.kind == Type::FloatKind)
			return new FloatValue(float_func(checkedCast<FloatValue>(x)->value, checkedCast<FloatValue>(y)->value));
		return new DoubleValue(double_func(checkedCast<DoubleValue>(x)->value, checkedCast<DoubleValue>(y)->value));
	}
	const VectorType& vt = static_cast<const VectorType&>(t);
	const VectorValue* a = checkedCast<VectorValue>(x);
	const VectorValue* b = checkedCast<VectorValue>(y);
	// Both lengths are checked before the loop, which indexes the two operands with the same i.
	if(a->e.size() != vt.num_elems || b->e.size() != vt.num_elems)
		throw BaseException("Type error.");
	std::vector<ValueRef> results;
	results.reserve(vt.num_elems);
	for(size_t i = 0; i < vt.num_elems; ++i)
		results.push_back(applyElementwise2(*vt.elem_type, a->e[i], b->e[i], float_func, double_func));
	return new VectorValue(results);
}

// One ID serves float, double and vector operands, as these intrinsics are overloaded; the caller
// supplies the type when it asks for the declaration.
llvm::Intrinsic::ID unaryIntrinsicID(BuiltInFunc::Kind kind)
{
	switch(kind)
	{
	case BuiltInFunc::SqrtKind: return llvm::Intrinsic::sqrt;
	case BuiltInFunc::ExpKind: return llvm::Intrinsic::exp;
	case BuiltInFunc::LogKind: return llvm::Intrinsic::log;
	case BuiltInFunc::SinKind: return llvm::Intrinsic::sin;
	case BuiltInFunc::CosKind: return llvm::Intrinsic::cos;
	case BuiltInFunc::AbsKind: return llvm::Intrinsic::fabs;
	case BuiltInFunc::FloorKind: return llvm::Intrinsic::floor;
	case BuiltInFunc::CeilKind: return llvm::Intrinsic::ceil;
	default: throw BaseException("Internal error: not a one-operand intrinsic built-in.");
	}
}

// A float (double) constant of the operand type, splat over a vector operand.
llvm::Constant* realConstant(const Type& t, llvm::Type* llvm_type, double value)
{
	if(t.kind == Type::VectorTypeKind)
	{
		// The constant has to be built with the element type and then repeated: 1.0 for a vector
		// of four floats becomes (1, 1, 1, 1).
		llvm::Type* elem = llvm::cast<llvm::FixedVectorType>(llvm_type)->getElementType();
		return llvm::ConstantVector::getSplat(llvm::ElementCount::getFixed(widthOf(t)), llvm::ConstantFP::get(elem, value));
	}
	return llvm::ConstantFP::get(llvm_type, value);
}

} // namespace

// Two comparisons are used because x != 0 would be true for NaN, whereas both of these are false.
// So -2.5 gives m = 1 and the result -1, while -0.0 gives m = 0 and the result -0.0.
float signOf(float x)
{
	const float m = (x < 0 || x > 0) ? 1.0f : 0.0f;
	return std::copysign(m, x);
}

// Same rule as the float version; the two must stay alike, and in step with
// SignBuiltInFunc::emitLLVMBody.
double signOf(double x)
{
	const double m = (x < 0 || x > 0) ? 1.0 : 0.0;
	return std::copysign(m, x);
}

// For example, sqrt costs 15 per element, so a vector of four is bounded by 60.
uint64_t MathBuiltInFunc::getTimeBound(GetTimeBoundParams&) const
{
	return elementTime() * widthOf(*type);
}

// Unlike the time, the stack size is not multiplied by the vector width.
GetSpaceBoundResults MathBuiltInFunc::getSpaceBound(GetSpaceBoundParams&) const
{
	return GetSpaceBoundResults(stackBytes(), 0);
}

// Takes scalars: there is no element loop here. Float goes through std::pow, double through
// FastMath::pow.
ValueRef PowBuiltInFunc::invoke(InterpreterState& state)
{
	const ValueRef& x = state.getArg(0);
	const ValueRef& y = state.getArg(1);
	if(type->kind == Type::FloatKind)
		return new FloatValue(std::pow(checkedCast<FloatValue>(x)->value, checkedCast<FloatValue>(y)->value));
	return new DoubleValue(FastMath::pow(checkedCast<DoubleValue>(x)->value, checkedCast<DoubleValue>(y)->value));
}

llvm::Value* PowBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	// The type in the list selects the intrinsic's variant, such as the 32-bit or the 64-bit one.
	llvm::Function* pow = llvm::Intrinsic::getDeclaration(target.module, llvm::Intrinsic::pow, { builtInLLVMType(*type, *target.module) });
	return target.builder->CreateCall(pow, { builtInArg(target, 0), builtInArg(target, 1) });
}

// Which types are accepted depends on the operation: sqrt, floor and ceil also take vectors of
// float, while the others go straight to applyScalar and so handle one number.
ValueRef UnaryIntrinsicBuiltInFunc::invoke(InterpreterState& state)
{
	const ValueRef& x = state.getArg(0);
	const Type& t = *type;
	switch(builtin_kind)
	{
	case SqrtKind:
	case FloorKind:
	case CeilKind:
	{
		// Scalars and vectors of float.
		if(t.kind == Type::VectorTypeKind && !isVectorOf(t, Type::FloatKind))
			throw BaseException("Type error.");
		if(builtin_kind == SqrtKind)
			return applyElementwise(t, x, [](float v) { return std::sqrt(v); }, [](double v) { return std::sqrt(v); });
		if(builtin_kind == FloorKind)
			return applyElementwise(t, x, [](float v) { return std::floor(v); }, [](double v) { return std::floor(v); });
		return applyElementwise(t, x, [](float v) { return std::ceil(v); }, [](double v) { return std::ceil(v); });
	}
	// The kinds are tested first because applyScalar would treat a vector type as double.
	case AbsKind:
		if(t.kind != Type::FloatKind && t.kind != Type::DoubleKind)
			throw BaseException("AbsBuiltInFunc vector type");
		return applyScalar(t, x, [](float v) { return std::fabs(v); }, [](double v) { return std::fabs(v); });
	case ExpKind:
		return applyScalar(t, x, [](float v) { return std::exp(v); }, [](double v) { return FastMath::exp(v); });
	case LogKind:
		return applyScalar(t, x, [](float v) { return std::log(v); }, [](double v) { return FastMath::log(v); });
	case SinKind:
		return applyScalar(t, x, [](float v) { return std::sin(v); }, [](double v) { return FastMath::sin(v); });
	case CosKind:
		return applyScalar(t, x, [](float v) { return std::cos(v); }, [](double v) { return FastMath::cos(v); });
	default:
		throw BaseException("Internal error: not a one-operand intrinsic built-in.");
	}
}

// A vector operand needs no loop, since the intrinsic works on all its elements in one call.
llvm::Value* UnaryIntrinsicBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::Function* f = llvm::Intrinsic::getDeclaration(target.module, unaryIntrinsicID(builtin_kind), { builtInLLVMType(*type, *target.module) });
	return target.builder->CreateCall(f, { builtInArg(target, 0) });
}

// Cost of one element; getTimeBound applies the width, so a width must not be included here.
uint64_t UnaryIntrinsicBuiltInFunc::elementTime() const
{
	switch(builtin_kind)
	{
	case SqrtKind: return 15;
	case ExpKind:
	case LogKind: return 40;
	case SinKind:
	case CosKind: return 30;
	default: return 1; // abs, floor, ceil
	}
}

uint64_t UnaryIntrinsicBuiltInFunc::stackBytes() const
{
	switch(builtin_kind)
	{
	case ExpKind:
	case LogKind:
	case SinKind:
	case CosKind: return 256;
	default: return 0;
	}
}

// The lambdas are needed to pick an overload: the bare name signOf could not be deduced as a
// template argument.
ValueRef SignBuiltInFunc::invoke(InterpreterState& state)
{
	return applyElementwise(*type, state.getArg(0), [](float v) { return signOf(v); }, [](double v) { return signOf(v); });
}

llvm::Value* SignBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::Type* t = builtInLLVMType(*type, *target.module);
	llvm::Function* copysign = llvm::Intrinsic::getDeclaration(target.module, llvm::Intrinsic::copysign, { t });
	llvm::Value* x = builtInArg(target, 0);
	// The constants have the operand's own type, splat if need be, because the comparison and the
	// select require matching operands.
	llvm::Constant* zero = realConstant(*type, t, 0.0);
	llvm::Constant* one = realConstant(*type, t, 1.0);
	// Unordered-or-equal: a NaN takes the zero magnitude, as in the interpreter.
	llvm::Value* c = target.builder->CreateFCmpUEQ(x, zero);
	// On vectors the select chooses per element. For x = -3 the comparison is false, so m is 1 and
	// copysign makes it -1; for x = -0.0 it is true, and copysign turns 0 into -0.0.
	llvm::Value* m = target.builder->CreateSelect(c, zero, one);
	return target.builder->CreateCall(copysign, { m, x });
}

// The result takes the sign of the dividend: -7 and 3 give -1, not 2. A zero divisor gives NaN
// rather than an exception.
ValueRef FRemBuiltInFunc::invoke(InterpreterState& state)
{
	return applyElementwise2(*type, state.getArg(0), state.getArg(1), [](float a, float b) { return std::fmod(a, b); },
		[](double a, double b) { return std::fmod(a, b); });
}

// LLVM's frem follows the same sign rule as fmod and accepts vectors directly.
llvm::Value* FRemBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	return target.builder->CreateFRem(builtInArg(target, 0), builtInArg(target, 1));
}

ValueRef NaNBuiltInFunc::invoke(InterpreterState&)
{
	if(type->kind == Type::FloatKind)
	{
		// All exponent bits and the top fraction bit are set, which is a quiet NaN. Spelling out
		// the bits fixes the sign and payload instead of leaving them to the library.
		const uint32_t bits = 0x7FC00000u;
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		return new FloatValue(f);
	}
	if(type->kind == Type::DoubleKind)
	{
		const uint64_t bits = 0x7FF8000000000000ull;
		double d;
		// Copying the bytes keeps the bit pattern and avoids reading an integer through a pointer
		// to double.
		std::memcpy(&d, &bits, sizeof(d));
		return new DoubleValue(d);
	}
	throw BaseException("invalid type.");
}

llvm::Value* NaNBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	// Refuses the same types as invoke. What follows yields a constant, so no instruction is added
	// to the function.
	if(type->kind != Type::FloatKind && type->kind != Type::DoubleKind)
		throw BaseException("invalid type.");
	return llvm::ConstantFP::getNaN(builtInLLVMType(*type, *target.module));
}

} // namespace Virel
