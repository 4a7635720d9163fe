#pragma once

#include <cstdint>

/// The PCG32 random generator (PCG-XSH-RR: 64-bit state, 32-bit output). A seed and sequence number give one
/// reproducible output sequence; the random world generators depend on that.
class PCG32
{
public:
	/// The generator's published default state; callers normally seed it.
	PCG32() : state(0x853c49e6748fea9bULL), increment(0xda3e39cb94b95bdbULL) {}
	PCG32(uint64_t initial_state, uint64_t sequence) { seed(initial_state, sequence); }

	/// The next 32-bit output.
	uint32_t next()
	{
		const uint64_t old = state;
		state = old * 6364136223846793005ULL + increment;
		const uint32_t xorshifted = (uint32_t)(((old >> 18) ^ old) >> 27);
		const uint32_t rot = (uint32_t)(old >> 59);
		return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
	}

	/// The published seeding: the sequence number selects the stream (increment 2 x sequence + 1).
	void seed(uint64_t initial_state, uint64_t sequence);

	/// Uniform in [0, n) without modulo bias, by rejecting outputs below (2^32 - n) mod n. n must be above 0;
	/// 0 gives 0 and draws nothing.
	uint32_t nextBounded(uint32_t n);

	/// One output r as r / 2^32: uniform in [0, 1) with a step of 2^-32.
	double unitRandom();

	uint64_t state;
	uint64_t increment; // Always odd.
};
