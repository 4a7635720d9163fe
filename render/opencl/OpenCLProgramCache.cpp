/*
 * Supplies built OpenCL programs, looking first in memory, then in one file per device, and
 * compiling the source last. getProgram drives this: computeKey identifies the program, binaryPath
 * places its files, and readBinary accepts a file only if it fits the layout written by
 * makeHeader. An unusable file leads to a warning and a compile, while a compile error reaches the
 * caller. The lock covers only the accesses to the programs map, so two threads may build the same
 * program at once, and the later one replaces the entry.
 */
#include "render/opencl/OpenCLProgramCache.h"

#include "render/opencl/OpenCLErrors.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/Lock.h"
#include "utils/StringUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace
{

// Has no terminating zero, so it is handled with sizeof and memcmp.
const char MAGIC[8] = { 'N', 'B', 'L', 'C', 'L', 'B', 'I', 'N' };

// Writes the low byte first on any host: 0x0102 becomes 02 01 00 00.
void putU32(std::string& s, uint32_t v)
{
	for(int i = 0; i < 4; ++i)
		s.push_back(char((v >> (8 * i)) & 0xFF));
}

void putU64(std::string& s, uint64_t v)
{
	for(int i = 0; i < 8; ++i)
		s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The inverse of putU64; eight bytes must be readable at p.
uint64_t getU64(const uint8_t* p)
{
	uint64_t v = 0;
	for(int i = 7; i >= 0; --i)
		v = (v << 8) | p[i];
	return v;
}

// A private folder: made 0700 when missing; an existing folder is left as it is.
void createPrivateFolder(const std::string& path)
{
	// mkdir makes only the last level, so the parent has to exist already.
	if(::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		throw FileUtils::FileUtilsExcep("Failed to create directory '" + path + "': " + std::strerror(errno));
}

} // namespace

std::string openCLDriverVersion(const OpenCLDevice& device)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	if(!runtime)
		throw Lumerin::Exception("OpenCL is not available.");
	char text[1024];
	size_t size = 0;
	// A version text longer than the buffer makes the query fail, which throws instead of cutting
	// the text.
	const cl_int result = runtime->clGetDeviceInfo(device.opencl_device_id, CL_DRIVER_VERSION, sizeof(text), text, &size);
	if(result != CL_SUCCESS)
		throw Lumerin::Exception("clGetDeviceInfo failed: " + openCLErrorString(result));
	size_t len = 0;
	while(len < size && len < sizeof(text) && text[len] != 0)
		++len;
	return std::string(text, len);
}

OpenCLProgramCache::OpenCLProgramCache() {}

OpenCLProgramCache::~OpenCLProgramCache() {}

// A change to the source, the options or the platform version gives a new key, so older files are
// simply not found. The driver version is left out: it is checked in the file header, and a file
// from another driver is overwritten under the same name.
uint64_t OpenCLProgramCache::computeKey(const std::string& source, const std::string& options, const std::string& platform_version)
{
	XXH64_state_t* state = XXH64_createState();
	XXH64_reset(state, 1);
	XXH64_update(state, source.data(), source.size());
	XXH64_update(state, options.data(), options.size());
	XXH64_update(state, platform_version.data(), platform_version.size());
	// Hashed as explicit bytes, so the key does not depend on the host's byte order. Changing them
	// abandons all earlier entries.
	const uint8_t version[4] = { 3, 0, 0, 0 };
	XXH64_update(state, version, 4);
	const uint64_t key = XXH64_digest(state);
	XXH64_freeState(state);
	return key;
}

// Built from names alone, so two identical cards share one hash and one file.
uint64_t OpenCLProgramCache::deviceHash(const OpenCLDevice& device)
{
	const std::string s = device.vendor_name + "_" + device.device_name;
	return XXH64(s.data(), s.size(), 1);
}

std::string OpenCLProgramCache::binaryPath(const std::string& cache_dir, uint64_t key, uint64_t device_hash)
{
	// The shift keeps the top 6 bits of the key, which spreads the files over at most 64
	// subfolders.
	return cache_dir + "/program_cache/" + toHexString(key >> 58) + "/" + toHexString(key) + "_" + toHexString(device_hash);
}

std::string OpenCLProgramCache::defaultCacheFolder()
{
	const char* xdg = std::getenv("XDG_CACHE_HOME");
	std::string base;
	// An empty or relative value is ignored and HOME is tried instead. Nothing is created here.
	if(xdg && xdg[0] == '/')
		base = xdg;
	else
	{
		const char* home = std::getenv("HOME");
		if(!home || home[0] != '/')
			throw Lumerin::Exception("Failed to find the cache folder: neither XDG_CACHE_HOME nor HOME is an absolute path.");
		base = std::string(home) + "/.cache";
	}
	return base + "/Nebulith";
}

// Offsets: magic 0, format version 8, driver length 12, key 16, device hash 24, binary length 32,
// checksum 40, driver text 48, then the binary. readBinary uses the same numbers, so both must
// change together.
std::string OpenCLProgramCache::makeHeader(uint64_t key, uint64_t device_hash, const std::string& driver_version,
	const std::vector<uint8_t>& binary)
{
	std::string h(MAGIC, sizeof(MAGIC));
	putU32(h, FORMAT_VERSION);
	putU32(h, uint32_t(driver_version.size()));
	putU64(h, key);
	putU64(h, device_hash);
	putU64(h, binary.size());
	putU64(h, XXH64(binary.data(), binary.size(), 1));
	h += driver_version;
	return h;
}

// False with an empty problem means that there is no file; false with a text means that a file
// exists but cannot be used. binary_out is written only on success.
bool OpenCLProgramCache::readBinary(const std::string& path, uint64_t key, uint64_t device_hash,
	const std::string& driver_version, std::vector<uint8_t>& binary_out, std::string& problem)
{
	struct stat st;
	if(::lstat(path.c_str(), &st) != 0)
		return false; // absent
	// O_NOFOLLOW: a link planted under the name is never read; fstat checks the file actually opened.
	const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
	if(fd < 0)
	{
		problem = "cached binary '" + path + "' could not be opened: " + std::strerror(errno);
		return false;
	}
	std::string data;
	// A pipe under this name gets this far because O_NONBLOCK keeps open from waiting for a
	// writer; it is refused here.
	if(::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		problem = "cached binary '" + path + "' is not a regular file.";
	else if(st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)))
		problem = "cached binary '" + path + "' is not a private file of this user.";
	else
	{
		data.resize(size_t(st.st_size));
		size_t done = 0;
		while(done < data.size())
		{
			// read may deliver less than asked, so it is repeated. An error or an early end of
			// file leaves done short, which is reported below.
			const ssize_t r = ::read(fd, &data[done], data.size() - done);
			if(r <= 0)
				break;
			done += size_t(r);
		}
		if(done != data.size())
			problem = "cached binary '" + path + "' could not be read.";
	}
	::close(fd);
	if(!problem.empty())
		return false;

	if(data.empty())
	{
		problem = "cached binary had size 0.";
		return false;
	}
	// 8 + 4 + 4 + 32 = 48 bytes before the driver text.
	const size_t fixed = sizeof(MAGIC) + 4 + 4 + 8 * 4;
	const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
	// The size is tested first, so that the fixed fields can be read without running past the
	// data.
	if(data.size() < fixed || std::memcmp(d, MAGIC, sizeof(MAGIC)) != 0)
	{
		problem = "cached binary '" + path + "' has no valid header.";
		return false;
	}
	// Reads eight bytes and keeps the low four; even the read at offset 12 ends inside the 48-byte
	// header.
	const uint32_t version = uint32_t(getU64(d + 8) & 0xFFFFFFFFu);
	const uint32_t driver_len = uint32_t(getU64(d + 12) & 0xFFFFFFFFu);
	const uint64_t file_key = getU64(d + 16);
	const uint64_t file_device = getU64(d + 24);
	const uint64_t length = getU64(d + 32);
	const uint64_t checksum = getU64(d + 40);
	if(version != FORMAT_VERSION || file_key != key || file_device != device_hash)
	{
		problem = "cached binary '" + path + "' belongs to another program or format.";
		return false;
	}
	// The first test keeps the unsigned subtraction in the second from wrapping. In a 100-byte
	// file 52 bytes follow the fixed part: a driver length of 10 requires a binary length of 42,
	// and one of 60 is refused at once.
	if(uint64_t(driver_len) > data.size() - fixed || length != data.size() - fixed - driver_len)
	{
		problem = "cached binary '" + path + "' has the wrong length.";
		return false;
	}
	if(data.compare(fixed, driver_len, driver_version) != 0 || driver_len != driver_version.size())
	{
		problem = "cached binary '" + path + "' was made by another driver version.";
		return false;
	}
	const uint8_t* binary = d + fixed + driver_len;
	if(length == 0)
	{
		problem = "cached binary had size 0.";
		return false;
	}
	// Covers the binary only; the header fields have been compared one by one above.
	if(XXH64(binary, size_t(length), 1) != checksum)
	{
		problem = "cached binary '" + path + "' fails its checksum.";
		return false;
	}
	binary_out.assign(binary, binary + length);
	return true;
}

