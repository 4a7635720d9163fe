#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace llvm
{
class Function;
class GlobalValue;
class MemoryBuffer;
class Module;
class TargetMachine;
}

/// Optimisation and machine code of a module in independent parts, on several threads.
///
/// The entry functions are grouped so that no group's code reaches the entry of another group; every group goes
/// whole into one part, with a copy of everything its entries reach (so that inlining sees the same callees as in
/// the whole module). Each part reads the module's bitcode into a context of its own, keeping only what it holds,
/// is internalised down to its own entries, optimised and compiled to an object. A global variable reached from
/// several parts is copied into each, which suits constants only: compiled Virel has no other global variables. The
/// parts depend only on the module, so the same module always gives the same objects, whatever the threads do.
namespace PartitionedCodeGen
{

/// Fewest IR instructions (before optimisation) that make another part worth a thread.
const uint64_t MIN_PART_INSTRUCTIONS = 400;

/// What an entry function costs a part beyond its instructions, in IR instructions: it is optimised and compiled
/// whole, where the functions it calls are mostly inlined and dropped (measured on transform code, where a small
/// entry costs its part as much work as about 35 instructions more of code).
const uint64_t ENTRY_INSTRUCTIONS = 35;

/// One part: the names of its entry functions and the size of what it holds.
struct Part
{
	std::vector<std::string> entry_names; // In module order.
	std::set<std::string> members; // Names of the functions and global variables it defines.
	uint64_t instructions = 0; // Of its members, and ENTRY_INSTRUCTIONS per entry.
};

/// Names the nameless global values of the module, then spreads the entry groups over at most max_parts parts of about equal size (largest group first onto the smallest
/// part, sizes counting ENTRY_INSTRUCTIONS per entry); parts of fewer than MIN_PART_INSTRUCTIONS are not made. Empty when there are no entries.
std::vector<Part> partitionModule(llvm::Module& module, const std::set<const llvm::Function*>& entry_functions,
	unsigned max_parts);

/// The object of a part, or the error that stopped it.
struct PartObject
{
	std::unique_ptr<llvm::MemoryBuffer> object;
	std::unordered_map<std::string, uint64_t> stack_sizes; // Frame sizes by function name.
	std::string error; // Empty on success.
	double optimisation_time = 0; // Seconds.
	double code_generation_time = 0;
};

/// Makes a target machine for a part, on the thread of the part; null with an error text on failure.
typedef std::function<std::unique_ptr<llvm::TargetMachine>(std::string& error)> TargetMachineFactory;

/// Optimises and compiles every part on a thread of its own (on the calling thread when no thread can be made). While
/// the threads make their target machines and passes, the calling thread runs check_module (when given) and writes
/// the module's bitcode; what check_module throws leaves buildParts once the threads have ended. The module is only
/// read, and only on the calling thread. Every defined function of the part objects gets "warn-stack-size"="0", so
/// that their frame sizes are reported.
std::vector<PartObject> buildParts(const llvm::Module& module, const std::vector<Part>& parts,
	const TargetMachineFactory& make_target_machine, const std::function<void()>& check_module = {});

} // namespace PartitionedCodeGen
