#pragma once

#include "render/AlignedBuffer.h"
#include "utils/Mutex.h"

#include <atomic>
#include <cstdint>
#include <vector>

/// The 21,200-dimensional Sobol sequence of a render: the direction numbers (Joe and Kuo) read from the embedded
/// resource ":/dirdata.derp", and the shared counter from which render threads and device renderers take sample
/// indices in blocks.
class SobolSequence
{
public:
	static constexpr uint32_t NUM_DIMENSIONS = 21200;
	static constexpr uint32_t NUM_BITS = 32;
	/// Sample indices a CPU render thread takes per lock acquisition.
	static constexpr uint32_t CPU_BLOCK_SIZE = 128;

	/// Reads the direction numbers; throws Lumerin::Exception when the resource is missing or malformed.
	SobolSequence();

	/// The Sobol point of `index` in Gray-code order, computed from scratch into row[NUM_DIMENSIONS].
	void computeRow(uint32_t index, uint32_t* row) const;
	/// Turns the row of index - 1 into the row of index.
	void advanceRow(uint32_t index, uint32_t* row) const;

	/// Hands out `count` consecutive sample indices; returns the first.
	uint64_t takeBlock(uint64_t count);
	uint64_t getNextBlock();
	/// Moves the counter (a restart, a restored state file) and starts a new epoch, so that render threads give up
	/// the rest of the blocks they took before.
	void setNextBlock(uint64_t next);
	/// Number of setNextBlock calls so far.
	uint64_t getEpoch() const { return epoch.load(std::memory_order_acquire); }

	/// Direction number of bit j (0 = least significant) of dimension k.
	uint32_t direction(uint32_t j, uint32_t k) const { return directions[size_t(j) * NUM_DIMENSIONS + k]; }

	/// The first NUM_RESOURCE_WORDS little-endian words of ":/dirdata.derp" (fewer when it is shorter).
	static constexpr size_t NUM_RESOURCE_WORDS = 418214;
	static std::vector<uint32_t> loadDirectionResource();

	/// Builds the table from raw little-endian records { d, s, a, m1 .. ms } of dimensions 1 upwards (the first
	/// num_words words are used). Throws Lumerin::Exception when the records end before NUM_DIMENSIONS - 1.
	void buildDirections(const uint32_t* words, size_t num_words);

	Mutex lock;
	uint64_t next_block;

private:
	std::atomic<uint64_t> epoch;
	AlignedBuffer<uint32_t, 64> directions; // NUM_BITS rows of NUM_DIMENSIONS words
};
