/*
 * Evaluates a program in two virtual machines, one interpreting and one with native code, and
 * compares what the three digest functions return, together with the heap use around each native
 * call where that can be measured. For long runs a parent process starts the runner binary on
 * ranges of seeds, with the output of each child going to a temporary file. The parent judges a
 * child by its exit status and the RESULT lines in that file, so runBatch and runInChildren must
 * agree on both. Batches that cannot be judged are split into single seeds and queued again.
 */
#include "RandomProgramComparison.h"

#include "RandomProgramGenerator.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/InterpreterState.h"
#include "lang/vm/VirtualMachine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <ostream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Virel
{
namespace RandomProgramComparison
{

namespace
{


} // namespace

VMConstructionArgs programArgs(const std::string& source, bool native)
{
	VMConstructionArgs args;
	args.buildLLVMCode = native;
	// Varray indices cannot be proven in bounds; the generator keeps them in bounds by construction.
	args.skip_domain_checks = true;
	args.source_buffers.push_back(new SourceBuffer("generated", source));
	// These signatures must equal the ones runSource builds for its lookups, one signed 32-bit
	// argument each.
	for(const char* name : digest_entry_names)
		args.entry_point_sigs.push_back(FunctionSignature(name, { new Int(32, true) }));
	return args;
}

namespace
{

// which is an index into digest_entry_names: 0 is the integer digest, 1 and 2 are the real ones.
// Seventeen significant digits tell any two different doubles apart, so a reported difference is
// visible in the text.
std::string formatDigest(int which, int64_t i, double d)
{
	char buf[64];
	if(which == 0)
		std::snprintf(buf, sizeof(buf), "%lld", (long long)i);
	else
		std::snprintf(buf, sizeof(buf), "%.17g", d);
	return buf;
}

// Float digests may differ in rounding when a fast-math rewrite reassociates; the generator keeps values exact,
// so the tolerance only absorbs what rounding of huge sums would.
bool sameReal(double a, double b, double tolerance)
{
	// Two NaNs count as agreement, one NaN does not. This needs its own test because a NaN
	// compares unequal even to itself.
	if(std::isnan(a) || std::isnan(b))
		return std::isnan(a) && std::isnan(b);
	// Needed for equal infinities, whose difference would be NaN and fail the test below.
	if(a == b)
		return true;
	// The tolerance is relative for magnitudes above 1 and absolute below: 1e-6 allows a
	// difference of 2 at 2000000, but still 1e-6 at 0.01.
	return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

const char* const no_thread_cache = "glibc.malloc.tcache_count=0";

bool heapCheckable()
{
	const char* tunables = std::getenv("GLIBC_TUNABLES");
	return tunables && std::strstr(tunables, no_thread_cache);
}

} // namespace

bool heapCheckEnvironment()
{
	if(heapCheckable())
		return true;
	// glibc reads its tunables when a process starts, so this only affects a program started
	// afterwards. From here on heapCheckable answers true in this process as well although its
	// caches are still on, so no program may run before the restart.
	setenv("GLIBC_TUNABLES", no_thread_cache, 1);
	return false;
}

Outcome runProgram(uint64_t seed)
{
	const GeneratedProgram program = RandomProgramGenerator(seed).generate();
	return runSource(program.source, program.argument);
}

Outcome runSource(const std::string& source, int32_t argument)
{
	const GeneratedProgram program{ 0, source, argument };
	Outcome outcome;
	VirtualMachine::init();
	std::unique_ptr<VirtualMachine> interpreted, native;
	try
	{
		// The interpreter is built first to tell two failures apart: an error here means that the
		// language refused the text, an error only in the second build points at native code.
		interpreted.reset(new VirtualMachine(programArgs(program.source, false)));
	}
	catch(BaseException& e)
	{
		return { false, "rejected: " + e.messageWithPosition() };
	}
	try
	{
		native.reset(new VirtualMachine(programArgs(program.source, true)));
	}
	catch(BaseException& e)
	{
		return { false, "the interpreter took it, native code failed to build: " + e.messageWithPosition() };
	}
	for(int which = 0; which < 3; ++which)
	{
		const FunctionSignature sig(digest_entry_names[which], { new Int(32, true) });
		int64_t int_result = 0;
		double real_result = 0;
		try
		{
			const FunctionDefinitionRef def = interpreted->findDefinition(sig);
			// The call frame is set up by hand: the single argument goes on the stack, and 0 marks
			// where the arguments of this call start.
			InterpreterState state;
			state.argument_stack.push_back(new IntValue(program.argument, true));
			state.func_args_start.push_back(0);
			const ValueRef v = def->invoke(state);
			if(which == 0)
				int_result = checkedCast<IntValue>(v)->value;
			else if(which == 1)
				real_result = checkedCast<FloatValue>(v)->value;
			else
				real_result = checkedCast<DoubleValue>(v)->value;
		}
		catch(BaseException& e)
		{
			return { false, std::string(digest_entry_names[which]) + ": interpreter error: " + e.messageWithPosition() };
		}
		void* code = native->getJittedFunction(sig);
		int64_t native_int = 0;
		double native_real = 0;
		// Compiled code allocates only its strings, varrays and closures from the heap: what it still holds after
		// the call returned is a leak (found without a sanitizer too). The heap's figure counts the blocks of
		// malloc's thread caches as in use, so it is read only where they are turned off (heapCheckEnvironment).
		const bool check_heap = heapCheckable();
		// Read right before and after the native call, so that what the interpreter or the
		// messages allocate is not counted. Without the check both figures are 0 and the
		// comparison below finds no growth.
		const size_t heap_before = check_heap ? mallinfo2().uordblks : 0;
		if(which == 0)
			native_int = reinterpret_cast<int64_t (*)(int32_t)>(code)(program.argument);
		else if(which == 1)
			native_real = reinterpret_cast<float (*)(int32_t)>(code)(program.argument);
		else
			native_real = reinterpret_cast<double (*)(int32_t)>(code)(program.argument);
		const size_t heap_after = check_heap ? mallinfo2().uordblks : 0;
		if(heap_after > heap_before)
		{
			// A leak or a difference does not end the loop, so one message can name several
			// digests. Exceptions return at once instead.
			outcome.ok = false;
			outcome.message += std::string(outcome.message.empty() ? "" : "; ") + digest_entry_names[which] + ": native code left " + std::to_string(heap_after - heap_before) + " bytes allocated";
		}
		const bool same = which == 0 ? int_result == native_int : sameReal(real_result, native_real, which == 1 ? 1e-6 : 1e-12);
		if(!same)
		{
			outcome.ok = false;
			outcome.message += std::string(outcome.message.empty() ? "" : "; ") + digest_entry_names[which] + "(" + std::to_string(program.argument) +
				"): interpreter " + formatDigest(which, int_result, real_result) + ", native " + formatDigest(which, native_int, native_real);
		}
	}
	return outcome;
}

int runBatch(uint64_t first, uint64_t count, std::ostream& out)
{
	int status = 0;
	for(uint64_t seed = first; seed < first + count; ++seed)
	{
		const Outcome o = runProgram(seed);
		// std::endl flushes each line, so the results of earlier seeds are already in the file if
		// a later program crashes the process.
		out << "RESULT " << seed << (o.ok ? " OK" : " FAIL " + o.message) << std::endl;
		if(!o.ok)
			status = 1;
	}
	return status;
}

namespace
{

struct Child
{
	pid_t pid;
	uint64_t first, count;
	std::string output_path;
	std::chrono::steady_clock::time_point deadline;
	bool killed = false;
};

Child startChild(const Options& options, uint64_t first, uint64_t count)
{
	Child c;
	c.first = first;
	c.count = count;
	char path[] = "/tmp/random_programs_XXXXXX";
	// mkstemp writes the chosen name into path, so output_path is copied only after it.
	const int fd = mkstemp(path);
	c.output_path = path;
	// With the default options this is 30 x 1000 x 10 = 300000 ms for a batch.
	c.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds((int64_t)(options.timeout_per_program * 1000 * count));
	// The texts are made before the fork, leaving the child nothing to allocate before it becomes
	// the runner.
	const std::string first_text = std::to_string(first), count_text = std::to_string(count);
	c.pid = fork();
	if(c.pid == 0)
	{
		// Both streams go to one file, so a crash report ends up beside the RESULT lines and
		// tailOfReport can pick it out.
		dup2(fd, 1);
		dup2(fd, 2);
		execl(options.runner.c_str(), options.runner.c_str(), "--child", first_text.c_str(), count_text.c_str(), (char*)nullptr);
		std::perror("exec");
		// _exit skips the exit handlers and buffered output copied from the parent. Status 127 is
		// neither 0 nor 1, so the parent takes it as a failed child.
		_exit(127);
	}
	close(fd);
	return c;
}

std::string readAndRemove(const std::string& path)
{
	std::ifstream f(path);
	std::stringstream ss;
	ss << f.rdbuf();
	std::remove(path.c_str());
	return ss.str();
}

// The lines of a child's output that are not results: its crash or sanitizer report.
std::string tailOfReport(const std::string& output)
{
	std::stringstream in(output);
	std::string line, report;
	while(std::getline(in, line))
		if(line.compare(0, 7, "RESULT ") != 0)
			report += line + "\n";
	if(report.size() > 4000)
		report = report.substr(0, 4000) + "...\n";
	return report;
}

} // namespace

Summary runInChildren(const Options& options, std::ostream& log)
{
	Summary summary;
	const auto start = std::chrono::steady_clock::now();
	const auto time_left = [&] {
		return options.count == 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < options.seconds;
	};
	uint64_t next = options.first_seed;
	const uint64_t end = options.first_seed + options.count;
	std::vector<Child> running;
	std::vector<std::pair<uint64_t, uint64_t>> reruns; // Single programs of batches that died.
	while(true)
	{
		while(running.size() < options.jobs)
		{
			// Reruns go before new seeds.
			if(!reruns.empty())
			{
				running.push_back(startChild(options, reruns.back().first, 1));
				reruns.pop_back();
			}
			else if(options.count ? next < end : time_left())
			{
				// The last batch is cut to what is left: 25 programs in batches of 10 run as 10,
				// 10 and 5.
				const uint64_t n = options.count ? std::min(options.batch, end - next) : options.batch;
				running.push_back(startChild(options, next, n));
				next += n;
			}
			else
				break;
		}
		if(running.empty())
			break;
		int status = 0;
		// Does not block, so the loop can also look at the deadlines while no child has ended.
		const pid_t pid = waitpid(-1, &status, WNOHANG);
		if(pid <= 0)
		{
			const auto now = std::chrono::steady_clock::now();
			for(Child& c : running)
				if(!c.killed && now > c.deadline)
				{
					// The killed child stays in running until waitpid reports it, and the flag
					// keeps it from being killed again meanwhile.
					kill(c.pid, SIGKILL);
					c.killed = true;
				}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			continue;
		}
		size_t i = 0;
		while(i < running.size() && running[i].pid != pid)
			++i;
		if(i == running.size())
			continue;
		const Child c = running[i];
		running.erase(running.begin() + (ptrdiff_t)i);
		const std::string output = readAndRemove(c.output_path);

		std::map<uint64_t, std::string> results;
		std::stringstream in(output);
		std::string line;
		while(std::getline(in, line))
			if(line.compare(0, 7, "RESULT ") == 0)
			{
				std::stringstream ls(line.substr(7));
				uint64_t seed;
				std::string rest;
				ls >> seed;
				std::getline(ls, rest);
				// Drops the blank left after the seed, so "RESULT 7 OK" is stored as "OK".
				results[seed] = rest.size() > 1 ? rest.substr(1) : rest;
			}
		// 0 and 1 are what runBatch returns. Any other status, a signal or a kill leaves the batch
		// unjudged, as does a missing result line.
		const bool exited_cleanly = !c.killed && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
		const bool complete = exited_cleanly && results.size() == c.count;
		if(complete)
		{
			// A clean exit with status 1 and no failed result means a sanitizer report: fall through to reruns.
			bool any_failure = false;
			for(const auto& r : results)
				if(r.second != "OK")
				{
					any_failure = true;
					// Cuts off "FAIL ", which is five characters.
					summary.failures.push_back({ r.first, "differs or fails: " + r.second.substr(5) });
					log << "seed " << r.first << ": " << r.second << std::endl;
				}
			if(WEXITSTATUS(status) == 0 || any_failure)
			{
				summary.programs_run += c.count;
				continue;
			}
		}
		// Nothing of this batch has been counted or recorded at this point, so running its seeds
		// again singly cannot report a program twice. A batch of one goes on to be recorded as the
		// failure itself, which ends the splitting.
		if(c.count > 1)
		{
			for(uint64_t s = c.first; s < c.first + c.count; ++s)
				reruns.push_back({ s, 1 });
			continue;
		}
		summary.programs_run += 1;
		std::string what;
		if(c.killed)
			what = "timed out";
		else if(WIFSIGNALED(status))
			what = std::string("crashed with signal ") + strsignal(WTERMSIG(status));
		else
			what = "exited with status " + std::to_string(WEXITSTATUS(status));
		what += "\n" + tailOfReport(output);
		summary.failures.push_back({ c.first, what });
		log << "seed " << c.first << ": " << what << std::flush;
	}
	return summary;
}

} // namespace RandomProgramComparison
} // namespace Virel
