#include "lang/vm/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace Virel;

namespace
{

const double inf = std::numeric_limits<double>::infinity();
const double quiet_nan = std::numeric_limits<double>::quiet_NaN();

uint64_t bitsOf(double x)
{
	uint64_t b;
	std::memcpy(&b, &x, sizeof(b));
	return b;
}

/// Distance in representable doubles (the same sign assumed, as between two good approximations).
int64_t ulpDistance(double a, double b)
{
	const auto ordered = [](double x) {
		const int64_t b = int64_t(bitsOf(x));
		return b < 0 ? std::numeric_limits<int64_t>::min() - b : b;
	};
	const int64_t d = ordered(a) - ordered(b);
	return d < 0 ? -d : d;
}

/// The error of v in ulps of the exact value, the exact value taken from the long double function.
double ulpError(double v, long double exact)
{
	const double rounded = double(exact);
	const double ulp = std::nextafter(std::fabs(rounded), inf) - std::fabs(rounded);
	return double(std::fabs((long double)v - exact) / ulp);
}

bool sameResult(double a, double b)
{
	return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

double sinOf(double x) { return FastMath::sin(x); }
double cosOf(double x) { return FastMath::cos(x); }
double sinhOf(double x) { return FastMath::sinh(x); }
double coshOf(double x) { return FastMath::cosh(x); }
double sincosSine(double x) { double s, c; FastMath::sincos(x, &s, &c); return s; }
double sincosCosine(double x) { double s, c; FastMath::sincos(x, &s, &c); return c; }
double pairSinh(double x) { return FastMath::sinhCosh(x).sinh; }
double pairCosh(double x) { return FastMath::sinhCosh(x).cosh; }
double glibcSin(double x) { return std::sin(x); }
double glibcCos(double x) { return std::cos(x); }
double glibcSinh(double x) { return std::sinh(x); }
double glibcCosh(double x) { return std::cosh(x); }
long double exactSin(long double x) { return sinl(x); }
long double exactCos(long double x) { return cosl(x); }
long double exactSinh(long double x) { return sinhl(x); }
long double exactCosh(long double x) { return coshl(x); }

struct Function
{
	const char* name;
	double (*ours)(double);
	double (*glibc)(double);
	long double (*exact)(long double);
	bool odd; // else even
};

const Function functions[] = {
	{ "sin", &sinOf, &glibcSin, &exactSin, true },
	{ "cos", &cosOf, &glibcCos, &exactCos, false },
	{ "sincos sine", &sincosSine, &glibcSin, &exactSin, true },
	{ "sincos cosine", &sincosCosine, &glibcCos, &exactCos, false },
	{ "sinh", &sinhOf, &glibcSinh, &exactSinh, true },
	{ "cosh", &coshOf, &glibcCosh, &exactCosh, false },
	{ "sinhCosh sinh", &pairSinh, &glibcSinh, &exactSinh, true },
	{ "sinhCosh cosh", &pairCosh, &glibcCosh, &exactCosh, false },
};

const Function& function(const std::string& name)
{
	for(const Function& f : functions)
		if(name == f.name)
			return f;
	throw std::runtime_error("no function " + name);
}

} // namespace

// Random arguments of both signs, uniform over [lo, hi] or uniform in their logarithm. Against glibc in whole ulps,
// and against the long double functions in ulps of the exact value.
TEST(FastMathTest, AccuracyOverArgumentRanges)
{
	const struct
	{
		const char* function;
		double lo, hi;
		bool log_scale;
		int64_t max_ulps_from_glibc;
		double max_error;
	} ranges[] = {
		{ "sin", 0, 4, false, 1, 1.0 },
		{ "sin", 0, 100, false, 1, 1.0 },
		{ "sin", 1e-8, 1.6e6, true, 1, 1.0 },
		{ "sin", 5e4, 1.6e6, false, 1, 1.0 }, // the fdlibm route
		{ "cos", 0, 4, false, 1, 1.0 },
		{ "cos", 0, 100, false, 1, 1.0 },
		{ "cos", 1e-8, 1.6e6, true, 1, 1.0 },
		{ "cos", 5e4, 1.6e6, false, 1, 1.0 },
		{ "sincos sine", 0, 100, false, 1, 1.0 },
		{ "sincos cosine", 0, 100, false, 1, 1.0 },
		{ "sinh", 0, 1, false, 2, 0.65 }, // glibc's own sinh is up to 1.8 ulps off
		{ "sinh", 0, 30, false, 2, 0.65 },
		{ "sinh", 1e-8, 709, true, 2, 0.65 },
		{ "cosh", 0, 1, false, 1, 0.75 },
		{ "cosh", 0, 30, false, 1, 0.75 },
		{ "cosh", 1e-8, 709, true, 1, 0.75 },
	};
	std::mt19937_64 rng(20261227);
	for(const auto& range : ranges)
	{
		const Function& f = function(range.function);
		int64_t worst_ulps = 0;
		double worst_error = 0.0, worst_error_at = 0.0;
		for(int i = 0; i < 50000; ++i)
		{
			const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
			const double magnitude = range.log_scale ? std::exp(std::log(range.lo) + u * (std::log(range.hi) - std::log(range.lo)))
				: range.lo + u * (range.hi - range.lo);
			const double x = (rng() & 1) ? -magnitude : magnitude;
			const double v = f.ours(x);
			worst_ulps = std::max(worst_ulps, ulpDistance(v, f.glibc(x)));
			const double e = ulpError(v, f.exact((long double)x));
			if(e > worst_error)
			{
				worst_error = e;
				worst_error_at = x;
			}
		}
		const std::string where = std::string(range.function) + " over " + std::to_string(range.lo) + " .. " + std::to_string(range.hi);
		EXPECT_LE(worst_ulps, range.max_ulps_from_glibc) << where;
		EXPECT_LE(worst_error, range.max_error) << where << ", at " << worst_error_at;
	}
}

// Arguments where the reductions cancel: the doubles nearest to multiples of pi/2 (zeros of sin or cos) and of
// pi/128 (the table's points).
TEST(FastMathTest, ArgumentsNearMultiplesOfPi)
{
	const long double pi = 3.141592653589793238462643383279502884L;
	for(const char* name : { "sin", "cos", "sincos sine", "sincos cosine" })
	{
		const Function& f = function(name);
		for(int k = 1; k <= 4000; ++k)
			for(long double step : { pi / 2, pi / 128 })
			{
				const double x = double(k * step);
				for(double y : { x, std::nextafter(x, 0.0), std::nextafter(x, inf), -x })
					ASSERT_LE(ulpDistance(f.ours(y), f.glibc(y)), 1) << name << " at " << y;
			}
	}
}

TEST(FastMathTest, SpecialArguments)
{
	const double tiny = std::numeric_limits<double>::denorm_min();
	const double glibc = -1234.5; // the C library's result, computed at run time (the compiler folds its own)
	const struct
	{
		const char* function;
		double x;
		double expected; // NaN for a NaN
	} cases[] = {
		{ "sin", quiet_nan, quiet_nan }, { "sin", inf, quiet_nan }, { "sin", -inf, quiet_nan }, { "sin", 0.0, 0.0 },
		{ "sin", -0.0, -0.0 }, { "sin", tiny, tiny }, { "sin", -1e-300, -1e-300 }, { "sin", 1e22, glibc },
		{ "sin", 0x1p1023, glibc }, { "sin", -1.7e6, glibc },
		{ "cos", quiet_nan, quiet_nan }, { "cos", inf, quiet_nan }, { "cos", -inf, quiet_nan }, { "cos", 0.0, 1.0 },
		{ "cos", -0.0, 1.0 }, { "cos", tiny, 1.0 }, { "cos", 1e22, glibc }, { "cos", -0x1p1023, glibc },
		{ "sincos sine", -0.0, -0.0 }, { "sincos sine", inf, quiet_nan }, { "sincos sine", 1e22, glibc },
		{ "sincos cosine", -0.0, 1.0 }, { "sincos cosine", quiet_nan, quiet_nan }, { "sincos cosine", 1e22, glibc },
		{ "sinh", quiet_nan, quiet_nan }, { "sinh", inf, inf }, { "sinh", -inf, -inf }, { "sinh", 0.0, 0.0 },
		{ "sinh", -0.0, -0.0 }, { "sinh", tiny, tiny }, { "sinh", 710.0, glibc }, { "sinh", -710.0, glibc },
		{ "sinh", 711.0, inf }, { "sinh", -1e300, -inf },
		{ "cosh", quiet_nan, quiet_nan }, { "cosh", inf, inf }, { "cosh", -inf, inf }, { "cosh", 0.0, 1.0 },
		{ "cosh", -0.0, 1.0 }, { "cosh", tiny, 1.0 }, { "cosh", 710.0, glibc }, { "cosh", -711.0, inf },
	};
	for(const auto& c : cases)
	{
		const Function& f = function(c.function);
		volatile double x = c.x;
		const double expected = c.expected == glibc ? f.glibc(x) : c.expected;
		const double v = f.ours(c.x);
		EXPECT_TRUE(sameResult(v, expected)) << c.function << "(" << c.x << ") = " << v << ", expected " << expected;
	}
	// Either side of the switches between routes.
	for(double x : { 0x1p-27, 0x1p-26, 0.25, 0.5, 0.78539816339744828, 51400.0, 1.6470993291652855e+06, 709.0 })
		for(double y : { std::nextafter(x, 0.0), x, std::nextafter(x, inf) })
			for(const Function& f : functions)
				EXPECT_LE(ulpDistance(f.ours(y), f.glibc(y)), f.glibc == &glibcSinh ? 2 : 1) << f.name << " at " << y;
}

// Exactly odd or even, as LLVM's rewrites (sin(-x) to -sin(x), cos(-x) to cos(x)) assume; sincos gives sin and cos.
TEST(FastMathTest, SymmetryAndSincos)
{
	std::mt19937_64 rng(7);
	for(int i = 0; i < 20000; ++i)
	{
		const double x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng), int(rng() % 48) - 27);
		for(const Function& f : functions)
		{
			const double v = f.ours(x);
			ASSERT_EQ(bitsOf(f.ours(-x)), bitsOf(f.odd ? -v : v)) << f.name << " at " << x;
		}
		double s, c;
		FastMath::sincos(x, &s, &c);
		ASSERT_EQ(bitsOf(s), bitsOf(FastMath::sin(x))) << x;
		ASSERT_EQ(bitsOf(c), bitsOf(FastMath::cos(x))) << x;
	}
}

