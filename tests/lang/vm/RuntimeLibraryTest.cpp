/*
 * Calls the native string, array and closure functions directly and inspects the raw blocks they
 * return: header fields, UTF-8 contents, alignment and release. Operands are mostly built on the
 * stack, and results are read back through their stored byte length. Failures are tested on both
 * their routes: under runGuarded the call is abandoned and the message handed back, while without
 * a guard the process ends with that message, which needs death tests.
 */
#include "lang/vm/RuntimeLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

using namespace VirelRuntime;

namespace
{

/// A string object on the stack, as compiled code makes for a value that cannot escape (flags 0).
struct StackString
{
	// The text may have at most 64 bytes, the room that the buffer has after the header.
	explicit StackString(const std::string& text)
	{
		std::memset(buffer, 0, sizeof(buffer));
		s()->refcount = 1;
		s()->len = text.size();
		s()->flags = 0;
		std::memcpy(s()->data(), text.data(), text.size());
	}
	// Points into this object. Passing it from a temporary, as in length(StackString("abc").s()),
	// works because the temporary lives until the whole expression ends.
	String* s() { return reinterpret_cast<String*>(buffer); }

	alignas(8) uint8_t buffer[sizeof(String) + 64];
};

// Takes the size from len and looks for no terminator.
std::string text(const String* s)
{
	return std::string(reinterpret_cast<const char*>(s->data()), s->len);
}

// A packed char holds its UTF-8 bytes from the low end upwards: C3 in bits 0 to 7 and A9 in bits 8
// to 15 give 0xA9C3.
const uint32_t e_acute = 0xA9C3;     // U+00E9, bytes C3 A9
const uint32_t euro = 0xAC82E2;      // U+20AC, bytes E2 82 AC
const uint32_t g_clef = 0x9E849DF0;  // U+1D11E, bytes F0 9D 84 9E

} // namespace

TEST(RuntimeLibraryTest, AllocateStringCopiesTheTextWithCountZero)
{
	String* s = allocateString("h\xC3\xA9llo");
	// Unlike the results of concatStrings and toString, which start with a count of 1.
	EXPECT_EQ(0, s->refcount);
	// len counts bytes: four ASCII letters and one two-byte character make 6, where length() would
	// give 5.
	EXPECT_EQ(6u, s->len);
	EXPECT_EQ(1u, s->flags);
	EXPECT_EQ("h\xC3\xA9llo", text(s));
	EXPECT_EQ(0, freeString(s));

	String* empty = allocateString("");
	EXPECT_EQ(0u, empty->len);
	EXPECT_EQ(1u, empty->flags);
	freeString(empty);
}

// The native length differs from len as soon as a character takes more than one byte. Malformed
// text must still give a defined count.
TEST(RuntimeLibraryTest, LengthCountsCodePoints)
{
	const struct
	{
		std::string text;
		int64_t length;
	} cases[] = {
		{ "", 0 },
		{ "abc", 3 },
		{ "h\xC3\xA9llo", 5 },                  // six bytes
		{ "\xE2\x82\xAC\xF0\x9D\x84\x9E", 2 },  // three and four bytes
		{ "\x80\x80", 0 },                      // stray continuation bytes count nothing
	};
	for(const auto& c : cases)
		EXPECT_EQ(c.length, length(StackString(c.text).s())) << c.text;
}

TEST(RuntimeLibraryTest, ConcatStringsMakesANewHeapString)
{
	StackString a("ab"), b("\xC3\xA9z");
	String* s = concatStrings(a.s(), b.s());
	EXPECT_EQ(1, s->refcount);
	EXPECT_EQ(1u, s->flags);
	EXPECT_EQ("ab\xC3\xA9z", text(s));
	EXPECT_EQ(1, a.s()->refcount); // the operands are untouched
	freeString(s);

	StackString e1(""), e2("");
	String* empty = concatStrings(e1.s(), e2.s());
	EXPECT_EQ(0u, empty->len);
	EXPECT_EQ(1, empty->refcount);
	EXPECT_EQ(1u, empty->flags);
	// Even with nothing to copy the result is a block of its own, so it can be freed without
	// touching an operand.
	EXPECT_NE(e1.s(), empty);
	freeString(empty);
}

