/*
 * Checks a Sobol generator from its raw data up: the word table it loads, the rows of 32-bit
 * fractions it computes for an index or steps to from the index before, and the counter that hands
 * out blocks of indices. Expected values are written out or rebuilt independently in the tests.
 * Tests that only read share one instance, while those that move the block counter or rebuild the
 * directions make their own, so no test depends on another's state.
 */
#include "render/SobolSequence.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{

// Built once: the table takes a moment and is read-only.
const SobolSequence& sequence()
{
	static std::unique_ptr<SobolSequence> s(new SobolSequence());
	return *s;
}

double toUnit(uint32_t x)
{
	// Division by 2^32 is exact in a double, so results can be compared with EXPECT_EQ: 0xC0000000
	// gives exactly 0.75.
	return double(x) / 4294967296.0;
}

} // namespace

TEST(SobolSequence, ResourceHoldsTheJoeKuoRecords)
{
	const std::vector<uint32_t> words = SobolSequence::loadDirectionResource();
	ASSERT_EQ(words.size(), 418214u);
	const std::vector<uint32_t> first = { 2, 1, 0, 1, 3, 2, 1, 1, 3, 4, 3, 1, 1, 3, 1, 5, 3, 2, 1, 1, 1, 6, 4, 1, 1,
		1, 3, 3 };
	EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + first.size()), first);
	EXPECT_EQ(words.back(), 0u);

	// 21,200 records { d, s, a, m1 .. ms } with d counting up from 2, then the zero word.
	size_t pos = 0;
	for(uint32_t d = 2; d <= 21201; ++d)
	{
		// Both header words read below must exist before they are used.
		ASSERT_LT(pos + 2, words.size());
		ASSERT_EQ(words[pos], d);
		// A record is three words plus its s values: { 2, 1, 0, 1 } takes 4 words, { 3, 2, 1, 1, 3
		// } takes 5.
		pos += 3 + words[pos + 1];
	}
	EXPECT_EQ(pos, words.size() - 1);
}

TEST(SobolSequence, FirstDimensionsInGrayCodeOrder)
{
	const SobolSequence& s = sequence();
	std::vector<uint32_t> row(SobolSequence::NUM_DIMENSIONS);
	// Dimension 0 is the van der Corput sequence, 1 and 2 come from the first two records.
	const double expected[8][3] = { { 0, 0, 0 }, { 0.5, 0.5, 0.5 }, { 0.75, 0.25, 0.25 }, { 0.25, 0.75, 0.75 },
		{ 0.375, 0.375, 0.625 }, { 0.875, 0.875, 0.125 }, { 0.625, 0.125, 0.875 }, { 0.125, 0.625, 0.375 } };
	// Index 2 has Gray code 3, so dimension 0 gives 0.5 + 0.25 = 0.75, not the 0.25 of plain
	// binary order.
	for(uint32_t i = 0; i < 8; ++i)
	{
		s.computeRow(i, row.data());
		for(int d = 0; d < 3; ++d)
			EXPECT_EQ(toUnit(row[size_t(d)]), expected[i][d]) << "index " << i << " dimension " << d;
	}
}

TEST(SobolSequence, DimensionZeroIsTheBitReversedGrayCode)
{
	const SobolSequence& s = sequence();
	std::vector<uint32_t> row(SobolSequence::NUM_DIMENSIONS);
	for(uint32_t i : { 1u, 6u, 1000u, 123456789u, 0xFFFFFFFFu })
	{
		s.computeRow(i, row.data());
		// For i = 6 this is 6 ^ 3 = 5; bits 0 and 2 then become bits 31 and 29, giving 0xA0000000.
		const uint32_t gray = i ^ (i >> 1);
		uint32_t reversed = 0;
		for(int b = 0; b < 32; ++b)
			if(gray & (1u << b))
				reversed |= 1u << (31 - b);
		EXPECT_EQ(row[0], reversed) << i;
	}
}

