// Build time of the code generator (source text, Virel passes, LLVM optimisation and machine code) for a world of
// 10 iterators with mixed library variations and curves on some parameters, and for a world holding every
// definition of the shipped library once; the split between the Virel front end and the native half. Run by hand:
// build/bin/codegen_bench (it reads the data folder of the source tree). With --time-passes it prints LLVM's
// per-pass timings of one 10-iterator build instead, with --per-definition the build time of a one-iterator world
// of each library definition, slowest first. BM_Render10IteratorWorld gives the speed of the compiled code (samples per
// second on one thread). For load-independent figures under valgrind --tool=callgrind: --builds N builds the
// 10-iterator world N times, --render-steps N builds it once and runs N steps of the chaos game (--render-steps N library: the whole-library world).

#include "lang/vm/VirtualMachine.h"
#include "render/IfsCodeGenerator.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeIFS.h"

#include <benchmark/benchmark.h>
#include <llvm/IR/PassTimingInfo.h>
#include <llvm/Pass.h>
#include <llvm/Support/raw_ostream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <string>

using namespace Nebulith;

namespace
{

const TransformRegistry& library()
{
	static const TransformRegistryRef registry = new TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	return *registry;
}

const Virel::SourceBufferRef& stdlib()
{
	static const Virel::SourceBufferRef buffer = Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt");
	return buffer;
}

WorldNodeFlam3VariationRef makeVariation(const WorldNodeTransformDef& def)
{
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(def.name);
	v->variation_name = new WorldNodeString("variation_name", def.name);
	for(const WorldNodeRef& p : def.input_params->children)
		v->params.push_back(new WorldNodeReal(p->name, p.downcast<WorldNodeReal>()->value));
	return v;
}

void addCurve(WorldNodeReal& r, float v0, float v1)
{
	r.val_curve = new WorldNodeCurve("val_curve", /*time_curve=*/true);
	r.val_curve->knots = { CurveKnot{ 0.f, v0, 1.f, 1.f }, CurveKnot{ 2.f, v1, 0.f, 0.f }, CurveKnot{ 4.f, v0, 1.f, 1.f } };
}

WorldNodeIFSRef makeIFS()
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	ifs->anim_length = new WorldNodeReal("anim_length", 4);
	ifs->wrap_anim = new WorldNodeBool("wrap_anim", true);
	return ifs;
}

WorldNodeFlam3Transform& addIterator(WorldNodeIFS& ifs, int i)
{
	WorldNodeIteratorRef it = new WorldNodeIterator("Iterator " + std::to_string(i));
	it->transform = new WorldNodeFlam3Transform("Iterator " + std::to_string(i) + " transform");
	ifs.iterators->addChild(it);
	return *it->transform;
}

/// 10 iterators with two or three library variations each, chosen across the library; a post affine on every
/// third, curves on the pre affine of every other iterator and on the weight of one variation in three.
WorldNodeIFSRef tenIteratorWorld()
{
	const std::vector<WorldNodeTransformDefRef>& defs = library().definitions_in_file_order;
	WorldNodeIFSRef ifs = makeIFS();
	size_t next = 0;
	for(int i = 0; i < 10; ++i)
	{
		WorldNodeFlam3Transform& t = addIterator(*ifs, i);
		const int num_vars = 2 + i % 2;
		for(int j = 0; j < num_vars; ++j)
		{
			WorldNodeFlam3VariationRef v = makeVariation(*defs[(next * 7) % defs.size()]);
			++next;
			if(next % 3 == 0)
				addCurve(*v->params[0].downcast<WorldNodeReal>(), 0.5f, 1.f);
			(j == 2 ? t.post_transforms : t.transforms)->addChild(v);
		}
		if(i % 2 == 0)
			addCurve(*t.pre_affine->x_axis_angle, 0.f, 45.f);
		if(i % 3 == 0)
			t.post_affine = new WorldNodeAffine2("Post affine");
	}
	ifs->updateAnimation(ifs->makeAnimationContext(0.f));
	return ifs;
}

/// One iterator per library definition.
WorldNodeIFSRef wholeLibraryWorld()
{
	WorldNodeIFSRef ifs = makeIFS();
	int i = 0;
	for(const WorldNodeTransformDefRef& def : library().definitions_in_file_order)
		addIterator(*ifs, i++).transforms->addChild(makeVariation(*def));
	return ifs;
}

