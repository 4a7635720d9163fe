/*
 * Checks where the JIT memory manager places code and data, which page permissions they end up
 * with, who frees them and how symbol names resolve. With own_sections set, sections are mapped at
 * chosen addresses inside one window; otherwise LLVM's own allocation is used. Sections stay
 * writable until finalizeMemory() and belong to the manager until takeSections() hands them over.
 * Failures are recorded for getFailure() instead of being thrown.
 */
#include "lang/vm/JITMemoryManager.h"

#include "lang/vm/FastMath.h"
#include "lang/vm/LLVMBuildUtils.h"
#include "lang/vm/RuntimeLibrary.h"
#include "JITTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/mman.h>

namespace
{

const uint64_t MiB = 1ull << 20;

int testExternal(int x)
{
	return x + 1;
}

/// Maps a range exactly at the address, as a stand-in for another user of it.
void* occupy(uint64_t address, uint64_t size = 4096)
{
	// MAP_FIXED_NOREPLACE makes the call fail if the range is in use, where MAP_FIXED would
	// silently replace the existing mapping. The address is still compared, since a kernel that
	// does not know the flag treats the address as a mere hint.
	void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE
		| MAP_NORESERVE, -1, 0);
	EXPECT_EQ(reinterpret_cast<void*>(address), p);
	return p;
}

/// False where the range at 2 GiB belongs to someone else, as AddressSanitizer's shadow memory.
bool defaultWindowIsFree()
{
	// Probes the whole window at once with inaccessible, unreserved pages, so the size costs no
	// memory. The mapping is removed again before the result is returned, leaving the range free
	// for the test.
	void* p = mmap(reinterpret_cast<void*>(JITMemoryManager::default_window_begin), JITMemoryManager::window_size,
		PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
	if(p == MAP_FAILED)
		return false;
	munmap(p, JITMemoryManager::window_size);
	return p == reinterpret_cast<void*>(JITMemoryManager::default_window_begin);
}

// This has to be a macro: GTEST_SKIP returns from the function it is written in, so inside a
// helper it would leave the test running.
#define SKIP_UNLESS_DEFAULT_WINDOW_IS_FREE() \
	if(!defaultWindowIsFree()) \
		GTEST_SKIP() << "the range at 2 GiB is in use in this process"

} // namespace

TEST(JITMemoryManagerTest, OwnSectionsShareOneCountOfMiBHints)
{
	SKIP_UNLESS_DEFAULT_WINDOW_IS_FREE();
	JITMemoryManager m;
	m.own_sections = true;
	uint8_t* code = m.allocateCodeSection(100, 16, 0, "text");
	uint8_t* data = m.allocateDataSection(100, 16, 1, "rodata", true);
	uint8_t* code2 = m.allocateCodeSection(100, 16, 2, "text2");
	// The hint is the window start plus the section count in MiB, with 16 MiB more for data.
	// Counts 0, 1 and 2 give 2048, 2048 + 16 + 1 = 2065, and 2050.
	EXPECT_EQ(reinterpret_cast<uint8_t*>(2048 * MiB), code);
	EXPECT_EQ(reinterpret_cast<uint8_t*>(2065 * MiB), data);
	EXPECT_EQ(reinterpret_cast<uint8_t*>(2050 * MiB), code2);
	ASSERT_EQ(3u, m.getSections().size());
	// The recorded size is the requested one, not rounded up to a page.
	EXPECT_EQ(100u, m.getSections()[0].size);
	EXPECT_EQ(JITSection::Code, m.getSections()[0].kind);
	EXPECT_EQ(JITSection::ReadOnlyData, m.getSections()[1].kind);
	EXPECT_TRUE(m.getFailure().empty());
	code[99] = 1; // writable until finalised
	data[0] = 2;
}