// The pair gives the bits of the two functions: at the special values, either side of every switch between routes,
// and over the ranges that renders see.
TEST(FastMathTest, SinhCoshPairIsBitForBitSinhAndCosh)
{
	std::vector<double> arguments = { quiet_nan, -quiet_nan, inf, -inf, 0.0, -0.0, std::numeric_limits<double>::denorm_min(),
		std::numeric_limits<double>::min(), 1e-300, 710.0, 711.0, 1e300, std::numeric_limits<double>::max() };
	for(double x : { 0x1p-27, 0x1p-26, 0.5, 709.0, 709.78, 710.47586 })
		for(double y : { std::nextafter(x, 0.0), x, std::nextafter(x, inf) })
			arguments.push_back(y);
	std::mt19937_64 rng(30);
	for(int i = 0; i < 200000; ++i)
		arguments.push_back(std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng), int(rng() % 40) - 30));
	for(int i = 0; i < 200000; ++i)
		arguments.push_back(std::uniform_real_distribution<double>(0.0, 720.0)(rng));
	for(const double magnitude : arguments)
		for(const double x : { magnitude, -magnitude })
		{
			const FastMath::SinhCosh pair = FastMath::sinhCosh(x);
			ASSERT_TRUE(sameResult(pair.sinh, FastMath::sinh(x))) << "sinh at " << x;
			ASSERT_TRUE(sameResult(pair.cosh, FastMath::cosh(x))) << "cosh at " << x;
		}
}

