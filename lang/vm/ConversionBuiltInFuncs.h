#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// The number conversions and length. `type` is the ARGUMENT type. Out-of-range values convert the same way in
/// the interpreter and in compiled code, so that folding a conversion never changes its result.
class ConversionBuiltInFunc : public BuiltInFunc
{
public:
	ConversionBuiltInFunc(Kind kind_, const TypeRef& type_) : BuiltInFunc(kind_), type(type_) {}

	/// 1, times the width for a vector argument.
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override { return GetSpaceBoundResults(0, 0); }

	/// The body of the definition's function; argument 0 is the operand, the result is returned by value.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	virtual llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const = 0;

	TypeRef type;
};

/// Truncation toward zero to a signed 32-bit int. A value outside [-2^31, 2^31) or a NaN gives -2147483648.
class TruncateToIntBuiltInFunc : public ConversionBuiltInFunc
{
public:
	explicit TruncateToIntBuiltInFunc(const TypeRef& type_) : ConversionBuiltInFunc(TruncateToIntKind, type_) {}
	/// int32 for float or double, a vector of int32 for a vector of them; null otherwise.
	static TypeRef getReturnType(const TypeRef& arg_type);
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// An int's value (signed or unsigned by its type) as the nearest float.
class ToFloatBuiltInFunc : public ConversionBuiltInFunc
{
public:
	explicit ToFloatBuiltInFunc(const TypeRef& type_) : ConversionBuiltInFunc(ToFloatKind, type_) {}
	/// float for an int, a vector of float for a vector of int; BaseException otherwise.
	static TypeRef getReturnType(const TypeRef& arg_type);
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// An int's value (signed or unsigned by its type) as the nearest double.
class ToDoubleBuiltInFunc : public ConversionBuiltInFunc
{
public:
	explicit ToDoubleBuiltInFunc(const TypeRef& type_) : ConversionBuiltInFunc(ToDoubleKind, type_) {}
	/// double for an int, a vector of double for a vector of int; null otherwise.
	static TypeRef getReturnType(const TypeRef& arg_type);
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// A 32-bit int's value as an int64 (sign- or zero-extended by its type).
class ToInt64BuiltInFunc : public ConversionBuiltInFunc
{
public:
	explicit ToInt64BuiltInFunc(const TypeRef& type_) : ConversionBuiltInFunc(ToInt64Kind, type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// An int64 in the 32-bit signed range as an int32; the interpreter refuses other values, compiled code relies on
/// the call's domain proof.
class ToInt32BuiltInFunc : public ConversionBuiltInFunc
{
public:
	explicit ToInt32BuiltInFunc(const TypeRef& type_) : ConversionBuiltInFunc(ToInt32Kind, type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// An opaque pointer's address as an int64.
class ToIntBuiltInFunc : public ConversionBuiltInFunc
{
public:
	ToIntBuiltInFunc() : ConversionBuiltInFunc(ToIntKind, TypeRef()) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// The element count of an array, varray, vector or tuple, as an int64.
class LengthBuiltInFunc : public ConversionBuiltInFunc
{
public:
	explicit LengthBuiltInFunc(const TypeRef& type_) : ConversionBuiltInFunc(LengthKind, type_) {}
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 1; }
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
};

/// truncateToInt of one float or double.
int32_t truncateToInt32(double x);

} // namespace Virel
