/*
 * Converts between int and real types and yields collection lengths, in the interpreter through
 * invoke and as LLVM IR through emitLLVMBody. Both sides choose the conversion from the argument
 * type in `type`. Where a static getReturnType exists, the emitter derives its LLVM destination
 * type from it, so the declared and the emitted result agree. Small local helpers look through a
 * vector to its scalar, which lets one emitter serve both shapes, while the interpreter's
 * conversions to int32, float and double from such arguments take scalars only and throw for a
 * vector.
 */
#include "lang/vm/ConversionBuiltInFuncs.h"

#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/Module.h>

namespace Virel
{

namespace
{

// 2^31 and its negative are exact in both float and double, unlike 2147483647, which a float
// cannot hold. Range tests therefore use "below 2^31" rather than "at most the largest int32".
const double two_to_31 = 2147483648.0;
// Written as a subtraction because the literal 2147483648 does not fit a 32-bit int before the
// minus is applied.
const int32_t int32_min = -2147483647 - 1;

// The result refers into t or to t itself, so it must not outlive t.
const Type& scalarOf(const Type& t)
{
	return t.kind == Type::VectorTypeKind ? *static_cast<const VectorType&>(t).elem_type : t;
}

bool isIntOrIntVector(const Type& t)
{
	return scalarOf(t).kind == Type::IntKind;
}

bool isRealOrRealVector(const Type& t)
{
	const uint32_t k = scalarOf(t).kind;
	return k == Type::FloatKind || k == Type::DoubleKind;
}

// Gives the scalar the shape of arg_type: a vector of three floats with an int32 scalar becomes a
// vector of three int32.
TypeRef withScalar(const Type& arg_type, const TypeRef& scalar)
{
	if(arg_type.kind == Type::VectorTypeKind)
		return new VectorType(scalar, static_cast<const VectorType&>(arg_type).num_elems);
	return scalar;
}

// The int argument's value by its type's width and signedness, converted to the real type R.
template <typename R>
R intToReal(const IntValue& v, const Type& int_type)
{
	const int64_t n = normalisedIntValue(v.value, int_type);
	if(static_cast<const Int&>(int_type).is_signed)
		return (R)n;
	// Going through uint64_t matters for 64-bit unsigned values with the top bit set: n is
	// negative there, and converting it directly would give a negative real.
	return (R)(uint64_t)n;
}

// The argument type must be an int or a vector of int, as its scalar is cast to Int without a
// test. For a vector, dest must have the same element count, and the cast then works on each
// element.
llvm::Value* intToRealCast(const BuiltInEmitTarget& target, const Type& arg_type, llvm::Type* dest)
{
	const bool is_signed = static_cast<const Int&>(scalarOf(arg_type)).is_signed;
	return target.builder->CreateCast(is_signed ? llvm::Instruction::SIToFP : llvm::Instruction::UIToFP, builtInArg(target, 0), dest);
}

} // namespace

// The range is tested before the cast because converting an out-of-range double to int32_t is
// undefined in C++. For example, 3.9 gives 3, -3.9 gives -3, and 2147483648.0 fails the second
// test and gives int32_min.
int32_t truncateToInt32(double x)
{
	// Ordered comparisons: a NaN fails both.
	if(x >= -two_to_31 && x < two_to_31)
		return (int32_t)x;
	return int32_min;
}

uint64_t ConversionBuiltInFunc::getTimeBound(GetTimeBoundParams&) const
{
	// The null test is needed because ToIntBuiltInFunc passes a null type to the base.
	if(type.nonNull() && type->kind == Type::VectorTypeKind)
		return static_cast<const VectorType&>(*type).num_elems;
	return 1;
}

TypeRef TruncateToIntBuiltInFunc::getReturnType(const TypeRef& arg_type)
{
	if(arg_type.isNull() || !isRealOrRealVector(*arg_type))
		return TypeRef();
	return withScalar(*arg_type, new Int(32, true));
}

ValueRef TruncateToIntBuiltInFunc::invoke(InterpreterState& state)
{
	// Widening a float to double is exact, so both cases share truncateToInt32 and its range test.
	if(type->kind == Type::FloatKind)
		return new IntValue(truncateToInt32(checkedCast<FloatValue>(state.getArg(0))->value), true);
	if(type->kind == Type::DoubleKind)
		return new IntValue(truncateToInt32(checkedCast<DoubleValue>(state.getArg(0))->value), true);
	throw BaseException("TruncateToIntBuiltInFunc todo");
}

llvm::Value* TruncateToIntBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	llvm::Value* x = builtInArg(target, 0);
	llvm::Type* real_type = x->getType();
	llvm::Type* dest = builtInLLVMType(*getReturnType(type), *target.module);
	// The comparisons and the select need constants of the operand's shape, so for a vector
	// argument the scalar constant is repeated in every element.
	const auto splat = [&](llvm::Constant* c) -> llvm::Constant* {
		if(real_type->isVectorTy())
			return llvm::ConstantVector::getSplat(llvm::cast<llvm::VectorType>(real_type)->getElementCount(), c);
		return c;
	};
	llvm::Type* real_scalar = real_type->getScalarType();
	// fptosi of a value out of range is poison; the select never picks it then, and gives -2^31 as the
	// interpreter does.
	llvm::Value* in_range = b.CreateAnd(b.CreateFCmpOGE(x, splat(llvm::ConstantFP::get(real_scalar, -two_to_31))),
		b.CreateFCmpOLT(x, splat(llvm::ConstantFP::get(real_scalar, two_to_31))));
	llvm::Value* truncated = b.CreateCast(llvm::Instruction::FPToSI, x, dest);
	return b.CreateSelect(in_range, truncated, splat(llvm::ConstantInt::get(b.getInt32Ty(), (uint64_t)(int64_t)int32_min, true)));
}

