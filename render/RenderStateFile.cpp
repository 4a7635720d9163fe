// Render state files: the histogram's dimensions, totals and cells and the Sobol sample counter, little-endian.
//
//   0  u32 magic 0x055A22D6     29  u64 sample counter
//   4  u32 version 2            37  f64 num_iterations
//   8  u32 width, height,       45  f64 num_plotted
//      border, aa_level,        53  f64 carried_value
//      layers (to 28)           61  cells: 4 x f32 each, row by row
//  28  u8 quality (0)

#include "render/Histogram.h"

#include "render/SobolSequence.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <new>
#include <string>
#include <vector>

// Saves a render's accumulated state to disk and restores it into a histogram that is already set
// up. Writing packs a header on the stack and sends it out together with the raw cell array.
// Reading checks the header in stages, then the file length, loads the cells into a temporary
// buffer, and only then changes the sampler and histogram. Neither direction takes a lock, so the
// caller must keep other threads from changing the cells and carried_value meanwhile.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cells are written in host order");

namespace
{

const uint32_t STATE_FILE_MAGIC = 0x055A22D6;
const uint32_t STATE_FILE_VERSION = 2;
// Seven u32, one byte and four 8-byte values: 28 + 1 + 32 = 61. The byte puts the later fields at
// odd offsets, so a plain struct would be padded and would not match.
const size_t HEADER_SIZE = 61;

// Shifting out the low byte first fixes the order and needs no alignment: 0x055A22D6 is stored as
// D6 22 5A 05.
void putU32(unsigned char* p, uint32_t x)
{
	for(int i = 0; i < 4; ++i)
		p[i] = (unsigned char)(x >> (8 * i));
}

void putU64(unsigned char* p, uint64_t x)
{
	for(int i = 0; i < 8; ++i)
		p[i] = (unsigned char)(x >> (8 * i));
}

void putF64(unsigned char* p, double x)
{
	uint64_t bits;
	// Copies the bit pattern, so the value comes back from getF64 exactly, with no rounding.
	std::memcpy(&bits, &x, 8);
	putU64(p, bits);
}

uint32_t getU32(const unsigned char* p)
{
	uint32_t x = 0;
	// Widening before the shift matters: a bare byte promotes to int, and 0x80 << 24 does not fit
	// in one.
	for(int i = 0; i < 4; ++i)
		x |= uint32_t(p[i]) << (8 * i);
	return x;
}

uint64_t getU64(const unsigned char* p)
{
	uint64_t x = 0;
	for(int i = 0; i < 8; ++i)
		x |= uint64_t(p[i]) << (8 * i);
	return x;
}

double getF64(const unsigned char* p)
{
	const uint64_t bits = getU64(p);
	double x;
	std::memcpy(&x, &bits, 8);
	return x;
}

std::string layersRefusal(uint32_t layers)
{
	return "Error: Render state files hold one image layer; " + std::to_string(layers) +
		" layers are not supported.";
}

} // namespace

