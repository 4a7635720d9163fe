#pragma once

#include <string>

/// Fills each "NEBULITH_TABLE(name)" of a kernel text with the body of the CPU noise table of that name (hash_x,
/// hash_y, hash_z, jitter, simplex_perm, simplex_gradients), so the device and the CPU share one set of tables.
/// Throws Lumerin::Exception for an unknown or unclosed mark.
std::string insertKernelNoiseTables(const std::string& text);
