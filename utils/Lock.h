#pragma once

#include "utils/Mutex.h"

/// Scoped lock: enters the mutex on construction and leaves it on destruction, also when an exception passes.
class Lock
{
public:
	explicit Lock(Mutex& m) : mutex(&m) { mutex->acquire(); }
	~Lock() { mutex->release(); }

	Lock(const Lock&) = delete;
	Lock& operator=(const Lock&) = delete;

private:
	Mutex* mutex;
};
