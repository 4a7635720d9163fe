/*
 * Turns one Sobol row per batch into a thread's random numbers. beginBatch or copyBatch sets the
 * row and rewinds the draws; startPoint has to come before other draws, because it sets the draw
 * counter to 2. Uniform and Gaussian draws share that counter, so call order decides which
 * dimension each number uses.
 */
#include "render/SobolSampler.h"

#include "render/SobolSequence.h"

#include <cmath>
#include <cstring>

static_assert(SobolSampler::ROW_LENGTH == SobolSequence::NUM_DIMENSIONS, "one row word per dimension");

SobolSampler::SobolSampler()
	: sample_row(SobolSequence::NUM_DIMENSIONS), sample_index(0), batches_left(0), dimension(0), gaussian_cache(0.0),
	  gaussian_cached(false), block_epoch(0)
{
}

void SobolSampler::beginBatch(SobolSequence& sobol)
{
	// Read before takeBlock: if the counter moves in between, the stored epoch is already stale
	// and the next batch takes a fresh block.
	const uint64_t epoch = sobol.getEpoch();
	if(batches_left == 0 || epoch != block_epoch)
	{
		block_epoch = epoch;
		sample_index = sobol.takeBlock(SobolSequence::CPU_BLOCK_SIZE);
		batches_left = SobolSequence::CPU_BLOCK_SIZE - 1;
	}
	else
	{
		sample_index += 1;
		batches_left -= 1;
	}

	// Only the low 32 bits of the index reach the sequence.
	if(batches_left == SobolSequence::CPU_BLOCK_SIZE - 1)
		sobol.computeRow(uint32_t(sample_index), sample_row.data());
	else
		sobol.advanceRow(uint32_t(sample_index), sample_row.data());

	dimension = 0;
	gaussian_cache = 0.0;
	gaussian_cached = false;
}

void SobolSampler::copyBatch(const SobolSampler& other)
{
	std::memcpy(sample_row.data(), other.sample_row.data(), size_t(ROW_LENGTH) * sizeof(uint32_t));
	sample_index = other.sample_index;
	batches_left = 0;
	block_epoch = other.block_epoch;
	dimension = 0;
	gaussian_cache = 0.0;
	gaussian_cached = false;
}

void SobolSampler::startPoint(double& x0, double& y0)
{
	const double inv_2_32 = 1.0 / 4294967296.0;
	// The unsigned sum wraps modulo 2^32: a sum of 0 gives -1, and 2^31 gives 0.
	x0 = 2.0 * double(uint32_t(sample_row[0] + 155489619u)) * inv_2_32 - 1.0;
	y0 = 2.0 * double(uint32_t(sample_row[1] + 548517411u)) * inv_2_32 - 1.0;
	dimension = 2;
}

double SobolSampler::nextGaussian()
{
	if(gaussian_cached)
	{
		gaussian_cached = false;
		return gaussian_cache;
	}
	const uint32_t w1 = rawAt(dimension);
	const uint32_t w2 = rawAt(dimension + 1);
	dimension += 2;
	// w1 + 1 is formed in double: (0, 1], so the logarithm stays finite for w1 = 2^32 - 1.
	const double r = std::sqrt(-2.0 * std::log((double(w1) + 1.0) * (1.0 / 4294967296.0)));
	// The factor is 2 pi / 2^32, so w2 = 2^30 is a quarter turn.
	const double theta = double(w2) * 1.4629180792671596e-9;
	gaussian_cache = r * std::sin(theta);
	gaussian_cached = true;
	return r * std::cos(theta);
}
