#include "render/SobolSampler.h"

#include "render/SobolSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

SobolSequence& sharedSequence()
{
	static std::unique_ptr<SobolSequence> s(new SobolSequence());
	return *s;
}

std::vector<uint32_t> rowOf(const SobolSampler& sampler)
{
	return std::vector<uint32_t>(sampler.sample_row.data(), sampler.sample_row.data() + SobolSequence::NUM_DIMENSIONS);
}

} // namespace

TEST(SobolSampler, TakesBlocksOf128AndAdvancesWithinThem)
{
	SobolSequence& sobol = sharedSequence();
	sobol.setNextBlock(1000);
	SobolSampler sampler;
	EXPECT_EQ(sampler.batches_left, 0u);
	std::vector<uint32_t> expected(SobolSequence::NUM_DIMENSIONS);

	for(int batch = 0; batch < 130; ++batch)
	{
		sampler.beginBatch(sobol);
		const uint64_t index = batch < 128 ? 1000 + batch : 1128 + (batch - 128);
		ASSERT_EQ(sampler.sample_index, index) << batch;
		EXPECT_EQ(sampler.batches_left, uint32_t(127 - (batch % 128)));
		if(batch % 32 == 0 || batch >= 127)
		{
			sobol.computeRow(uint32_t(index), expected.data());
			ASSERT_EQ(rowOf(sampler), expected) << batch;
		}
	}
	EXPECT_EQ(sobol.getNextBlock(), 1256u);
}

TEST(SobolSampler, HashedDrawsAndStartPoint)
{
	SobolSequence& sobol = sharedSequence();
	sobol.setNextBlock(0);
	SobolSampler sampler;
	sampler.beginBatch(sobol); // index 0: all-zero row, so draws are the bare hashed offsets
	EXPECT_EQ(sampler.dimension, 0u);

	double x0, y0;
	sampler.startPoint(x0, y0);
	EXPECT_EQ(x0, 2.0 * 155489619.0 / 4294967296.0 - 1.0);
	EXPECT_EQ(y0, 2.0 * 548517411.0 / 4294967296.0 - 1.0);
	EXPECT_EQ(sampler.dimension, 2u);
	EXPECT_EQ(sampler.nextRaw(), 1909112175u);
	EXPECT_EQ(sampler.dimension, 3u);

	// The start offsets are the hash of dimensions 0 and 1.
	sampler.dimension = 0;
	EXPECT_EQ(sampler.nextRaw(), 155489619u);
	EXPECT_EQ(sampler.nextUniform(), 548517411.0 / 4294967296.0);

	// Draw 21,201 reads word 0 again with another offset.
	sampler.dimension = SobolSequence::NUM_DIMENSIONS;
	EXPECT_EQ(sampler.nextRaw(), 3285454151u);

	// With a non-zero row the draw is the row word plus the offset, wrapping.
	sampler.sample_row[2] = 0xFFFFFFFFu;
	sampler.dimension = 2;
	EXPECT_EQ(sampler.nextRaw(), 1909112174u);
}

TEST(SobolSampler, UniformsLieInTheUnitInterval)
{
	SobolSequence& sobol = sharedSequence();
	sobol.setNextBlock(0);
	SobolSampler sampler;
	double sum = 0.0;
	const int n = 20000;
	for(int b = 0; b < 4; ++b)
	{
		sampler.beginBatch(sobol);
		for(int i = 0; i < n / 4; ++i)
		{
			const double u = sampler.nextUniform();
			ASSERT_GE(u, 0.0);
			ASSERT_LT(u, 1.0);
			sum += u;
		}
	}
	EXPECT_NEAR(sum / n, 0.5, 0.01);
}

TEST(SobolSampler, GaussiansComeInCachedPairsThatDoNotOutliveTheBatch)
{
	SobolSequence& sobol = sharedSequence();
	sobol.setNextBlock(0);
	SobolSampler sampler;
	sampler.beginBatch(sobol);
	sampler.dimension = 2;
	const double w1 = 1909112175.0; // raw draws of dimensions 2 and 3 with a zero row
	SobolSampler probe;
	probe.dimension = 3;
	const double w2 = double(probe.nextRaw());

	const double r = std::sqrt(-2.0 * std::log((w1 + 1.0) / 4294967296.0));
	const double theta = w2 * 1.4629180792671596e-9;
	EXPECT_DOUBLE_EQ(sampler.nextGaussian(), r * std::cos(theta));
	EXPECT_EQ(sampler.dimension, 4u);
	EXPECT_TRUE(sampler.gaussian_cached);
	EXPECT_DOUBLE_EQ(sampler.nextGaussian(), r * std::sin(theta));
	EXPECT_EQ(sampler.dimension, 4u);
	EXPECT_FALSE(sampler.gaussian_cached);

	// An odd number of draws leaves a cached half, which the next batch drops.
	sampler.nextGaussian();
	EXPECT_TRUE(sampler.gaussian_cached);
	sampler.beginBatch(sobol);
	EXPECT_FALSE(sampler.gaussian_cached);
	EXPECT_EQ(sampler.gaussian_cache, 0.0);
	EXPECT_EQ(sampler.dimension, 0u);
}

TEST(SobolSampler, GaussianOfTheLargestWordIsFinite)
{
	SobolSampler sampler;
	// Choose the row word so that the raw draw of dimension 0 is 2^32 - 1.
	sampler.sample_row[0] = 0xFFFFFFFFu - 155489619u;
	sampler.dimension = 0;
	const double g = sampler.nextGaussian();
	EXPECT_EQ(g, 0.0);
	EXPECT_TRUE(std::isfinite(sampler.gaussian_cache));
}
