#pragma once

#include <vector>

namespace llvm
{
class CallInst;
class Instruction;
class Value;
}

/// Moving the computation of a call's argument up to an earlier call of the same block, so that one call can take
/// the place of both (the pairing rewrites of the maths calls).
namespace ArgumentHoisting
{

/// The instructions of the block from `position` on that `value` is computed from, in block order, when all of them
/// (at most 32) can move before `position`: none is `position` or one of `forbidden` or comes from them, none has
/// side effects, none reads memory that something passed over may write, and each is safe to execute speculatively
/// or everything passed over passes control on. False otherwise. A value defined before `position` or elsewhere
/// needs nothing moved.
bool hoistableAbove(llvm::Instruction* position, llvm::Value* value, const std::vector<llvm::CallInst*>& forbidden,
	std::vector<llvm::Instruction*>& chain);

} // namespace ArgumentHoisting
