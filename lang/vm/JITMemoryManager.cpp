#include "lang/vm/JITMemoryManager.h"

#include "lang/vm/FastMath.h"
#include "lang/vm/RuntimeLibrary.h"
#include "lang/vm/SinePair.h"
#include "lang/vm/SinePairing.h"
#include "lang/vm/SinhCoshPairing.h"
#include "utils/ConsolePrint.h"

#include <llvm/Support/DynamicLibrary.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

const uint64_t mebibyte = 1ull << 20;

uint64_t pageRoundedSize(uint64_t size)
{
	const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
	if(size == 0)
		return page;
	return (size + page - 1) / page * page;
}

/// Maps size bytes exactly at address, never over an existing mapping. Null when the range is taken or refused.
void* mapExactly(uint64_t address, uint64_t size)
{
	void* const want = reinterpret_cast<void*>(address);
	void* const got = mmap(want, pageRoundedSize(size), PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
	if(got == MAP_FAILED)
		return nullptr;
	if(got != want)
	{
		// A kernel without MAP_FIXED_NOREPLACE takes the address as a mere hint.
		munmap(got, pageRoundedSize(size));
		return nullptr;
	}
	return got;
}

int protectionFor(JITSection::Kind kind)
{
	switch(kind)
	{
	case JITSection::Code:
		return PROT_READ | PROT_EXEC;
	case JITSection::ReadOnlyData:
		return PROT_READ;
	case JITSection::WritableData:
		return PROT_READ | PROT_WRITE;
	}
	return PROT_READ;
}

struct FixedSymbol
{
	const char* name;
	void* address;
};

template <typename F>
void* address(F* f)
{
	return reinterpret_cast<void*>(f);
}

/// Symbols that compiled code and LLVM's code generator call by name. tracePrintFloat and the aligned allocations of
/// varrays and closures whose contents need more than malloc's alignment have no "_" form. The double sine
/// and cosine (and the sincos that the code generator forms from a pair of them, and the two-lane sine and sincos of
/// independent angles) are the interpreter's own, so that compiled code and the interpreter agree to the bit; so are
/// the sinh and cosh pair that replaces calls of the two externals and its two-lane form, and the double exp, log and pow.
const FixedSymbol* fixedSymbols()
{
	static const FixedSymbol symbols[] = {
		{ "tracePrintFloat", address(&VirelRuntime::tracePrintFloat) },
		{ "allocateAlignedVArray", address(&VirelRuntime::allocateAlignedVArray) },
		{ "allocateAlignedClosure", address(&VirelRuntime::allocateAlignedClosure) },
		{ "sinf", address(&::sinf) },
		{ "cosf", address(&::cosf) },
		{ "powf", address(&::powf) },
		{ "expf", address(&::expf) },
		{ "exp2f", address(&::exp2f) },
		{ "logf", address(&::logf) },
		{ "sin", address(&Virel::FastMath::sin) },
		{ "cos", address(&Virel::FastMath::cos) },
		{ "sincos", address(&Virel::FastMath::sincos) },
		{ SinePairing::sine_pair_symbol, address(Virel::FastMath::hostSinPair()) },
		{ SinePairing::sine_cosine_pair_symbol, address(Virel::FastMath::hostSinCosPair()) },
		{ SinhCoshPairing::pair_symbol, address(&Virel::FastMath::sinhCosh) },
		{ SinhCoshPairing::two_lane_symbol, address(Virel::FastMath::hostSinhCosh2()) },
		{ "pow", address(Virel::FastMath::hostExpLog().pow) },
		{ "exp", address(Virel::FastMath::hostExpLog().exp) },
		{ "exp2", address(static_cast<double (*)(double)>(&::exp2)) },
		{ "log", address(Virel::FastMath::hostExpLog().log) },
		{ "memcpy", address(&::memcpy) },
		{ "_sinf", address(&::sinf) },
		{ "_cosf", address(&::cosf) },
		{ "_powf", address(&::powf) },
		{ "_expf", address(&::expf) },
		{ "_exp2f", address(&::exp2f) },
		{ "_logf", address(&::logf) },
		{ "_memcpy", address(&::memcpy) },
		{ "_sin", address(&Virel::FastMath::sin) },
		{ "_cos", address(&Virel::FastMath::cos) },
		{ "_sincos", address(&Virel::FastMath::sincos) },
		{ "_virel_sin_pair", address(Virel::FastMath::hostSinPair()) },
		{ "_virel_sincos_pair", address(Virel::FastMath::hostSinCosPair()) },
		{ "_sinhCoshDouble", address(&Virel::FastMath::sinhCosh) },
		{ "_sinhCosh2Double", address(Virel::FastMath::hostSinhCosh2()) },
		{ "_pow", address(Virel::FastMath::hostExpLog().pow) },
		{ "_exp", address(Virel::FastMath::hostExpLog().exp) },
		{ "_exp2", address(static_cast<double (*)(double)>(&::exp2)) },
		{ "_log", address(Virel::FastMath::hostExpLog().log) },
		{ nullptr, nullptr }
	};
	return symbols;
}

} // namespace

