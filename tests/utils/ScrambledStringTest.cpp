/*
 * Checks the scrambled text format from three sides: encoding and decoding in memory, decoding of
 * hand-built word arrays, and the words written by the external encoder tool. The arrays place the
 * data words first and a word with the byte length last, each scrambled alike. The encoder tool is
 * compared with the in-memory encoder, so both have to change together.
 */
#include "utils/ScrambledString.h"

#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/PlatformUtils.h"
#include "utils/ScrambledStringConstants.h"
#include "ScopedTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

// A stored word that unscrambles to u.
uint32_t scrambled(uint32_t u)
{
	// Undoes a subtraction followed by an XOR, so the steps run in reverse order. Unsigned
	// arithmetic wraps, which keeps this valid for every u.
	return (u ^ ScrambledStringConstants::mask) + ScrambledStringConstants::subtrahend;
}

// Turns success into a text as well, so one table can hold accepted and rejected arrays.
std::string decodeMessage(const std::vector<uint32_t>& words)
{
	try
	{
		std::string out;
		decodeScrambledString(words.data(), words.size(), out);
	}
	catch(Lumerin::Exception& e)
	{
		return e.what();
	}
	return "(no exception)";
}

} // namespace

TEST(ScrambledStringTest, RoundTrips)
{
	std::vector<std::string> texts;
	// The explicit length of 11 is needed because construction from a plain literal would stop at
	// the zero byte.
	const std::string alphabet("\xff\0\x80\r\nkernel", 11); // Every byte value class, a zero byte included.
	// Lengths 0 to 9 cover the empty text and every remainder modulo 4, so partly filled last
	// words are included.
	for(size_t len = 0; len <= 9; ++len)
		texts.push_back(std::string(alphabet.data(), len));
	std::string big;
	for(int i = 0; i < 3000; ++i)
		big += "__kernel void k" + std::to_string(i) + "(global float* x) { x[get_global_id(0)] *= 2.0f; }\n";
	texts.push_back(big);

	for(const std::string& text : texts)
	{
		const std::vector<uint32_t> words = encodeScrambledString(text);
		// Data bytes are rounded up to whole words, plus one length word: 5 bytes give (5 + 3) / 4
		// + 1 = 3 words.
		EXPECT_EQ((text.size() + 3) / 4 + 1, words.size());
		// The old content shows that decoding replaces the output instead of appending to it.
		std::string decoded = "leftover";
		decodeScrambledString(words.data(), words.size(), decoded);
		EXPECT_EQ(text, decoded) << "length " << text.size();
	}

	// The stored form does not show the text.
	const std::vector<uint32_t> words = encodeScrambledString("kernel kernel kernel");
	EXPECT_EQ(std::string::npos, std::string((const char*)words.data(), words.size() * 4).find("kernel"));
}

TEST(ScrambledStringTest, RejectsBadArrays)
{
	// The length 0xFFFFFFFF guards the rounding: adding 3 in 32 bits would wrap to 2, and 2 / 4 =
	// 0 words would seem to fit.
	struct Case { std::vector<uint32_t> words; const char* message; };
	const Case cases[] = {
		{{}, "String decode error"},
		{{scrambled(1)}, "String decode error"}, // One byte claimed, but there is no data word.
		{{scrambled(0), scrambled(5)}, "String decode error"}, // Five bytes do not fit one data word.
		{{scrambled(0), scrambled(0xFFFFFFFFu)}, "String decode error"},
		{{scrambled(0), scrambled(4)}, "(no exception)"},
		{{scrambled(0)}, "(no exception)"}, // Only the length word: the empty text.
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.message, decodeMessage(c.words)) << c.words.size() << " words";
}

// The build-time tool writes the same words, little-endian.
TEST(ScrambledStringTest, EncoderTool)
{
	const std::string tool = FileUtils::join(FileUtils::getDirectory(PlatformUtils::getExecutablePath()), "nebulith_encode_resource");
	if(access(tool.c_str(), X_OK) != 0)
		GTEST_SKIP() << "tool not built: " << tool;

	ScopedTempDir tmp;
	// These 17 bytes do not fill whole words, and the line ends would expose a text-mode
	// conversion.
	const std::string text = "line 1\r\nline 2\n\xC3\xA9";
	FileUtils::writeEntireFile(tmp.sub("in.cl"), text);
	const std::string cmd = "'" + tool + "' '" + tmp.sub("in.cl") + "' '" + tmp.sub("out.derp") + "'";
	ASSERT_EQ(0, std::system(cmd.c_str()));

	std::ifstream f(tmp.sub("out.derp"), std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	const std::string bytes = ss.str();
	ASSERT_EQ(0u, bytes.size() % 4);
	std::vector<uint32_t> words(bytes.size() / 4);
	// Shifting makes the result independent of the host's byte order. The uint8_t cast stops bytes
	// such as 0xC3 from being sign-extended over the higher bits.
	for(size_t i = 0; i < words.size(); ++i)
		for(int b = 0; b < 4; ++b)
			words[i] |= (uint32_t)(uint8_t)bytes[4 * i + b] << (8 * b);
	EXPECT_EQ(encodeScrambledString(text), words);

	std::string decoded;
	decodeScrambledString(words.data(), words.size(), decoded);
	EXPECT_EQ(text, decoded);

	// An unreadable input must give a nonzero exit status, so that a build step calling the tool
	// stops.
	EXPECT_NE(0, std::system(("'" + tool + "' '" + tmp.sub("missing") + "' '" + tmp.sub("x") + "' 2>/dev/null").c_str()));
}
