#pragma once

#include <cstdint>
#include <set>
#include <string>

/// Rewrites OpenCL C text before it reaches the compiler: comments dropped, white space collapsed and every
/// identifier outside a fixed reserved-word list replaced by a hashed name of "l" and "1" characters. The kernel and
/// macro names the renderer uses go through hashedName as well. Only read after set-up, so any number of threads may
/// use one instance.
class OpenCLSourceObfuscator
{
public:
	/// Fills the reserved words; the owner then sets the switches and the mode.
	OpenCLSourceObfuscator();

	/// "l" followed by bits 0 .. 31 of the identifier's hash, least significant first: "l" for a set bit, "1" for
	/// a clear one (33 characters).
	static std::string hashedName(const std::string& identifier);

	/// The identifier as it appears in the output. Besides the reserved words, the names of OpenCL C itself (built-in
	/// functions, vector types, conversions, macros) stay unchanged.
	std::string mapIdentifier(const std::string& identifier) const;

	/// The rewritten text. Throws Lumerin::Exception for an unclosed include region, a decimal literal above
	/// 4294967295, a character no rule takes, and two identifiers of the text whose hashed names coincide.
	std::string processSource(const std::string& source) const;

	bool collapse_white_space;
	bool strip_comments;
	bool rename_identifiers;
	std::set<std::string> reserved_words;
	uint32_t mode;

	/// The seed of every hashed name.
	static const uint64_t HASH_SEED = 0x6E6562756C697468ull;
};