// atan2 over the quadrants and the scales of render points, near the reduction's interval ends (|y/x| = 7/16, 11/16,
// 19/16, 39/16) and near the limits of the fallback; the arguments that fall back give the C library's bits.
TEST(FastMathTest, Atan2)
{
	std::mt19937_64 rng(2718);
	const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
	const auto exponent = [&rng](int lo, int hi) { return int(lo + int64_t(rng() % uint64_t(hi - lo + 1))); };
	const auto sign = [&rng] { return (rng() & 1) ? -1.0 : 1.0; };
	const struct
	{
		const char* name;
		std::function<std::pair<double, double>()> point; // y, x
	} ranges[] = {
		{ "square", [&] { return std::make_pair(uniform(-4, 4), uniform(-4, 4)); } },
		{ "wide scales", [&] { return std::make_pair(std::ldexp(uniform(-1, 1), exponent(-80, 80)), std::ldexp(uniform(-1, 1), exponent(-80, 80))); } },
		{ "interval ends", [&] {
			 const double ends[] = { 0.4375, 0.6875, 1.1875, 2.4375, 1.0 };
			 const double x = sign() * std::ldexp(uniform(0.5, 1), exponent(-20, 20));
			 return std::make_pair(sign() * std::fabs(x) * ends[rng() % 5] * (1.0 + uniform(-1e-12, 1e-12)), x);
		 } },
		{ "fallback limits", [&] {
			 const double y = sign() * std::ldexp(uniform(0.5, 1), exponent(-1030, 1030));
			 return std::make_pair(y, sign() * std::ldexp(std::fabs(y), exponent(-64, 64)) * uniform(0.5, 2));
		 } },
	};
	for(const auto& range : ranges)
	{
		double worst = 0.0;
		int64_t worst_from_glibc = 0;
		for(int i = 0; i < 100000; ++i)
		{
			const auto [y, x] = range.point();
			const double v = FastMath::atan2(y, x);
			worst = std::max(worst, ulpError(v, atan2l((long double)y, (long double)x)));
			worst_from_glibc = std::max(worst_from_glibc, ulpDistance(v, std::atan2(y, x)));
			ASSERT_EQ(bitsOf(FastMath::atan2(-y, x)), bitsOf(-v)) << range.name << ": odd in y at " << y << ", " << x;
		}
		EXPECT_LE(worst, 1.5) << range.name;
		EXPECT_LE(worst_from_glibc, 2) << range.name;
	}

	const double tiny = std::numeric_limits<double>::denorm_min();
	const double specials[] = { 0.0, -0.0, inf, -inf, quiet_nan, tiny, -tiny, 1e-300, -1e-300, 1.0, -1.0, 1e300, -1e300,
		std::numeric_limits<double>::max() };
	for(const double y : specials)
		for(const double x : specials)
		{
			volatile double vy = y, vx = x; // the C library's result at run time: the compiler folds its own
			EXPECT_TRUE(sameResult(FastMath::atan2(y, x), std::atan2(vy, vx))) << "atan2(" << y << ", " << x << ")";
		}
}