void buildWorld(benchmark::State& state, const WorldNodeIFSRef& ifs)
{
	Virel::VirtualMachine::init();
	// A generator per build: a generator reuses the machine of a world it built before.
	std::unique_ptr<IfsCodeGenerator> last;
	Virel::VirtualMachine::PhaseTimes sum;
	for(auto _ : state)
	{
		std::unique_ptr<IfsCodeGenerator> next = std::make_unique<IfsCodeGenerator>();
		next->build(ifs, library(), stdlib());
		benchmark::DoNotOptimize(next->compiledIterators().data());
		last = std::move(next);
		const IfsCodeGenerator& gen = *last;
		const Virel::VirtualMachine::PhaseTimes& t = gen.virtualMachine()->phase_times;
		sum.front_end += t.front_end;
		sum.emission += t.emission;
		sum.optimisation += t.optimisation;
		sum.code_generation += t.code_generation;
		sum.parallel_wall += t.parallel_wall;
		sum.parts += t.parts;
	}
	// Milliseconds per build.
	const double per_build = 1e3 / (double)std::max<benchmark::IterationCount>(state.iterations(), 1);
	state.counters["front_ms"] = sum.front_end * per_build;
	state.counters["emit_ms"] = sum.emission * per_build;
	state.counters["opt_ms"] = sum.optimisation * per_build;
	state.counters["codegen_ms"] = sum.code_generation * per_build;
	state.counters["parts"] = (double)sum.parts / (double)std::max<benchmark::IterationCount>(state.iterations(), 1);
	state.counters["parallel_ms"] = sum.parallel_wall * per_build;
	state.SetLabel(std::to_string(last->compiledIterators().size()) + " iterators");
}

/// The fixed cost of every build: the standard library and the fmod buffer alone.
void BM_BuildEmptyWorld(benchmark::State& state) { buildWorld(state, makeIFS()); }
BENCHMARK(BM_BuildEmptyWorld)->Unit(benchmark::kMillisecond);

void BM_Build10IteratorWorld(benchmark::State& state) { buildWorld(state, tenIteratorWorld()); }
BENCHMARK(BM_Build10IteratorWorld)->Unit(benchmark::kMillisecond);

void BM_BuildWholeLibraryWorld(benchmark::State& state) { buildWorld(state, wholeLibraryWorld()); }
BENCHMARK(BM_BuildWholeLibraryWorld)->Unit(benchmark::kMillisecond);

/// Building the 10-iterator world again with the generator that built it last (as undo, redo or switching back
/// to a world do), after a build of another world in between.
void BM_Rebuild10IteratorWorld(benchmark::State& state)
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen;
	const WorldNodeIFSRef ifs = tenIteratorWorld();
	gen.build(ifs, library(), stdlib());
	gen.build(makeIFS(), library(), stdlib());
	for(auto _ : state)
	{
		gen.build(ifs, library(), stdlib());
		benchmark::DoNotOptimize(gen.compiledIterators().data());
	}
}
BENCHMARK(BM_Rebuild10IteratorWorld)->Unit(benchmark::kMillisecond);

/// The Virel front end alone (parsing, binding, type checks, folding, bounds proofs, inlining) of the 10-iterator
/// world: the rest of a build is LLVM IR emission, optimisation and machine code.
void BM_FrontEndOf10IteratorWorld(benchmark::State& state)
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen;
	gen.build(tenIteratorWorld(), library(), stdlib());
	Virel::VMConstructionArgs args = gen.constructionArgs();
	args.buildLLVMCode = false;
	for(auto _ : state)
	{
		Virel::VirtualMachineRef vm = new Virel::VirtualMachine(args);
		benchmark::DoNotOptimize(vm.getPointer());
	}
}
BENCHMARK(BM_FrontEndOf10IteratorWorld)->Unit(benchmark::kMillisecond);

/// The same machine built again with native code, without the generator's text writing and lookups.
void BM_VirtualMachineOf10IteratorWorld(benchmark::State& state)
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen;
	gen.build(tenIteratorWorld(), library(), stdlib());
	const Virel::VMConstructionArgs args = gen.constructionArgs();
	for(auto _ : state)
	{
		Virel::VirtualMachineRef vm = new Virel::VirtualMachine(args);
		benchmark::DoNotOptimize(vm.getPointer());
	}
}
BENCHMARK(BM_VirtualMachineOf10IteratorWorld)->Unit(benchmark::kMillisecond);

/// Steps of the chaos game through the compiled transform functions of the world on this thread, the iterator of
/// each step chosen by a fixed pseudo-random sequence, with fresh uniform and Gaussian numbers per step. Returns a
/// checksum of the points so that the work cannot be dropped.
struct ChaosGame
{
	explicit ChaosGame(const IfsCodeGenerator& gen_)
		: gen(gen_), internal(gen_.internalCount() + 1, 0.0)
	{
		gen.runInitFunctions(0.0, internal.data());
	}

	double run(uint64_t steps)
	{
		const std::vector<CompiledIterator>& its = gen.compiledIterators();
		double sum = 0;
		for(uint64_t s = 0; s < steps; ++s)
		{
			const CompiledIterator& it = its[next() % its.size()];
			for(uint32_t k = 0; k < it.num_unit_randoms; ++k)
				unit_rnd[k] = (double)(next() >> 11) * 0x1.0p-53;
			for(uint32_t k = 0; k < it.num_gauss_randoms; ++k)
				gauss_rnd[k] = (double)(next() >> 11) * 0x1.0p-52 - 1.0;
			alignas(16) double result[2];
			it.xf_func(result, point, internal.data(), unit_rnd, gauss_rnd);
			// A point that left for infinity starts again near the origin.
			if(!(std::fabs(result[0]) < 1e10 && std::fabs(result[1]) < 1e10))
			{
				result[0] = (double)(next() >> 11) * 0x1.0p-53;
				result[1] = (double)(next() >> 11) * 0x1.0p-53;
			}
			point[0] = result[0];
			point[1] = result[1];
			sum += result[0];
		}
		return sum;
	}

