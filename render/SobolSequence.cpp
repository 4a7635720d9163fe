/*
 * Expands the resource's direction words into a table and makes Sobol points from it by XOR.
 * computeRow and advanceRow only read that table and take no lock, so it has to be built before
 * they run. The sample counter changes under the lock, and the epoch tells samplers that it was
 * moved.
 */
#include "render/SobolSequence.h"

#include "utils/Exception.h"
#include "utils/Lock.h"

#include <QFile>

#include <emmintrin.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <mutex>

// The resource lives in this static library; registering it from here also links it into every user.
static void registerRenderResources()
{
	static std::once_flag once;
	std::call_once(once, [] { Q_INIT_RESOURCE(render); });
}

std::vector<uint32_t> SobolSequence::loadDirectionResource()
{
	// A static library's resource is invisible to QFile until it is registered, so this goes
	// before the open.
	registerRenderResources();
	QFile file(":/dirdata.derp");
	if(!file.open(QIODevice::ReadOnly))
		throw Lumerin::Exception("Failed to open the Sobol direction numbers resource ':/dirdata.derp'.");
	const QByteArray bytes = file.readAll();
	const size_t n = std::min<size_t>(size_t(bytes.size()) / 4, NUM_RESOURCE_WORDS);
	std::vector<uint32_t> words(n);
	const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.constData());
	for(size_t i = 0; i < n; ++i)
		words[i] = uint32_t(b[4 * i]) | (uint32_t(b[4 * i + 1]) << 8) | (uint32_t(b[4 * i + 2]) << 16) |
			(uint32_t(b[4 * i + 3]) << 24);
	return words;
}

SobolSequence::SobolSequence() : next_block(0), epoch(0)
{
	const std::vector<uint32_t> words = loadDirectionResource();
	buildDirections(words.data(), words.size());
}

void SobolSequence::buildDirections(const uint32_t* words, size_t num_words)
{
	directions.resize(size_t(NUM_BITS) * NUM_DIMENSIONS);
	uint32_t v[NUM_BITS + 1]; // v[1..32]

	// Dimension 0: the van der Corput sequence.
	for(uint32_t i = 1; i <= NUM_BITS; ++i)
		directions[size_t(i - 1) * NUM_DIMENSIONS] = uint32_t(1) << (NUM_BITS - i);

	size_t pos = 0;
	for(uint32_t k = 1; k < NUM_DIMENSIONS; ++k)
	{
		// Record { d, s, a, m1 .. ms }; d is not used.
		if(num_words - pos < 3)
			throw Lumerin::Exception("Sobol direction numbers are truncated at dimension " + std::to_string(k) + ".");
		const uint32_t s = words[pos + 1];
		const uint32_t a = words[pos + 2];
		// Tested against the words left, which keeps pos within num_words and the unsigned
		// subtractions from wrapping.
		if(s == 0 || num_words - pos - 3 < s)
			throw Lumerin::Exception("Sobol direction numbers are malformed at dimension " + std::to_string(k) + ".");
		const uint32_t* m = words + pos + 3;
		pos += 3 + size_t(s);

		if(s < NUM_BITS)
		{
			// Puts m_i in the top i bits: 3 at i = 2 becomes 0xC0000000.
			for(uint32_t i = 1; i <= s; ++i)
				v[i] = m[i - 1] << (NUM_BITS - i);
			for(uint32_t i = s + 1; i <= NUM_BITS; ++i)
			{
				// Each later number comes from the s before it: with s = 1 and v[1] = 0x80000000,
				// v[2] is 0xC0000000.
				v[i] = v[i - s] ^ (v[i - s] >> s);
				for(uint32_t j = 1; j < s; ++j)
					if((a >> (s - 1 - j)) & 1u)
						v[i] ^= v[i - j];
			}
		}
		else
		{
			// With 32 or more initial numbers no recurrence is needed; pos has already skipped the
			// surplus.
			for(uint32_t i = 1; i <= NUM_BITS; ++i)
				v[i] = m[i - 1] << (NUM_BITS - i);
		}

		// Stored by bit, then dimension, so that xorRow reads one contiguous run per index bit.
		for(uint32_t j = 0; j < NUM_BITS; ++j)
			directions[size_t(j) * NUM_DIMENSIONS + k] = v[j + 1];
	}
}

namespace
{

// row[k] ^= d[k] over a whole row, four words at a time (the loop is not vectorised at -O2).
inline void xorRow(uint32_t* row, const uint32_t* d)
{
	static_assert(SobolSequence::NUM_DIMENSIONS % 8 == 0, "whole vectors per row");
	__m128i* r = reinterpret_cast<__m128i*>(row);
	const __m128i* v = reinterpret_cast<const __m128i*>(d);
	for(uint32_t k = 0; k < SobolSequence::NUM_DIMENSIONS / 4; k += 2)
	{
		const __m128i a = _mm_xor_si128(_mm_loadu_si128(r + k), _mm_loadu_si128(v + k));
		const __m128i b = _mm_xor_si128(_mm_loadu_si128(r + k + 1), _mm_loadu_si128(v + k + 1));
		_mm_storeu_si128(r + k, a);
		_mm_storeu_si128(r + k + 1, b);
	}
}

} // namespace

void SobolSequence::computeRow(uint32_t index, uint32_t* row) const
{
	std::memset(row, 0, NUM_DIMENSIONS * sizeof(uint32_t));
	// Index 6 has Gray code 6 ^ 3 = 5, so the rows of bits 0 and 2 are combined.
	const uint32_t gray = index ^ (index >> 1);
	for(uint32_t j = 0; j < NUM_BITS; ++j)
	{
		if(!((gray >> j) & 1u))
			continue;
		const uint32_t* d = directions.data() + size_t(j) * NUM_DIMENSIONS;
		xorRow(row, d);
	}
}

// Neighbouring Gray codes differ in one bit, at the lowest set bit of the new index: from 5 to 6
// the code goes from 7 to 5, which is bit 1.
void SobolSequence::advanceRow(uint32_t index, uint32_t* row) const
{
	const uint32_t j = index == 0 ? 0 : uint32_t(__builtin_ctz(index));
	const uint32_t* d = directions.data() + size_t(j) * NUM_DIMENSIONS;
	xorRow(row, d);
}

uint64_t SobolSequence::takeBlock(uint64_t count)
{
	Lock l(lock);
	const uint64_t start = next_block;
	next_block += count;
	return start;
}

uint64_t SobolSequence::getNextBlock()
{
	Lock l(lock);
	return next_block;
}

void SobolSequence::setNextBlock(uint64_t next)
{
	Lock l(lock);
	next_block = next;
	// Raised while the lock is held: a sampler that sees the new epoch and then calls takeBlock
	// gets the moved counter.
	epoch.fetch_add(1, std::memory_order_acq_rel);
}
