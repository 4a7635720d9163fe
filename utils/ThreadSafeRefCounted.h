#pragma once

#include <atomic>
#include <cstdint>

/// Base of shared objects held by several threads at once: the count changes by atomic addition.
class ThreadSafeRefCounted
{
public:
	ThreadSafeRefCounted() : refcount(0) {}
	ThreadSafeRefCounted(const ThreadSafeRefCounted&) : refcount(0) {}
	ThreadSafeRefCounted& operator=(const ThreadSafeRefCounted&) { return *this; }

	void incRefCount() const { refcount.fetch_add(1); }

	/// Decrements the count and returns the count as it was before.
	int64_t decRefCount() const { return refcount.fetch_sub(1); }

	int64_t getRefCount() const { return refcount.load(); }

private:
	mutable std::atomic<int64_t> refcount;
};
