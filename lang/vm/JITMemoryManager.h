#pragma once

#include <llvm/ExecutionEngine/SectionMemoryManager.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

/// Native addresses of the symbols that compiled code may call, by symbol name.
typedef std::unordered_map<std::string, void*> SymbolMap;

/// A memory range that the JIT memory manager reserved itself with mmap.
struct JITSection
{
	enum Kind
	{
		Code,
		ReadOnlyData,
		WritableData
	};

	void* address;
	uint64_t size; // Bytes as requested; the mapping covers whole pages.
	Kind kind;
};

/// Releases a section taken from the memory manager. A failure is reported on the console and otherwise ignored.
void releaseJITSection(const JITSection& section);

/// Memory manager and symbol resolver of the MCJIT engine.
///
/// By default the sections come from LLVM's SectionMemoryManager. With own_sections (the small code model) every section
/// is mapped at a fixed address hint: 2 GiB plus n MiB for code and 2 GiB plus 16 + n MiB for data, n counting the
/// sections made so far. A taken hint moves up in 1 MiB steps inside a 2 GiB window, so that all sections stay within
/// the 32-bit displacements of the small code model. The window starts at 2 GiB; when not even the first section fits
/// there (the range belongs to someone else, as AddressSanitizer's shadow memory), the window moves once to a free
/// range that the system picks, and the hints keep their offsets within it.
///
/// LLVM is built without exceptions, so nothing here throws: the first failure is recorded, a failed lookup yields 0 (which
/// MCJIT records as an error), and the caller throws getFailure() once the LLVM call has returned.
class JITMemoryManager : public llvm::SectionMemoryManager
{
public:
	JITMemoryManager();
	~JITMemoryManager() override;

	uint8_t* allocateCodeSection(uintptr_t size, unsigned alignment, unsigned section_id,
		llvm::StringRef section_name) override;
	uint8_t* allocateDataSection(uintptr_t size, unsigned alignment, unsigned section_id,
		llvm::StringRef section_name, bool is_read_only) override;

	/// Maps writable memory at the hint (an address in the window at 2 GiB, moved with the window), or at the first
	/// free 1 MiB step above it inside the window. Null when no place is free; the failure is then recorded.
	uint8_t* allocateSection(uint64_t hint, uint64_t size, JITSection::Kind kind);

	/// Own sections end as code: read and execute; read-only data: read; writable data: read and write.
	bool finalizeMemory(std::string* error_message = nullptr) override;

	/// The symbol map first, then the fixed names (tracePrintFloat, the C library's math functions and memcpy), then
	/// the symbols of the process. Records "Internal error: failed to find symbol '<name>'" and returns 0 when none has it.
	uint64_t getSymbolAddress(const std::string& name) override;

	/// The first failure met inside an LLVM callback; empty when there was none.
	const std::string& getFailure() const { return failure; }

	/// Hands the self-reserved sections over to the caller, who releases them (releaseJITSection) once the engine is
	/// gone. Sections not taken are released by the destructor.
	std::vector<JITSection> takeSections();

	const std::vector<JITSection>& getSections() const { return sections; }

	/// The first window of own sections, and the size of every window.
	static constexpr uint64_t default_window_begin = 2048ull << 20;
	static constexpr uint64_t window_size = 2048ull << 20;

	/// Where the window of own sections lies now.
	uint64_t getWindowBegin() const { return window_begin; }

	bool own_sections;
	const SymbolMap* symbol_map; // Not owned; may be null.

private:
	void recordFailure(const std::string& message);

	/// Finds the first free 1 MiB step from the offset in the current window.
	uint8_t* placeInWindow(uint64_t offset, uint64_t size, JITSection::Kind kind);

	std::vector<JITSection> sections;
	uint64_t window_begin;
	bool window_in_use; // Set at the first placement: from then on the window stays where it is.
	std::string failure;
};
