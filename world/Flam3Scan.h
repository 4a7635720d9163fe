#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Nebulith
{

// Number reading for flam3 files, as the C library's scanf conversions read them but independent of the process
// locale: leading white space is skipped, the longest prefix that forms a number is taken and anything after it is
// ignored. A pattern of several numbers fills its outputs in order and leaves the ones it does not reach unchanged;
// each function returns how many it filled.

/// "%lf %lf ...": decimal or hexadecimal floating point, "inf", "infinity" and "nan" of either case, optional sign.
size_t scanFlam3Doubles(const std::string& text, double* values_out, size_t max_count);
/// "%f %f ...": the same read as 32-bit floats.
size_t scanFlam3Floats(const std::string& text, float* values_out, size_t max_count);
/// "%d %d ...": optional sign and decimal digits; a value beyond 32 bits saturates at the int limits.
size_t scanFlam3Ints(const std::string& text, int32_t* values_out, size_t max_count);

/// One "%lf" conversion; false (value_out unchanged) when the text does not begin with a number.
inline bool scanFlam3Double(const std::string& text, double& value_out) { return scanFlam3Doubles(text, &value_out, 1) == 1; }

/// The words of the text between runs of white space, each read with "%lf" into values from entry 0 on. Words
/// beyond the list's length are ignored; a word that does not begin with a number leaves its entry unchanged.
void scanFlam3DoubleWords(const std::string& text, std::vector<double>& values);

/// Reads a hexadecimal palette text into values (256 colours x red, green, blue, already sized), each colour
/// value x (1 / 255) as a float. For each colour in turn, characters are skipped up to one from '0' to 'F' in
/// ASCII order (digits, the signs between '9' and 'A', upper-case hexadecimal letters); in the `colors` form the
/// two characters from there are skipped too (the "00" of "00RRGGBB"); then three pairs of characters are read
/// with "%x" as red, green and blue (a pair that does not begin with a hexadecimal digit gives 0). Reading stops
/// at the end of the text: the colours it does not reach keep their values. Returns the number of colours read.
size_t readFlam3HexPalette(const std::string& text, bool colors_form, std::vector<float>& values);

} // namespace Nebulith
