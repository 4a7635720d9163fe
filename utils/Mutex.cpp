/*
 * Wraps a pthread mutex, made recursive through its attributes.
 */
#include "utils/Mutex.h"

Mutex::Mutex()
{
	pthread_mutexattr_t attr;
	pthread_mutexattr_init(&attr);
	pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&mutex, &attr);
	// Destroying the attributes leaves the initialised mutex unaffected.
	pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex); }

void Mutex::acquire() { pthread_mutex_lock(&mutex); }

void Mutex::release() { pthread_mutex_unlock(&mutex); }
