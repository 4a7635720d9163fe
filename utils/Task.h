#pragma once

#include "utils/ThreadSafeRefCounted.h"

#include <cstddef>

/// A unit of work for a TaskManager, held by Reference handles.
class Task : public ThreadSafeRefCounted
{
public:
	virtual ~Task() {}

	/// Runs the work. thread_index is the index of the executing worker, or 0 on a manager without workers
	/// (the waiting thread runs the task). Must not throw.
	virtual void run(size_t thread_index) = 0;
};
