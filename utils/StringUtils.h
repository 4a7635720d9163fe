#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Failure of a number or text conversion.
class StringUtilsExcep
{
public:
	explicit StringUtilsExcep(const std::string& message) : msg(message) {}
	const std::string& what() const { return msg; }

private:
	std::string msg;
};

// Number to text. None of these depend on the process locale.

/// Shortest text that reads back to the same double; "0" for both zeros, "NaN", "Inf", "-Inf".
std::string doubleToString(double x);
/// Shortest text that reads back to the same float.
std::string floatToString(float x);
/// Float constant for generated source: 1.5f, 1.f, 1e21f, "NaN", "Inf", "-Inf".
std::string floatLiteralString(float x);
/// Double constant for generated source: 2.5, 1., 1e21, "NaN", "Inf", "-Inf".
std::string doubleLiteralString(double x);
/// printf "%1.<N>f".
std::string toStringNDecimalPlaces(double x, int num_decimal_places);
/// The same with N capped at 9.
std::string doubleToStringNDecimalPlaces(double x, int num_decimal_places);
std::string uint32ToString(uint32_t x);
std::string uint64ToString(uint64_t x);
std::string int32ToString(int32_t x);
std::string int64ToString(int64_t x);
std::string boolToString(bool b);
/// Upper-case hexadecimal digits, no prefix, "0" for zero.
std::string toHexString(uint64_t x);
/// '0'-'9' or 'A'-'F'; throws StringUtilsExcep "value out of range." otherwise.
char hexDigitChar(int x);
/// "1023 B", "1.000 KB", "1.000 MB", "1.000 GB".
std::string getNiceByteSize(uint64_t num_bytes);

inline std::string toString(double x) { return doubleToString(x); }
inline std::string toString(float x) { return floatToString(x); }
inline std::string toString(int32_t x) { return int32ToString(x); }
inline std::string toString(uint32_t x) { return uint32ToString(x); }
inline std::string toString(uint64_t x) { return uint64ToString(x); }

// Text to number. All throw StringUtilsExcep.

/// The whole text as a decimal floating-point number; "Inf", "NaN", blanks and junk are refused.
double stringToDouble(const std::string& s);
/// strtol-like: leading whitespace, optional sign, digits; the rest is ignored; saturates at the 32-bit limits.
int stringToInt(const std::string& s);
uint32_t hexStringToUInt32(const std::string& s);
uint64_t hexStringToUInt64(const std::string& s);

// Byte-string functions. Whitespace is space, tab, line feed and carriage return.

std::string stripLeadingWhitespace(const std::string& s);
std::string stripTrailingWhitespace(const std::string& s);
std::string stripWhitespace(const std::string& s);
std::string removePrefix(const std::string& s, const std::string& prefix);
std::string removeSuffix(const std::string& s, const std::string& suffix);
std::string toLowerCase(const std::string& s);
std::string toUpperCase(const std::string& s);
/// True when the path ends, case-insensitively, with '.' + extension and is longer than the extension.
bool hasExtension(const std::string& path, const std::string& extension);
/// The text after the last '.', or empty.
std::string getExtension(const std::string& path);
/// The path without its extension; the '.' before it stays.
std::string removeExtension(const std::string& path);
bool isWhitespace(char c);
bool isDigit(char c);
bool isLetter(char c);
bool hasPrefix(const std::string& s, const std::string& prefix);
bool hasSuffix(const std::string& s, const std::string& suffix);
std::vector<std::string> split(const std::string& s, char delimiter);
/// From the position up to, not including, the next line feed.
std::string getLineFromPos(const std::string& s, size_t pos);
/// Appends text indented by N tabs: N tabs first, and after every line feed but a final one.
void appendTabbed(std::string& out, const std::string& text, int num_tabs);
