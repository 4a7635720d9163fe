#pragma once

#include <cstdint>

/// The fixed constants of the scrambled text form, shared by decodeScrambledString and the encoder tool.
/// Changing any of them invalidates every stored resource.
namespace ScrambledStringConstants
{

/// A stored word w unscrambles to (w - subtrahend) xor mask, modulo 2^32.
constexpr uint32_t subtrahend = 0x6B2E91D3u;
constexpr uint32_t mask = 0xC47A0F5Bu;

/// Output byte j of a word is byte permutation[j] of the unscrambled word (byte 0 the lowest) plus addends[j],
/// modulo 256.
constexpr uint8_t addends[4] = {0x5D, 0xA3, 0x17, 0xE9};
constexpr int permutation[4] = {2, 0, 3, 1};

} // namespace ScrambledStringConstants
