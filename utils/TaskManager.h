#pragma once

#include "utils/CircularBuffer.h"
#include "utils/MyThread.h"
#include "utils/Reference.h"
#include "utils/Task.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

/// One task's share of a range of items: [begin, end).
struct TaskRange
{
	size_t begin, end;
};

/// Splits num_items over max(1, min(num_items, num_threads)) tasks of ceil(num_items / tasks) items each (the
/// last may be shorter); empty ranges are left out, so no items give no ranges.
std::vector<TaskRange> splitRangeOverTasks(size_t num_items, size_t num_threads);

/// A queue of tasks run by a fixed set of worker threads. With no workers, waitForTasksToComplete runs the
/// queued tasks on the waiting thread.
class TaskManager
{
public:
	/// Starts num_threads workers. Throws MyThreadExcep when a thread cannot be started.
	explicit TaskManager(size_t num_threads);
	/// Runs what is still queued, then stops and joins the workers.
	~TaskManager();

	TaskManager(const TaskManager&) = delete;
	TaskManager& operator=(const TaskManager&) = delete;

	/// Queues the task; a worker runs it exactly once.
	void addTask(const Reference<Task>& task);

	size_t getNumThreads() const { return workers.size(); }

	/// Returns when every task added before the call has finished.
	void waitForTasksToComplete();

private:
	friend class TaskManagerWorker;

	void stopWorkers();
	void taskFinished();

	// Lock order: count_mutex before queue_mutex when both are held.
	std::mutex count_mutex;
	std::condition_variable all_done;  // Signalled when num_unfinished reaches 0.
	size_t num_unfinished;  // Tasks added and not yet finished.

	std::mutex queue_mutex;
	std::condition_variable not_empty;
	CircularBuffer<Reference<Task>> queue;
	bool stopping;

	std::vector<Reference<MyThread>> workers;
};
