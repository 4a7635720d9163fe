/*
 * Converts text to and from an array of scrambled 32-bit words. Encoding packs four bytes into a
 * word through the shared addends and permutation, scrambles each word and appends the byte
 * length; decoding reads that length first and undoes the steps in reverse. A change to one
 * direction must be mirrored in the other.
 */
#include "utils/ScrambledString.h"

#include "utils/Exception.h"
#include "utils/ScrambledStringConstants.h"

using namespace ScrambledStringConstants;

static inline uint32_t unscramble(uint32_t w)
{
	return (w - subtrahend) ^ mask;
}

static inline uint32_t scramble(uint32_t u)
{
	return (u ^ mask) + subtrahend;
}

void decodeScrambledString(const uint32_t* words, size_t num_words, std::string& out)
{
	// Also keeps num_words - 1 below from wrapping.
	if(num_words == 0)
		throw Lumerin::Exception("String decode error");
	const uint32_t len = unscramble(words[num_words - 1]);
	// The data words are those before the length word.
	if((uint64_t)len > 4 * (uint64_t)(num_words - 1))
		throw Lumerin::Exception("String decode error");

	// Rounds up to whole words: 5 bytes take (5 + 3) / 4 = 2, so 8 bytes are decoded and the final
	// resize cuts the 3 padding bytes.
	const size_t num_data_words = ((size_t)len + 3) / 4;
	out.resize(num_data_words * 4);
	for(size_t i = 0; i < num_data_words; ++i)
	{
		const uint32_t u = unscramble(words[i]);
		for(int j = 0; j < 4; ++j)
			out[4 * i + j] = (char)(uint8_t)(((u >> (8 * permutation[j])) & 0xFF) + addends[j]);
	}
	out.resize(len);
}

std::vector<uint32_t> encodeScrambledString(const std::string& text)
{
	if(text.size() > 0xFFFFFFFFu)
		throw Lumerin::Exception("Text too long to encode");
	const size_t num_data_words = (text.size() + 3) / 4;
	std::vector<uint32_t> words(num_data_words + 1);
	for(size_t i = 0; i < num_data_words; ++i)
	{
		uint32_t u = 0;
		for(int j = 0; j < 4; ++j)
		{
			const size_t pos = 4 * i + j;
			const uint8_t byte = pos < text.size() ? (uint8_t)text[pos] : 0;
			u |= (uint32_t)(uint8_t)(byte - addends[j]) << (8 * permutation[j]);
		}
		words[i] = scramble(u);
	}
	words[num_data_words] = scramble((uint32_t)text.size());
	return words;
}
