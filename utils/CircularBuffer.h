#pragma once

#include <cstddef>
#include <utility>
#include <vector>

/// First-in first-out ring buffer. Growth doubles the capacity (at least 4) and keeps every element's index, so
/// a wrapped run continues after the old end instead of being moved to the front.
template <class T>
class CircularBuffer
{
public:
	CircularBuffer() : begin(0), end(0), count(0) {}

	void pushBack(const T& x)
	{
		if(count == storage.size())
			grow();
		storage[end] = x;
		end = (end + 1 == storage.size()) ? 0 : end + 1;
		++count;
	}

	/// Removes and returns the first element. The buffer must not be empty.
	T popFront()
	{
		T x = std::move(storage[begin]);
		storage[begin] = T();
		begin = (begin + 1 == storage.size()) ? 0 : begin + 1;
		--count;
		return x;
	}

	bool empty() const { return count == 0; }
	size_t size() const { return count; }
	size_t capacity() const { return storage.size(); }
	size_t beginIndex() const { return begin; }
	size_t endIndex() const { return end; }

private:
	void grow()
	{
		const size_t old_capacity = storage.size();
		std::vector<T> new_storage(old_capacity * 2 < 4 ? 4 : old_capacity * 2);
		if(count > 0 && end <= begin)
		{
			// Wrapped: [begin, old end) stays in place, [0, end) follows it at the old capacity.
			for(size_t i = begin; i < old_capacity; ++i)
				new_storage[i] = std::move(storage[i]);
			for(size_t i = 0; i < end; ++i)
				new_storage[old_capacity + i] = std::move(storage[i]);
			end = begin + count;
		}
		else
		{
			for(size_t i = begin; i < end; ++i)
				new_storage[i] = std::move(storage[i]);
		}
		storage.swap(new_storage);
	}

	std::vector<T> storage;  // Its length is the capacity.
	size_t begin, end, count;
};