TEST(RuntimeLibraryTest, ToStringOfAPackedChar)
{
	const struct
	{
		uint32_t packed;
		std::string text;
	} cases[] = {
		{ 'a', "a" },
		{ e_acute, "\xC3\xA9" },
		{ euro, "\xE2\x82\xAC" },
		{ g_clef, "\xF0\x9D\x84\x9E" },
	};
	for(const auto& c : cases)
	{
		// Between one and four bytes are written, depending on how many the packed value holds.
		String* s = toString(c.packed);
		EXPECT_EQ(c.text, text(s));
		EXPECT_EQ(1, s->refcount);
		EXPECT_EQ(1u, s->flags);
		freeString(s);
	}
}

TEST(RuntimeLibraryTest, CodePointOfAPackedChar)
{
	EXPECT_EQ('a', codePoint('a'));
	EXPECT_EQ(0xE9, codePoint(e_acute));
	EXPECT_EQ(0x20AC, codePoint(euro));
	// The payload bits of F0 9D 84 9E are 0, 1D, 04 and 1E: 0x1D000 + 0x100 + 0x1E = 0x1D11E.
	EXPECT_EQ(0x1D11E, codePoint(g_clef));
}

TEST(RuntimeLibraryTest, ElemReturnsThePackedCharOrZeroOutside)
{
	StackString s("a\xC3\xA9\xE2\x82\xAC");
	EXPECT_EQ((uint32_t)'a', elem(s.s(), 0));
	EXPECT_EQ(e_acute, elem(s.s(), 1));
	// Characters start at bytes 0, 1 and 3, so index 2 has to step over the two-byte character
	// before it.
	EXPECT_EQ(euro, elem(s.s(), 2));
	EXPECT_EQ(0u, elem(s.s(), 3));
	EXPECT_EQ(0u, elem(s.s(), -1));
	EXPECT_EQ(0u, elem(StackString("abc").s(), 3));
	// E2 announces three bytes but len covers just two of them, so the result is 0 and not a
	// partial character.
	EXPECT_EQ(0u, elem(StackString("a\xE2\x82").s(), 1)); // cut short by the end
}

TEST(RuntimeLibraryTest, StringComparisons)
{
	const struct
	{
		std::string a, b;
		bool equal;
	} cases[] = {
		{ "", "", true },
		{ "abc", "abc", true },
		{ "abc", "abd", false },
		{ "abc", "ab", false },
		{ "\xC3\xA9", "e", false },
	};
	for(const auto& c : cases)
	{
		StackString a(c.a), b(c.b);
		EXPECT_EQ(c.equal, compareEqualString(a.s(), b.s())) << c.a << " " << c.b;
		EXPECT_EQ(!c.equal, compareNotEqualString(a.s(), b.s())) << c.a << " " << c.b;
	}
}

TEST(RuntimeLibraryTest, ComparisonOfDifferentLengthsReadsNoBytes)
{
	// Headers alone, claiming long texts that are not there: only the lengths may be read.
	String a{ 1, 1000000, 0 }, b{ 1, 999999, 0 };
	EXPECT_FALSE(compareEqualString(&a, &b));
	EXPECT_TRUE(compareNotEqualString(&a, &b));
}

TEST(RuntimeLibraryTest, VArrayAndClosureBlocksAreWritableAndFreed)
{
	// Takes element size and count, 8 * 100 = 800 bytes of contents. The test fills in the header
	// fields itself.
	VArray* v = allocateVArray(8, 100);
	v->refcount = 1;
	v->num_elems = 100;
	v->flags = 1;
	std::memset(v->data(), 0xAB, 800);
	EXPECT_EQ(0, freeString(v));

	VArray* empty = allocateVArray(4, 0);
	// An array without elements still gets a block, which has to hold the header.
	EXPECT_NE(nullptr, empty);
	freeString(empty);

	// Takes the size of the whole block, header included, unlike allocateVArray.
	Closure* c = allocateClosure(sizeof(Closure) + 16);
	c->refcount = 1;
	c->flags = 1;
	std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(Closure), 0, 16);
	EXPECT_EQ(0, freeClosure(c));
}

