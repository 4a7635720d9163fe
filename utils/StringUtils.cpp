/*
 * Converts numbers to and from text and does small byte-string jobs. Shortest-form output goes
 * through one shared double-conversion converter, fixed-decimal output through printf under a
 * temporary "C" locale, and integers through hand-written digit loops, which keeps the process
 * locale out of the results. Parsing failures are thrown as StringUtilsExcep. The literal
 * functions build on the shortest text and add what C syntax needs, and the string helpers work on
 * bytes and treat only ASCII letters as having case.
 */
#include "utils/StringUtils.h"

#include <double-conversion/double-conversion.h>

#include <cmath>
#include <cstdio>
#include <locale.h>

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;
using double_conversion::StringToDoubleConverter;

namespace
{

const DoubleToStringConverter& shortestConverter()
{
	// Plain decimal for decimal exponents -6 to 20; "Inf"/"NaN"; no padding in precision mode.
	static const DoubleToStringConverter converter(DoubleToStringConverter::NO_FLAGS, "Inf", "NaN", 'e', -6, 21, 0, 0);
	return converter;
}

// The C library's isspace set in the "C" locale, which strtol skips.
bool isCSpace(char c)
{
	// Vertical tab and form feed count here but not in isWhitespace.
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool containsPointOrExponent(const std::string& s)
{
	// Lower-case 'e' is enough, since shortestConverter writes the exponent with it.
	return s.find('.') != std::string::npos || s.find('e') != std::string::npos;
}

// The "C" locale, so that printf writes a '.' whatever the process or thread locale is.
locale_t cLocale()
{
	static const locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
	return loc;
}

// Digits of x from the lowest upward into the end of buf; returns the index of the first digit.
int writeDigits(uint64_t x, char* buf, int buf_size)
{
	int i = buf_size;
	do
	{
		buf[--i] = (char)('0' + (x % 10));
		x /= 10;
	} while (x != 0);
	return i;
}

std::string unsignedToString(uint64_t x, bool negative)
{
	// The largest value has 20 digits, so a sign still fits in front.
	char buf[24];
	int start = writeDigits(x, buf, sizeof(buf));
	if (negative)
		buf[--start] = '-';
	return std::string(buf + start, sizeof(buf) - start);
}

int hexDigitValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

uint64_t hexStringToUInt(const std::string& s, size_t max_digits)
{
	if (s.empty())
		throw StringUtilsExcep("Failed to convert '" + s + "', string was empty.");
	// Leading zeros count too; the limit of 8 or 16 digits is what keeps the value from
	// overflowing the caller's type.
	if (s.size() > max_digits)
		throw StringUtilsExcep("Failed to convert '" + s + "', string was too long.");
	uint64_t value = 0;
	for (char c : s)
	{
		const int digit = hexDigitValue(c);
		if (digit < 0)
			throw StringUtilsExcep(std::string("Invalid character '") + c + "'.");
		value = value * 16 + (uint64_t)digit;
	}
	return value;
}

} // namespace

std::string doubleToString(double x)
{
	// Also true for -0.0, which would otherwise come out as "-0".
	if (x == 0)
		return "0";
	char buf[128];
	StringBuilder builder(buf, sizeof(buf));
	shortestConverter().ToShortest(x, &builder);
	const int len = builder.position();
	return std::string(buf, len);
}

std::string floatToString(float x)
{
	if (x == 0)
		return "0";
	char buf[64];
	StringBuilder builder(buf, sizeof(buf));
	// The single-precision search matters: 0.1f gives "0.1", while the same value widened to
	// double needs "0.10000000149011612".
	shortestConverter().ToShortestSingle(x, &builder);
	const int len = builder.position();
	return std::string(buf, len);
}

std::string floatLiteralString(float x)
{
	if (std::isnan(x))
		return "NaN";
	if (std::isinf(x))
		return x > 0 ? "Inf" : "-Inf";
	const std::string s = floatToString(x);
	// "1" becomes "1.f" because "1f" is not a valid literal, while "1e21" needs only the suffix.
	return containsPointOrExponent(s) ? s + "f" : s + ".f";
}

std::string doubleLiteralString(double x)
{
	if (std::isnan(x))
		return "NaN";
	if (std::isinf(x))
		return x > 0 ? "Inf" : "-Inf";
	const std::string s = doubleToString(x);
	// Without the point "2" would be an integer constant, and a division such as 1/2 in the
	// generated source would truncate.
	return containsPointOrExponent(s) ? s : s + ".";
}

std::string toStringNDecimalPlaces(double x, int num_decimal_places)
{
	const int n = num_decimal_places < 0 ? 0 : num_decimal_places;
	char format[32];
	// Builds the real format first: n = 3 gives "%1.3f".
	std::snprintf(format, sizeof(format), "%%1.%df", n);

	// The per-thread locale switch keeps other threads' formatting untouched.
	const locale_t old_locale = uselocale(cLocale());
	char buf[128];
	// snprintf returns the full length even when it had to cut the text, so len tells whether buf
	// was large enough.
	const int len = std::snprintf(buf, sizeof(buf), format, x);
	std::string result;
	if (len >= 0 && len < (int)sizeof(buf))
		result.assign(buf, len);
	else if (len >= 0)
	{
		// Too long for the stack buffer (huge magnitude or many decimals): format the whole text on the heap
		// rather than cut digits off.
		result.resize((size_t)len + 1);
		// 1e200 with 2 decimals needs 204 characters, for example. The extra byte takes the
		// terminator and is trimmed off afterwards.
		std::snprintf(&result[0], result.size(), format, x);
		result.resize(len);
	}
	uselocale(old_locale);
	return result;
}

std::string doubleToStringNDecimalPlaces(double x, int num_decimal_places)
{
	return toStringNDecimalPlaces(x, num_decimal_places > 9 ? 9 : num_decimal_places);
}

std::string uint32ToString(uint32_t x)
{
	return unsignedToString(x, false);
}

std::string uint64ToString(uint64_t x)
{
	return unsignedToString(x, false);
}

std::string int32ToString(int32_t x)
{
	// -x would overflow for this one value, as 2147483648 does not fit in an int32_t.
	if (x == INT32_MIN)
		return "-2147483648";
	return x < 0 ? unsignedToString((uint64_t)(-x), true) : unsignedToString((uint64_t)x, false);
}

std::string int64ToString(int64_t x)
{
	if (x == INT64_MIN)
		return "-9223372036854775808";
	return x < 0 ? unsignedToString((uint64_t)(-x), true) : unsignedToString((uint64_t)x, false);
}

std::string boolToString(bool b)
{
	return b ? "true" : "false";
}

std::string toHexString(uint64_t x)
{
	static const char digits[] = "0123456789ABCDEF";
	char buf[16];
	int i = sizeof(buf);
	do
	{
		buf[--i] = digits[x & 0xF];
		x >>= 4;
	} while (x != 0);
	return std::string(buf + i, sizeof(buf) - i);
}

char hexDigitChar(int x)
{
	if (x < 0 || x > 15)
		throw StringUtilsExcep("value out of range.");
	return "0123456789ABCDEF"[x];
}

std::string getNiceByteSize(uint64_t num_bytes)
{
	if (num_bytes < 1024)
		return toString(num_bytes) + " B";
	// Float rounding happens before the unit is scaled: 2^30 - 1 bytes passes the MB test, becomes
	// 2^30 as a float and prints as "1024.000 MB".
	const float n = (float)num_bytes;
	if (num_bytes < (1ull << 20))
		return doubleToStringNDecimalPlaces(n * 0.0009765625f, 3) + " KB";
	if (num_bytes < (1ull << 30))
		return doubleToStringNDecimalPlaces(n * (1.0f / 1048576.0f), 3) + " MB";
	return doubleToStringNDecimalPlaces(n * (1.0f / 1073741824.0f), 3) + " GB";
}

double stringToDouble(const std::string& s)
{
	// The results for empty text and for junk are both NaN, so the one isnan test below catches
	// both. With no flags set, blanks and trailing characters are junk.
	static const StringToDoubleConverter converter(StringToDoubleConverter::NO_FLAGS, NAN, NAN, nullptr, nullptr);
	// The converter takes an int length; no text that long is a number we could read.
	double x = NAN;
	if (s.size() <= (size_t)INT32_MAX)
	{
		int processed = 0;
		x = converter.StringToDouble(s.data(), (int)s.size(), &processed);
	}
	if (std::isnan(x))
		throw StringUtilsExcep("Failed to convert '" + s + "' to a double.");
	return x;
}

int stringToInt(const std::string& s)
{
	size_t i = 0;
	while (i < s.size() && isCSpace(s[i]))
		i++;
	bool negative = false;
	if (i < s.size() && (s[i] == '+' || s[i] == '-'))
	{
		negative = s[i] == '-';
		i++;
	}
	if (i >= s.size() || s[i] < '0' || s[i] > '9')
		throw StringUtilsExcep("Failed to convert '" + s + "' to an int.");

	// Accumulate the magnitude, saturating once it passes the largest 32-bit magnitude.
	const uint64_t limit = 2147483648ull;
	uint64_t magnitude = 0;
	for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
	{
		magnitude = magnitude * 10 + (uint64_t)(s[i] - '0');
		// Pinning at limit + 1 keeps the next multiplication far inside 64 bits however many
		// digits follow, and the loop still runs over them.
		if (magnitude > limit)
			magnitude = limit + 1;
	}
	// "-2147483648" reaches limit exactly and gives INT32_MIN; "2147483648" is clamped to
	// INT32_MAX, one lower.
	if (negative)
		return magnitude >= limit ? INT32_MIN : -(int)magnitude;
	return magnitude >= limit ? INT32_MAX : (int)magnitude;
}

uint32_t hexStringToUInt32(const std::string& s)
{
	return (uint32_t)hexStringToUInt(s, 8);
}

uint64_t hexStringToUInt64(const std::string& s)
{
	return hexStringToUInt(s, 16);
}

std::string stripLeadingWhitespace(const std::string& s)
{
	size_t i = 0;
	while (i < s.size() && isWhitespace(s[i]))
		i++;
	return s.substr(i);
}

std::string stripTrailingWhitespace(const std::string& s)
{
	size_t end = s.size();
	while (end > 0 && isWhitespace(s[end - 1]))
		end--;
	return s.substr(0, end);
}

std::string stripWhitespace(const std::string& s)
{
	return stripTrailingWhitespace(stripLeadingWhitespace(s));
}

bool hasPrefix(const std::string& s, const std::string& prefix)
{
	// compare shortens the range to what s has, so a shorter text is simply unequal and nothing is
	// thrown.
	return s.compare(0, prefix.size(), prefix) == 0;
}

bool hasSuffix(const std::string& s, const std::string& suffix)
{
	// The size test comes first because the subtraction would wrap for a shorter text.
	return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string removePrefix(const std::string& s, const std::string& prefix)
{
	return hasPrefix(s, prefix) ? s.substr(prefix.size()) : s;
}

std::string removeSuffix(const std::string& s, const std::string& suffix)
{
	return hasSuffix(s, suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

std::string toLowerCase(const std::string& s)
{
	std::string result = s;
	for (char& c : result)
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
	return result;
}

std::string toUpperCase(const std::string& s)
{
	std::string result = s;
	for (char& c : result)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
	return result;
}

bool hasExtension(const std::string& path, const std::string& extension)
{
	if (path.size() < extension.size() + 1)
		return false;
	// Takes the dot as well: for "a.TXT" and "txt" the tail is ".TXT", while "atxt" fails on its
	// first character.
	const std::string tail = path.substr(path.size() - extension.size() - 1);
	return toUpperCase(tail) == "." + toUpperCase(extension);
}

std::string getExtension(const std::string& path)
{
	const size_t dot = path.rfind('.');
	if (dot == std::string::npos)
		return std::string();
	return path.substr(dot + 1);
}

std::string removeExtension(const std::string& path)
{
	// With no dot the extension is empty, and removeSuffix then returns the path unchanged.
	return removeSuffix(path, getExtension(path));
}

std::vector<std::string> split(const std::string& s, char delimiter)
{
	std::vector<std::string> pieces;
	size_t start = 0;
	while (true)
	{
		const size_t d = s.find(delimiter, start);
		if (d == std::string::npos)
			break;
		pieces.push_back(s.substr(start, d - start));
		start = d + 1;
	}
	// After a trailing delimiter start equals s.size(), and this adds the empty last piece.
	pieces.push_back(s.substr(start));
	return pieces;
}

std::string getLineFromPos(const std::string& s, size_t pos)
{
	if (pos >= s.size())
		return std::string();
	const size_t end = s.find('\n', pos);
	return s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

void appendTabbed(std::string& out, const std::string& text, int num_tabs)
{
	if (text.empty())
		return;
	const size_t n = num_tabs > 0 ? (size_t)num_tabs : 0;
	out.append(n, '\t');
	for (size_t i = 0; i < text.size(); i++)
	{
		out.push_back(text[i]);
		// The look-ahead stops a closing line feed from leaving loose tabs: "a\nb\n" at one tab
		// becomes "\ta\n\tb\n".
		if (text[i] == '\n' && i + 1 < text.size())
			out.append(n, '\t');
	}
}
