// Time per call of exp, log and pow: the C library's and ours in each encoding the processor has, over arguments
// like those of the exp, complex-power, power and julian variations. Run by hand to compare changes.

#include "lang/vm/FastMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Virel;

namespace
{

const size_t num_arguments = 4096;

struct Arguments
{
	std::vector<double> exponents; // exp's: -4 .. 4
	std::vector<double> bases; // log's and pow's: 0 .. 10
	std::vector<double> powers; // pow's: -1 .. 1
};

const Arguments& arguments()
{
	static const Arguments a = [] {
		Arguments r;
		std::mt19937_64 rng(30);
		std::uniform_real_distribution<double> u(0.0, 1.0);
		for(size_t i = 0; i < num_arguments; ++i)
		{
			r.exponents.push_back(-4.0 + 8.0 * u(rng));
			r.bases.push_back(10.0 * u(rng));
			r.powers.push_back(-1.0 + 2.0 * u(rng));
		}
		return r;
	}();
	return a;
}

double glibcExp(double x) { return std::exp(x); }
double glibcLog(double x) { return std::log(x); }
double glibcPow(double x, double y) { return std::pow(x, y); }

const FastMath::ExpLogFunctions glibc = { &glibcExp, &glibcLog, &glibcPow };

/// Form 0 is the C library's, 1 to 3 ours in SSE2, AVX and FMA.
const FastMath::ExpLogFunctions* functions(benchmark::State& state)
{
	const int form = int(state.range(0));
	if(form == 0)
		return &glibc;
	if((form >= 2 && !__builtin_cpu_supports("avx")) || (form == 3 && !__builtin_cpu_supports("fma")))
	{
		state.SkipWithError("not on this processor");
		return nullptr;
	}
	return &FastMath::expLogFunctions(FastMath::ExpLogEncoding(form - 1));
}

void BM_Exp(benchmark::State& state)
{
	const FastMath::ExpLogFunctions* f = functions(state);
	const std::vector<double>& x = arguments().exponents;
	for(auto _ : state)
	{
		double sum = 0.0;
		for(size_t i = 0; f && i < num_arguments; ++i)
			sum += f->exp(x[i]);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * num_arguments);
}

void BM_Log(benchmark::State& state)
{
	const FastMath::ExpLogFunctions* f = functions(state);
	const std::vector<double>& x = arguments().bases;
	for(auto _ : state)
	{
		double sum = 0.0;
		for(size_t i = 0; f && i < num_arguments; ++i)
			sum += f->log(x[i]);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * num_arguments);
}

void BM_Pow(benchmark::State& state)
{
	const FastMath::ExpLogFunctions* f = functions(state);
	const Arguments& a = arguments();
	for(auto _ : state)
	{
		double sum = 0.0;
		for(size_t i = 0; f && i < num_arguments; ++i)
			sum += f->pow(a.bases[i], a.powers[i]);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * num_arguments);
}

} // namespace

BENCHMARK(BM_Exp)->DenseRange(0, 3)->ArgName("form");
BENCHMARK(BM_Log)->DenseRange(0, 3)->ArgName("form");
BENCHMARK(BM_Pow)->DenseRange(0, 3)->ArgName("form");
