#include "utils/TaskManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

/// Writes a value derived from each item of its range and counts its runs per item.
class FillTask : public Task
{
public:
	FillTask(TaskRange range_, std::vector<double>* out_, std::vector<std::atomic<int>>* runs_, size_t num_threads_,
		std::atomic<int>* bad_index_)
	:	range(range_), out(out_), runs(runs_), num_threads(num_threads_), bad_index(bad_index_) {}

	void run(size_t thread_index) override
	{
		if(thread_index >= std::max<size_t>(num_threads, 1))
			++*bad_index;
		for(size_t i = range.begin; i < range.end; ++i)
		{
			(*out)[i] = std::sin((double)i) * 1000.0;
			++(*runs)[i];
		}
	}

	TaskRange range;
	std::vector<double>* out;
	std::vector<std::atomic<int>>* runs;
	size_t num_threads;
	std::atomic<int>* bad_index;
};

} // namespace

TEST(TaskManagerTest, SplitRange)
{
	struct Case { size_t items, threads; std::vector<size_t> sizes; };
	const Case cases[] = {
		{10, 4, {3, 3, 3, 1}},
		{2, 4, {1, 1}},
		{10, 0, {10}}, // No workers: one task with the whole range.
		{9, 3, {3, 3, 3}},
		{7, 4, {2, 2, 2, 1}},
		{0, 4, {}},
	};
	for(const Case& c : cases)
	{
		const std::vector<TaskRange> ranges = splitRangeOverTasks(c.items, c.threads);
		std::vector<size_t> sizes;
		size_t next = 0;
		for(const TaskRange& r : ranges)
		{
			EXPECT_EQ(next, r.begin);
			next = r.end;
			sizes.push_back(r.end - r.begin);
		}
		EXPECT_EQ(c.sizes, sizes) << c.items << " items, " << c.threads << " threads";
	}
}

// Every task runs exactly once, with a valid worker index, and the results do not depend on the worker count.
TEST(TaskManagerTest, SameResultsOnAnyNumberOfWorkers)
{
	const size_t num_items = 1000;
	std::vector<double> reference;
	for(size_t num_threads : {0, 1, 3, 8})
	{
		TaskManager manager(num_threads);
		EXPECT_EQ(num_threads, manager.getNumThreads());
		std::vector<double> out(num_items, -1.0);
		std::vector<std::atomic<int>> runs(num_items);
		std::atomic<int> bad_index(0);
		// Many more tasks than workers, added in two batches with a wait after each.
		for(size_t batch = 0; batch < 2; ++batch)
		{
			for(size_t i = batch * 500; i < (batch + 1) * 500; i += 7)
				manager.addTask(new FillTask(TaskRange{i, std::min(i + 7, (batch + 1) * 500)}, &out, &runs, num_threads, &bad_index));
			manager.waitForTasksToComplete();
		}
		for(size_t i = 0; i < num_items; ++i)
			ASSERT_EQ(1, runs[i].load()) << "item " << i << " on " << num_threads << " workers";
		EXPECT_EQ(0, bad_index.load());
		if(reference.empty())
			reference = out;
		EXPECT_EQ(reference, out) << num_threads << " workers";
	}
}

namespace
{

class RecordThreadTask : public Task
{
public:
	RecordThreadTask(std::thread::id* id_, size_t* index_, std::atomic<int>* deleted_) : id(id_), index(index_), deleted(deleted_) {}
	~RecordThreadTask() override { ++*deleted; }
	void run(size_t thread_index) override
	{
		*id = std::this_thread::get_id();
		*index = thread_index;
	}
	std::thread::id* id;
	size_t* index;
	std::atomic<int>* deleted;
};

/// Adds a follow-up task to its own manager while running.
class AddingTask : public Task
{
public:
	AddingTask(TaskManager* manager_, int depth_, std::atomic<int>* count_) : manager(manager_), depth(depth_), count(count_) {}
	void run(size_t) override
	{
		++*count;
		if(depth > 0)
			manager->addTask(new AddingTask(manager, depth - 1, count));
	}
	TaskManager* manager;
	int depth;
	std::atomic<int>* count;
};

} // namespace

TEST(TaskManagerTest, NoWorkersRunsOnTheWaitingThread)
{
	TaskManager manager(0);
	std::thread::id ids[3];
	size_t indices[3] = {9, 9, 9};
	std::atomic<int> deleted(0);
	for(int i = 0; i < 3; ++i)
		manager.addTask(new RecordThreadTask(&ids[i], &indices[i], &deleted));
	EXPECT_EQ(0, deleted.load()); // Nothing runs before the wait.
	manager.waitForTasksToComplete();
	EXPECT_EQ(3, deleted.load()); // The queue let go of every task.
	for(int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(std::this_thread::get_id(), ids[i]);
		EXPECT_EQ(0u, indices[i]);
	}

	// A task may add more tasks; the wait runs those too.
	std::atomic<int> count(0);
	manager.addTask(new AddingTask(&manager, 5, &count));
	manager.waitForTasksToComplete();
	EXPECT_EQ(6, count.load());
}

TEST(TaskManagerTest, DestructorFinishesQueuedTasks)
{
	std::atomic<int> count(0);
	{
		TaskManager manager(2);
		for(int i = 0; i < 50; ++i)
			manager.addTask(new AddingTask(&manager, 0, &count));
	}
	EXPECT_EQ(50, count.load());
}
