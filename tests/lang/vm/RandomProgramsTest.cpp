// Generated programs (RandomProgramGenerator.h) agree between the interpreter and native code. The fixed seeds run
// through the random_programs runner, each batch in a child process, so a crash, a hang or a sanitizer report of
// compiled code fails this test with the program that caused it. scripts/fuzz runs more seeds for longer.

#include "JITTestHarness.h"
#include "RandomProgramComparison.h"
#include "RandomProgramGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/wait.h>

using namespace Virel;

TEST(RandomPrograms, InterpreterAndNativeCodeAgreeOnFixedSeeds)
{
	const std::string command = std::string(RANDOM_PROGRAMS_RUNNER) + " --seed 1 --count 400 --jobs 4 --batch 20 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	std::string output;
	char buf[4096];
	size_t n;
	while((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
		output.append(buf, n);
	const int status = pclose(pipe);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
	EXPECT_NE(output.find("400 programs from seed 1"), std::string::npos) << output;
}

// The generator is deterministic per seed and reaches every kind of type and construct it is meant to cover.
TEST(RandomPrograms, GeneratorCoversTheLanguage)
{
	EXPECT_EQ(RandomProgramGenerator(17).generate().source, RandomProgramGenerator(17).generate().source);
	EXPECT_NE(RandomProgramGenerator(17).generate().source, RandomProgramGenerator(18).generate().source);

	std::string all;
	for(uint64_t seed = 1; seed <= 400; ++seed)
		all += RandomProgramGenerator(seed).generate().source;
	for(const char* piece : { "int16", "uint16", "uint ", "int64", "uint64", "float", "double", "bool", "char", "string", "vector<float, 2>",
			"vector<double, 3>", "vector<int, 4>", "vector<float, 8>", "vector<float, 16>", "vector<double, 16>", "array<", "varray<", "tuple<",
			"struct ", "function<", "!noinline", "\\(", "]va20", "makeVArray(", "stackWriter", "update(", "concatStrings(", "if " })
		EXPECT_NE(all.find(piece), std::string::npos) << piece;
	int deepest = 0;
	for(uint64_t seed = 1; seed <= 400; ++seed)
		deepest = std::max(deepest, RandomProgramGenerator(seed).generate().deepest_closure);
	EXPECT_EQ(deepest, 4);
}

// The programs that OpenCL C can express give on the OpenCL device what native code gives; the others are refused
// with an OpenCL message (OpenCLTestHarness.h). Skipped with a message without a device.
TEST(RandomPrograms, OpenCLAgreesWithNativeCode)
{
	VirtualMachine::init();
	std::vector<OpenCLTestHarness::Case> cases;
	for(uint64_t seed = 1; seed <= 400; ++seed)
	{
		const GeneratedProgram p = RandomProgramGenerator(seed).generate();
		VirtualMachineRef vm = new VirtualMachine(RandomProgramComparison::programArgs(p.source, true));
		for(const char* name : RandomProgramComparison::digest_entry_names)
		{
			const FunctionSignature sig(name, { new Int(32, true) });
			const std::vector<std::string> row{ std::to_string(p.argument) };
			cases.push_back({ vm, sig, "# seed " + std::to_string(seed) + "\n" + p.source, { row }, { JITTestHarness::callNative(*vm, sig, row) } });
		}
	}
	const size_t run = OpenCLTestHarness::compareWithJIT(cases);
	std::printf("%zu of %zu digests ran on the OpenCL device.\n", run, cases.size());
}
