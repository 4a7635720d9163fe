#pragma once

namespace llvm
{
class Function;
class Module;
}

namespace SinePairing
{

/// The symbol of FastMath::sinPair in compiled code: <2 x double> (<2 x double>).
extern const char* const sine_pair_symbol;
/// The symbol of FastMath::sinCosPair in compiled code: void (<2 x double>, <2 x double>* sines, <2 x double>* cosines).
extern const char* const sine_cosine_pair_symbol;

/// Replaces two double sines (llvm.sin.f64) of one block, neither feeding the other, by one call of the two-lane
/// sine, which gives the same bits in far fewer instructions; likewise two sine-and-cosine pairs (llvm.sin.f64 and
/// llvm.cos.f64 of one argument, which the code generator would make a sincos) by one call of the two-lane sincos.
/// Cosines without a sine of their argument are left alone. Returns the number of pairs made.
unsigned pairIndependentSines(llvm::Function& function);

/// pairIndependentSines on every function defined in the module.
unsigned pairIndependentSines(llvm::Module& module);

} // namespace SinePairing
