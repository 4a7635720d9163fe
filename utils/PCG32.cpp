#include "utils/PCG32.h"

#include <cstring>

void PCG32::seed(uint64_t initial_state, uint64_t sequence)
{
	state = 0;
	increment = (sequence << 1) | 1;
	next();
	state += initial_state;
	next();
}

uint32_t PCG32::nextBounded(uint32_t n)
{
	if (n == 0)
		return 0;
	const uint32_t threshold = (0u - n) % n;
	while (true)
	{
		const uint32_t r = next();
		if (r >= threshold)
			return r % n;
	}
}

double PCG32::unitRandom()
{
	// r in the top 32 mantissa bits of a double in [1, 2); the subtraction is exact.
	const uint64_t bits = 0x3FF0000000000000ULL | ((uint64_t)next() << 20);
	double x;
	std::memcpy(&x, &bits, sizeof(x));
	return x - 1.0;
}
