#pragma once

#include "lang/ast/ASTNode.h"
#include "lang/frontend/ExternalFunction.h"

#include <vector>

namespace Virel
{

/// Appends the elementary functions that Virel has no built-in for, in this order: tan, asin, acos, atan, sinh,
/// asinh, cosh, acosh, tanh, atanh (each of float, then of double), atan2(float, float), atan2(double, double),
/// mod(float, float), mod(double, double), mod(int, int), isFinite(float), isFinite(double), isNaN(float),
/// isNAN(float), isNaN(double), isNAN(double). None has side effects or allocates; each uses at most 1024 stack
/// bytes and no heap. Only the integer mod has an interpreter form: the interpreter calls the other natives.
void registerMathExternals(std::vector<ExternalFunctionRef>& externals);

/// The external is the integer mod(int, int) registered above.
bool isIntModExternal(const ExternalFunction& f);

/// A call of the integer mod whose divisor is a constant that evaluates to 0 is refused before code is built:
/// ExceptionWithPosition "Integer division by zero." at the call's position. A divisor that is not constant, or
/// that cannot be evaluated, passes (compiled code gives x mod 0 = x).
void checkIntModDivisor(const ASTNode& divisor, const BufferPosition& call_position);

} // namespace Virel