TEST(JITMemoryManagerTest, TakenHintMovesUpWithoutReplacingTheMapping)
{
	SKIP_UNLESS_DEFAULT_WINDOW_IS_FREE();
	void* other = occupy(2048 * MiB);
	JITMemoryManager m;
	m.own_sections = true;
	uint8_t* code = m.allocateCodeSection(3 * MiB, 16, 0, "text"); // covers the next two hints as well
	// A single occupied page at 2048 MiB is enough to push the section one MiB up; it then covers
	// 2049 up to 2052 MiB.
	EXPECT_EQ(reinterpret_cast<uint8_t*>(2049 * MiB), code);
	EXPECT_EQ("r--p", mappingPermissions(other)); // still the other mapping, not replaced
	uint8_t* code2 = m.allocateCodeSection(10, 16, 1, "text2"); // hint 2049 MiB is taken by the first section
	// The search steps past 2049, 2050 and 2051 MiB, all inside the first section, and lands at
	// its end.
	EXPECT_EQ(reinterpret_cast<uint8_t*>(2052 * MiB), code2);
	EXPECT_TRUE(m.getFailure().empty());
	munmap(other, 4096);
}

TEST(JITMemoryManagerTest, NoRoomInTheWindowIsRecordedNotThrown)
{
	JITMemoryManager m;
	m.own_sections = true;
	// One page more than the window, so no placement can succeed, whatever else is mapped.
	const uint64_t too_big = JITMemoryManager::window_size + 4096;
	EXPECT_EQ(nullptr, m.allocateSection(2048 * MiB, too_big, JITSection::Code));
	EXPECT_EQ("allocateSection(): Allocation failed.", m.getFailure());
	// MCJIT cannot take a null section: the overridden allocation hands out ordinary memory instead.
	EXPECT_NE(nullptr, m.allocateCodeSection(too_big, 16, 0, "text"));
	// The substitute memory is not listed as an own section.
	EXPECT_TRUE(m.getSections().empty());
}

TEST(JITMemoryManagerTest, WindowMovesWhenTheDefaultOneIsTaken)
{
	const bool free_here = defaultWindowIsFree();
	// If something else already holds the range, there is nothing to occupy and the test runs
	// against that mapping instead.
	void* other = free_here ? occupy(JITMemoryManager::default_window_begin, JITMemoryManager::window_size) : nullptr;
	{
		JITMemoryManager m;
		m.own_sections = true;
		uint8_t* code = m.allocateCodeSection(100, 16, 0, "text");
		uint8_t* data = m.allocateDataSection(100, 16, 1, "data", false);
		EXPECT_TRUE(m.getFailure().empty());
		const uint64_t base = m.getWindowBegin();
		EXPECT_NE(JITMemoryManager::default_window_begin, base);
		// The moved window must start on a whole MiB, and the same offsets apply in it: 0 for the
		// first code section, 16 + 1 for data with count 1.
		EXPECT_EQ(0u, base % MiB);
		EXPECT_EQ(reinterpret_cast<uint8_t*>(base), code);
		EXPECT_EQ(reinterpret_cast<uint8_t*>(base + 17 * MiB), data);
		data[99] = 1;
	}
	if(other)
		munmap(other, JITMemoryManager::window_size);
}

TEST(JITMemoryManagerTest, FinalisedOwnSectionsKeepDataNonExecutable)
{
	JITMemoryManager m;
	m.own_sections = true;
	uint8_t* code = m.allocateCodeSection(64, 16, 0, "text");
	uint8_t* ro = m.allocateDataSection(64, 16, 1, "rodata", true);
	uint8_t* rw = m.allocateDataSection(64, 16, 2, "data", false);
	// Filling the section with the x86 return opcode makes it callable from its first byte.
	std::memset(code, 0xC3, 64); // ret
	// False means success here, following LLVM's convention of returning true on error.
	EXPECT_FALSE(m.finalizeMemory());
	EXPECT_EQ("r-xp", mappingPermissions(code));
	EXPECT_EQ("r--p", mappingPermissions(ro));
	EXPECT_EQ("rw-p", mappingPermissions(rw));
	// The call is possible only after finalising, because the pages were writable but not
	// executable before.
	reinterpret_cast<void (*)()>(code)();
}

