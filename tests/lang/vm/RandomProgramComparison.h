#pragma once

// Runs generated programs (RandomProgramGenerator.h) in the interpreter and as JIT-compiled code and compares the
// digests they give. runInChildren spreads batches of programs over child processes of the runner binary (each
// runs runBatch), so that a crash, an abort, a sanitizer report or a hang of compiled code fails the run without
// taking the runner with it; a batch that dies is run again one program per child to name the program.

#include "lang/vm/VMConstructionArgs.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Virel
{
namespace RandomProgramComparison
{

// The outcome of one program in one process.
struct Outcome
{
	bool ok = true;
	std::string message; // What differed, or why a build or an evaluation failed.
};

// The entry points of every generated program, each of one int argument.
const char* const digest_entry_names[3] = { "digestInts", "digestFloats", "digestDoubles" };

// How a program is built: for the interpreter, or as native code too, with the three entry points; domain checks
// are off, since varray indices cannot be proven (the generator keeps them in bounds).
VMConstructionArgs programArgs(const std::string& source, bool native);

// Whether this process runs with malloc's thread caches off, where runProgram also checks that compiled code
// releases every block it allocated. If not, sets the environment for that and returns false: the caller then
// starts itself again.
bool heapCheckEnvironment();

// Builds the program of the seed for the interpreter and as native code and compares the three digests.
Outcome runProgram(uint64_t seed);
// The same for a program text that defines the three digest entry points, with x = argument.
Outcome runSource(const std::string& source, int32_t argument);

// Runs the programs of seeds first .. first + count - 1 in this process, writing one line per program:
// "RESULT <seed> OK" or "RESULT <seed> FAIL <message>". Returns 0 when every program agreed.
int runBatch(uint64_t first, uint64_t count, std::ostream& out);

struct Options
{
	std::string runner; // The executable that runs a batch when given "--child <first> <count>".
	uint64_t first_seed = 1;
	uint64_t count = 0; // Programs to run; 0 runs until the time is up.
	double seconds = 0; // With a count of 0: how long to go on starting batches.
	unsigned jobs = 4; // Children at once.
	uint64_t batch = 10; // Programs per child.
	double timeout_per_program = 30; // A child is killed after batch x this many seconds.
};

struct Failure
{
	uint64_t seed;
	std::string what; // "differs: ...", "crashed: ...", "timed out".
};

struct Summary
{
	uint64_t programs_run = 0;
	std::vector<Failure> failures;
};

Summary runInChildren(const Options& options, std::ostream& log);

} // namespace RandomProgramComparison
} // namespace Virel
