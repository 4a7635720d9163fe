#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

/// Growable array of plain values whose storage starts at a multiple of the alignment (bytes, a power of 2).
/// Growth never shrinks the capacity. Element contents after growth are undefined until written.
/// Allocation failures, including element counts whose byte size does not fit in size_t, throw std::bad_alloc.
template <class T, size_t alignment>
class AlignedArray
{
	static_assert(std::is_trivially_copyable<T>::value, "AlignedArray holds plain values only");
	static_assert((alignment & (alignment - 1)) == 0 && alignment >= alignof(T), "bad alignment");

public:
	AlignedArray() : e(nullptr), num(0), cap(0) {}

	AlignedArray(const AlignedArray& other) : e(nullptr), num(0), cap(0) { *this = other; }

	~AlignedArray() { freeStorage(e); }

	/// Copies the elements; storage for exactly the source's count is allocated when the capacity is too small.
	AlignedArray& operator=(const AlignedArray& other)
	{
		if(this == &other)
			return *this;
		if(cap < other.num)
		{
			T* new_e = allocate(other.num);
			freeStorage(e);
			e = new_e;
			cap = other.num;
		}
		if(other.num > 0)
			std::memcpy(e, other.e, other.num * sizeof(T));
		num = other.num;
		return *this;
	}

	/// Sets the count to n; when n exceeds the capacity the storage is replaced without keeping its contents.
	void resizeNoCopy(size_t n)
	{
		if(n > cap)
		{
			const size_t new_cap = grownCapacity(n);
			T* new_e = allocate(new_cap);
			freeStorage(e);
			e = new_e;
			cap = new_cap;
		}
		num = n;
	}

	/// Sets the count to n, keeping the old elements at the start.
	void resize(size_t n)
	{
		if(n > cap)
		{
			const size_t new_cap = grownCapacity(n);
			T* new_e = allocate(new_cap);
			if(num > 0)
				std::memcpy(new_e, e, num * sizeof(T));
			freeStorage(e);
			e = new_e;
			cap = new_cap;
		}
		num = n;
	}

	/// Makes the capacity at least n, with storage for exactly n when it grows.
	void reserve(size_t n)
	{
		if(n <= cap)
			return;
		T* new_e = allocate(n);
		if(num > 0)
			std::memcpy(new_e, e, num * sizeof(T));
		freeStorage(e);
		e = new_e;
		cap = n;
	}

	size_t size() const { return num; }
	size_t capacity() const { return cap; }
	bool empty() const { return num == 0; }

	T* data() { return e; }
	const T* data() const { return e; }
	T& operator[](size_t i) { return e[i]; }
	const T& operator[](size_t i) const { return e[i]; }

private:
	size_t grownCapacity(size_t n) const { return (cap <= SIZE_MAX / 2 && n < 2 * cap) ? 2 * cap : n; }

	static T* allocate(size_t n)
	{
		if(n == 0)
			return nullptr;
		if(n > SIZE_MAX / sizeof(T))
			throw std::bad_alloc();
		return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignment)));
	}

	static void freeStorage(T* p)
	{
		if(p)
			::operator delete(p, std::align_val_t(alignment));
	}

	T* e;
	size_t num;
	size_t cap;
};