// Each lane of the two-lane form is the scalar pair to the bit: every combination of special values and neighbours
// of the route switches in the two lanes (both on one route, on two routes, one lane off the vector routes), and
// random pairs over the ranges of renders.
TEST(FastMathTest, TwoLaneSinhCoshIsTheScalarPairInEachLane)
{
	std::vector<double> magnitudes = { quiet_nan, inf, 0.0, std::numeric_limits<double>::denorm_min(), 1e-300, 0.1, 0.25, 1.0,
		3.75, 100.0, 710.0, 1e300 };
	for(double x : { 0x1p-27, 0x1p-26, 0.5, 709.0 })
		for(double y : { std::nextafter(x, 0.0), x, std::nextafter(x, inf) })
			magnitudes.push_back(y);
	std::vector<double> special;
	for(double x : magnitudes)
		for(double signed_x : { x, -x })
			special.push_back(signed_x);
	std::vector<std::pair<double, double>> lanes;
	for(double x0 : special)
		for(double x1 : special)
			lanes.emplace_back(x0, x1);
	std::mt19937_64 rng(30);
	const auto draw = [&rng]() {
		const double x = rng() % 2 ? std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng), int(rng() % 40) - 30)
								   : std::uniform_real_distribution<double>(0.0, 720.0)(rng);
		return rng() % 2 ? x : -x;
	};
	for(int i = 0; i < 200000; ++i)
		lanes.emplace_back(draw(), draw());

	// The SSE2 form, and the host's (the AVX encoding where the processor has it).
	for(const FastMath::SinhCosh2Function form : { &FastMath::sinhCosh2, FastMath::hostSinhCosh2() })
		for(const auto& [x0, x1] : lanes)
		{
			FastMath::SinhCosh2 both;
			form(x0, x1, &both);
			int lane = 0;
			for(const double x : { x0, x1 })
			{
				const FastMath::SinhCosh one = FastMath::sinhCosh(x);
				ASSERT_TRUE(sameResult(both.sinh[lane], one.sinh)) << "sinh of lane " << lane << " at " << x0 << ", " << x1;
				ASSERT_TRUE(sameResult(both.cosh[lane], one.cosh)) << "cosh of lane " << lane << " at " << x0 << ", " << x1;
				++lane;
			}
		}
}

namespace
{

struct ExpLogEncodingCase
{
	const char* name;
	FastMath::ExpLogEncoding encoding;
};

/// The encodings this processor can run.
std::vector<ExpLogEncodingCase> runnableExpLogEncodings()
{
	std::vector<ExpLogEncodingCase> encodings = { { "SSE2", FastMath::ExpLogEncoding::Sse2 } };
	if(__builtin_cpu_supports("avx"))
		encodings.push_back({ "AVX", FastMath::ExpLogEncoding::Avx });
	if(__builtin_cpu_supports("avx") && __builtin_cpu_supports("fma"))
		encodings.push_back({ "FMA", FastMath::ExpLogEncoding::Fma });
	return encodings;
}

} // namespace

