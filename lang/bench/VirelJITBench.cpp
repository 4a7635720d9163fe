// Compile time of a generated Virel program of 30 functions (sources to native code), and the call time of one of
// its compiled functions. Run by hand to compare changes.

#include "lang/vm/VirtualMachine.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Virel;

namespace
{

const int num_functions = 30;

/// Functions that each use the one before, with lets, ifs, vectors and float arithmetic; every third is not inlined.
std::string generatedProgram()
{
	std::string src = "def f0(float x, int n) float : x * 0.5f + 1.0f\n";
	for(int i = 1; i < num_functions; ++i)
	{
		const std::string prev = "f" + std::to_string(i - 1);
		src += "def f" + std::to_string(i) + "(float x, int n) " + (i % 3 == 0 ? "!noinline " : "") + "float :\n"
			"\tlet\n"
			"\t\ta = " + prev + "(x, n) * " + std::to_string(i) + ".0f\n"
			"\t\tv = [a, x, a * x, 2.0f]v * 0.25f\n"
			"\t\tb = if n > " + std::to_string(i) + " then a - x else a + e2(v)\n"
			"\tin\n"
			"\t\tb / (1.0f + x * x) + e0(v)\n";
	}
	return src;
}

VMConstructionArgs programArgs()
{
	VMConstructionArgs args;
	args.source_buffers.push_back(new SourceBuffer("generated", generatedProgram()));
	args.entry_point_sigs.push_back(FunctionSignature("f" + std::to_string(num_functions - 1), { new Float(), new Int() }));
	return args;
}

void BM_CompileGeneratedProgram(benchmark::State& state)
{
	VirtualMachine::init();
	const VMConstructionArgs args = programArgs();
	for(auto _ : state)
	{
		VirtualMachineRef vm = new VirtualMachine(args);
		benchmark::DoNotOptimize(vm.getPointer());
	}
	state.SetLabel(std::to_string(num_functions) + " functions");
}
BENCHMARK(BM_CompileGeneratedProgram)->Unit(benchmark::kMillisecond);

void BM_CallCompiledFunction(benchmark::State& state)
{
	VirtualMachine::init();
	const VMConstructionArgs args = programArgs();
	VirtualMachineRef vm = new VirtualMachine(args);
	typedef float (*Fn)(float, int32_t);
	Fn f = reinterpret_cast<Fn>(vm->getJittedFunction(args.entry_point_sigs[0]));
	float x = 0.25f;
	int32_t n = 0;
	for(auto _ : state)
	{
		benchmark::DoNotOptimize(f(x, n));
		n = (n + 1) & 63;
	}
}
BENCHMARK(BM_CallCompiledFunction);

} // namespace

BENCHMARK_MAIN();
