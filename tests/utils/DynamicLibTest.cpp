#include "utils/DynamicLib.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define NEBULITH_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEBULITH_TEST_ASAN 1
#endif
#endif

namespace
{

template <class F>
std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch(Lumerin::Exception& e)
	{
		return e.what();
	}
	return "(no exception)";
}

} // namespace

TEST(DynamicLibTest, ResolvesFunctionsOfARealLibrary)
{
	DynamicLib lib;
	lib.open("libm.so.6");

	typedef double (*UnaryFunc)(double);
	UnaryFunc f = reinterpret_cast<UnaryFunc>(lib.getFuncPointer("cos"));
	ASSERT_NE(nullptr, f);
	EXPECT_EQ(std::cos(0.5), f(0.5));

	const std::string path = lib.getFullPathToLib();
	EXPECT_EQ('/', path[0]) << path;
	EXPECT_NE(std::string::npos, path.find("libm.so.6")) << path;

	EXPECT_EQ(nullptr, lib.tryGetFuncPointer("no_such_function_xyz"));
	EXPECT_EQ("Failed to get pointer to function 'no_such_function_xyz'", messageOf([&] { lib.getFuncPointer("no_such_function_xyz"); }));

	lib.close();
	lib.close(); // Nothing loaded: does nothing.
	EXPECT_EQ("No library open.", messageOf([&] { lib.tryGetFuncPointer("cos"); }));
	EXPECT_EQ("No library open.", messageOf([&] { lib.getFuncPointer("cos"); }));
}

TEST(DynamicLibTest, OpenFailure)
{
	DynamicLib lib;
	const std::string msg = messageOf([&] { lib.open("libnebulith_missing.so.9"); });
	EXPECT_EQ(0u, msg.find("Failed to open dynamic library 'libnebulith_missing.so.9': libnebulith_missing.so.9: cannot open shared object file")) << msg;
	EXPECT_EQ("No library open.", messageOf([&] { lib.getFuncPointer("cos"); }));

	DynamicLib never_opened;
	never_opened.close();
}

// A loaded library's thread-local storage is the calling thread's own. Under AddressSanitizer the main thread's first
// access is arranged so that glibc's malloc of the library's 8-byte block returns an address 16 bytes into a page:
// there the sanitizer runtime takes the allocator's chunk header for a TLS header, records a bogus range, and
// LeakSanitizer's exit scan of it crashes unless scripts/sanitize turns that guess off. Running this program under
// that script checks it.
TEST(DynamicLibTest, ThreadLocalStorageOfALoadedLibraryIsPerThread)
{
	DynamicLib lib;
	lib.open(THREAD_LOCAL_LIB);
	typedef long* (*AddressFunc)();
	const AddressFunc value_of_thread = reinterpret_cast<AddressFunc>(lib.getFuncPointer("threadLocalValue"));
#ifdef NEBULITH_TEST_ASAN
	// Small blocks of one size class come from consecutive 32-byte chunks: stop on the last one of a page.
	std::vector<void*> blocks;
	blocks.reserve(4096);
	while(blocks.size() < 4096 && (blocks.empty() || (uintptr_t)blocks.back() % 4096 != 4096 - 16))
		blocks.push_back(std::malloc(8));
#endif
	long* const mine = value_of_thread();
#ifdef NEBULITH_TEST_ASAN
	EXPECT_EQ(16u, (uintptr_t)mine % 4096) << "the TLS block did not land where the sanitizer misreads it";
	for(void* b : blocks)
		std::free(b);
#endif
	*mine = 1;
	long* theirs = nullptr;
	long their_first_value = -1;
	std::thread([&] {
		theirs = value_of_thread();
		their_first_value = *theirs;
		*theirs = 2;
	}).join();
	EXPECT_NE(mine, theirs);
	EXPECT_EQ(0, their_first_value);
	EXPECT_EQ(1, *mine);
	EXPECT_EQ(mine, value_of_thread());
}
