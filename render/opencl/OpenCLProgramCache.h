#pragma once

#include "render/opencl/OpenCLContext.h"
#include "render/opencl/OpenCLProgram.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/Mutex.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// Built programs by source, options and platform: from memory, from device binaries an earlier run stored under
/// <cache folder>/program_cache, or built from source (whose binaries are then stored).
///
/// A stored file is a header (magic, format version, key, device hash, binary length, checksum of the binary, the
/// device's driver version) followed by the binary. A file is only handed to the driver when it is a regular file
/// of this user that group and others cannot write and its header matches; anything else is rebuilt from source
/// and replaced.
class OpenCLProgramCache : public ThreadSafeRefCounted
{
public:
	OpenCLProgramCache();
	~OpenCLProgramCache();

	/// The program and whether it came from memory or disk (false: built from source). Source build failures throw
	/// OpenCLProgram::buildFromSource's exceptions with build_log_out filled.
	OpenCLProgramRef getProgram(const std::string& cache_dir, const std::string& source, OpenCLContextRef context,
		const std::vector<OpenCLDeviceRef>& devices, const std::string& options, std::string& build_log_out,
		bool& cached_out);

	/// XXH64 (seed 1) of source, options, the first device's platform version and the format number 3.
	static uint64_t computeKey(const std::string& source, const std::string& options, const std::string& platform_version);
	/// XXH64 (seed 1) of vendor name, "_" and device name.
	static uint64_t deviceHash(const OpenCLDevice& device);
	/// <cache_dir>/program_cache/<hex(key >> 58)>/<hex(key)>_<hex(device hash)>
	static std::string binaryPath(const std::string& cache_dir, uint64_t key, uint64_t device_hash);

	/// $XDG_CACHE_HOME/Nebulith, with ~/.cache when the variable is unset or not an absolute path.
	static std::string defaultCacheFolder();

	/// The header a stored binary starts with.
	static std::string makeHeader(uint64_t key, uint64_t device_hash, const std::string& driver_version,
		const std::vector<uint8_t>& binary);

	static const uint32_t FORMAT_VERSION = 1;

private:
	/// The binary stored for the device, or false when the file is absent (silently) or unfit (with the reason in
	/// `problem`).
	static bool readBinary(const std::string& path, uint64_t key, uint64_t device_hash, const std::string& driver_version,
		std::vector<uint8_t>& binary_out, std::string& problem);

	Mutex lock;
	std::map<uint64_t, OpenCLProgramRef> programs;
};

typedef Reference<OpenCLProgramCache> OpenCLProgramCacheRef;

/// The device's CL_DRIVER_VERSION text. Throws Lumerin::Exception.
std::string openCLDriverVersion(const OpenCLDevice& device);
