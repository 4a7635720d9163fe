/*
 * Runs queued tasks on worker threads, or on the waiting thread when there are none. addTask
 * raises the unfinished count and queues the task; a worker pops it, runs it unlocked, drops its
 * handle and calls taskFinished, which wakes the waiters at zero. queue_mutex guards the queue and
 * the stopping flag, count_mutex the count.
 */
#include "utils/TaskManager.h"

#include <algorithm>

std::vector<TaskRange> splitRangeOverTasks(size_t num_items, size_t num_threads)
{
	std::vector<TaskRange> ranges;
	const size_t num_tasks = std::max<size_t>(1, std::min(num_items, num_threads));
	// Rounded up: 5 items on 4 threads give chunks of 2, so the ranges are [0,2), [2,4) and [4,5),
	// and the fourth is empty.
	const size_t chunk = (num_items + num_tasks - 1) / num_tasks;
	for(size_t i = 0; i < num_tasks; ++i)
	{
		const size_t begin = i * chunk;
		const size_t end = std::min(begin + chunk, num_items);
		if(begin < end)
			ranges.push_back(TaskRange{begin, end});
	}
	return ranges;
}

/// Takes tasks from the manager's queue until the manager stops.
class TaskManagerWorker : public MyThread
{
public:
	TaskManagerWorker(TaskManager* manager_, size_t index_) : manager(manager_), index(index_) {}

	void run() override
	{
		for(;;)
		{
			Reference<Task> task;
			{
				std::unique_lock<std::mutex> lock(manager->queue_mutex);
				manager->not_empty.wait(lock, [&] { return !manager->queue.empty() || manager->stopping; });
				if(manager->queue.empty())
					return; // Stopping, and nothing left.
				task = manager->queue.popFront();
			}
			task->run(index);
			task.reset(); // Gone before the waiter can see the task finished.
			manager->taskFinished();
		}
	}

private:
	TaskManager* manager;
	size_t index;
};

TaskManager::TaskManager(size_t num_threads)
:	num_unfinished(0),
	stopping(false)
{
	try
	{
		for(size_t i = 0; i < num_threads; ++i)
		{
			Reference<MyThread> worker = new TaskManagerWorker(this, i);
			worker->launch();
			workers.push_back(worker);
		}
	}
	catch(MyThreadExcep&)
	{
		// The destructor does not run when the constructor throws, so the workers already started
		// must be joined here. The one that failed to launch is not in the list.
		stopWorkers();
		throw;
	}
}

TaskManager::~TaskManager()
{
	waitForTasksToComplete();
	stopWorkers();
}

void TaskManager::stopWorkers()
{
	{
		std::lock_guard<std::mutex> lock(queue_mutex);
		// Set under the lock so that a worker cannot miss it between testing the condition and
		// going to sleep.
		stopping = true;
	}
	not_empty.notify_all();
	for(const Reference<MyThread>& worker : workers)
		worker->join();
	workers.clear();
}

void TaskManager::addTask(const Reference<Task>& task)
{
	{
		// Counted before it is queued; otherwise a quick worker could decrement first and wrap the
		// unsigned count.
		std::lock_guard<std::mutex> lock(count_mutex);
		++num_unfinished;
	}
	{
		std::lock_guard<std::mutex> lock(queue_mutex);
		queue.pushBack(task);
	}
	not_empty.notify_one();
}

void TaskManager::taskFinished()
{
	std::lock_guard<std::mutex> lock(count_mutex);
	if(--num_unfinished == 0)
		all_done.notify_all();
}

void TaskManager::waitForTasksToComplete()
{
	if(!workers.empty())
	{
		std::unique_lock<std::mutex> lock(count_mutex);
		all_done.wait(lock, [&] { return num_unfinished == 0; });
		return;
	}

	// No workers: run the queued tasks here. No lock is held while a task runs, so a task may add tasks.
	for(;;)
	{
		Reference<Task> task;
		{
			std::lock_guard<std::mutex> lock(queue_mutex);
			if(queue.empty())
				return;
			task = queue.popFront();
		}
		task->run(0);
		task.reset();
		taskFinished();
	}
}
