#include "utils/MyThread.h"

#include "utils/Reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

/// Waits for a go signal, then reports the scheduling policy and nice value it runs with.
class ReportingThread : public MyThread
{
public:
	explicit ReportingThread(std::atomic<int>* deletions_) : deletions(deletions_) {}
	~ReportingThread() override { ++*deletions; }

	void run() override
	{
		{
			std::unique_lock<std::mutex> lock(mutex);
			cond.wait(lock, [&] { return go; });
		}
		policy = sched_getscheduler(0);
		errno = 0;
		nice_value = getpriority(PRIO_PROCESS, 0); // On Linux this is the calling thread's value.
		ran = true;
	}

	void release()
	{
		// Notified under the lock: once it is released, the thread may finish and delete this object.
		std::lock_guard<std::mutex> lock(mutex);
		go = true;
		cond.notify_all();
	}

	std::mutex mutex;
	std::condition_variable cond;
	bool go = false;
	bool ran = false;
	int policy = -1;
	int nice_value = -100;
	std::atomic<int>* deletions;
};

int currentNice()
{
	errno = 0;
	return getpriority(PRIO_PROCESS, 0);
}

} // namespace

// Each priority, set before launch and set on the running thread, shows in the thread's own scheduling state.
TEST(MyThreadTest, PrioritiesAtLaunchAndWhileRunning)
{
	const int base_nice = currentNice();
	struct Case { int priority; int policy; int nice; };
	const Case cases[] = {
		{MyThread::Priority_Normal, SCHED_OTHER, 0},
		{MyThread::Priority_BelowNormal, SCHED_OTHER, 5},
		{MyThread::Priority_Lowest, SCHED_OTHER, 10},
		{MyThread::Priority_Idle, SCHED_IDLE, -1},
		{7, SCHED_OTHER, 0}, // Unknown values mean normal.
	};
	for(const Case& c : cases)
	{
		for(int before_launch = 0; before_launch < 2; ++before_launch)
		{
			std::atomic<int> deletions(0);
			{
				Reference<ReportingThread> t = new ReportingThread(&deletions);
				if(before_launch)
					t->setPriority(c.priority);
				t->launch();
				if(!before_launch)
					t->setPriority(c.priority);
				t->release();
				t->join();
				ASSERT_TRUE(t->ran);
				EXPECT_EQ(c.policy, t->policy) << "priority " << c.priority << ", before launch " << before_launch;
				// An ordinary user cannot go below the nice value it started with; that is not an error.
				if(c.policy == SCHED_OTHER && (c.nice >= base_nice || geteuid() == 0))
				{
					EXPECT_EQ(c.nice, t->nice_value) << "priority " << c.priority << ", before launch " << before_launch;
				}
				t->join(); // A second join does nothing.
			}
			EXPECT_EQ(1, deletions.load());
		}
	}
	EXPECT_EQ(base_nice, currentNice()); // The launching thread is untouched.
}

// Going back up is refused to an ordinary user; that is no error, and the superuser gets it.
TEST(MyThreadTest, RaisingPriorityAgainIsBestEffort)
{
	for(int lowered : {MyThread::Priority_Lowest, MyThread::Priority_Idle})
	{
		std::atomic<int> deletions(0);
		Reference<ReportingThread> t = new ReportingThread(&deletions);
		t->launch();
		t->setPriority(lowered);
		EXPECT_NO_THROW(t->setPriority(MyThread::Priority_Normal));
		t->release();
		t->join();
		if(geteuid() == 0)
		{
			EXPECT_EQ(SCHED_OTHER, t->policy);
			EXPECT_EQ(0, t->nice_value);
		}
	}
}

// A priority change after the thread has ended must not reach whichever thread now has its id.
TEST(MyThreadTest, SetPriorityAfterRunIsIgnored)
{
	std::atomic<int> deletions(0);
	Reference<ReportingThread> t = new ReportingThread(&deletions);
	t->launch();
	t->release();
	t->join();
	EXPECT_NO_THROW(t->setPriority(MyThread::Priority_Idle));
}

// The owner lets go while run is still going: the thread deletes its object when run returns.
TEST(MyThreadTest, ThreadDeletesObjectWhenOwnerLetsGoFirst)
{
	std::atomic<int> deletions(0);
	ReportingThread* raw = new ReportingThread(&deletions);
	{
		Reference<ReportingThread> t = raw;
		t->launch();
		EXPECT_EQ(2, t->getRefCount());
	}
	EXPECT_EQ(0, deletions.load());
	raw->release();
	for(int i = 0; i < 10000 && deletions.load() == 0; ++i)
		usleep(1000);
	EXPECT_EQ(1, deletions.load());
}