void releaseJITSection(const JITSection& section)
{
	if(munmap(section.address, pageRoundedSize(section.size)) != 0)
	{
		consolePrint(std::string("Error: munmap failed: ") + std::strerror(errno));
	}
}

JITMemoryManager::JITMemoryManager()
:	llvm::SectionMemoryManager(nullptr),
	own_sections(false),
	symbol_map(nullptr),
	window_begin(default_window_begin),
	window_in_use(false)
{}

JITMemoryManager::~JITMemoryManager()
{
	for(const JITSection& section : sections)
		releaseJITSection(section);
}

uint8_t* JITMemoryManager::allocateCodeSection(uintptr_t size, unsigned alignment, unsigned section_id,
	llvm::StringRef section_name)
{
	if(!own_sections)
		return llvm::SectionMemoryManager::allocateCodeSection(size, alignment, section_id, section_name);

	// Hints are 1 MiB multiples, which satisfies every alignment that LLVM asks for.
	uint8_t* const p = allocateSection((2048 + sections.size()) * mebibyte, size, JITSection::Code);
	if(p)
		return p;
	// MCJIT aborts on a null section; hand out ordinary memory and let the recorded failure end the build.
	return llvm::SectionMemoryManager::allocateCodeSection(size, alignment, section_id, section_name);
}

uint8_t* JITMemoryManager::allocateDataSection(uintptr_t size, unsigned alignment, unsigned section_id,
	llvm::StringRef section_name, bool is_read_only)
{
	if(!own_sections)
		return llvm::SectionMemoryManager::allocateDataSection(size, alignment, section_id, section_name, is_read_only);

	uint8_t* const p = allocateSection((2064 + sections.size()) * mebibyte, size,
		is_read_only ? JITSection::ReadOnlyData : JITSection::WritableData);
	if(p)
		return p;
	return llvm::SectionMemoryManager::allocateDataSection(size, alignment, section_id, section_name, is_read_only);
}

uint8_t* JITMemoryManager::allocateSection(uint64_t hint, uint64_t size, JITSection::Kind kind)
{
	const uint64_t offset = hint >= default_window_begin ? hint - default_window_begin : 0;
	if(uint8_t* p = placeInWindow(offset, size, kind))
		return p;

	if(!window_in_use && size <= window_size)
	{
		// Let the system pick a free range of the window's size, and move the window there.
		void* const probe = mmap(nullptr, window_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		if(probe != MAP_FAILED)
		{
			munmap(probe, window_size);
			const uint64_t mebibyte_aligned = (reinterpret_cast<uint64_t>(probe) + mebibyte - 1) / mebibyte * mebibyte;
			window_begin = mebibyte_aligned;
			if(uint8_t* p = placeInWindow(offset, size, kind))
				return p;
		}
	}

	recordFailure("allocateSection(): Allocation failed.");
	return nullptr;
}

uint8_t* JITMemoryManager::placeInWindow(uint64_t offset, uint64_t size, JITSection::Kind kind)
{
	// Every pair of sections inside one window is less than 2 GiB apart.
	const uint64_t mapped_size = pageRoundedSize(size);
	const uint64_t window_end = window_begin + window_size;
	for(uint64_t a = window_begin + offset; a + mapped_size <= window_end; a += mebibyte)
	{
		void* const p = mapExactly(a, size);
		if(p)
		{
			window_in_use = true;
			sections.push_back(JITSection{ p, size, kind });
			return static_cast<uint8_t*>(p);
		}
	}
	return nullptr;
}

bool JITMemoryManager::finalizeMemory(std::string* error_message)
{
	bool failed = false;
	for(const JITSection& section : sections)
	{
		if(mprotect(section.address, pageRoundedSize(section.size), protectionFor(section.kind)) != 0)
		{
			recordFailure(std::string("mprotect failed: ") + std::strerror(errno));
			failed = true;
			continue;
		}
		if(section.kind == JITSection::Code)
		{
			char* const begin = static_cast<char*>(section.address);
			__builtin___clear_cache(begin, begin + section.size);
		}
	}

	// Memory that the base class handed out (all of it without own sections) gets its protections there.
	std::string base_error;
	if(llvm::SectionMemoryManager::finalizeMemory(&base_error))
	{
		recordFailure("finalizeMemory failed: " + base_error);
		failed = true;
	}

	if(failed && error_message)
		*error_message = failure;
	return failed;
}

uint64_t JITMemoryManager::getSymbolAddress(const std::string& name)
{
	if(symbol_map)
	{
		const auto found = symbol_map->find(name);
		if(found != symbol_map->end())
			return reinterpret_cast<uint64_t>(found->second);
	}

	for(const FixedSymbol* s = fixedSymbols(); s->name; ++s)
		if(name == s->name)
			return reinterpret_cast<uint64_t>(s->address);

	if(void* const p = llvm::sys::DynamicLibrary::SearchForAddressOfSymbol(name))
		return reinterpret_cast<uint64_t>(p);

	recordFailure("Internal error: failed to find symbol '" + name + "'");
	return 0;
}

std::vector<JITSection> JITMemoryManager::takeSections()
{
	std::vector<JITSection> taken;
	taken.swap(sections);
	return taken;
}

void JITMemoryManager::recordFailure(const std::string& message)
{
	if(failure.empty())
		failure = message;
}
