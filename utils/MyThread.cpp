#include "utils/MyThread.h"

#include "utils/PlatformUtils.h"
#include "utils/Reference.h"

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

MyThread::MyThread()
:	thread(),
	launched(false),
	joined(false),
	tid(0),
	finished(false),
	pending_priority(-1)
{}

MyThread::~MyThread()
{
	if(launched && !joined)
		pthread_detach(thread); // Frees the thread's resources when it exits; valid also on the thread itself.
}

void* MyThread::threadEntry(void* arg)
{
	MyThread* t = static_cast<MyThread*>(arg);
	{
		std::lock_guard<std::mutex> lock(t->state_mutex);
		t->tid = gettid();
		if(t->pending_priority >= 0)
		{
			try
			{
				t->applyPriority(t->pending_priority);
			}
			catch(MyThreadExcep&)
			{} // The thread runs at its inherited priority.
		}
	}

	t->run();

	{
		std::lock_guard<std::mutex> lock(t->state_mutex);
		t->finished = true;
	}
	// Release the running thread's reference; when it was the last, the object goes now.
	if(t->decRefCount() == 1)
		delete t;
	return nullptr;
}

void MyThread::launch()
{
	// Keeps the object alive until this call returns, even when the new thread finishes first.
	Reference<MyThread> keep_alive(this);

	incRefCount(); // The running thread's reference.
	pthread_t handle;
	if(pthread_create(&handle, nullptr, threadEntry, this) != 0)
	{
		decRefCount();
		throw MyThreadExcep("Thread creation failed.");
	}
	thread = handle;
	launched = true;
}

void MyThread::join()
{
	if(!launched || joined)
		return;
	const int err = pthread_join(thread, nullptr);
	if(err != 0)
		throw MyThreadExcep("pthread_join failed: " + PlatformUtils::getErrorStringForCode(err));
	joined = true;
}

void MyThread::setPriority(int priority)
{
	std::lock_guard<std::mutex> lock(state_mutex);
	if(finished)
		return;
	if(tid == 0)
		pending_priority = priority;
	else
		applyPriority(priority);
}

void MyThread::applyPriority(int priority)
{
	pending_priority = -1;

	int policy = SCHED_OTHER;
	int nice_value = 0;
	switch(priority)
	{
	case Priority_BelowNormal: nice_value = 5; break;
	case Priority_Lowest: nice_value = 10; break;
	case Priority_Idle: policy = SCHED_IDLE; break;
	default: break;
	}

	struct sched_param param;
	param.sched_priority = 0;
	if(sched_getscheduler(tid) != policy && sched_setscheduler(tid, policy, &param) != 0 && errno != EPERM)
		throw MyThreadExcep("sched_setscheduler failed: " + PlatformUtils::getLastErrorString());
	if(policy == SCHED_OTHER && setpriority(PRIO_PROCESS, (id_t)tid, nice_value) != 0 && errno != EPERM && errno != EACCES)
		throw MyThreadExcep("setpriority failed: " + PlatformUtils::getLastErrorString());
}