// exp, log and pow in each encoding over the ranges of renders and beyond: near the routes' limits, near 1 (where
// log is small and pow's y large), and pow's bases and exponents of the power, julian and complex-power variations.
// Against the long double functions in ulps of the exact value, and against glibc in whole ulps. SSE2 and AVX give
// the same bits.
TEST(FastMathTest, ExpLogPowAccuracyInEachEncoding)
{
	std::mt19937_64 rng(3010);
	const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
	const auto scaled = [&](int lo, int hi) { return std::ldexp(uniform(0.5, 1.0), lo + int(rng() % uint64_t(hi - lo + 1))); };
	const FastMath::ExpLogFunctions& sse2 = FastMath::expLogFunctions(FastMath::ExpLogEncoding::Sse2);
	const struct
	{
		const char* name;
		std::function<std::pair<double, double>()> argument; // x alone for exp and log
		int function; // 0 exp, 1 log, 2 pow
		double max_error;
	} ranges[] = {
		{ "exp over +-4", [&] { return std::make_pair(uniform(-4, 4), 0.0); }, 0, 0.52 },
		{ "exp over +-700", [&] { return std::make_pair(uniform(-700, 700), 0.0); }, 0, 0.52 },
		{ "exp of small x", [&] { return std::make_pair(scaled(-60, -1) * ((rng() & 1) ? -1 : 1), 0.0); }, 0, 0.52 },
		{ "exp near the limits", [&] { return std::make_pair(uniform(695, 720) * ((rng() & 1) ? -1 : 1), 0.0); }, 0, 0.52 },
		{ "log over all scales", [&] { return std::make_pair(scaled(-1021, 1024), 0.0); }, 1, 0.6 },
		{ "log over 0 .. 10", [&] { return std::make_pair(uniform(0, 10), 0.0); }, 1, 0.6 },
		{ "log near 1", [&] { return std::make_pair(1.0 + uniform(-0.02, 0.02), 0.0); }, 1, 0.6 },
		{ "log very near 1", [&] { return std::make_pair(1.0 + uniform(-1, 1) * scaled(-50, -20), 0.0); }, 1, 0.6 },
		{ "pow, power variation", [&] { return std::make_pair(uniform(0, 10), uniform(-1, 1)); }, 2, 0.52 },
		{ "pow, julian roots", [&] { return std::make_pair(scaled(-30, 30), 1.0 / double(1 + int(rng() % 24))); }, 2, 0.52 },
		{ "pow over wide scales", [&] { return std::make_pair(scaled(-200, 200), uniform(-3, 3)); }, 2, 0.52 },
		{ "pow, integer and half exponents", [&] { return std::make_pair(uniform(0, 4), 0.5 * double(int(rng() % 41) - 20)); }, 2, 0.52 },
		{ "pow near 1, large y", [&] { return std::make_pair(1.0 + uniform(-0.01, 0.01), uniform(-6e4, 6e4)); }, 2, 0.52 },
		{ "pow near overflow and underflow", [&] { return std::make_pair(scaled(-4, 4), uniform(-2000, 2000)); }, 2, 0.52 },
	};
	for(const ExpLogEncodingCase& encoding : runnableExpLogEncodings())
	{
		const FastMath::ExpLogFunctions& f = FastMath::expLogFunctions(encoding.encoding);
		for(const auto& range : ranges)
		{
			double worst = 0.0;
			int64_t worst_from_glibc = 0;
			std::pair<double, double> worst_at;
			for(int i = 0; i < 40000; ++i)
			{
				const auto [x, y] = range.argument();
				double v, glibc, other_encoding;
				long double exact;
				if(range.function == 0)
					v = f.exp(x), glibc = std::exp(x), other_encoding = sse2.exp(x), exact = expl((long double)x);
				else if(range.function == 1)
					v = f.log(x), glibc = std::log(x), other_encoding = sse2.log(x), exact = logl((long double)x);
				else
					v = f.pow(x, y), glibc = std::pow(x, y), other_encoding = sse2.pow(x, y), exact = powl((long double)x, (long double)y);
				if(encoding.encoding == FastMath::ExpLogEncoding::Avx)
				{
					ASSERT_EQ(bitsOf(v), bitsOf(other_encoding)) << range.name << " at " << x << ", " << y;
				}
				if(exact == 0 || !std::isfinite(double(exact)) || std::fabs(exact) < std::numeric_limits<double>::min())
				{
					ASSERT_TRUE(sameResult(v, glibc)) << range.name << " at " << x << ", " << y;
					continue;
				}
				worst_from_glibc = std::max(worst_from_glibc, ulpDistance(v, glibc));
				const double e = ulpError(v, exact);
				if(e > worst)
				{
					worst = e;
					worst_at = { x, y };
				}
			}
			const std::string where = std::string(encoding.name) + ", " + range.name;
			EXPECT_LE(worst, range.max_error) << where << ", at " << worst_at.first << ", " << worst_at.second;
			EXPECT_LE(worst_from_glibc, 1) << where;
		}
	}
}

