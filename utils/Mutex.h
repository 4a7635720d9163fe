#pragma once

#include <pthread.h>

/// Re-entrant mutex: the thread holding it may lock it again and must unlock it as many times.
class Mutex
{
public:
	Mutex();
	~Mutex();

	Mutex(const Mutex&) = delete;
	Mutex& operator=(const Mutex&) = delete;

	void acquire();
	void release();

	pthread_mutex_t mutex;
};
