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

/// Replaces two double sines (llvm.sin.f64) of one block, neither feeding the other, by one call of the two-lane
/// sine, which gives the same bits in about half the time. A sine whose argument also has a cosine in the block is
/// left alone: the code generator makes a sincos of the two. Returns the number of pairs made.
unsigned pairIndependentSines(llvm::Function& function);

/// pairIndependentSines on every function defined in the module.
unsigned pairIndependentSines(llvm::Module& module);

} // namespace SinePairing
