#pragma once

#include <cstddef>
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

// Number to text. These texts go into world files and generated source, so none of them depends on the
// process locale.

/// Shortest text that reads back to the same double; "0" for both zeros, "NaN", "Inf", "-Inf".
/// Plain decimal for decimal exponents -6 to 20, else the exponent form 1e21, 1.5e-7.
std::string doubleToString(double x);
/// The same with the fewest digits that read back to the same float.
std::string floatToString(float x);
/// Float constant for generated source: 1.5f, 1.f, 0.f, 1e21f, "NaN", "Inf", "-Inf".
std::string floatLiteralString(float x);
/// Double constant for generated source: 2.5, 1., 0., 1e21, "NaN", "Inf", "-Inf".
std::string doubleLiteralString(double x);
/// printf "%1.<N>f" in the C locale. A negative N counts as 0.
std::string toStringNDecimalPlaces(double x, int num_decimal_places);
/// The same with N capped at 9.
std::string doubleToStringNDecimalPlaces(double x, int num_decimal_places);
std::string uint32ToString(uint32_t x);
std::string uint64ToString(uint64_t x);
std::string int32ToString(int32_t x);
std::string int64ToString(int64_t x);
/// "true" or "false".
std::string boolToString(bool b);
/// Upper-case hexadecimal digits, no prefix, "0" for zero.
std::string toHexString(uint64_t x);
/// '0'-'9' or 'A'-'F' for 0 to 15; throws StringUtilsExcep "value out of range." otherwise.
char hexDigitChar(int x);
/// "1023 B", "1.000 KB", "1.000 MB", "1.000 GB".
std::string getNiceByteSize(uint64_t num_bytes);

inline std::string toString(double x) { return doubleToString(x); }
inline std::string toString(float x) { return floatToString(x); }
inline std::string toString(int32_t x) { return int32ToString(x); }
inline std::string toString(uint32_t x) { return uint32ToString(x); }
inline std::string toString(uint64_t x) { return uint64ToString(x); }

// Text to number. All throw StringUtilsExcep with a message quoting the input.

/// The whole text as a decimal floating-point number, optionally signed; "Inf", "NaN", blanks, hexadecimal
/// and trailing junk are refused: "Failed to convert '<text>' to a double."
double stringToDouble(const std::string& s);
/// Base-10 like strtol: leading whitespace, optional sign, digits; the rest is ignored; saturates at the 32-bit
/// limits. Throws "Failed to convert '<text>' to an int." only when no digit was read.
int stringToInt(const std::string& s);
/// 1 to 8 hexadecimal digits of either case.
uint32_t hexStringToUInt32(const std::string& s);
/// 1 to 16 hexadecimal digits of either case.
uint64_t hexStringToUInt64(const std::string& s);

// Byte-string functions. Whitespace is space, tab, line feed and carriage return.

std::string stripLeadingWhitespace(const std::string& s);
std::string stripTrailingWhitespace(const std::string& s);
std::string stripWhitespace(const std::string& s);
inline bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
/// ASCII '0'-'9'.
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
/// ASCII 'A'-'Z' and 'a'-'z'.
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool hasPrefix(const std::string& s, const std::string& prefix);
bool hasSuffix(const std::string& s, const std::string& suffix);
/// The text without the prefix when it starts with it, else unchanged.
std::string removePrefix(const std::string& s, const std::string& prefix);
/// The text without the suffix when it ends with it, else unchanged.
std::string removeSuffix(const std::string& s, const std::string& suffix);
/// Only the ASCII letters change.
std::string toLowerCase(const std::string& s);
std::string toUpperCase(const std::string& s);
/// True when the path ends, case-insensitively, with '.' + extension and is longer than the extension.
bool hasExtension(const std::string& path, const std::string& extension);
/// The text after the last '.'; empty when there is no '.' or it is the last character.
std::string getExtension(const std::string& path);
/// The path without its extension; the '.' before it stays ("a.txt" gives "a.").
std::string removeExtension(const std::string& path);
/// The pieces between delimiters, including the one after the last: "" gives {""}, "a,,b" gives {"a", "", "b"}.
std::vector<std::string> split(const std::string& s, char delimiter);
/// From the position up to, not including, the next line feed; empty at or past the end.
std::string getLineFromPos(const std::string& s, size_t pos);
/// Appends text indented by N tabs: N tabs first (for a non-empty text), and after every line feed but a final one.
void appendTabbed(std::string& out, const std::string& text, int num_tabs);
