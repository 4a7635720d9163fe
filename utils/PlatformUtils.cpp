#include "utils/PlatformUtils.h"

#include "utils/FileUtils.h"
#include "utils/StringUtils.h"

#include <cerrno>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PlatformUtils
{

void getCPUInfo(CPUInfo& info)
{
	unsigned int a, b, c, d;

	const unsigned int highest = __get_cpuid_max(0, nullptr);
	if(highest < 1)
		throw PlatformUtilsExcep("CPUID highest_param error.");

	__cpuid(0, a, b, c, d);
	std::memcpy(info.vendor + 0, &b, 4);
	std::memcpy(info.vendor + 4, &d, 4);
	std::memcpy(info.vendor + 8, &c, 4);
	info.vendor[12] = 0;

	__cpuid(1, a, b, c, d);
	info.mmx = (d >> 23) & 1;
	info.sse1 = (d >> 25) & 1;
	info.sse2 = (d >> 26) & 1;
	info.sse3 = (c >> 0) & 1;
	info.sse4_1 = (c >> 19) & 1;
	info.sse4_2 = (c >> 20) & 1;

	const uint32_t family_field = (a >> 8) & 0xF;
	info.stepping = a & 0xF;
	info.model = (a >> 4) & 0xF;
	if(family_field == 6 || family_field == 15)
		info.model += ((a >> 16) & 0xF) << 4;
	info.family = family_field;
	if(family_field == 15)
		info.family += (a >> 20) & 0xFF;

	const unsigned int highest_extended = __get_cpuid_max(0x80000000, nullptr);
	if(highest_extended < 0x80000004)
		throw PlatformUtilsExcep("CPUID highest_extended_param error.");

	for(unsigned int i = 0; i < 3; ++i)
	{
		__cpuid(0x80000002 + i, a, b, c, d);
		std::memcpy(info.brand + 16 * i + 0, &a, 4);
		std::memcpy(info.brand + 16 * i + 4, &b, 4);
		std::memcpy(info.brand + 16 * i + 8, &c, 4);
		std::memcpy(info.brand + 16 * i + 12, &d, 4);
	}
	info.brand[48] = 0;
}

// The value of an environment variable when it holds an absolute path, else empty.
static std::string absolutePathFromEnv(const char* name)
{
	const char* value = std::getenv(name);
	if(!value || value[0] != '/')
		return std::string();
	return value;
}

std::string getAppDataPath()
{
	const std::string xdg = absolutePathFromEnv("XDG_DATA_HOME");
	if(!xdg.empty())
		return xdg;
	const std::string home = absolutePathFromEnv("HOME");
	if(!home.empty())
		return FileUtils::join(home, ".local/share");
	throw PlatformUtilsExcep("Failed to find the application-data folder: neither XDG_DATA_HOME nor HOME is an absolute path.");
}

// Creates every missing folder of an absolute path, private to the user as the data-folder convention asks.
static void createDirectories(const std::string& path)
{
	for(size_t pos = path.find('/', 1); ; pos = path.find('/', pos + 1))
	{
		const std::string prefix = path.substr(0, pos);
		struct stat st;
		if(!prefix.empty() && stat(prefix.c_str(), &st) != 0 && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
			throw PlatformUtilsExcep("Failed to create directory '" + prefix + "': " + getLastErrorString());
		if(pos == std::string::npos)
			break;
	}
}

std::string getOrCreateAppDataDirectory(const std::string& app_name)
{
	const std::string base = getAppDataPath();
	createDirectories(base);
	const std::string dir = FileUtils::join(base, app_name);
	try
	{
		FileUtils::createDirectoryIfMissing(dir);
	}
	catch(FileUtils::FileUtilsExcep& e)
	{
		throw PlatformUtilsExcep(e.what());
	}
	return dir;
}

std::string getAppDataDirectory(const std::string& app_name)
{
	try
	{
		return getOrCreateAppDataDirectory(app_name);
	}
	catch(PlatformUtilsExcep&)
	{
		// An absolute fallback, so that logs and caches never land in the folder the program was started from.
		return FileUtils::join(getPrivateTempDirectory(), "dummy_appdata");
	}
}

// True when path is a real folder (not a link) of this user that nobody else may enter.
static bool isPrivateDirectory(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string getPrivateTempDirectory()
{
	// The temporary folder is shared by every user: a folder that another user could have made first might hand
	// us planted caches, so the per-user folder is used only when it is provably ours.
	const std::string tmp = getTempDirectory();
	const std::string dir = FileUtils::join(tmp, "nebulith-" + uint32ToString((uint32_t)getuid()));
	if(mkdir(dir.c_str(), 0700) == 0 || isPrivateDirectory(dir))
	{
		if(isPrivateDirectory(dir))
			return dir;
	}
	std::string templ = FileUtils::join(tmp, "nebulith-XXXXXX");
	if(mkdtemp(&templ[0]) != nullptr)
		return templ;
	return dir; // Nothing can be made in the temporary folder: writes there will fail and be reported.
}

std::string getTempDirectory()
{
	const std::string tmp = absolutePathFromEnv("TMPDIR");
	return tmp.empty() ? std::string("/tmp") : tmp;
}

std::string getExecutablePath()
{
	std::vector<char> buf(1024);
	for(;;)
	{
		const ssize_t len = readlink("/proc/self/exe", buf.data(), buf.size());
		if(len < 0)
			throw PlatformUtilsExcep("Failed to read '/proc/self/exe': " + getLastErrorString());
		if((size_t)len < buf.size())
			return std::string(buf.data(), (size_t)len);
		buf.resize(buf.size() * 2); // The link may have been cut off.
	}
}

std::string getErrorStringForCode(int error_code)
{
	// strerrordesc_np is thread-safe and, unlike strerror, gives null for codes it does not know.
	const char* desc = strerrordesc_np(error_code);
	if(!desc)
		return "[Unknown (error code=" + int32ToString(error_code) + ")]";
	return std::string(desc) + " (code " + int32ToString(error_code) + ")";
}

std::string getLastErrorString()
{
	return getErrorStringForCode(errno);
}

unsigned int getNumActiveProcessors()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if(sched_getaffinity(0, sizeof(set), &set) == 0)
	{
		const int n = CPU_COUNT(&set);
		if(n > 0)
			return (unsigned int)n;
	}
	const long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? (unsigned int)n : 1;
}

} // namespace PlatformUtils
