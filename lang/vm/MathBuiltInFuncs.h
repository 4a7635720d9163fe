#pragma once

#include "lang/vm/BuiltInEmitTarget.h"
#include "lang/vm/BuiltInFunc.h"

namespace Virel
{

/// The numeric built-ins pow, sqrt, exp, log, sin, cos, abs, floor, ceil, sign and _frem_ on float, double and
/// vectors of them (which pairs exist is the factory's choice), and the NaN constants. `type` is the operand type,
/// which is also the result type.
class MathBuiltInFunc : public BuiltInFunc
{
public:
	MathBuiltInFunc(Kind kind_, const TypeRef& type_) : BuiltInFunc(kind_), type(type_) {}

	/// The per-element time of the class, times the vector width for a vector operand (pow: not multiplied).
	uint64_t getTimeBound(GetTimeBoundParams& params) const override;
	GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const override;

	/// The body of the definition's function: the operands are its arguments, the result is returned by value.
	llvm::Value* emitLLVMCode(LLVMEmitParams& params) const override;
	virtual llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const = 0;

	TypeRef type;

protected:
	virtual uint64_t elementTime() const = 0;
	virtual uint64_t stackBytes() const = 0;
};

class PowBuiltInFunc : public MathBuiltInFunc
{
public:
	explicit PowBuiltInFunc(const TypeRef& type_) : MathBuiltInFunc(PowKind, type_) {}
	ValueRef invoke(InterpreterState& state) override;
	uint64_t getTimeBound(GetTimeBoundParams& params) const override { return 200; }
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
protected:
	uint64_t elementTime() const override { return 200; }
	uint64_t stackBytes() const override { return 256; }
};

/// The one-operand functions that map to one LLVM intrinsic each.
class UnaryIntrinsicBuiltInFunc : public MathBuiltInFunc
{
public:
	UnaryIntrinsicBuiltInFunc(Kind kind_, const TypeRef& type_) : MathBuiltInFunc(kind_, type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
protected:
	uint64_t elementTime() const override;
	uint64_t stackBytes() const override;
};

class SqrtBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit SqrtBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(SqrtKind, type_) {}
};

class ExpBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit ExpBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(ExpKind, type_) {}
};

class LogBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit LogBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(LogKind, type_) {}
};

class SinBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit SinBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(SinKind, type_) {}
};

class CosBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit CosBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(CosKind, type_) {}
};

/// Clears the sign bit. The interpreter takes scalars only ("AbsBuiltInFunc vector type").
class AbsBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit AbsBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(AbsKind, type_) {}
};

class FloorBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit FloorBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(FloorKind, type_) {}
};

class CeilBuiltInFunc : public UnaryIntrinsicBuiltInFunc
{
public:
	explicit CeilBuiltInFunc(const TypeRef& type_) : UnaryIntrinsicBuiltInFunc(CeilKind, type_) {}
};

/// 1 or -1 by the sign of x, and x's signed zero for 0, -0 and NaN (in the interpreter and in compiled code alike).
class SignBuiltInFunc : public MathBuiltInFunc
{
public:
	explicit SignBuiltInFunc(const TypeRef& type_) : MathBuiltInFunc(SignKind, type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
protected:
	uint64_t elementTime() const override { return 5; }
	uint64_t stackBytes() const override { return 0; }
};

/// The C remainder (sign of the dividend), fmodf / fmod.
class FRemBuiltInFunc : public MathBuiltInFunc
{
public:
	explicit FRemBuiltInFunc(const TypeRef& type_) : MathBuiltInFunc(FRemKind, type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
protected:
	uint64_t elementTime() const override { return 30; }
	uint64_t stackBytes() const override { return 512; }
};

/// floatNaN(), doubleNaN(), realNaN(): the quiet NaN with a clear sign and an empty payload.
class NaNBuiltInFunc : public MathBuiltInFunc
{
public:
	explicit NaNBuiltInFunc(const TypeRef& type_) : MathBuiltInFunc(NaNKind, type_) {}
	ValueRef invoke(InterpreterState& state) override;
	llvm::Value* emitLLVMBody(const BuiltInEmitTarget& target) const override;
protected:
	uint64_t elementTime() const override { return 1; }
	uint64_t stackBytes() const override { return 0; }
};

/// sign on one float or double: m = 1 when x < 0 or x > 0, else 0, carrying the sign bit of x.
float signOf(float x);
double signOf(double x);

} // namespace Virel
