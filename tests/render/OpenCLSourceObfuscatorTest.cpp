#include "render/opencl/OpenCLSourceObfuscator.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <xxhash.h>

namespace
{

OpenCLSourceObfuscator makeObfuscator(bool collapse = true, bool strip = true, bool rename = true)
{
	OpenCLSourceObfuscator o;
	o.collapse_white_space = collapse;
	o.strip_comments = strip;
	o.rename_identifiers = rename;
	o.mode = 0;
	return o;
}

std::string H(const std::string& s) { return OpenCLSourceObfuscator::hashedName(s); }

std::string errorOf(const OpenCLSourceObfuscator& o, const std::string& text)
{
	try
	{
		o.processSource(text);
	}
	catch(const Lumerin::Exception& e)
	{
		return e.what();
	}
	// This text matches none of the expected messages, so a missing exception fails the
	// comparison.
	return "no exception";
}

} // namespace

// The hashed name written out from the published XXH64 bit by bit.
TEST(OpenCLSourceObfuscatorTest, HashedNamesAreTheLowBitsOfTheHash)
{
	for(const std::string id : { "a", "getSample", "thread_data", "" })
	{
		const std::string name = H(id);
		ASSERT_EQ(name.size(), 33u);
		EXPECT_EQ(name[0], 'l');
		// Bit 0 comes first, right after a fixed 'l' that keeps the name from starting with a
		// digit: a hash ending in binary 01 gives a name starting "ll1". That makes 1 + 32 = 33
		// characters.
		const uint64_t h = XXH64(id.data(), id.size(), OpenCLSourceObfuscator::HASH_SEED);
		for(int i = 0; i < 32; ++i)
			EXPECT_EQ(name[1 + i], ((h >> i) & 1) ? 'l' : '1') << id << " bit " << i;
		EXPECT_EQ(H(id), name);
	}
	EXPECT_NE(H("a"), H("b"));
}

TEST(OpenCLSourceObfuscatorTest, ReservedWordsAndExceptions)
{
	OpenCLSourceObfuscator o = makeObfuscator();
	EXPECT_EQ(o.reserved_words.size(), 222u);
	struct Case
	{
		const char* id;
		bool kept;
	};
	// Near misses stand beside kept names: "tuple_3" stays but "Tuple_3" does not, and "uint16" is
	// a vector type while "uint5" is none.
	for(const Case& c : { Case{ "tuple", true }, Case{ "tuple_3", true }, Case{ "tupl", false }, Case{ "Tuple_3", false },
			 Case{ "e12", false }, Case{ "xy", false }, Case{ "x", true }, Case{ "xyz", true }, Case{ "s0123", true },
			 Case{ "print_vec4_", true }, Case{ "__OPENCL_VERSION__", true }, Case{ "get_global_id", true },
			 // OpenCL C's own names beyond the list: renamed, they break valid programs.
			 Case{ "select", true }, Case{ "INT_MIN", true }, Case{ "convert_uint_sat", true }, Case{ "as_float4", true },
			 Case{ "uint16", true }, Case{ "uint5", false }, Case{ "selector", false } })
		EXPECT_EQ(o.mapIdentifier(c.id), c.kept ? std::string(c.id) : H(c.id)) << c.id;
	// Mode 1 exempts "e12", yet a bare "e" is still renamed.
	o.mode = 1;
	EXPECT_EQ(o.mapIdentifier("e12"), "e12");
	EXPECT_EQ(o.mapIdentifier("e"), H("e"));
	o.rename_identifiers = false;
	EXPECT_EQ(o.mapIdentifier("tupl"), "tupl");
}

