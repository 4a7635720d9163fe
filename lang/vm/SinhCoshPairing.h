#pragma once

namespace llvm
{
class Module;
}

/// Merges a call of the double sinh external and one of the double cosh external of the same argument, where one
/// call dominates the other, into one call of the pair native: the two share their exponentials, and the pair gives
/// exactly the bits of the two calls. Then joins two independent such computations of one block into one call of the
/// two-lane native, each lane the pair's bits.
namespace SinhCoshPairing
{

/// The symbol of the pair native, a function of a double giving { sinh, cosh } by value (FastMath::sinhCosh). It has
/// no Virel name.
extern const char* const pair_symbol;

/// Rewrites every function defined in the module; calls of either external whose argument has no call of the other
/// on a path through them stay as they are. Returns the number of pair calls made.
unsigned pairCalls(llvm::Module& module);

/// The symbol of the two-lane native, FastMath::sinhCosh2: void(double, double, result*), the result { [2 x double]
/// sinh, [2 x double] cosh } written through the last argument. It has no Virel name.
extern const char* const two_lane_symbol;

/// Joins two computations of one block, each a pair call or a call of either external, of different arguments and
/// neither depending on the other, into one call of the two-lane native at the place of the first; the instructions
/// that the second's argument is made of move up there when they have no side effects and may be executed early.
/// Runs after pairCalls. Returns the number of two-lane calls made.
unsigned joinCalls(llvm::Module& module);

} // namespace SinhCoshPairing
