/*
 * Checks a cache of compiled OpenCL programs, first its key, hash and path functions, then its
 * behaviour with real builds on a device. The device test computes the path where the cache should
 * store its binary, lets the cache fill it, then spoils that file in several ways and asks for the
 * program again. Each request that must reach the disk uses a newly made cache object, since a
 * used one would answer from memory. The steps build on each other: the bytes saved by the first
 * build are the reference for the later ones.
 */
#include "render/opencl/OpenCLProgramCache.h"

#include "../utils/ScopedTempDir.h"
#include "render/opencl/OpenCLKernel.h"
#include "render/opencl/OpenCLRuntime.h"
#include "utils/FileUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace
{

// A file that cannot be opened reads as an empty string, so callers notice it by the size.
std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Truncating keeps the permission bits of an existing file and follows a symlink, so content can
// be spoiled without changing the mode.
void writeFile(const std::string& path, const std::string& data)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << data;
}

// The first PoCL device, or null (the test is then skipped).
OpenCLDeviceRef firstDevice()
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	if(!runtime || runtime->devices.empty())
		return OpenCLDeviceRef();
	return runtime->devices[0];
}

} // namespace

TEST(OpenCLProgramCacheTest, KeysHashesAndPaths)
{
	const uint64_t k = OpenCLProgramCache::computeKey("src", "-D A=1", "OpenCL 3.0");
	// The key from the published XXH64 over the concatenated inputs.
	const std::string all = std::string("src") + "-D A=1" + "OpenCL 3.0" + std::string("\x03\0\0\0", 4);
	// The four bytes 03 00 00 00 follow the three texts, and the hash seed is 1. Their length is
	// given explicitly because a plain C string would end at the first zero byte.
	EXPECT_EQ(k, XXH64(all.data(), all.size(), 1));
	EXPECT_EQ(k, OpenCLProgramCache::computeKey("src", "-D A=1", "OpenCL 3.0"));
	for(const uint64_t other : { OpenCLProgramCache::computeKey("srd", "-D A=1", "OpenCL 3.0"),
			 OpenCLProgramCache::computeKey("src", "-D A=2", "OpenCL 3.0"), OpenCLProgramCache::computeKey("src", "-D A=1", "OpenCL 3.1") })
		EXPECT_NE(k, other);

	OpenCLDevice a, b;
	a.vendor_name = b.vendor_name = "Vendor";
	a.device_name = b.device_name = "Card";
	EXPECT_EQ(OpenCLProgramCache::deviceHash(a), OpenCLProgramCache::deviceHash(b));
	EXPECT_EQ(OpenCLProgramCache::deviceHash(a), XXH64("Vendor_Card", 11, 1));

	// The folder is the top six bits of the key (key >> 58) and the file name is the whole key in
	// hex without leading zeros, then the device hash. All ones gives folder 3F, while 0x03FF...
	// gives folder 0.
	EXPECT_EQ(OpenCLProgramCache::binaryPath("/c", 0x03FFFFFFFFFFFFFFull, 0xAB), "/c/program_cache/0/3FFFFFFFFFFFFFF_AB");
	EXPECT_EQ(OpenCLProgramCache::binaryPath("/c", ~0ull, 0), "/c/program_cache/3F/FFFFFFFFFFFFFFFF_0");
}

TEST(OpenCLProgramCacheTest, DefaultFolderFollowsXdgCacheHome)
{
	const char* old = std::getenv("XDG_CACHE_HOME");
	// Copied at once, because setenv may invalidate the pointer that getenv returned.
	const std::string saved = old ? old : "";
	setenv("XDG_CACHE_HOME", "/tmp/xdg_cache", 1);
	EXPECT_EQ(OpenCLProgramCache::defaultCacheFolder(), "/tmp/xdg_cache/Nebulith");
	// A relative path is ignored in favour of .cache under HOME.
	setenv("XDG_CACHE_HOME", "relative", 1);
	EXPECT_EQ(OpenCLProgramCache::defaultCacheFolder(), std::string(std::getenv("HOME")) + "/.cache/Nebulith");
	if(old)
		setenv("XDG_CACHE_HOME", saved.c_str(), 1);
	else
		unsetenv("XDG_CACHE_HOME");
}