TEST(OpenCLSourceObfuscatorTest, LiteralsAndTokens)
{
	const OpenCLSourceObfuscator o = makeObfuscator(false, true, true);
	struct Case
	{
		const char* in;
		std::string out;
	};
	// Integer suffixes stay with their literals (0xFFu, 10U, 5ul are valid OpenCL C literals).
	for(const Case& c : { Case{ "0xFFu", "0xFFu" }, Case{ "0xff", "0xff" }, Case{ "10u", "10u" }, Case{ "10l", "10l" },
			 Case{ "10L", "10L" }, Case{ "10U", "10U" }, Case{ "5ul", "5ul" }, Case{ "1.5f", "1.5f" }, Case{ "2e-3", "2e-3" },
			 Case{ "-1.0", "-1.0" }, Case{ ".5", ".5" }, Case{ "4294967295", "4294967295" },
			 Case{ "a.x", H("a") + ".x" }, Case{ "\"q w\"", "\"q w\"" }, Case{ "a/*c*/b", H("a") + H("b") },
			 Case{ "x ## y", "x ## y" } })
		EXPECT_EQ(o.processSource(c.in), c.out) << c.in;

	// 4294967295 is 2^32 - 1 and passes above; one more no longer fits 32 bits.
	EXPECT_EQ(errorOf(o, "4294967296"), "Int parse failed at start of '4294967296'");
	EXPECT_EQ(errorOf(o, "a\\b"), "Unhandled character at start of '\\b'");
	// The quoted excerpt starts at the offending character and stops after ten: the quote and nine
	// digits.
	EXPECT_EQ(errorOf(o, "x'0123456789abc"), "Unhandled character at start of ''012345678'");
	EXPECT_EQ(errorOf(o, "//BEGIN_INCLUDES\nfoo\n"), "End of file while looking for //END_INCLUDES");
	// Both marker lines go with everything between them, including the text after each marker and
	// the last line feed. Only the space before the first marker remains.
	EXPECT_EQ(o.processSource("a //BEGIN_INCLUDES x\n#include <q>\n//END_INCLUDES y\nb"), H("a") + " " + H("b"));
}

TEST(OpenCLSourceObfuscatorTest, DirectivesCommentsAndLineBreaks)
{
	const OpenCLSourceObfuscator o = makeObfuscator();
	// Collapsing turns the first line feed into a space, so the directive needs its own line feed
	// before and after it.
	EXPECT_EQ(o.processSource("a\n#define B 1\nc"), H("a") + " \n#define " + H("B") + " 1\n" + H("c"));
	// A line comment ends a directive with a line feed; elsewhere it vanishes.
	EXPECT_EQ(o.processSource("#define B 1 // one\nc"), "\n#define " + H("B") + " 1 \n" + H("c"));
	EXPECT_EQ(o.processSource("a // note\nb"), H("a") + " " + H("b"));
	// With comments kept, the line feed after one must survive collapsing, or "b" would become
	// part of the comment.
	EXPECT_EQ(makeObfuscator(true, false, false).processSource("a // note\nb"), "a // note\nb");

	// Lines break after 200 characters only where the input breaks.
	std::string in;
	// "x" is a reserved name and passes unchanged, so renaming does not alter the line lengths.
	for(int i = 0; i < 10; ++i)
		in += "x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x\n";
	const std::string out = o.processSource(in);
	size_t longest = 0, start = 0;
	// p also takes the value out.size(), so a last line without a line feed is measured too.
	for(size_t p = 0; p <= out.size(); ++p)
		if(p == out.size() || out[p] == '\n')
		{
			longest = std::max(longest, p - start);
			start = p + 1;
		}
	EXPECT_GT(longest, 200u);
	EXPECT_LE(longest, 300u);
	EXPECT_NE(out.find('\n'), std::string::npos);
}

// Two identifiers with one hashed name would silently become one variable.
TEST(OpenCLSourceObfuscatorTest, CollidingHashedNamesAreAnError)
{
	const OpenCLSourceObfuscator o = makeObfuscator();
	// Only 32 bits are used: search a colliding pair among short generated names.
	std::map<std::string, std::string> seen;
	std::string a, b;
	// With 2^32 possible names, a collision is expected after roughly 82,000 tries.
	for(uint32_t i = 0; a.empty(); ++i)
	{
		const std::string id = "v" + std::to_string(i);
		// A failed emplace keeps the earlier entry, so r.first leads to the first identifier of
		// the pair.
		const auto r = seen.emplace(H(id), id);
		if(!r.second)
		{
			a = r.first->second;
			b = id;
		}
	}
	EXPECT_EQ(errorOf(o, a + " " + b), "Identifiers '" + a + "' and '" + b + "' have the same hashed name.");
	// Repeating one identifier is no collision.
	EXPECT_EQ(o.processSource(a + " " + a), H(a) + " " + H(a));
}