TEST(JITMemoryManagerTest, SectionsAreReleasedByTheDestructorUnlessTaken)
{
	std::vector<JITSection> taken;
	void* kept;
	uint64_t base;
	{
		JITMemoryManager m;
		m.own_sections = true;
		m.allocateCodeSection(64, 16, 0, "text");
		base = m.getWindowBegin();
		// Ownership passes to the caller, so the manager's destructor no longer unmaps this
		// section.
		taken = m.takeSections();
		kept = m.allocateCodeSection(64, 16, 1, "text"); // the count starts again; its hint is the taken section's
		// Count 0 hints at the window start, which the taken section still occupies, so the new
		// one moves up by one MiB.
		EXPECT_EQ(reinterpret_cast<void*>(base + MiB), kept);
	}
	ASSERT_EQ(1u, taken.size());
	EXPECT_EQ(reinterpret_cast<void*>(base), taken[0].address);
	EXPECT_TRUE(mappingPermissions(kept).empty());
	// Still mapped after the manager is gone, and still writable because it was never finalised.
	EXPECT_EQ("rw-p", mappingPermissions(taken[0].address));
	// Whoever took the section has to release it explicitly.
	releaseJITSection(taken[0]);
	EXPECT_TRUE(mappingPermissions(taken[0].address).empty());
}

TEST(JITMemoryManagerTest, DefaultModeUsesLLVMsSectionsOnly)
{
	JITMemoryManager m;
	uint8_t* code = m.allocateCodeSection(64, 16, 0, "text");
	uint8_t* data = m.allocateDataSection(64, 16, 1, "rodata", true);
	EXPECT_NE(nullptr, code);
	EXPECT_NE(nullptr, data);
	EXPECT_TRUE(m.getSections().empty());
	EXPECT_TRUE(m.takeSections().empty());
	EXPECT_FALSE(m.finalizeMemory());
	// Index 2 of a text such as "r-xp" is the execute flag; only that flag is compared, so the
	// test does not depend on LLVM's other permission choices.
	EXPECT_EQ('x', mappingPermissions(code)[2]);
	EXPECT_EQ('-', mappingPermissions(data)[2]);
}

TEST(JITMemoryManagerTest, SymbolsResolveThroughMapThenFixedNamesThenProcess)
{
	LLVMBuildUtils::initialiseLLVM();
	// Declared before the manager, which holds only a pointer to the map, so the map outlives it.
	SymbolMap symbols;
	symbols["testExternal"] = reinterpret_cast<void*>(&testExternal);
	symbols["sinf"] = reinterpret_cast<void*>(&testExternal); // the map wins over the fixed names
	JITMemoryManager m;
	m.symbol_map = &symbols;

	// The cases cover map entries, fixed names with and without a leading underscore, and runtime
	// functions. The cast on exp2 selects the double overload, and "_log" must yield the log
	// chosen by FastMath rather than the one from libm.
	const struct
	{
		const char* name;
		void* address;
	} cases[] = {
		{ "testExternal", reinterpret_cast<void*>(&testExternal) },
		{ "sinf", reinterpret_cast<void*>(&testExternal) },
		{ "cosf", reinterpret_cast<void*>(&::cosf) },
		{ "_cosf", reinterpret_cast<void*>(&::cosf) },
		{ "exp2", reinterpret_cast<void*>(static_cast<double (*)(double)>(&::exp2)) },
		{ "_log", reinterpret_cast<void*>(Virel::FastMath::hostExpLog().log) },
		{ "memcpy", reinterpret_cast<void*>(&::memcpy) },
		{ "tracePrintFloat", reinterpret_cast<void*>(&VirelRuntime::tracePrintFloat) },
	};
	for(const auto& c : cases)
		EXPECT_EQ(reinterpret_cast<uint64_t>(c.address), m.getSymbolAddress(c.name)) << c.name;

	// Functions of libm that are not in the fixed list come from the process.
	EXPECT_NE(0u, m.getSymbolAddress("fmodf"));
	EXPECT_NE(0u, m.getSymbolAddress("sincos"));
	EXPECT_TRUE(m.getFailure().empty());
}

TEST(JITMemoryManagerTest, UnknownSymbolIsRecordedAndYieldsZero)
{
	LLVMBuildUtils::initialiseLLVM();
	JITMemoryManager m;
	EXPECT_EQ(0u, m.getSymbolAddress("no_such_symbol_anywhere"));
	// A second failure also yields zero but does not overwrite the recorded message, so
	// getFailure() names the first missing symbol.
	EXPECT_EQ(0u, m.getSymbolAddress("_tracePrintFloat")); // no "_" form among the fixed names
	EXPECT_EQ("Internal error: failed to find symbol 'no_such_symbol_anywhere'", m.getFailure()); // the first stays
}
