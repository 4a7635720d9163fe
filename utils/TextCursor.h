#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Scanning position over a byte string, for hand-written parsers. The parse operations try to read one item
/// at the position; on success they store the item in their output argument and advance past it, on failure
/// they change neither. Nothing reads at or past `length`.
class TextCursor
{
public:
	TextCursor() : text(nullptr), position(0), length(0) {}
	TextCursor(const char* text_, uint64_t length_) : text(text_), position(0), length(length_) {}
	/// The string must outlive the cursor.
	explicit TextCursor(const std::string& s) : text(s.data()), position(0), length(s.size()) {}
	explicit TextCursor(std::string_view s) : text(s.data()), position(0), length(s.size()) {}

	bool atEnd() const { return position >= length; }

	/// Skips a run of spaces, tabs, line feeds and carriage returns (possibly empty).
	void skipWhitespace();
	/// Optional '+' or '-', then decimal digits whose value fits 32 bits (-2147483648 included).
	bool parseInt(int32_t& result_out);
	/// The same on 64 bits.
	bool parseInt64(int64_t& result_out);
	/// True when an optional sign, one or more digits and then '.', 'e' or 'E' follow. Never moves.
	bool floatLiteralAhead() const;
	/// A decimal floating-point number (no "Inf", "NaN" or hexadecimal), then an optional 'f' or 'F' that is
	/// consumed too. Does not skip leading whitespace.
	bool parseDouble(double& result_out);
	/// A letter or '_', then letters, digits and '_'.
	bool parseIdentifier(std::string_view& result_out);
	/// One or more bytes that are not whitespace.
	bool parseNonWhitespace(std::string_view& result_out);

	const char* text; // Not owned.
	uint64_t position;
	uint64_t length;
};
