/*
 * The render control record carries the state a controller requests, and each worker answers
 * through its own atomic acknowledgement. The tests check the defaults, then copying, then a full
 * round of requests against four polling threads. The controller sets a state and waits until all
 * acknowledgements show the expected value; quitting is confirmed by joining the threads instead.
 */
#include "render/RenderControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

TEST(RenderControl, Defaults)
{
	RenderControl c;
	EXPECT_EQ(c.getRequestedState(), ThreadState_Stopped);
	EXPECT_EQ(c.thread_priority.load(), 1);
	EXPECT_FALSE(c.batch_mode);
	EXPECT_EQ(c.batch_output_dir, ".");
	EXPECT_FALSE(c.save_alpha.load());
	EXPECT_EQ(c.halt_sampling_level, -1.0);
	EXPECT_FALSE(c.use_opencl.load());
	EXPECT_FALSE(c.opencl_double_precision.load());
	EXPECT_EQ(c.render_time.load(), 0.0);
	EXPECT_EQ(c.exposure_time.load(), 0.0);
	EXPECT_EQ(c.exposure_shape.load(), 0);
}

TEST(RenderControl, CopyingCopiesEveryFieldButTheLock)
{
	// Each field gets a value other than its default, so a field forgotten by the copy shows up.
	RenderControl a;
	a.setRequestedState(ThreadState_Render);
	a.thread_priority = 3;
	a.batch_mode = true;
	a.batch_output_dir = "out";
	a.save_alpha = true;
	a.halt_sampling_level = 8.0;
	a.use_opencl = true;
	a.opencl_double_precision = true;
	a.render_time = 1.5;
	a.exposure_time = 0.25;
	a.exposure_shape = 1;

	RenderControl b;
	b.lock.acquire(); // a held lock stays with its record
	b = a;
	b.lock.release();
	EXPECT_EQ(b.getRequestedState(), ThreadState_Render);
	EXPECT_EQ(b.thread_priority.load(), 3);
	EXPECT_TRUE(b.batch_mode);
	EXPECT_EQ(b.batch_output_dir, "out");
	EXPECT_TRUE(b.save_alpha.load());
	EXPECT_EQ(b.halt_sampling_level, 8.0);
	EXPECT_TRUE(b.use_opencl.load());
	EXPECT_TRUE(b.opencl_double_precision.load());
	EXPECT_EQ(b.render_time.load(), 1.5);
	EXPECT_EQ(b.exposure_time.load(), 0.25);
	EXPECT_EQ(b.exposure_shape.load(), 1);
	EXPECT_NE(&b.lock, &a.lock);

	// The copy constructor is separate from the assignment above, so it gets its own check.
	const RenderControl c(a);
	EXPECT_EQ(c.batch_output_dir, "out");
	EXPECT_EQ(c.exposure_shape.load(), 1);
}

namespace
{

// A stand-in for a render thread's loop: polls the requested state and acknowledges as the threads do.
struct PollingWorker
{
	explicit PollingWorker(RenderControl& c) : control(c), ack(ThreadState_Stopped)
	{
		// The thread starts in the body, after control and ack are initialised, because its loop
		// uses both at once. It must be joined before the worker is destroyed, or the program
		// terminates.
		thread = std::thread([this] {
			for(;;)
			{
				// One read per pass, so all the comparisons see the same value even if the request
				// changes meanwhile.
				const int32_t s = control.getRequestedState();
				if(s == ThreadState_Quit)
					return;
				if(s == ThreadState_Hold || s == ThreadState_Stopped || s == ThreadState_Render)
					ack.store(s, std::memory_order_release);
				else if(s == ThreadState_ToneMap)
					ack.store(ThreadState_ToneMapFinished, std::memory_order_release); // no tiles left
				// 4 leaves the acknowledgement alone.
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		});
	}

	RenderControl& control;
	std::atomic<int32_t> ack;
	std::thread thread;
};

} // namespace

TEST(RenderControl, PollingProtocol)
{
	RenderControl control;
	// The pointers keep each worker at a fixed address while the vector grows; its thread and the
	// acks list both refer to that address.
	std::vector<std::unique_ptr<PollingWorker>> workers;
	std::vector<const std::atomic<int32_t>*> acks;
	for(int i = 0; i < 4; ++i)
	{
		workers.emplace_back(new PollingWorker(control));
		acks.push_back(&workers.back()->ack);
	}

	// A new record asks for 2: the threads idle until a controller asks for 3.
	waitForAcknowledgedState(acks, ThreadState_Stopped);
	control.setRequestedState(ThreadState_Render);
	waitForAcknowledgedState(acks, ThreadState_Render);

	// Requesting 4 never changes the acknowledgements.
	control.setRequestedState(ThreadState_RenderToneMap);
	// About twenty polling passes, enough for a wrong acknowledgement to show.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	for(const std::atomic<int32_t>* a : acks)
		EXPECT_EQ(a->load(), ThreadState_Render);
	// The threads still report 3, so this wait returns although 4 is requested.
	waitForAcknowledgedState(acks, ThreadState_Render);

	// With no tiles left, every thread reports 6 at once.
	control.setRequestedState(ThreadState_ToneMap);
	waitForAcknowledgedState(acks, ThreadState_ToneMapFinished);

	control.setRequestedState(ThreadState_Hold);
	waitForAcknowledgedState(acks, ThreadState_Hold);

	// Quit is not acknowledged: each loop returns, and the joins confirm it.
	control.setRequestedState(ThreadState_Quit);
	for(auto& w : workers)
		w->thread.join();
}