TEST(SobolSequence, AdvancingEqualsComputingFromScratch)
{
	const SobolSequence& s = sequence();
	std::vector<uint32_t> advanced(SobolSequence::NUM_DIMENSIONS), computed(SobolSequence::NUM_DIMENSIONS);
	// The Gray codes of k - 1 and k differ only at k's lowest set bit, so these values exercise
	// bit 0 (1, 5, 129), bit 7 (128) and bit 31 (0x80000000), among others.
	for(uint32_t k : { 1u, 2u, 5u, 128u, 129u, 4096u, 0x80000000u, 0xFFFFFFFFu })
	{
		s.computeRow(k - 1, advanced.data());
		s.advanceRow(k, advanced.data());
		s.computeRow(k, computed.data());
		EXPECT_EQ(advanced, computed) << k;
	}
}

TEST(SobolSequence, IndexZero)
{
	const SobolSequence& s = sequence();
	// The non-zero fill shows that computeRow overwrites old contents instead of combining with
	// them.
	std::vector<uint32_t> row(SobolSequence::NUM_DIMENSIONS, 0xDEADBEEF);
	s.computeRow(0, row.data());
	EXPECT_EQ(row, std::vector<uint32_t>(SobolSequence::NUM_DIMENSIONS, 0u));
	// Index 0 has no set bit; here the step applies direction 0, which on an all-zero row leaves
	// that direction itself.
	s.advanceRow(0, row.data());
	for(uint32_t k : { 0u, 1u, 7777u, SobolSequence::NUM_DIMENSIONS - 1 })
		EXPECT_EQ(row[k], s.direction(0, k)) << k;
	// Every dimension's first direction number has the top bit set (m1 = 1).
	for(uint32_t k = 0; k < SobolSequence::NUM_DIMENSIONS; ++k)
		ASSERT_EQ(s.direction(0, k), 0x80000000u) << k;
}

TEST(SobolSequence, BlocksAreHandedOutOnceUnderTheLock)
{
	SobolSequence s;
	EXPECT_EQ(s.getNextBlock(), 0u);
	uint64_t a = 1, b = 1;
	std::thread t1([&] { a = s.takeBlock(SobolSequence::CPU_BLOCK_SIZE); });
	std::thread t2([&] { b = s.takeBlock(SobolSequence::CPU_BLOCK_SIZE); });
	t1.join();
	t2.join();
	// Either thread may get the first block, so only the pair of starts is fixed.
	EXPECT_EQ(std::min(a, b), 0u);
	EXPECT_EQ(std::max(a, b), 128u);
	EXPECT_EQ(s.getNextBlock(), 256u);
	EXPECT_EQ(s.takeBlock(2048), 256u);
	EXPECT_EQ(s.getNextBlock(), 2304u);
	s.setNextBlock(5);
	EXPECT_EQ(s.takeBlock(128), 5u);
}

TEST(SobolSequence, MalformedDirectionDataIsRefused)
{
	SobolSequence s;
	std::vector<uint32_t> words = SobolSequence::loadDirectionResource();
	// The records of dimensions 1 to 21,199 end here; the last record of the data set is not needed.
	size_t end = 0;
	// Each step skips one record, so end is the shortest length that is accepted.
	for(int k = 1; k < 21200; ++k)
		end += 3 + words[end + 1];
	EXPECT_NO_THROW(s.buildDirections(words.data(), end));
	struct Case
	{
		size_t length;
		const char* message;
	} cases[] = {
		{ 0, "Sobol direction numbers are truncated at dimension 1." },
		{ 4 + 5 + 1, "Sobol direction numbers are truncated at dimension 3." }, // record 3's header cut after d
		{ 4 + 5 + 4, "Sobol direction numbers are malformed at dimension 3." }, // record 3's m2, m3 missing
		{ end - 1, "Sobol direction numbers are malformed at dimension 21199." },
	};
	for(const Case& c : cases)
	{
		try
		{
			s.buildDirections(words.data(), c.length);
			ADD_FAILURE() << "accepted " << c.length << " words";
		}
		catch(const Lumerin::Exception& e)
		{
			EXPECT_EQ(e.what(), c.message);
		}
	}
	// The full length is passed below, so only the zero degree can cause the refusal.
	words[1] = 0; // degree 0
	try
	{
		s.buildDirections(words.data(), words.size());
		ADD_FAILURE() << "accepted degree 0";
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), "Sobol direction numbers are malformed at dimension 1.");
	}
}
