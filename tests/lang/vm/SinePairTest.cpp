#include "lang/vm/SinePair.h"

#include "lang/vm/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Virel;

namespace
{

bool sameBits(double a, double b)
{
	return std::memcmp(&a, &b, sizeof(a)) == 0;
}

struct Encoding
{
	const char* name;
	FastMath::SinPairFunction sines;
	FastMath::SinCosPairFunction sines_and_cosines;
	bool avx;
};

const Encoding encodings[] = {
	{ "SSE2", &FastMath::sinPair, &FastMath::sinCosPair, false },
	{ "AVX", &FastMath::sinPairAvx, &FastMath::sinCosPairAvx, true },
};

double lane(__m128d v, int i)
{
	double lanes[2];
	_mm_storeu_pd(lanes, v);
	return lanes[i];
}

/// Counts the pairs (a, b) where a lane of sinPair or sinCosPair (and of their AVX forms on a processor with AVX)
/// differs in any bit from FastMath::sin or FastMath::sincos, reporting the first few.
size_t mismatches(const std::vector<double>& a, const std::vector<double>& b)
{
	size_t count = 0;
	const auto report = [&count](const char* what, double x, double y, __m128d result, double expected_x, double expected_y) {
		if(sameBits(lane(result, 0), expected_x) && sameBits(lane(result, 1), expected_y))
			return;
		if(++count <= 5)
			ADD_FAILURE() << std::hexfloat << what << "(" << x << ", " << y << ") = (" << lane(result, 0) << ", " << lane(result, 1)
				<< "), the scalar function gives (" << expected_x << ", " << expected_y << ")";
	};
	for(const Encoding& encoding : encodings)
	{
		if(encoding.avx && !__builtin_cpu_supports("avx"))
			continue;
		for(size_t i = 0; i < a.size(); ++i)
		{
			const __m128d x = _mm_set_pd(b[i], a[i]);
			report((std::string(encoding.name) + " sin").c_str(), a[i], b[i], encoding.sines(x), FastMath::sin(a[i]), FastMath::sin(b[i]));
			__m128d s, c;
			encoding.sines_and_cosines(x, &s, &c);
			double sa, ca, sb, cb;
			FastMath::sincos(a[i], &sa, &ca);
			FastMath::sincos(b[i], &sb, &cb);
			report((std::string(encoding.name) + " sincos, sine").c_str(), a[i], b[i], s, sa, sb);
			report((std::string(encoding.name) + " sincos, cosine").c_str(), a[i], b[i], c, ca, cb);
		}
	}
	return count;
}

/// Both sides of every switch of sin's routes, and the special values.
std::vector<double> specialArguments()
{
	using namespace FastMath::SinCosRoutes;
	const double inf = std::numeric_limits<double>::infinity();
	std::vector<double> around = { 0x1p-27, 0x1p-26, pi_over_4, fast_limit, reduction_limit, 1.0, 3.0 };
	std::vector<double> values = { 0.0, std::numeric_limits<double>::denorm_min(), 0x1p-1060, std::numeric_limits<double>::min(),
		std::numeric_limits<double>::max(), inf, std::numeric_limits<double>::quiet_NaN(), 1e300 };
	// The doubles nearest to multiples of pi/128 (where the table's reduction cancels), and 2^-40 off them: both
	// sides of the switch to the accurate route.
	for(const long k : { 1L, 2L, 3L, 31L, 32L, 33L, 63L, 64L, 65L, 127L, 128L, 129L, 255L, 256L, 257L, 1000L, 40000L, 123457L,
			 2000000L, 2094000L })
	{
		const long double m = (long double)k * 3.14159265358979323846264338327950288L / 128;
		around.push_back(double(m));
		for(const long double offset : { 0.9L, 1.1L, 4.0L })
			for(const double sign : { -1.0, 1.0 })
				values.push_back(double(m + sign * offset * 0x1p-40L));
	}
	for(const double x : around)
	{
		values.push_back(x);
		values.push_back(std::nextafter(x, 0.0));
		values.push_back(std::nextafter(x, inf));
	}
	const size_t positive = values.size();
	for(size_t i = 0; i < positive; ++i)
		values.push_back(-values[i]);
	values.push_back(-std::numeric_limits<double>::quiet_NaN());
	return values;
}

} // namespace

// Every special argument with every other in the other lane: one lane fast and one slow, small and reduced, ...
TEST(SinePairTest, EqualsTheScalarSineForEveryPairOfSpecialArguments)
{
	const std::vector<double> special = specialArguments();
	std::vector<double> a, b;
	for(const double x : special)
		for(const double y : special)
		{
			a.push_back(x);
			b.push_back(y);
		}
	EXPECT_EQ(mismatches(a, b), 0u) << a.size() << " pairs";
}

// Random arguments of both signs, uniform over [0, hi] or uniform in their logarithm over [lo, hi]; each range in
// lane 0 against each in lane 1.
TEST(SinePairTest, EqualsTheScalarSineOverArgumentRanges)
{
	const struct
	{
		double lo, hi;
		bool log_scale;
	} ranges[] = {
		{ 0, 1, false }, // mostly the polynomial without reduction
		{ 0, 4, false }, // the renders' range: both routes
		{ 0, 100, false },
		{ 50000, 53000, false }, // across the switch to the C library's route
		{ 1e-320, 1e7, true }, // subnormal to beyond the reduction
	};
	std::mt19937_64 rng(20261227);
	const auto draw = [&rng](double lo, double hi, bool log_scale) {
		const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
		const double magnitude = log_scale ? std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo))) : lo + u * (hi - lo);
		return (rng() & 1) ? -magnitude : magnitude;
	};
	for(const auto& first : ranges)
		for(const auto& second : ranges)
		{
			std::vector<double> a, b;
			for(int i = 0; i < 20000; ++i)
			{
				a.push_back(draw(first.lo, first.hi, first.log_scale));
				b.push_back(draw(second.lo, second.hi, second.log_scale));
			}
			EXPECT_EQ(mismatches(a, b), 0u) << first.lo << " .. " << first.hi << " with " << second.lo << " .. " << second.hi;
		}
}
// Within a few ulps of multiples of pi/128 past pi/4 the table's route gives way to the accurate one, whose bits
// often differ; each such argument with a partner of every route, in both lanes.
TEST(SinePairTest, EqualsTheScalarSineNearMultiplesOfPiOver128)
{
	std::vector<long> multiples;
	for(long k = 1; k <= 300; ++k)
		multiples.push_back(k);
	for(const long k : { 4095L, 4096L, 65536L, 1000001L, 2094395L })
		multiples.push_back(k);
	std::vector<double> a, b;
	for(const long k : multiples)
	{
		const double nearest = double((long double)k * 3.14159265358979323846264338327950288L / 128);
		for(const double sign : { -1.0, 1.0 })
		{
			double x = nearest;
			for(int i = 0; i < 3; ++i)
				x = std::nextafter(x, 0.0);
			for(int i = 0; i < 7; ++i, x = std::nextafter(x, 1e9))
				for(const double partner : { 0.0, 0.5, 2.0, 60000.0, x })
				{
					a.push_back(sign * x);
					b.push_back(partner);
					a.push_back(partner);
					b.push_back(sign * x);
				}
		}
	}
	EXPECT_EQ(mismatches(a, b), 0u) << a.size() << " pairs";
}