	uint64_t next()
	{
		state = state * 6364136223846793005ULL + 1442695040888963407ULL;
		return state >> 16;
	}

	const IfsCodeGenerator& gen;
	std::vector<double> internal;
	alignas(16) double point[2] = { 0.1, 0.2 };
	alignas(16) double unit_rnd[IfsCodeGenerator::MAX_RANDOMS] = {};
	alignas(16) double gauss_rnd[IfsCodeGenerator::MAX_RANDOMS] = {};
	uint64_t state = 12345;
};

/// Render speed of the compiled 10-iterator world: samples (transform steps) per second on one thread.
void BM_Render10IteratorWorld(benchmark::State& state)
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen;
	const WorldNodeIFSRef ifs = tenIteratorWorld();
	gen.build(ifs, library(), stdlib());
	gen.packInputData(ifs);
	ChaosGame game(gen);
	const uint64_t steps = 1 << 16;
	for(auto _ : state)
		benchmark::DoNotOptimize(game.run(steps));
	state.SetItemsProcessed(state.iterations() * (int64_t)steps);
}
BENCHMARK(BM_Render10IteratorWorld)->Unit(benchmark::kMillisecond);

/// Builds the world once and runs that many chaos-game steps: for instruction counts of the compiled
/// code under callgrind (the difference of two step counts over the difference of the counts).
void runRenderSteps(uint64_t steps, const WorldNodeIFSRef& ifs)
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen;
	gen.build(ifs, library(), stdlib());
	gen.packInputData(ifs);
	ChaosGame game(gen);
	std::printf("%llu steps, checksum %.17g\n", (unsigned long long)steps, game.run(steps));
}

/// Builds the world that many times (for instruction counts of a build under callgrind).
void runBuilds(const WorldNodeIFSRef& ifs, int builds)
{
	Virel::VirtualMachine::init();
	for(int i = 0; i < builds; ++i)
	{
		IfsCodeGenerator gen;
		gen.build(ifs, library(), stdlib());
	}
	std::printf("%d builds\n", builds);
}

/// Per-pass wall times of LLVM (optimisation and code generation) for one build of the 10-iterator world.
void reportPassTimes()
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen;
	const WorldNodeIFSRef ifs = tenIteratorWorld();
	gen.build(ifs, library(), stdlib()); // Warm: the first build also pays for one-time initialisation.
	llvm::TimePassesIsEnabled = true;
	IfsCodeGenerator().build(ifs, library(), stdlib());
	llvm::reportAndResetTimings(&llvm::outs());
	llvm::TimePassesIsEnabled = false;
}

/// Build time of a one-iterator world per library definition, slowest first.
void reportDefinitionTimes()
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator gen;
	std::vector<std::pair<double, std::string>> times;
	for(const WorldNodeTransformDefRef& def : library().definitions_in_file_order)
	{
		WorldNodeIFSRef ifs = makeIFS();
		addIterator(*ifs, 0).transforms->addChild(makeVariation(*def));
		gen.build(ifs, library(), stdlib());
		const auto start = std::chrono::steady_clock::now();
		const int reps = 3;
		for(int i = 0; i < reps; ++i)
			IfsCodeGenerator().build(ifs, library(), stdlib());
		const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / reps;
		times.push_back({ ms, def->name });
	}
	std::sort(times.rbegin(), times.rend());
	double total = 0;
	for(const auto& t : times)
		total += t.first;
	std::printf("%zu definitions, %.1f ms in all, %.2f ms on average per one-iterator build\n", times.size(), total, total / times.size());
	for(const auto& t : times)
		std::printf("%8.2f ms  %s\n", t.first, t.second.c_str());
}

} // namespace

int main(int argc, char** argv)
{
	for(int i = 1; i < argc; ++i)
	{
		if(std::strcmp(argv[i], "--time-passes") == 0)
		{
			reportPassTimes();
			return 0;
		}
		if(std::strcmp(argv[i], "--per-definition") == 0)
		{
			reportDefinitionTimes();
			return 0;
		}
		if(std::strcmp(argv[i], "--render-steps") == 0 && i + 1 < argc)
		{
			const bool whole_library = i + 2 < argc && std::strcmp(argv[i + 2], "library") == 0;
			runRenderSteps(std::strtoull(argv[i + 1], nullptr, 10), whole_library ? wholeLibraryWorld() : tenIteratorWorld());
			return 0;
		}
		if(std::strcmp(argv[i], "--builds") == 0 && i + 1 < argc)
		{
			runBuilds(tenIteratorWorld(), std::atoi(argv[i + 1]));
			return 0;
		}
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
