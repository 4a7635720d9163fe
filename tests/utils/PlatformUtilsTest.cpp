/*
 * Checks the platform helpers against what Linux itself reports: error texts, processor details,
 * data and temporary folders, the executable's path and the processor count. Expected values come
 * from fixed strings, /proc/cpuinfo or direct system calls. Several tests change state shared by
 * the whole process, namely environment variables and processor affinity, and put it back before
 * they end. Folder tests work mostly inside a scoped temporary directory and steer the helpers
 * there through XDG_DATA_HOME and TMPDIR.
 */
#include "utils/PlatformUtils.h"

#include "utils/FileUtils.h"
#include "ScopedTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>

using PlatformUtils::PlatformUtilsExcep;

namespace
{

bool isDirectory(const std::string& path)
{
	// stat follows links, so a link to a directory counts as one; a path that cannot be examined
	// gives false.
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string trim(const std::string& s)
{
	const size_t b = s.find_first_not_of(" \t");
	if(b == std::string::npos)
		return "";
	// For " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
	return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The first processor's "key : value" lines of /proc/cpuinfo.
std::map<std::string, std::string> firstProcessorInfo()
{
	std::map<std::string, std::string> info;
	std::ifstream f("/proc/cpuinfo");
	std::string line;
	// A blank line ends each processor's block, so reading stops after the first one. If the file
	// cannot be opened the map stays empty.
	while(std::getline(f, line) && !line.empty())
	{
		// Splitting at the first colon leaves any later colon in the value.
		const size_t colon = line.find(':');
		if(colon != std::string::npos)
			info[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
	}
	return info;
}

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard
{
public:
	// Being a destructor, this also runs when a failed ASSERT leaves the test early.
	~EnvironmentGuard()
	{
		for(const auto& kv : saved)
		{
			if(kv.second.first)
				setenv(kv.first.c_str(), kv.second.second.c_str(), 1);
			else
				unsetenv(kv.first.c_str());
		}
	}
	void set(const std::string& name, const char* value)
	{
		// Only the first call for a name records the old value; a later one would save a value the
		// test itself had set.
		if(!saved.count(name))
		{
			const char* old = getenv(name.c_str());
			// The text is copied because the pointer from getenv may not survive the setenv below.
			saved[name] = {old != nullptr, old ? old : ""};
		}
		if(value)
			setenv(name.c_str(), value, 1);
		else
			unsetenv(name.c_str());
	}

private:
	// The bool tells a variable that was unset from one that was set to an empty string.
	std::map<std::string, std::pair<bool, std::string>> saved;
};

} // namespace

TEST(PlatformUtilsTest, ErrorStrings)
{
	struct Case { int code; const char* text; };
	const Case cases[] = {
		{2, "No such file or directory (code 2)"},
		{13, "Permission denied (code 13)"},
		{99999, "[Unknown (error code=99999)]"},
		{-5, "[Unknown (error code=-5)]"},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.text, PlatformUtils::getErrorStringForCode(c.code));

	errno = EEXIST;
	EXPECT_EQ("File exists (code 17)", PlatformUtils::getLastErrorString());
}

TEST(PlatformUtilsTest, CPUInfoMatchesKernel)
{
	PlatformUtils::CPUInfo info;
	PlatformUtils::getCPUInfo(info);
	std::map<std::string, std::string> kernel = firstProcessorInfo();
	// Stops here if nothing was read, since the lookups below would quietly insert empty strings
	// for missing keys.
	ASSERT_TRUE(kernel.count("vendor_id"));

	EXPECT_EQ(kernel["vendor_id"], info.vendor);
	EXPECT_EQ(kernel["model name"], trim(info.brand));
	EXPECT_EQ(kernel["cpu family"], std::to_string(info.family));
	EXPECT_EQ(kernel["model"], std::to_string(info.model));
	EXPECT_EQ(kernel["stepping"], std::to_string(info.stepping));

	std::set<std::string> flags;
	std::istringstream ss(kernel["flags"]);
	for(std::string flag; ss >> flag;)
		flags.insert(flag);
	// The kernel lists SSE3 under the name "pni".
	const std::pair<const char*, bool> expected_flags[] = {
		{"mmx", info.mmx}, {"sse", info.sse1}, {"sse2", info.sse2},
		{"pni", info.sse3}, {"sse4_1", info.sse4_1}, {"sse4_2", info.sse4_2},
	};
	// Compares both ways: a flag the kernel does not list must be reported as false. Whole words
	// are matched, so "sse2" does not count as "sse".
	for(const auto& f : expected_flags)
		EXPECT_EQ(flags.count(f.first) == 1, f.second) << f.first;
}

TEST(PlatformUtilsTest, AppDataPath)
{
	EnvironmentGuard env;
	env.set("HOME", "/home/someone");

	struct Case { const char* xdg; const char* expected; };
	const Case cases[] = {
		{"/data/xdg", "/data/xdg"},
		{nullptr, "/home/someone/.local/share"},
		{"", "/home/someone/.local/share"},
		{"relative/xdg", "/home/someone/.local/share"}, // Relative paths are ignored.
	};
	for(const Case& c : cases)
	{
		env.set("XDG_DATA_HOME", c.xdg);
		EXPECT_EQ(c.expected, PlatformUtils::getAppDataPath()) << (c.xdg ? c.xdg : "(unset)");
	}

	env.set("XDG_DATA_HOME", nullptr);
	env.set("HOME", nullptr);
	try
	{
		PlatformUtils::getAppDataPath();
		FAIL();
	}
	catch(PlatformUtilsExcep& e)
	{
		EXPECT_EQ("Failed to find the application-data folder: neither XDG_DATA_HOME nor HOME is an absolute path.", e.what());
	}
}

TEST(PlatformUtilsTest, AppDataDirectoryIsCreatedOnce)
{
	ScopedTempDir tmp;
	EnvironmentGuard env;
	// The data folder itself is missing too, as on a fresh account.
	const std::string base = tmp.sub("home/.local/share");
	env.set("XDG_DATA_HOME", base.c_str());

	const std::string dir = PlatformUtils::getAppDataDirectory("Nebulith");
	EXPECT_EQ(base + "/Nebulith", dir);
	ASSERT_TRUE(isDirectory(dir));
	// The temporary stream closes at the end of this statement, so the text is on disk before it
	// is read back.
	std::ofstream(dir + "/log.txt") << "kept";

	EXPECT_EQ(dir, PlatformUtils::getAppDataDirectory("Nebulith"));
	EXPECT_EQ(dir, PlatformUtils::getOrCreateAppDataDirectory("Nebulith"));
	std::ifstream f(dir + "/log.txt");
	std::string kept;
	f >> kept;
	EXPECT_EQ("kept", kept);
}

TEST(PlatformUtilsTest, AppDataDirectoryFallback)
{
	ScopedTempDir tmp;
	EnvironmentGuard env;
	// A data folder below a regular file can never be made.
	std::ofstream(tmp.sub("file")) << "x";
	env.set("XDG_DATA_HOME", tmp.sub("file/share").c_str());

	try
	{
		PlatformUtils::getOrCreateAppDataDirectory("Nebulith");
		FAIL();
	}
	catch(PlatformUtilsExcep& e)
	{
		// The message names the parent folder, not the one for Nebulith, because the parent is the
		// first that cannot be made.
		EXPECT_EQ("Failed to create directory '" + tmp.sub("file/share") + "': Not a directory (code 20)", e.what());
	}

	env.set("TMPDIR", tmp.path.c_str());
	const std::string user_dir = tmp.sub("nebulith-" + std::to_string(getuid()));
	// Unlike the call above, this one does not throw: it falls back to a path below the per-user
	// temporary folder.
	EXPECT_EQ(user_dir + "/dummy_appdata", PlatformUtils::getAppDataDirectory("Nebulith"));
	EXPECT_TRUE(isDirectory(user_dir));
	// Only the per-user folder is created; the returned path itself does not exist yet.
	EXPECT_FALSE(isDirectory(user_dir + "/dummy_appdata"));

	env.set("TMPDIR", nullptr);
	EXPECT_EQ("/tmp/nebulith-" + std::to_string(getuid()) + "/dummy_appdata", PlatformUtils::getAppDataDirectory("Nebulith"));
}

TEST(PlatformUtilsTest, FallbackRefusesAFolderOthersCanReach)
{
	ScopedTempDir tmp;
	EnvironmentGuard env;
	env.set("TMPDIR", tmp.path.c_str());

	// A folder of the per-user name that others may write into (or a link) is not used.
	const std::string user_dir = tmp.sub("nebulith-" + std::to_string(getuid()));
	ASSERT_EQ(0, mkdir(user_dir.c_str(), 0777));
	// mkdir's mode is cut by the umask, for example 0777 to 0755 under 022, so chmod is needed to
	// really open the folder to others.
	ASSERT_EQ(0, chmod(user_dir.c_str(), 0777));
	const std::string dir = PlatformUtils::getPrivateTempDirectory();
	EXPECT_NE(user_dir, dir);
	struct stat st;
	// lstat does not follow links, so the check below fails if the returned path is itself a link.
	ASSERT_EQ(0, lstat(dir.c_str(), &st));
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// 077 covers the group and other bits: 0700 leaves 0, while 0750 would leave 050.
	EXPECT_EQ(0u, st.st_mode & 077);

	// The name must be free before the link can take it; if this fails, so does the symlink
	// assertion.
	rmdir(user_dir.c_str());
	ASSERT_EQ(0, symlink(tmp.path.c_str(), user_dir.c_str()));
	EXPECT_NE(user_dir, PlatformUtils::getPrivateTempDirectory());
}

TEST(PlatformUtilsTest, ExecutablePath)
{
	const std::string path = PlatformUtils::getExecutablePath();
	ASSERT_FALSE(path.empty());
	EXPECT_EQ('/', path[0]);
	// Ties the test to the name of the test binary, so renaming that binary means changing this
	// string.
	EXPECT_EQ("utils_tests", FileUtils::getFilename(path));
}

TEST(PlatformUtilsTest, ProcessorCountFollowsAffinity)
{
	EXPECT_GE(PlatformUtils::getNumActiveProcessors(), 1u);

	cpu_set_t old_set;
	ASSERT_EQ(0, sched_getaffinity(0, sizeof(old_set), &old_set));
	cpu_set_t one;
	CPU_ZERO(&one);
	// Takes the first processor this thread may already use, as processor 0 need not be among
	// them.
	for(int i = 0; i < CPU_SETSIZE; ++i)
		if(CPU_ISSET(i, &old_set))
		{
			CPU_SET(i, &one);
			break;
		}
	ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
	const unsigned int n = PlatformUtils::getNumActiveProcessors();
	// Restored before the result is checked, so later tests do not stay pinned to one processor.
	sched_setaffinity(0, sizeof(old_set), &old_set);
	EXPECT_EQ(1u, n);
}
