#pragma once

#include "utils/ThreadSafeRefCounted.h"

#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/types.h>

/// Failure to start a thread or to change its priority.
class MyThreadExcep
{
public:
	explicit MyThreadExcep(const std::string& message) : msg(message) {}
	const std::string& what() const { return msg; }

private:
	std::string msg;
};

/// Base class of the long-lived threads. The running thread holds a reference to its own object from launch
/// until run returns, so the object outlives its thread even when the owner lets go first; the thread may then
/// delete the object itself, which is why this holds a pthread and no std::thread.
class MyThread : public ThreadSafeRefCounted
{
public:
	enum Priority
	{
		Priority_Normal = 0,
		Priority_BelowNormal = 1,
		Priority_Lowest = 2,
		Priority_Idle = 3
	};

	MyThread();
	/// Detaches a thread that was launched and never joined.
	virtual ~MyThread();

	MyThread(const MyThread&) = delete;
	MyThread& operator=(const MyThread&) = delete;

	/// The thread's body.
	virtual void run() = 0;

	/// Starts the system thread, which calls run. Throws MyThreadExcep "Thread creation failed.".
	void launch();

	/// Waits, without a time limit, until run has returned. The caller must hold a reference to the object.
	/// Does nothing when the thread was never launched or was already joined. Throws MyThreadExcep.
	void join();

	/// Normal runs at nice 0, below normal at nice 5, lowest at nice 10, idle under SCHED_IDLE; any other value
	/// means normal. Best effort where the system refuses to raise a priority again (an ordinary user cannot
	/// lower a nice value). Before launch the priority is kept and applied when the thread starts; after run
	/// has returned it is ignored. Throws MyThreadExcep for other failures.
	void setPriority(int priority);

	pthread_t getHandle() const { return thread; }

private:
	static void* threadEntry(void* arg);
	void applyPriority(int priority);  // With state_mutex held and the thread running.

	pthread_t thread;
	bool launched;
	bool joined;

	std::mutex state_mutex;  // Guards the three fields below, shared with the running thread.
	pid_t tid;  // The kernel's id of the running thread; 0 until it has started.
	bool finished;  // run has returned: tid may belong to another thread by now.
	int pending_priority;  // Set before the thread started; -1 when none.
};
