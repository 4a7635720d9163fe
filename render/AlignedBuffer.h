/*
 * Owns one block from std::aligned_alloc and its element count. Both constructors that allocate
 * and the assignment go through resize(), so elems is null exactly when count is 0. Declaring the
 * copy operations suppresses the implicit moves, so std::move still copies.
 */
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

/// Fixed-size heap array of trivially copyable elements with aligned storage (for vector loads and stores).
/// Resizing discards the contents; new storage is zeroed.
template <class T, size_t Alignment = 64>
class AlignedBuffer
{
	static_assert(std::is_trivially_copyable<T>::value, "AlignedBuffer holds plain data only");
	static_assert(Alignment >= alignof(T) && (Alignment & (Alignment - 1)) == 0, "bad alignment");

public:
	AlignedBuffer() : elems(nullptr), count(0) {}
	explicit AlignedBuffer(size_t n) : elems(nullptr), count(0) { resize(n); }
	~AlignedBuffer() { std::free(elems); }

	AlignedBuffer(const AlignedBuffer& other) : elems(nullptr), count(0)
	{
		resize(other.count);
		if(count > 0)
			std::memcpy(elems, other.elems, count * sizeof(T));
	}

	AlignedBuffer& operator=(const AlignedBuffer& other)
	{
		// Without this test resize() would zero the very elements about to be copied.
		if(this != &other)
		{
			resize(other.count);
			if(count > 0)
				std::memcpy(elems, other.elems, count * sizeof(T));
		}
		return *this;
	}

	/// Makes the buffer exactly n elements long, all bits zero. Throws std::bad_alloc.
	void resize(size_t n)
	{
		if(n == count)
		{
			if(n > 0)
				std::memset(static_cast<void*>(elems), 0, n * sizeof(T));
			return;
		}
		// Freed and reset first, so two blocks never coexist and a throw below leaves a valid
		// empty buffer.
		std::free(elems);
		elems = nullptr;
		count = 0;
		if(n == 0)
			return;
		if(n > (~size_t(0) - Alignment) / sizeof(T))
			throw std::bad_alloc();
		// Rounded up to a multiple of Alignment: 10 floats take 40 bytes, (40 + 63) / 64 * 64 =
		// 64. The check above keeps this sum from wrapping.
		size_t bytes = (n * sizeof(T) + Alignment - 1) / Alignment * Alignment;
		void* p = std::aligned_alloc(Alignment, bytes);
		if(!p)
			throw std::bad_alloc();
		std::memset(p, 0, bytes);
		elems = static_cast<T*>(p);
		count = n;
	}

	void clear()
	{
		std::free(elems);
		elems = nullptr;
		count = 0;
	}

	size_t size() const { return count; }
	bool empty() const { return count == 0; }
	T* data() { return elems; }
	const T* data() const { return elems; }
	T& operator[](size_t i) { return elems[i]; }
	const T& operator[](size_t i) const { return elems[i]; }

private:
	T* elems;
	size_t count;
};