// cached_out is true for a program from memory or from files and false after a compile; it is not
// set when an exception leaves the method.
OpenCLProgramRef OpenCLProgramCache::getProgram(const std::string& cache_dir, const std::string& source,
	OpenCLContextRef context, const std::vector<OpenCLDeviceRef>& devices, const std::string& options,
	std::string& build_log_out, bool& cached_out)
{
	if(devices.empty())
		throw Lumerin::Exception("No device to build the OpenCL program for.");
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	const std::string platform_version = devices[0]->platform ? devices[0]->platform->version : std::string();
	const uint64_t key = computeKey(source, options, platform_version);
	{
		// Held for the lookup only, so a slow build does not block other callers.
		Lock l(lock);
		const auto found = programs.find(key);
		if(found != programs.end())
		{
			cached_out = true;
			return found->second;
		}
	}

	// Declared outside the try block because the saving step below uses the versions again.
	std::vector<std::string> driver_versions;
	try
	{
		for(const OpenCLDeviceRef& d : devices)
			driver_versions.push_back(openCLDriverVersion(*d));

		std::vector<std::vector<uint8_t>> binaries(devices.size());
		bool all_found = true;
		// One program is created for all devices together, so a single missing file ends the
		// search and leads to a compile.
		for(size_t i = 0; i < devices.size() && all_found; ++i)
		{
			const std::string path = binaryPath(cache_dir, key, deviceHash(*devices[i]));
			std::string problem;
			all_found = readBinary(path, key, deviceHash(*devices[i]), driver_versions[i], binaries[i], problem);
			// A missing file is normal on a first run and gives no warning.
			if(!all_found && !problem.empty())
				throw Lumerin::Exception(problem);
		}
		if(all_found)
		{
			std::vector<cl_device_id> ids;
			std::vector<size_t> lengths;
			std::vector<const unsigned char*> pointers;
			for(size_t i = 0; i < devices.size(); ++i)
			{
				ids.push_back(devices[i]->opencl_device_id);
				lengths.push_back(binaries[i].size());
				pointers.push_back(binaries[i].data());
			}
			cl_int error = CL_SUCCESS;
			cl_program p = runtime->clCreateProgramWithBinary(context->context, cl_uint(ids.size()), ids.data(),
				lengths.data(), pointers.data(), nullptr, &error);
			if(error != CL_SUCCESS)
			{
				// No OpenCLProgram owns the handle yet, so it is released by hand; after the
				// wrapping below, the reference does that.
				if(p)
					runtime->clReleaseProgram(p);
				throw Lumerin::Exception("clCreateProgramWithBinary failed: " + openCLErrorString(error));
			}
			OpenCLProgramRef program = new OpenCLProgram(p, context);
			// A program created from binaries must still be built before kernels can be made from
			// it.
			const cl_int built = runtime->clBuildProgram(p, cl_uint(ids.size()), ids.data(), options.c_str(), nullptr, nullptr);
			if(built != CL_SUCCESS)
				throw Lumerin::Exception("clBuildProgram failed: " + openCLErrorString(built));
			Lock l(lock);
			programs[key] = program;
			cached_out = true;
			return program;
		}
	}
	catch(const Lumerin::Exception& e)
	{
		consolePrint("Warning: failed building OpenCL program from cache: " + e.what());
	}

	// Stands outside the try blocks, so a compile error is thrown to the caller with its log.
	OpenCLProgramRef program = OpenCLProgram::buildFromSource(source, context, devices, options, build_log_out);

	try
	{
		std::vector<OpenCLProgramBinary> binaries;
		OpenCLProgram::getBinaries(*program, binaries);
		for(const OpenCLProgramBinary& b : binaries)
		{
			// A device without a binary gets no file, so a later run compiles again.
			if(b.binary.empty())
				continue;
			// The size of the list means no match. Devices are matched by id because the program
			// may list them in another order.
			size_t match = devices.size();
			for(size_t i = 0; i < devices.size(); ++i)
				if(devices[i]->opencl_device_id == b.device_id)
					match = i;
			if(match == devices.size())
				throw Lumerin::Exception("Failed to find device.");
			const uint64_t device_hash = deviceHash(*devices[match]);
			const std::string path = binaryPath(cache_dir, key, device_hash);
			createPrivateFolder(cache_dir);
			createPrivateFolder(cache_dir + "/program_cache");
			createPrivateFolder(cache_dir + "/program_cache/" + toHexString(key >> 58));
			// The list is short when a version query threw above. The query is then repeated, and
			// a second failure only ends the saving.
			const std::string driver = match < driver_versions.size() ? driver_versions[match] : openCLDriverVersion(*devices[match]);
			const std::string header = makeHeader(key, device_hash, driver, b.binary);
			// A link or other non-file under the name is removed, so that the rename replaces the name itself.
			struct stat st;
			if(::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
				::unlink(path.c_str());
			// Header and binary go out in the order that readBinary expects. The mode set
			// afterwards clears the group and other write bits, which readBinary would refuse.
			FileUtils::writeEntireFileAtomically(path, { { header.data(), header.size() }, { b.binary.data(), b.binary.size() } });
			::chmod(path.c_str(), 0600);
		}
	}
	catch(const FileUtils::FileUtilsExcep& e)
	{
		consolePrint("Warning: failed saving OpenCL binaries to cache: " + e.what());
	}
	catch(const Lumerin::Exception& e)
	{
		consolePrint("Warning: failed saving OpenCL binaries to cache: " + e.what());
	}

	// Reached even when saving failed, so later calls in this process still find the program in
	// memory.
	Lock l(lock);
	programs[key] = program;
	cached_out = false;
	return program;
}