// One small program through memory, disk and the rebuild of every kind of unfit file.
TEST(OpenCLProgramCacheTest, StoredBinariesAreVerifiedBeforeUse)
{
	OpenCLDeviceRef device = firstDevice();
	if(device.isNull())
		GTEST_SKIP() << "no OpenCL device";
	ScopedTempDir dir;
	const std::string cache_dir = dir.path + "/Nebulith";
	const std::string source = "__kernel void zeroKernel(__global float* b) { b[get_global_id(0)] = 0.0f; }\n";
	// The process id makes the key differ between runs, so a driver's own kernel cache is unlikely
	// to hold this program already.
	const std::string options = " -cl-mad-enable -D CACHE_TEST=" + std::to_string(::getpid());
	OpenCLContextRef context = new OpenCLContext(device->opencl_platform_id);
	const std::vector<OpenCLDeviceRef> devices{ device };
	const uint64_t key = OpenCLProgramCache::computeKey(source, options, device->platform->version);
	const std::string path = OpenCLProgramCache::binaryPath(cache_dir, key, OpenCLProgramCache::deviceHash(*device));

	std::string log;
	// Starts as true so that the first check proves getProgram cleared it.
	bool cached = true;
	{
		OpenCLProgramCacheRef cache = new OpenCLProgramCache();
		OpenCLProgramRef p = cache->getProgram(cache_dir, source, context, devices, options, log, cached);
		EXPECT_FALSE(cached);
		EXPECT_EQ(cache->getProgram(cache_dir, source, context, devices, options, log, cached).getPointer(), p.getPointer());
		EXPECT_TRUE(cached);
	}
	struct stat st;
	ASSERT_EQ(::stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	ASSERT_EQ(::stat((cache_dir + "/program_cache").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	const std::string good = readFile(path);
	ASSERT_GT(good.size(), 48u);
	EXPECT_EQ(good.compare(0, 8, "NBLCLBIN"), 0);

	// A fresh cache finds the file.
	{
		OpenCLProgramCacheRef cache = new OpenCLProgramCache();
		OpenCLProgramRef p = cache->getProgram(cache_dir, source, context, devices, options, log, cached);
		EXPECT_TRUE(cached);
		// Creating the kernel shows that the program loaded from disk is usable, not merely found.
		OpenCLKernelRef k = new OpenCLKernel(p, "zeroKernel", device->opencl_device_id);
	}

	// Each spoiled file is rebuilt from source and replaced by a good one.
	const std::string elsewhere = dir.path + "/elsewhere";
	// The link's target holds valid bytes, so only the link itself can be the reason for rejecting
	// it.
	writeFile(elsewhere, good);
	struct Spoil
	{
		const char* what;
		std::function<void()> apply;
	};
	std::string flipped = good;
	flipped[flipped.size() / 2 + 30] ^= 0x10;
	std::string header_flipped = good;
	// Byte 20 lies behind the eight-byte tag, in front of the compiled binary.
	header_flipped[20] ^= 1;
	// Each change runs just before its own request, on the good file left by the previous rebuild.
	// The last case writes valid content, leaving the mode 0620 as the only reason to refuse it.
	const std::vector<Spoil> spoils = {
		{ "flipped binary byte", [&] { writeFile(path, flipped); } },
		{ "flipped key byte", [&] { writeFile(path, header_flipped); } },
		{ "truncated", [&] { writeFile(path, good.substr(0, good.size() - 7)); } },
		{ "empty", [&] { writeFile(path, ""); } },
		{ "symlink", [&] { ::unlink(path.c_str()); ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); } },
		{ "group-writable", [&] { writeFile(path, good); ::chmod(path.c_str(), 0620); } },
	};
	for(const Spoil& s : spoils)
	{
		s.apply();
		OpenCLProgramCacheRef cache = new OpenCLProgramCache();
		cache->getProgram(cache_dir, source, context, devices, options, log, cached);
		EXPECT_FALSE(cached) << s.what;
		// lstat does not follow links, so a symlink left in place would fail the regular-file
		// check.
		ASSERT_EQ(::lstat(path.c_str(), &st), 0);
		EXPECT_TRUE(S_ISREG(st.st_mode)) << s.what;
		EXPECT_EQ(st.st_mode & 0777, 0600u) << s.what;
		const std::string now = readFile(path);
		EXPECT_EQ(now.size(), good.size()) << s.what;
	}
	EXPECT_EQ(readFile(elsewhere), good); // the link's target was not written through

	// A read-only cache folder: a warning, and the program still comes back.
	::unlink(path.c_str());
	::chmod(FileUtils::getDirectory(path).c_str(), 0500);
	{
		// With the file removed and an empty memory cache, the program must be built, and mode
		// 0500 stops other users than root from creating the new file.
		OpenCLProgramCacheRef cache = new OpenCLProgramCache();
		testing::internal::CaptureStdout();
		OpenCLProgramRef p = cache->getProgram(cache_dir, source, context, devices, options, log, cached);
		const std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_TRUE(p.nonNull());
		EXPECT_FALSE(cached);
		if(::geteuid() != 0) // root writes anyway
			EXPECT_NE(printed.find("Warning: failed saving OpenCL binaries to cache: "), std::string::npos) << printed;
	}
	::chmod(FileUtils::getDirectory(path).c_str(), 0700);
}
