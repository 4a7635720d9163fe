#pragma once

#include <cstdint>

/// Constant tables of the cellular and simplex noise natives.
namespace Nebulith
{
namespace CrackleNoiseTables
{

extern const uint32_t (&simplex_perm)[2048];      ///< A permutation of 0 .. 1023, twice: [m + 1024] == [m].
extern const double simplex_gradients[1024][3];   ///< Unit vectors, indexed by a value of simplex_perm.
extern const uint8_t hash_x[256];                 ///< Permutations of 0 .. 255 hashing cell column, row and layer.
extern const uint8_t hash_y[256];
extern const uint8_t hash_z[256];
extern const float jitter[256];                   ///< Distinct values in (0, 1), indexed by an XOR of three hash bytes.

} // namespace CrackleNoiseTables
} // namespace Nebulith
