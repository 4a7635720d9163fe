/*
 * Reads tokens from a length-bounded text at a moving position. Each parse method tries one token
 * at the cursor: on success it stores the result and moves past it, on failure it returns false
 * and leaves both as they were. Leading whitespace is not skipped, so skipWhitespace must come
 * first where blanks may occur. floatLiteralAhead only looks, which lets a caller choose between
 * an integer and a float parse.
 */
#include "utils/TextCursor.h"

#include "utils/StringUtils.h"

#include <double-conversion/double-conversion.h>

#include <cmath>
#include <limits>

namespace
{

// Reads an optionally signed decimal integer at the cursor. `threshold` is the largest value that may still
// take a further digit; `most_negative_magnitude` (2^31 or 2^63) is accepted only with a minus sign.
template <class SignedT, class UnsignedT>
bool parseSignedInt(TextCursor& c, UnsignedT threshold, UnsignedT most_negative_magnitude, SignedT& result_out)
{
	if (c.atEnd())
		return false;
	uint64_t pos = c.position;
	bool negative = false;
	if (c.text[pos] == '+')
		pos++;
	else if (c.text[pos] == '-')
	{
		negative = true;
		pos++;
	}
	if (pos >= c.length)
		return false;

	UnsignedT value = 0;
	const uint64_t digits_start = pos;
	while (pos < c.length && isDigit(c.text[pos]))
	{
		// For int32_t, 214748364 may still take a digit, and the result, at most 2147483649, stays
		// within uint32_t; the check after the loop decides whether it fits.
		if (value > threshold)
			return false;
		value = value * 10 + (UnsignedT)(c.text[pos] - '0');
		pos++;
	}
	if (pos == digits_start)
		return false;

	SignedT result;
	// 2147483648 is one past the int32_t maximum, so "-2147483648" is accepted through min()
	// rather than by negation, and the same digits without the minus are refused.
	if (value < most_negative_magnitude)
		result = negative ? -(SignedT)value : (SignedT)value;
	else if (value == most_negative_magnitude && negative)
		result = std::numeric_limits<SignedT>::min();
	else
		return false;

	result_out = result;
	c.position = pos;
	return true;
}

} // namespace

void TextCursor::skipWhitespace()
{
	while (position < length && isWhitespace(text[position]))
		position++;
}

bool TextCursor::parseInt(int32_t& result_out)
{
	return parseSignedInt<int32_t, uint32_t>(*this, 214748364u, 2147483648u, result_out);
}

bool TextCursor::parseInt64(int64_t& result_out)
{
	return parseSignedInt<int64_t, uint64_t>(*this, 922337203685477580ull, 9223372036854775808ull, result_out);
}

bool TextCursor::floatLiteralAhead() const
{
	uint64_t pos = position;
	if (pos >= length)
		return false;
	if (text[pos] == '+' || text[pos] == '-')
		pos++;
	if (pos >= length)
		return false;
	const uint64_t digits_start = pos;
	while (pos < length && isDigit(text[pos]))
		pos++;
	if (pos == digits_start || pos >= length)
		return false;
	// "1.5" and "-3e2" qualify; "12" and ".5" do not.
	return text[pos] == '.' || text[pos] == 'e' || text[pos] == 'E';
}

bool TextCursor::parseDouble(double& result_out)
{
	using double_conversion::StringToDoubleConverter;
	// Trailing junk is allowed because the text may go on after the number; NaN marks a failed
	// conversion.
	static const StringToDoubleConverter converter(StringToDoubleConverter::ALLOW_TRAILING_JUNK, NAN, NAN, nullptr,
		nullptr);
	if (atEnd())
		return false;

	const uint64_t remaining = length - position;
	const int scan_length = remaining > 2147483647u ? 2147483647 : (int)remaining;
	int processed = 0;
	const double x = converter.StringToDouble(text + position, scan_length, &processed);
	if (std::isnan(x))
		return false;

	result_out = x;
	position += (uint64_t)processed;
	// Steps over an optional float suffix: "1.5f" moves the cursor by 3 + 1 characters.
	if (position < length && (text[position] == 'f' || text[position] == 'F'))
		position++;
	return true;
}

bool TextCursor::parseIdentifier(std::string_view& result_out)
{
	if (atEnd() || !(isLetter(text[position]) || text[position] == '_'))
		return false;
	uint64_t end = position + 1;
	while (end < length && (isLetter(text[end]) || isDigit(text[end]) || text[end] == '_'))
		end++;
	// The view points into the cursor's text and must not outlive it.
	result_out = std::string_view(text + position, end - position);
	position = end;
	return true;
}

bool TextCursor::parseNonWhitespace(std::string_view& result_out)
{
	uint64_t end = position;
	while (end < length && !isWhitespace(text[end]))
		end++;
	if (end == position)
		return false;
	result_out = std::string_view(text + position, end - position);
	position = end;
	return true;
}