// Blocks for contents aligned beyond malloc's 16 bytes (vectors of 32, 64 and 128 bytes): aligned, with room for
// the header padding before the payload. Several in a row, so that no alignment comes by chance.
TEST(RuntimeLibraryTest, AlignedVArrayAndClosureBlocksHaveTheirAlignment)
{
	const struct
	{
		// data_offset runs from the start of the block to the first element, so it covers header
		// and padding. With { 64, 64, 7, 64 } the block has 64 + 7 * 64 = 512 usable bytes.
		int64_t data_offset, elem_size, count, alignment;
	} varrays[] = { { 24, 8, 3, 16 }, { 32, 16, 3, 16 }, { 32, 32, 5, 32 }, { 64, 64, 7, 64 }, { 128, 128, 2, 128 }, { 64, 64, 0, 64 } };
	for(const auto& c : varrays)
		for(int i = 0; i < 8; ++i)
		{
			VArray* v = allocateAlignedVArray(c.data_offset, c.elem_size, c.count, c.alignment);
			EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v) % (uintptr_t)c.alignment) << c.alignment;
			// Writes the full extent from the block's start, so a block that is too small can show
			// under a memory checker.
			std::memset(v, 0xAB, (size_t)(c.data_offset + c.elem_size * c.count));
			EXPECT_EQ(0, freeString(v));
		}
	for(const int64_t alignment : { 32, 64, 128 })
		for(int i = 0; i < 8; ++i)
		{
			Closure* c = allocateAlignedClosure(2 * alignment, alignment);
			EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c) % (uintptr_t)alignment) << alignment;
			std::memset(c, 0, (size_t)(2 * alignment));
			EXPECT_EQ(0, freeClosure(c));
		}

	const struct
	{
		const char* name;
		std::function<void()> call;
		// Without the common prefix, which is added when comparing. The aligned functions report
		// under the names of the plain ones. In the overflow case about 2^61 elements of 2^20
		// bytes would need 2^81 bytes.
		const char* message;
	} failures[] = {
		{ "not a power of two", [] { allocateAlignedVArray(32, 16, 1, 24); }, "allocateVArray(): invalid alignment." },
		{ "no alignment", [] { allocateAlignedClosure(64, 0); }, "allocateClosure(): invalid alignment." },
		{ "inside the header", [] { allocateAlignedVArray(16, 16, 1, 16); }, "allocateVArray(): invalid data offset." },
		{ "negative", [] { allocateAlignedVArray(64, 64, -1, 64); }, "allocateVArray(): negative size." },
		{ "overflow", [] { allocateAlignedVArray(64, 1 << 20, INT64_MAX / 4, 64); }, "allocateVArray(): size overflow." },
	};
	for(const auto& c : failures)
	{
		std::string error;
		std::function<void()> call = c.call;
		EXPECT_FALSE(runGuarded(call, error)) << c.name;
		EXPECT_EQ(error, std::string("Fatal error in the Virel run-time library: ") + c.message) << c.name;
	}
}

TEST(RuntimeLibraryDeathTest, ImpossibleVArraySizesEndWithAMessage)
{
	// No guard is in force, so the failure ends the child process that EXPECT_DEATH starts. The
	// pattern is a regular expression, hence the escaped parentheses.
	EXPECT_DEATH(allocateVArray(8, -1), "allocateVArray\\(\\): negative size");
	EXPECT_DEATH(allocateVArray(1 << 20, INT64_MAX / 4), "allocateVArray\\(\\): size overflow");
}

// Sanitizer allocators end the process on a request beyond their largest block instead of failing it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool huge_requests_fail = false;
#else
const bool huge_requests_fail = true;
#endif