// Zeros, subnormals, negative numbers, infinities, NaN, pow's integer-y rules and its x = 1 and y = 0 cases, and
// results that overflow or underflow: the C library's bits in every encoding.
TEST(FastMathTest, ExpLogPowSpecialValuesAreTheCLibrarys)
{
	const double tiny = std::numeric_limits<double>::denorm_min();
	const double min_normal = std::numeric_limits<double>::min();
	const double max = std::numeric_limits<double>::max();
	const double exp_arguments[] = { 0.0, -0.0, tiny, -tiny, 1e-300, 1.0, -1.0, 699.99999999999989, 700.0, -700.0, 708.0,
		709.78, 710.0, -708.5, -745.0, -745.2, -746.0, 1e300, -1e300, inf, -inf, quiet_nan };
	const double log_arguments[] = { 0.0, -0.0, tiny, -tiny, 1e-310, min_normal, std::nextafter(min_normal, 0.0), 1.0,
		std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 2.0, 0.5, max, -1.0, -max, inf, -inf, quiet_nan };
	const double bases[] = { 0.0, -0.0, tiny, -tiny, 1e-310, min_normal, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 10.0, -3.0,
		-max, inf, -inf, quiet_nan };
	const std::pair<double, double> overflows[] = { { max, 2.0 }, { max, 1.0001 }, { max, -1.0 }, { 2.0, 1023.99 },
		{ 10.0, 400.0 }, { 10.0, -400.0 }, { 0.5, 1100.0 }, { 2.0, -1074.5 }, { 1e-300, 3.0 }, { 1e-300, -1.03 }, { 3.0, 637.0 } };
	const double exponents[] = { 0.0, -0.0, tiny, 1.0, -1.0, 2.0, 3.0, -3.0, 0.5, -0.5, 2.5, 1024.0, -1074.0, -1075.0,
		1e300, -1e300, max, inf, -inf, quiet_nan };
	for(const ExpLogEncodingCase& encoding : runnableExpLogEncodings())
	{
		const FastMath::ExpLogFunctions& f = FastMath::expLogFunctions(encoding.encoding);
		for(const double x : exp_arguments)
		{
			volatile double vx = x; // the C library's result at run time: the compiler folds its own
			EXPECT_TRUE(sameResult(f.exp(x), std::exp(vx))) << encoding.name << ": exp(" << x << ")";
		}
		for(const double x : log_arguments)
		{
			volatile double vx = x;
			EXPECT_TRUE(sameResult(f.log(x), std::log(vx))) << encoding.name << ": log(" << x << ")";
		}
		for(const double x : bases)
			for(const double y : exponents)
			{
				volatile double vx = x, vy = y;
				EXPECT_TRUE(sameResult(f.pow(x, y), std::pow(vx, vy))) << encoding.name << ": pow(" << x << ", " << y << ")";
			}
		for(const auto& [x, y] : overflows)
		{
			volatile double vx = x, vy = y;
			EXPECT_TRUE(sameResult(f.pow(x, y), std::pow(vx, vy))) << encoding.name << ": pow(" << x << ", " << y << ")";
		}
	}
	// The functions that compiled code and the interpreter call are the host's forms.
	const FastMath::ExpLogFunctions& host = FastMath::hostExpLog();
	EXPECT_EQ(bitsOf(FastMath::exp(0.3)), bitsOf(host.exp(0.3)));
	EXPECT_EQ(bitsOf(FastMath::log(0.3)), bitsOf(host.log(0.3)));
	EXPECT_EQ(bitsOf(FastMath::pow(0.3, 0.7)), bitsOf(host.pow(0.3, 0.7)));
}