TypeRef ToFloatBuiltInFunc::getReturnType(const TypeRef& arg_type)
{
	// Unlike the other two getReturnType methods, this one throws for an unsuitable type, so a
	// caller cannot probe with it and test for null.
	if(arg_type.isNull() || !isIntOrIntVector(*arg_type))
		throw BaseException("ToFloatBuiltInFunc::getReturnType todo");
	return withScalar(*arg_type, new Float());
}

ValueRef ToFloatBuiltInFunc::invoke(InterpreterState& state)
{
	if(type->kind != Type::IntKind)
		throw BaseException("Type error.");
	return new FloatValue(intToReal<float>(*checkedCast<IntValue>(state.getArg(0)), *type));
}

llvm::Value* ToFloatBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	if(!isIntOrIntVector(*type))
		throw BaseException("ToFloatBuiltInFunc::emitLLVMCode todo");
	return intToRealCast(target, *type, builtInLLVMType(*getReturnType(type), *target.module));
}

TypeRef ToDoubleBuiltInFunc::getReturnType(const TypeRef& arg_type)
{
	if(arg_type.isNull() || !isIntOrIntVector(*arg_type))
		return TypeRef();
	return withScalar(*arg_type, new Double());
}

ValueRef ToDoubleBuiltInFunc::invoke(InterpreterState& state)
{
	if(type->kind != Type::IntKind)
		throw BaseException("Type error.");
	return new DoubleValue(intToReal<double>(*checkedCast<IntValue>(state.getArg(0)), *type));
}

llvm::Value* ToDoubleBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	return intToRealCast(target, *type, builtInLLVMType(*getReturnType(type), *target.module));
}

ValueRef ToInt64BuiltInFunc::invoke(InterpreterState& state)
{
	const ValueRef& arg = state.getArg(0);
	const IntValue* v = checkedCast<IntValue>(arg);
	// The argument itself is returned when it already has the result's form: a signed type, a
	// value that normalising leaves unchanged, and the signed flag set. Otherwise a new signed
	// value is made.
	if(static_cast<const Int&>(*type).is_signed && normalisedIntValue(v->value, *type) == v->value && v->is_signed)
		return arg;
	return new IntValue(normalisedIntValue(v->value, *type), true);
}

llvm::Value* ToInt64BuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	const bool is_signed = static_cast<const Int&>(*type).is_signed;
	return target.builder->CreateCast(is_signed ? llvm::Instruction::SExt : llvm::Instruction::ZExt, builtInArg(target, 0),
		target.builder->getInt64Ty());
}

ValueRef ToInt32BuiltInFunc::invoke(InterpreterState& state)
{
	const int64_t v = checkedCast<IntValue>(state.getArg(0))->value;
	// One unsigned comparison tests both ends by shifting the range to start at 0: -2^31 becomes 0
	// and 2^31 - 1 becomes 0xFFFFFFFF, which pass, while 2^31 becomes 2^32 and throws.
	if((uint64_t)v + ((uint64_t)1 << 31) > 0xFFFFFFFFull)
		throw BaseException("argument for toInt32 is out of domain.");
	return new IntValue(v, true);
}

llvm::Value* ToInt32BuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	// Trunc keeps the low 32 bits, which equals the value only inside the signed 32-bit range.
	return target.builder->CreateCast(llvm::Instruction::Trunc, builtInArg(target, 0), target.builder->getInt32Ty());
}

ValueRef ToIntBuiltInFunc::invoke(InterpreterState&)
{
	// The interpreter has no opaque values: an opaque argument only exists in compiled code.
	throw BaseException("Type error.");
}

llvm::Value* ToIntBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	return target.builder->CreateCast(llvm::Instruction::PtrToInt, builtInArg(target, 0), target.builder->getInt64Ty());
}

ValueRef LengthBuiltInFunc::invoke(InterpreterState& state)
{
	const ValueRef& arg = state.getArg(0);
	// The count comes from the value itself, not from the type, even for the kinds whose type
	// fixes it.
	switch(type->kind)
	{
	case Type::ArrayKind: return new IntValue((int64_t)checkedCast<ArrayValue>(arg)->e.size(), true);
	case Type::VArrayKind: return new IntValue((int64_t)checkedCast<VArrayValue>(arg)->e.size(), true);
	case Type::VectorTypeKind: return new IntValue((int64_t)checkedCast<VectorValue>(arg)->e.size(), true);
	case Type::TupleTypeKind: return new IntValue((int64_t)checkedCast<TupleValue>(arg)->e.size(), true);
	default: throw BaseException("unhandled type.");
	}
}

llvm::Value* LengthBuiltInFunc::emitLLVMBody(const BuiltInEmitTarget& target) const
{
	llvm::IRBuilder<>& b = *target.builder;
	// Arrays, vectors and tuples have their count in the type, so a constant is emitted and the
	// argument is not read.
	switch(type->kind)
	{
	case Type::ArrayKind: return b.getInt64(static_cast<const Array&>(*type).num_elems);
	case Type::VectorTypeKind: return b.getInt64(static_cast<const VectorType&>(*type).num_elems);
	case Type::TupleTypeKind: return b.getInt64(static_cast<const TupleType&>(*type).component_types.size());
	case Type::VArrayKind:
	{
		llvm::Value* varray = builtInArg(target, 0);
		llvm::Type* object_type = varray->getType()->getPointerElementType();
		// A varray's count is known only at run time; it is the i64 in field 1 of the object that
		// the argument points to.
		return b.CreateLoad(b.getInt64Ty(), b.CreateStructGEP(object_type, varray, 1), "len_value");
	}
	default: throw BaseException("unhandled type.");
	}
}

} // namespace Virel
