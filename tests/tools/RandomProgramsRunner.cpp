// Runs generated Virel programs in the interpreter and as native code and reports every program whose results
// differ or whose run crashes, aborts or hangs (RandomProgramComparison.h).
//   random_programs [--seed first] [--count n | --seconds s] [--jobs j] [--batch b] [--timeout s]
//   random_programs --print seed      the program of a seed
//   random_programs --run seed        one program in this process
//   random_programs --file path x     the program in a file (defining the three digests) with that x
// Exits non-zero when a program failed.

#include "../lang/vm/RandomProgramComparison.h"
#include "../lang/vm/RandomProgramGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace Virel;

namespace
{

std::string selfPath()
{
	char buf[4096];
	const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	return n > 0 ? std::string(buf, (size_t)n) : std::string("random_programs");
}

int usage()
{
	std::cerr << "usage: random_programs [--seed first] [--count n | --seconds s] [--jobs j] [--batch b] [--timeout s]\n"
				 "       random_programs --print seed | --run seed\n";
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	if(!RandomProgramComparison::heapCheckEnvironment())
	{
		execv("/proc/self/exe", argv);
		std::perror("exec");
		return 2;
	}
	RandomProgramComparison::Options options;
	options.runner = selfPath();
	options.count = 300;
	for(int i = 1; i < argc; ++i)
	{
		const std::string a = argv[i];
		const bool has_value = i + 1 < argc;
		if(a == "--child" && i + 2 < argc)
			return RandomProgramComparison::runBatch(std::strtoull(argv[i + 1], nullptr, 10), std::strtoull(argv[i + 2], nullptr, 10), std::cout);
		if(a == "--print" && has_value)
		{
			const uint64_t seed = std::strtoull(argv[i + 1], nullptr, 10);
			const GeneratedProgram p = RandomProgramGenerator(seed).generate();
			std::cout << "# seed " << seed << ", x = " << p.argument << "\n" << p.source;
			return 0;
		}
		if(a == "--run" && has_value)
		{
			const RandomProgramComparison::Outcome o = RandomProgramComparison::runProgram(std::strtoull(argv[i + 1], nullptr, 10));
			std::cout << (o.ok ? "OK" : o.message) << std::endl;
			return o.ok ? 0 : 1;
		}
		if(a == "--file" && i + 2 < argc) // A program text (a reduced one) and its x.
		{
			std::ifstream f(argv[i + 1]);
			std::stringstream ss;
			ss << f.rdbuf();
			const RandomProgramComparison::Outcome o = RandomProgramComparison::runSource(ss.str(), std::atoi(argv[i + 2]));
			std::cout << (o.ok ? "OK" : o.message) << std::endl;
			return o.ok ? 0 : 1;
		}
		if(!has_value)
			return usage();
		const char* v = argv[++i];
		if(a == "--seed")
			options.first_seed = std::strtoull(v, nullptr, 10);
		else if(a == "--count")
			options.count = std::strtoull(v, nullptr, 10);
		else if(a == "--seconds")
		{
			options.seconds = std::atof(v);
			options.count = 0;
		}
		else if(a == "--jobs")
			options.jobs = (unsigned)std::max(1, std::atoi(v));
		else if(a == "--batch")
			options.batch = std::max<uint64_t>(1, std::strtoull(v, nullptr, 10));
		else if(a == "--timeout")
			options.timeout_per_program = std::atof(v);
		else
			return usage();
	}
	const auto start = std::chrono::steady_clock::now();
	const RandomProgramComparison::Summary s = RandomProgramComparison::runInChildren(options, std::cout);
	const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	std::cout << s.programs_run << " programs from seed " << options.first_seed << " in " << secs << " s, " << s.failures.size() << " failed" << std::endl;
	for(const RandomProgramComparison::Failure& f : s.failures)
	{
		const GeneratedProgram p = RandomProgramGenerator(f.seed).generate();
		std::cout << "\nseed " << f.seed << " (x = " << p.argument << "): " << f.what << "\n" << p.source;
	}
	return s.failures.empty() ? 0 : 1;
}
