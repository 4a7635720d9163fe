#pragma once

#include <cstdint>

/// Base of shared objects used by one thread at a time. The count starts at 0 and changes without locking;
/// a copy of an object starts with its own count of 0.
class RefCounted
{
public:
	RefCounted() : refcount(0) {}
	RefCounted(const RefCounted&) : refcount(0) {}
	RefCounted& operator=(const RefCounted&) { return *this; }

	void incRefCount() const { ++refcount; }

	/// Decrements the count and returns the count as it was before.
	int64_t decRefCount() const { return refcount--; }

	int64_t getRefCount() const { return refcount; }

private:
	mutable int64_t refcount;
};