TEST(RuntimeLibraryTest, GuardedFailuresEndTheCallWithTheMessage)
{
	// Headers without any text behind them. The lengths add up to 2^64, which wraps to 0 in 64
	// bits, so the failure must come before a byte is copied.
	String longest{ 1, UINT64_MAX, 0 }, one{ 1, 1, 0 };
	const struct
	{
		const char* name;
		std::function<void()> call;
		const char* message;
	} cases[] = {
		// 2^48 bytes: more than the user address space of x86-64, whatever the overcommit setting.
		{ "heap", [] { allocateVArray(1, int64_t(1) << 48); }, "out of memory." },
		{ "negative", [] { allocateVArray(8, -1); }, "allocateVArray(): negative size." },
		{ "overflow", [] { allocateVArray(1 << 20, INT64_MAX / 4); }, "allocateVArray(): size overflow." },
		{ "closure", [] { allocateClosure(-8); }, "allocateClosure(): negative size." },
		{ "string", [&] { concatStrings(&longest, &one); }, "string too long." },
	};
	for(const auto& c : cases)
	{
		if(std::string(c.name) == "heap" && !huge_requests_fail)
			continue;
		// Stays false if the failure leaves the body at once and does not return into it.
		bool returned = false;
		auto body = [&] {
			c.call();
			returned = true;
		};
		// A failure must replace this text, while the successful call further down must leave it
		// alone.
		std::string error = "untouched";
		EXPECT_FALSE(runGuarded(body, error)) << c.name;
		EXPECT_FALSE(returned) << c.name;
		EXPECT_EQ(error, std::string("Fatal error in the Virel run-time library: ") + c.message);
	}

	std::string error = "untouched";
	auto fine = [] { freeString(allocateVArray(8, 4)); };
	EXPECT_TRUE(runGuarded(fine, error));
	EXPECT_EQ(error, "untouched");
}

TEST(RuntimeLibraryTest, GuardsNestAndLetExceptionsPass)
{
	std::string inner_error, outer_error;
	bool inner_result = true, after_inner = false;
	auto outer = [&] {
		auto inner = [] { allocateVArray(8, -1); };
		// The inner failure ends just the inner body; the outer one carries on with the next
		// statement.
		inner_result = runGuarded(inner, inner_error);
		after_inner = true;
		allocateClosure(-1); // the outer guard is in force again
	};
	EXPECT_FALSE(runGuarded(outer, outer_error));
	EXPECT_FALSE(inner_result);
	EXPECT_TRUE(after_inner);
	EXPECT_EQ(inner_error, "Fatal error in the Virel run-time library: allocateVArray(): negative size.");
	EXPECT_EQ(outer_error, "Fatal error in the Virel run-time library: allocateClosure(): negative size.");

	auto throwing = [] { throw std::runtime_error("thrown"); };
	std::string error;
	EXPECT_THROW(runGuarded(throwing, error), std::runtime_error);
	// An exception is not a runtime failure: it passes through the guard and writes no message.
	EXPECT_TRUE(error.empty());
}

TEST(RuntimeLibraryDeathTest, FailuresAfterTheGuardsEndTheProcess)
{
	// Neither a guard that returned nor one that an exception left stays in force.
	EXPECT_DEATH(
		{
			std::string error;
			auto fine = [] {};
			runGuarded(fine, error);
			auto throwing = [] { throw std::runtime_error("thrown"); };
			try
			{
				// The exception leaves through the guard, which must be lifted on this way out
				// too, or the last call of the block would not end the process.
				runGuarded(throwing, error);
			}
			catch(const std::runtime_error&)
			{
			}
			auto failing = [] { allocateVArray(8, -1); };
			runGuarded(failing, error);
			allocateVArray(8, -1);
		},
		"Fatal error in the Virel run-time library: allocateVArray\\(\\): negative size");
}

TEST(RuntimeLibraryTest, TracePrintFloatWritesOneLine)
{
	testing::internal::CaptureStdout();
	tracePrintFloat("x", 0.5f);
	tracePrintFloat("y", 1.0e-7f);
	// The shortest digits that identify the float, with no padding in the exponent: 1e-7, where
	// printf's %g would write 1e-07.
	EXPECT_EQ("x = 0.5\ny = 1e-7\n", testing::internal::GetCapturedStdout());
}
