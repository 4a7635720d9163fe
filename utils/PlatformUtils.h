#pragma once

#include <cstdint>
#include <string>

/// Operating-system queries: processor identity, per-user data folder, executable path, error texts.
namespace PlatformUtils
{

/// Failure of a platform query.
class PlatformUtilsExcep
{
public:
	explicit PlatformUtilsExcep(const std::string& message) : msg(message) {}
	const std::string& what() const { return msg; }

private:
	std::string msg;
};

/// The processor's identity and instruction-set flags, as reported by CPUID.
struct CPUInfo
{
	char vendor[13];  // Function 0, registers b, d, c; zero-terminated.
	bool mmx, sse1, sse2;  // Function 1, register d, bits 23, 25, 26.
	bool sse3, sse4_1, sse4_2;  // Function 1, register c, bits 0, 19, 20.
	uint32_t stepping;
	uint32_t model;  // With the extended model folded in for family fields 6 and 15.
	uint32_t family;  // With the extended family added for family field 15.
	char brand[49];  // Extended functions 0x80000002 to 0x80000004; zero-terminated.
};

/// Fills the description by CPUID. Throws PlatformUtilsExcep when the needed functions are missing.
void getCPUInfo(CPUInfo& info);

/// The per-user data folder: $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share.
/// Throws PlatformUtilsExcep when neither gives a folder.
std::string getAppDataPath();

/// The data folder joined with the application name; the folder (and a missing data folder above it) is
/// created when missing. Throws PlatformUtilsExcep.
std::string getOrCreateAppDataDirectory(const std::string& app_name);

/// As getOrCreateAppDataDirectory, but never fails: when no folder can be found or made it returns the folder
/// "dummy_appdata" in the system's temporary folder (not created).
std::string getAppDataDirectory(const std::string& app_name);

/// A folder under the temporary folder that belongs to this user alone (made when missing).
std::string getPrivateTempDirectory();

/// $TMPDIR when set to an absolute path, else "/tmp".
std::string getTempDirectory();

/// The full path of the running executable. Throws PlatformUtilsExcep.
std::string getExecutablePath();

/// The system's text for an errno value followed by " (code N)"; "[Unknown (error code=N)]" for unknown codes.
std::string getErrorStringForCode(int error_code);

/// getErrorStringForCode of the calling thread's errno.
std::string getLastErrorString();

/// The number of processors this process may run on (at least 1).
unsigned int getNumActiveProcessors();

} // namespace PlatformUtils