// sample_counter is stored as given; readStateFile later hands it to the sampler as its next
// block.
void Histogram::writeStateFile(const std::string& path, uint64_t sample_counter) const
{
	// Only one layer of cells exists: refuse before the file is touched.
	if(layers != 1)
		throw Lumerin::Exception(layersRefusal(layers));
	if(!cells)
		throw Lumerin::Exception("Error: There is no render to save.");

	unsigned char header[HEADER_SIZE];
	putU32(header + 0, STATE_FILE_MAGIC);
	putU32(header + 4, STATE_FILE_VERSION);
	putU32(header + 8, width);
	putU32(header + 12, height);
	putU32(header + 16, border);
	putU32(header + 20, aa_level);
	putU32(header + 24, layers);
	// readStateFile refuses any other value here.
	header[28] = 0;
	putU64(header + 29, sample_counter);
	putF64(header + 37, getNumIterations());
	putF64(header + 45, getNumPlotted());
	putF64(header + 53, carried_value);

	const size_t cell_bytes_used = numAddressedCells() * sizeof(HistogramCell);

	// A file is replaced as a whole, so that a failed save leaves the previous state file intact; a device or
	// FIFO is written in place.
	struct stat st;
	// If stat fails, as for a new file, the short circuit keeps the unfilled st from being read.
	if(stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
	{
		try
		{
			FileUtils::writeEntireFileAtomically(path, { { header, HEADER_SIZE }, { cells, cell_bytes_used } });
		}
		catch(FileUtils::FileUtilsExcep& e)
		{
			// The cause is told apart only by the start of the helper's message, so this text must
			// stay in step with FileUtils.
			const std::string no_temporary = "Failed to create a temporary file";
			if(e.what().compare(0, no_temporary.size(), no_temporary) == 0)
				throw Lumerin::Exception("Error: couldn't open output file '" + path + "' for writing.");
			throw Lumerin::Exception("Write to '" + path + "' failed.");
		}
		return;
	}

	std::ofstream file(path, std::ios::binary | std::ios::out | std::ios::trunc);
	if(!file)
		throw Lumerin::Exception("Error: couldn't open output file '" + path + "' for writing.");
	file.write(reinterpret_cast<const char*>(header), HEADER_SIZE);
	file.write(reinterpret_cast<const char*>(cells), std::streamsize(cell_bytes_used));
	// Closing flushes the buffered data, so the single check below covers both writes and the
	// flush.
	file.close();
	if(file.fail())
		throw Lumerin::Exception("Write to '" + path + "' failed.");
}

// Any exception thrown before the commit at the end leaves the sampler and the histogram as they
// were.
void Histogram::readStateFile(const std::string& path, SobolSequence& sampler)
{
	std::ifstream file(path, std::ios::binary | std::ios::in);
	if(!file)
		throw Lumerin::Exception("Error: couldn't open output file '" + path + "' for reading.");
	const std::string read_failed = "Read from '" + path + "' failed.";

	unsigned char header[HEADER_SIZE];
	// Fills header[begin, end) from the current stream position, so the calls must follow each
	// other without gaps: 0-4, 4-8, 8-29, 29-61.
	auto readHeader = [&](size_t begin, size_t end) {
		if(!file.read(reinterpret_cast<char*>(header + begin), std::streamsize(end - begin)))
			throw Lumerin::Exception(read_failed);
	};

	// The magic is read alone so that a short foreign file is reported as the wrong type, not as a
	// failed read.
	readHeader(0, 4);
	if(getU32(header) != STATE_FILE_MAGIC)
		throw Lumerin::Exception("Error: file is not a Nebulith state file.");

	readHeader(4, 8);
	const uint32_t version = getU32(header + 4);
	if(version != STATE_FILE_VERSION)
		throw Lumerin::Exception("Error: Incompatible Nebulith state file version, file version is " +
			std::to_string(version) + ".");

	readHeader(8, 29);
	const uint32_t file_width = getU32(header + 8);
	const uint32_t file_height = getU32(header + 12);
	const uint32_t file_border = getU32(header + 16);
	const uint32_t file_aa_level = getU32(header + 20);
	const uint32_t file_layers = getU32(header + 24);
	if(header[28] != 0)
		throw Lumerin::Exception("Error: Cannot restore file with ultra quality, no longer supported.");

	if(file_width != width || file_height != height || file_border != border || file_aa_level != aa_level ||
		file_layers != layers)
		throw Lumerin::Exception("Error: State file dimensions (" + std::to_string(file_width) + "x" +
			std::to_string(file_height) + ", AA level " + std::to_string(file_aa_level) + ", " +
			std::to_string(file_layers) + " layer(s)  with " + "high quality" + ") don't match current parameters.");
	// The counts agree by now, so this refuses a histogram that does not itself have exactly one
	// layer.
	if(file_layers != 1)
		throw Lumerin::Exception(layersRefusal(file_layers));
	if(!cells)
		throw Lumerin::Exception("Error: There is no render to restore into.");

	readHeader(29, HEADER_SIZE);

	// The file must hold exactly the header and the cells; a short or overlong file is refused before anything
	// of the render changes.
	const uint64_t cell_bytes_expected = uint64_t(numAddressedCells()) * sizeof(HistogramCell);
	// With 5000 addressed cells of 16 bytes this is 61 + 80000 = 80061.
	const uint64_t expected_size = HEADER_SIZE + cell_bytes_expected;
	file.seekg(0, std::ios::end);
	// tellg gives -1 on failure, which must be caught before the unsigned cast below turns it into
	// a huge size.
	const std::streamoff actual_size = file.tellg();
	if(actual_size < 0)
		throw Lumerin::Exception(read_failed);
	if(uint64_t(actual_size) != expected_size)
		throw Lumerin::Exception("Error: State file '" + path + "' is truncated or corrupt: it has " +
			std::to_string(actual_size) + " bytes, " + std::to_string(expected_size) + " expected.");
	// Measuring left the position at the end; go back to the first cell.
	file.seekg(std::streamoff(HEADER_SIZE), std::ios::beg);

	// Briefly doubles the memory for the cells, but a read that fails halfway cannot leave the
	// histogram partly overwritten.
	std::vector<HistogramCell> restored;
	try
	{
		restored.resize(numAddressedCells());
	}
	catch(const std::bad_alloc&)
	{
		throw Lumerin::Exception("Error: Not enough memory to read '" + path + "'.");
	}
	if(!file.read(reinterpret_cast<char*>(restored.data()), std::streamsize(cell_bytes_expected)))
		throw Lumerin::Exception(read_failed);

	// Everything is read: commit.
	sampler.setNextBlock(getU64(header + 29));
	// Relaxed stores give other threads no ordering with the cells copied below.
	num_iterations.store(getF64(header + 37), std::memory_order_relaxed);
	num_plotted.store(getF64(header + 45), std::memory_order_relaxed);
	carried_value = getF64(header + 53);
	// Replaces the accumulated cells and does not add to them. The size matches restored, as both
	// come from numAddressedCells().
	std::memcpy(static_cast<void*>(cells), restored.data(), size_t(cell_bytes_expected));
}
