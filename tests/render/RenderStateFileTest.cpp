/*
 * Tests how a Histogram and a sample counter are saved to a state file and restored from it. A
 * fixture gives each test its own directory and helpers that allocate and fill histograms and move
 * raw bytes to and from disk. Some tests write a file and check its bytes or read it back. Others
 * patch or cut those bytes and expect an exact error message with the histogram and counter
 * unchanged. The counter lives in one sampler shared by all tests, so a test sets it before
 * relying on its value.
 */
#include "render/Histogram.h"
#include "render/SobolSequence.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{

// Built on first use and kept until the process ends, so its counter carries over from one test to
// the next.
SobolSequence& sampler()
{
	static std::unique_ptr<SobolSequence> s(new SobolSequence());
	return *s;
}

class RenderStateFile : public testing::Test
{
protected:
	void SetUp() override
	{
		// The process id and test name keep tests that run in parallel processes out of each
		// other's files.
		dir = std::filesystem::temp_directory_path() /
			("nebulith_state_test_" + std::to_string(getpid()) + "_" +
				testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(dir);
	}
	void TearDown() override { std::filesystem::remove_all(dir); }

	std::string path(const char* name) const { return (dir / name).string(); }

	static void allocate(Histogram& h, uint32_t w, uint32_t ht, uint32_t layers, uint32_t aa)
	{
		// Captures whatever allocation prints, to keep it out of the test log.
		testing::internal::CaptureStdout();
		ASSERT_TRUE(h.allocate(w, ht, layers, aa));
		testing::internal::GetCapturedStdout();
	}

	// Gives neighbouring cells different values, so misplaced cells show up in a byte comparison.
	// With base 1, cell 8 is {9, 2, 1, 1}. The totals are exactly representable as doubles, so
	// tests can compare them with ==.
	static void fill(Histogram& h, float base)
	{
		for(size_t i = 0; i < h.numAddressedCells(); ++i)
			h.cells[i] = HistogramCell{ { base + float(i), base * 2, float(i % 7), base } };
		h.addCpuTotals(12345.0, 678.0);
		h.carried_value = 0.125;
	}

	static std::string readAll(const std::string& p)
	{
		std::ifstream f(p, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	}

	static void writeAll(const std::string& p, const std::string& bytes)
	{
		std::ofstream f(p, std::ios::binary | std::ios::trunc);
		f.write(bytes.data(), std::streamsize(bytes.size()));
	}

	// Expects readStateFile to throw exactly `message` and to leave histogram and sampler as they were.
	static void expectRefused(Histogram& h, const std::string& p, const std::string& message)
	{
		// 77 is a marker: a refused read that had already moved the counter would leave another
		// value here.
		sampler().setNextBlock(77);
		const double iterations = h.getNumIterations();
		// A histogram that was never allocated has no cells, so a zero cell stands in and the
		// comparison below is skipped.
		const HistogramCell first = h.cells ? h.cells[0] : HistogramCell{ { 0, 0, 0, 0 } };
		try
		{
			h.readStateFile(p, sampler());
			// Records the failure without leaving the function, so the state checks below still
			// run.
			ADD_FAILURE() << "accepted; expected " << message;
		}
		catch(const Lumerin::Exception& e)
		{
			EXPECT_EQ(e.what(), message);
		}
		EXPECT_EQ(sampler().getNextBlock(), 77u);
		EXPECT_EQ(h.getNumIterations(), iterations);
		if(h.cells)
		{
			// Shows a partial load when the file's cell 0 differs from the histogram's, as {1, 2,
			// 0, 1} does from {9, 18, 0, 9} in the refusal cases.
			EXPECT_EQ(std::memcmp(&h.cells[0], &first, sizeof(first)), 0);
		}
	}

	std::filesystem::path dir;
};

// Copies the bytes because a string offset need not be aligned for uint32_t. The value is read in
// the machine's byte order, and the caller must keep off + 4 within the string.
uint32_t u32At(const std::string& b, size_t off)
{
	uint32_t x;
	std::memcpy(&x, b.data() + off, 4);
	return x;
}

void setU32At(std::string& b, size_t off, uint32_t x)
{
	std::memcpy(&b[off], &x, 4);
}

} // namespace

TEST_F(RenderStateFile, LayoutOfAWrittenFile)
{
	Histogram h;
	allocate(h, 100, 50, 1, 2);
	fill(h, 1.0f);
	// All eight counter bytes differ, so a truncated or reordered counter cannot compare equal.
	h.writeStateFile(path("a.lyc"), 0x0102030405060708ull);
	const std::string b = readAll(path("a.lyc"));
	// Stops the test on a wrong size, because the reads below use fixed offsets into the string.
	ASSERT_EQ(b.size(), 400957u); // 61 + 108 x 58 x 4 x 16
	EXPECT_EQ(u32At(b, 0), 0x055A22D6u);
	EXPECT_EQ(u32At(b, 4), 2u);
	EXPECT_EQ(u32At(b, 8), 100u);
	EXPECT_EQ(u32At(b, 12), 50u);
	EXPECT_EQ(u32At(b, 16), 8u);
	EXPECT_EQ(u32At(b, 20), 2u);
	EXPECT_EQ(u32At(b, 24), 1u);
	EXPECT_EQ(b[28], '\0');
	uint64_t counter;
	// The single byte at 28 leaves the counter at the unaligned offset 29; the three doubles then
	// fill 37 to 60, and the cells start at 61.
	std::memcpy(&counter, b.data() + 29, 8);
	EXPECT_EQ(counter, 0x0102030405060708ull);
	double totals[3];
	std::memcpy(totals, b.data() + 37, 24);
	EXPECT_EQ(totals[0], 12345.0);
	EXPECT_EQ(totals[1], 678.0);
	EXPECT_EQ(totals[2], 0.125);
	EXPECT_EQ(std::memcmp(b.data() + 61, h.cells, b.size() - 61), 0);
}

TEST_F(RenderStateFile, RoundTripRestoresCellsTotalsAndCounter)
{
	Histogram saved;
	allocate(saved, 37, 21, 1, 3);
	fill(saved, 2.5f);
	saved.writeStateFile(path("b.lyc"), 1920);

	Histogram restored;
	allocate(restored, 37, 21, 1, 3);
	fill(restored, -1.0f);
	// Different cells and additional device totals beforehand make the exact 12345 and 678 below
	// prove that reading replaces the old state instead of adding to it.
	restored.addDeviceTotals(1.0, 1.0);
	sampler().setNextBlock(5);
	restored.readStateFile(path("b.lyc"), sampler());
	EXPECT_EQ(std::memcmp(restored.cells, saved.cells, saved.numAddressedCells() * sizeof(HistogramCell)), 0);
	EXPECT_EQ(restored.getNumIterations(), 12345.0);
	EXPECT_EQ(restored.getNumPlotted(), 678.0);
	EXPECT_EQ(restored.carried_value, 0.125);
	// The next sample block starts at the saved counter.
	EXPECT_EQ(sampler().takeBlock(SobolSequence::CPU_BLOCK_SIZE), 1920u);
}

TEST_F(RenderStateFile, RefusalsLeaveTheRenderUntouched)
{
	Histogram saved;
	allocate(saved, 100, 50, 1, 2);
	fill(saved, 1.0f);
	saved.writeStateFile(path("good.lyc"), 64);
	const std::string good = readAll(path("good.lyc"));

	Histogram h;
	allocate(h, 100, 50, 1, 2);
	// Base 9 against the file's 1 makes any copied cell visible.
	fill(h, 9.0f);

	expectRefused(h, path("missing.lyc"), "Error: couldn't open output file '" + path("missing.lyc") + "' for reading.");

	struct Case
	{
		const char* name;
		std::string bytes;
		std::string message;
	};
	// Each variant starts from the valid file and changes one thing, so its message can be tied to
	// that one check.
	std::string bad_magic = good, v1 = good, ultra = good, aa3 = good, truncated = good.substr(0, good.size() - 1),
				long_file = good + "x";
	setU32At(bad_magic, 0, 0x12345678);
	setU32At(v1, 4, 1);
	ultra[28] = 1;
	setU32At(aa3, 20, 3);
	// Every case reuses the same file name, so the messages can be built before the loop writes
	// the files.
	const std::string size_message = "Error: State file '" + path("case.lyc") + "' is truncated or corrupt: it has ";
	const Case cases[] = {
		{ "empty", "", "Read from '" + path("case.lyc") + "' failed." },
		{ "header cut", good.substr(0, 40), "Read from '" + path("case.lyc") + "' failed." },
		{ "magic", bad_magic, "Error: file is not a Nebulith state file." },
		{ "version 1", v1, "Error: Incompatible Nebulith state file version, file version is 1." },
		{ "ultra quality", ultra, "Error: Cannot restore file with ultra quality, no longer supported." },
		{ "aa level 3", aa3,
			"Error: State file dimensions (100x50, AA level 3, 1 layer(s)  with high quality) don't match current "
			"parameters." },
		{ "one byte short", truncated, size_message + "400956 bytes, 400957 expected." },
		{ "one byte long", long_file, size_message + "400958 bytes, 400957 expected." },
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		writeAll(path("case.lyc"), c.bytes);
		expectRefused(h, path("case.lyc"), c.message);
	}
}

TEST_F(RenderStateFile, DimensionMismatchNamesTheFile)
{
	Histogram saved;
	allocate(saved, 64, 32, 1, 2);
	saved.writeStateFile(path("c.lyc"), 0);
	Histogram h;
	allocate(h, 64, 32, 1, 3);
	// The message reports the file's AA level 2, not the 3 of the histogram being restored.
	expectRefused(h, path("c.lyc"),
		"Error: State file dimensions (64x32, AA level 2, 1 layer(s)  with high quality) don't match current "
		"parameters.");
}

TEST_F(RenderStateFile, MoreThanOneLayerIsRefused)
{
	// Only one layer of cells exists, so neither saving nor restoring a multi-layer state is possible.
	Histogram h;
	allocate(h, 16, 16, 2, 2);
	// Existing contents show that the refusal comes before the target file is touched.
	writeAll(path("keep.lyc"), "old contents");
	try
	{
		h.writeStateFile(path("keep.lyc"), 0);
		ADD_FAILURE() << "wrote two layers";
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), "Error: Render state files hold one image layer; 2 layers are not supported.");
	}
	EXPECT_EQ(readAll(path("keep.lyc")), "old contents");

	Histogram one;
	allocate(one, 16, 16, 1, 2);
	one.writeStateFile(path("two.lyc"), 0);
	std::string b = readAll(path("two.lyc"));
	setU32At(b, 24, 2);
	// Doubling the 36864 cell bytes gives 73789 with the header, the right size for two layers,
	// and h has two layers as well. That leaves the layer count as the reason to refuse.
	b += b.substr(61); // even with the cells of a second layer
	writeAll(path("two.lyc"), b);
	expectRefused(h, path("two.lyc"), "Error: Render state files hold one image layer; 2 layers are not supported.");
}

