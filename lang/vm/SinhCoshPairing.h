#pragma once

namespace llvm
{
class Module;
}

/// Merges a call of the double sinh external and one of the double cosh external of the same argument, where one
/// call dominates the other, into one call of the pair native: the two share their exponentials, and the pair gives
/// exactly the bits of the two calls.
namespace SinhCoshPairing
{

/// The symbol of the pair native, a function of a double giving { sinh, cosh } by value (FastMath::sinhCosh). It has
/// no Virel name.
extern const char* const pair_symbol;

/// Rewrites every function defined in the module; calls of either external whose argument has no call of the other
/// on a path through them stay as they are. Returns the number of pair calls made.
unsigned pairCalls(llvm::Module& module);

} // namespace SinhCoshPairing
