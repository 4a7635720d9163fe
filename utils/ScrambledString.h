#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Decodes a text stored as n scrambled 32-bit words: the text's bytes four to a word, then one word holding the
/// byte length. Throws Lumerin::Exception "String decode error" when there are no words or the length claims more
/// bytes than the words before it hold.
void decodeScrambledString(const uint32_t* words, size_t num_words, std::string& out);

/// The inverse: the stored words of a text (the last data word padded with zero bytes).
/// Throws Lumerin::Exception when the text is 4 GB or longer.
std::vector<uint32_t> encodeScrambledString(const std::string& text);
