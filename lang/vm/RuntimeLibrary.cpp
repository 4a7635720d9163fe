/*
 * Implements the natives that compiled code calls to make, read, compare and free strings, varrays
 * and closures. Every new object gets its memory from one block allocator, which reports
 * exhaustion through a single failure routine, as the size and alignment checks do. That routine
 * jumps back to the innermost guard of the current thread, or aborts the process when there is
 * none. Strings come back with their header written, while varray and closure blocks come back
 * uninitialised.
 */
#include "lang/vm/RuntimeLibrary.h"

#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/UTF8Utils.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace VirelRuntime
{

namespace
{

const char* const FATAL_PREFIX = "Fatal error in the Virel run-time library: ";

/// The innermost runGuarded of this thread, and the failure that ended it.
thread_local std::jmp_buf* guard = nullptr;
thread_local const char* guard_failure = nullptr;

[[noreturn]] void fatal(const char* message)
{
	// Nothing here allocates: the heap may be exhausted.
	if(guard)
	{
		// Stored before the jump because longjmp carries only an int. Callers pass string
		// literals, so the pointer outlives the abandoned frames.
		guard_failure = message;
		std::longjmp(*guard, 1);
	}
	std::fprintf(stderr, "%s%s\n", FATAL_PREFIX, message);
	std::fflush(stderr);
	std::abort();
}

/// A block of size bytes aligned to alignment, a power of two; free() releases it either way.
void* allocateBlock(uint64_t size, uint64_t alignment = heap_block_alignment)
{
	void* p = nullptr;
	if(alignment <= (uint64_t)heap_block_alignment)
		p = std::malloc(size == 0 ? 1 : size);
	else if(posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0)
		p = nullptr;
	if(!p)
		fatal("out of memory.");
	return p;
}

/// Whether an alignment that compiled code asks for is one the allocator can give: a power of two up to a page.
bool validAlignment(int64_t alignment)
{
	// A power of two shares no bit with its predecessor: 32 & 31 is 0, but 48 & 47 is 32, so 48 is
	// refused.
	return alignment > 0 && alignment <= 4096 && (alignment & (alignment - 1)) == 0;
}

String* newHeapString(uint64_t len, int64_t refcount)
{
	// Without this check the sum with the header size could wrap to a tiny block that the text
	// would overrun.
	if(len > std::numeric_limits<uint64_t>::max() - sizeof(String))
		fatal("string too long.");
	String* const s = static_cast<String*>(allocateBlock(sizeof(String) + len));
	s->refcount = refcount;
	s->len = len;
	s->flags = 1;
	return s;
}

/// Byte count of a UTF-8 character from its first byte alone.
unsigned charByteCount(uint8_t first)
{
	if(first < 0x80)
		return 1;
	if((first & 0xE0) == 0xC0)
		return 2;
	if((first & 0xF0) == 0xE0)
		return 3;
	return 4;
}

} // namespace

String* allocateString(const char* text)
{
	const uint64_t n = std::strlen(text);
	String* const s = newHeapString(n, 0);
	std::memcpy(s->data(), text, n);
	return s;
}

int freeString(void* object)
{
	std::free(object);
	return 0;
}

int64_t length(const String* s)
{
	const uint8_t* const bytes = s->data();
	int64_t count = 0;
	// Continuation bytes have the form 10xxxxxx, so the bytes 61 C3 A9 count as 2.
	for(uint64_t i = 0; i < s->len; ++i)
		if((bytes[i] & 0xC0) != 0x80)
			++count;
	return count;
}

String* concatStrings(const String* a, const String* b)
{
	// Must come before the addition: newHeapString would see only the wrapped sum and accept it.
	if(a->len > std::numeric_limits<uint64_t>::max() - b->len)
		fatal("string too long.");
	String* const s = newHeapString(a->len + b->len, 1);
	if(a->len)
		std::memcpy(s->data(), a->data(), a->len);
	if(b->len)
		std::memcpy(s->data() + a->len, b->data(), b->len);
	return s;
}

String* toString(uint32_t packed_char)
{
	const unsigned n = charByteCount((uint8_t)(packed_char & 0xFF));
	String* const s = newHeapString(n, 1);
	// For the packed value 0xA9C3 the low byte C3 gives n = 2, and the bytes are written as C3,
	// A9.
	for(unsigned i = 0; i < n; ++i)
		s->data()[i] = (uint8_t)((packed_char >> (8 * i)) & 0xFF);
	return s;
}

int32_t codePoint(uint32_t packed_char)
{
	return (int32_t)UTF8Utils::codePointForPackedChar(packed_char);
}

uint32_t elem(const String* s, int64_t index)
{
	if(index < 0)
		return 0;
	// An exception must not leave here, since compiled callers have no unwind tables.
	try
	{
		return UTF8Utils::charAtIndex(s->data(), s->len, (uint64_t)index);
	}
	catch(Lumerin::Exception&)
	{
		return 0;
	}
}

bool compareEqualString(const String* a, const String* b)
{
	return a->len == b->len && (a->len == 0 || std::memcmp(a->data(), b->data(), a->len) == 0);
}

bool compareNotEqualString(const String* a, const String* b)
{
	return !compareEqualString(a, b);
}

VArray* allocateAlignedVArray(int64_t data_offset, int64_t elem_size, int64_t count, int64_t alignment)
{
	if(elem_size < 0 || count < 0)
		fatal("allocateVArray(): negative size.");
	if(data_offset < (int64_t)sizeof(VArray))
		fatal("allocateVArray(): invalid data offset.");
	if(!validAlignment(alignment))
		fatal("allocateVArray(): invalid alignment.");
	const uint64_t max_payload = std::numeric_limits<uint64_t>::max() - (uint64_t)data_offset;
	// Dividing avoids overflow in the product. With offset 24 and 8-byte elements, the largest
	// count accepted is 2^61 - 4; zero-sized elements skip the division.
	if(elem_size != 0 && (uint64_t)count > max_payload / (uint64_t)elem_size)
		fatal("allocateVArray(): size overflow.");
	return static_cast<VArray*>(allocateBlock((uint64_t)data_offset + (uint64_t)elem_size * (uint64_t)count, (uint64_t)alignment));
}

VArray* allocateVArray(int64_t elem_size, int64_t count)
{
	return allocateAlignedVArray(sizeof(VArray), elem_size, count, heap_block_alignment);
}

Closure* allocateAlignedClosure(int64_t size, int64_t alignment)
{
	if(size < 0)
		fatal("allocateClosure(): negative size.");
	if(!validAlignment(alignment))
		fatal("allocateClosure(): invalid alignment.");
	return static_cast<Closure*>(allocateBlock((uint64_t)size, (uint64_t)alignment));
}

Closure* allocateClosure(int64_t size)
{
	return allocateAlignedClosure(size, heap_block_alignment);
}

int freeClosure(Closure* closure)
{
	std::free(closure);
	return 0;
}

bool runGuarded(void (*f)(void*), void* context, std::string& error)
{
	std::jmp_buf jump;
	// Set before setjmp and never changed, so its value is still reliable after the long jump.
	std::jmp_buf* const outer = guard;
	guard = &jump;
	if(setjmp(jump) == 0)
	{
		try
		{
			f(context);
		}
		catch(...)
		{
			// Otherwise guard would keep pointing at a jump buffer in a frame that has ended.
			guard = outer;
			throw;
		}
		guard = outer;
		return true;
	}
	guard = outer;
	error = std::string(FATAL_PREFIX) + guard_failure;
	return false;
}

void tracePrintFloat(const char* name, float value)
{
	// The :: is needed: unqualified, the name would find this namespace's toString, which takes a
	// packed character.
	consolePrint(std::string(name) + " = " + ::toString(value));
}

} // namespace VirelRuntime