TEST_F(RenderStateFile, WriteFailures)
{
	Histogram h;
	allocate(h, 8, 8, 1, 1);
	const std::string no_dir = path("no/such/dir.lyc");
	try
	{
		h.writeStateFile(no_dir, 0);
		ADD_FAILURE();
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), "Error: couldn't open output file '" + no_dir + "' for writing.");
	}
	// On Linux this device opens normally but fails writes as if the disk were full; other systems
	// may not have it.
	if(std::filesystem::exists("/dev/full"))
	{
		try
		{
			h.writeStateFile("/dev/full", 0);
			ADD_FAILURE();
		}
		catch(const Lumerin::Exception& e)
		{
			EXPECT_EQ(e.what(), "Write to '/dev/full' failed.");
		}
	}
	Histogram empty;
	try
	{
		// One layer gets past the layer count check, so the missing cells are what is reported.
		empty.layers = 1;
		empty.writeStateFile(path("none.lyc"), 0);
		ADD_FAILURE();
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), "Error: There is no render to save.");
	}
}

TEST_F(RenderStateFile, SavingReplacesTheOldFileWithoutTruncatingIt)
{
	// Different widths give files of 8125 and 11005 bytes, so old and new cannot be confused.
	Histogram first, second;
	allocate(first, 20, 10, 1, 1);
	fill(first, 1.0f);
	allocate(second, 30, 10, 1, 1);
	fill(second, 2.0f);
	first.writeStateFile(path("s.lyc"), 1);
	const std::string old_bytes = readAll(path("s.lyc"));

	// A reader that opened the old file keeps seeing it whole while the new one is written: the save makes a
	// new file and renames it over the old one instead of truncating the old one in place.
	std::ifstream reader(path("s.lyc"), std::ios::binary);
	second.writeStateFile(path("s.lyc"), 2);
	// The extra parentheses keep this from being parsed as a function declaration.
	const std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
	EXPECT_EQ(seen, old_bytes);
	EXPECT_EQ(readAll(path("s.lyc")).size(), 61u + 38u * 18u * 16u);
	// No temporary file is left beside it.
	size_t entries = 0;
	// rfind with position 0 matches only at the start of the name, so this counts names beginning
	// with that prefix.
	for(const auto& e : std::filesystem::directory_iterator(dir))
		entries += e.path().filename().string().rfind("tarnwell", 0) == 0 ? 1 : 0;
	EXPECT_EQ(entries, 0u);
}
