#pragma once

#include <cstdint>
#include <string>

/// The native functions that compiled Virel code calls, and the heap objects they share with it.
///
/// Every object starts with three 64-bit words. Flags 1 marks a block of the process heap made here (freed when its count
/// reaches 0); flags 0 a stack copy or constant global made by compiled code (never freed). Where a varray's elements
/// or a closure's captured values start is the LLVM data layout's offset of that field in the object's lowered type:
/// 24 and 32 for contents aligned to at most 8 bytes (the structures below), further on for wider vectors. The
/// natives hold no state and may run on several threads at once; an object is used by one thread at a time.
///
/// Compiled code has no way to handle a failure of these functions (an exhausted heap or an impossible size). Inside
/// runGuarded the failure ends the guarded call; anywhere else it ends the process with the same message on standard
/// error.
namespace VirelRuntime
{

/// A string: its text's UTF-8 bytes, without terminator, follow the header.
struct String
{
	int64_t refcount;
	uint64_t len; // Bytes, not characters.
	uint64_t flags;

	uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
	const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

/// A varray: its elements follow the header, laid out as an LLVM array of the element type; data() is where they start
/// when their alignment is at most 8 bytes.
struct VArray
{
	int64_t refcount;
	uint64_t num_elems;
	uint64_t flags;

	uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

/// The fixed head of a closure; the captured-variable structure follows at offset 32 when its alignment is at most 32
/// bytes. Callers pass the closure form the address at offset 32, which the function moves to its own structure.
struct Closure
{
	int64_t refcount;
	uint64_t flags;
	void* func;       // The closure form of the function: its last argument is the captured-variable structure.
	void* destructor; // void (captured-variable structure*)
};

static_assert(sizeof(String) == 24, "compiled code reads the text at offset 24");
static_assert(sizeof(VArray) == 24, "compiled code reads elements aligned to 8 bytes at offset 24");
static_assert(sizeof(Closure) == 32, "compiled code passes the closure form the address at offset 32");

/// The alignment of every block that malloc returns; blocks that need more come from aligned allocation.
const int64_t heap_block_alignment = 16;

/// A new heap string of the zero-terminated text: count 0, flags 1.
String* allocateString(const char* text);
/// Frees a heap string or varray (of any alignment); returns 0.
int freeString(void* object);
/// Number of code points: the bytes that are not UTF-8 continuation bytes. Invalid UTF-8 is counted as it comes.
int64_t length(const String* s);
/// A new heap string of a's text followed by b's: count 1, flags 1.
String* concatStrings(const String* a, const String* b);
/// A new heap string of the packed character's UTF-8 bytes (first byte lowest): count 1, flags 1.
String* toString(uint32_t packed_char);
/// The code point of a packed character.
int32_t codePoint(uint32_t packed_char);
/// The packed character at a character index; 0 when the index lies outside the string.
uint32_t elem(const String* s, int64_t index);
bool compareEqualString(const String* a, const String* b);
bool compareNotEqualString(const String* a, const String* b);
/// A heap block for a varray of count elements of elem_size bytes; the caller writes the header.
VArray* allocateVArray(int64_t elem_size, int64_t count);
/// A heap block, aligned to alignment (a power of two), for a varray whose count elements of elem_size bytes start at
/// data_offset; the caller writes the header. allocateVArray is this with the offset 24 and malloc's alignment.
VArray* allocateAlignedVArray(int64_t data_offset, int64_t elem_size, int64_t count, int64_t alignment);
/// A heap block of size bytes for a closure; the caller writes the whole object.
Closure* allocateClosure(int64_t size);
/// A heap block of size bytes aligned to alignment (a power of two) for a closure whose captured values need it.
Closure* allocateAlignedClosure(int64_t size, int64_t alignment);
/// Frees a heap closure (of any alignment); returns 0.
int freeClosure(Closure* closure);
/// Runs f(context) so that a failure of these functions on this thread inside it ends the call instead of the
/// process: false, with error = "Fatal error in the Virel run-time library: " and the failure ("out of memory.").
/// Compiled code has no unwind tables, so the frames between are left by a long jump: objects they made are not
/// released, and no frame between may hold an object with a destructor. Guards nest; exceptions from f pass.
bool runGuarded(void (*f)(void*), void* context, std::string& error);

/// runGuarded over a callable object.
template <class F>
bool runGuarded(F& f, std::string& error)
{
	return runGuarded([](void* c) { (*static_cast<F*>(c))(); }, &f, error);
}

/// Writes the line "<name> = <value>" (shortest form of the float) to standard output under the console lock.
void tracePrintFloat(const char* name, float value);

} // namespace VirelRuntime
