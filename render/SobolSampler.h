#pragma once

#include "render/AlignedBuffer.h"

#include <cstdint>

class SobolSequence;

namespace SobolDraws
{

/// The hashed offset added to the row word of draw n.
constexpr uint32_t hashedOffset(uint32_t n)
{
	const uint32_t h = (n ^ 0x00BC602Fu) * 0x9E3779B9u;
	const uint32_t rotated = (h << 6) | (h >> 26);
	const uint32_t h2 = (rotated ^ h) * 0x9E3779B9u;
	return ((h2 >> 12) ^ (h2 << 5)) + h2;
}

constexpr uint32_t TABLE_LENGTH = 21200; // SobolSampler::ROW_LENGTH

struct OffsetTable
{
	uint32_t v[TABLE_LENGTH];
};

constexpr OffsetTable makeOffsetTable()
{
	OffsetTable t{};
	for(uint32_t n = 0; n < TABLE_LENGTH; ++n)
		t.v[n] = hashedOffset(n);
	return t;
}

/// hashedOffset of the draws within the first row, made by the compiler.
inline constexpr OffsetTable offsets = makeOffsetTable();

} // namespace SobolDraws

/// A render thread's view of the Sobol sequence: the row of its current sample index and the draws made from it.
/// Indices come from the shared counter in blocks of 128; every random number of a batch is one word of the row
/// plus a hashed offset of its draw number.
class SobolSampler
{
public:
	static constexpr uint32_t ROW_LENGTH = SobolDraws::TABLE_LENGTH; // SobolSequence::NUM_DIMENSIONS

	SobolSampler();

	/// Moves to the next sample index (taking a new block when the current one is used up or the sequence's
	/// counter was moved since it was taken), sets its row, and starts the batch's draws at dimension 0 with an
	/// empty Gaussian cache.
	void beginBatch(SobolSequence& sobol);

	/// Takes the current sample index and row of `other` with the draws at dimension 0, without its block: a
	/// beginBatch after this takes a new one.
	void copyBatch(const SobolSampler& other);

	/// The batch's start point in [-1, 1)^2 from dimensions 0 and 1 with fixed offsets; the draws go on at 2.
	void startPoint(double& x0, double& y0);

	/// The next hashed 32-bit draw.
	uint32_t nextRaw()
	{
		const uint32_t v = rawAt(dimension);
		dimension += 1;
		return v;
	}
	/// The next hashed draw in [0, 1).
	double nextUniform() { return double(nextRaw()) * (1.0 / 4294967296.0); }
	/// The next standard normal draw (Box-Muller; the second value of each pair is cached).
	double nextGaussian();

	AlignedBuffer<uint32_t, 64> sample_row;
	uint64_t sample_index;
	uint32_t batches_left;
	uint32_t dimension;
	double gaussian_cache;
	bool gaussian_cached;
	uint64_t block_epoch; // the sequence's epoch when the current block was taken

private:
	/// Row word n (cyclically) plus the hashed offset of draw n, from the table within the first row.
	uint32_t rawAt(uint32_t n) const
	{
		// Draws rarely pass the row's end, so the division is nearly always skipped.
		if(n < ROW_LENGTH)
			return sample_row[n] + SobolDraws::offsets.v[n];
		return sample_row[n % ROW_LENGTH] + SobolDraws::hashedOffset(n);
	}
};
