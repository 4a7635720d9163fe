/*
 * Holds the shared settings and the requested state of the render threads, and lets a controller
 * wait until its threads have acknowledged a state. The usual order is setRequestedState first,
 * then waitForAcknowledgedState with the value the threads will report.
 */
#include "render/RenderControl.h"

#include "utils/Lock.h"

#include <chrono>
#include <thread>

RenderControl::RenderControl()
	: requested_state(ThreadState_Stopped), thread_priority(1), batch_mode(false), batch_output_dir("."),
	  save_alpha(false), halt_sampling_level(-1.0), use_opencl(false), opencl_double_precision(false),
	  render_time(0.0), exposure_time(0.0), exposure_shape(0)
{
}

// Delegates to the default constructor so that the copy gets a lock of its own, then assigns the
// other fields.
RenderControl::RenderControl(const RenderControl& other) : RenderControl()
{
	*this = other;
}

// Neither lock is taken and the fields are copied one by one, so the copy is a single consistent
// state only while nobody writes to either object.
RenderControl& RenderControl::operator=(const RenderControl& other)
{
	if(this == &other)
		return *this;
	const auto r = std::memory_order_relaxed;
	requested_state.store(other.requested_state.load(r), r);
	thread_priority.store(other.thread_priority.load(r), r);
	batch_mode = other.batch_mode;
	batch_output_dir = other.batch_output_dir;
	save_alpha.store(other.save_alpha.load(r), r);
	halt_sampling_level = other.halt_sampling_level;
	use_opencl.store(other.use_opencl.load(r), r);
	opencl_double_precision.store(other.opencl_double_precision.load(r), r);
	render_time.store(other.render_time.load(r), r);
	exposure_time.store(other.exposure_time.load(r), r);
	exposure_shape.store(other.exposure_shape.load(r), r);
	return *this;
}

void RenderControl::setRequestedState(int32_t state)
{
	Lock l(lock);
	requested_state.store(state, std::memory_order_release);
}

void waitForAcknowledgedState(const std::vector<const std::atomic<int32_t>*>& acknowledgements, int32_t target)
{
	// The request just written is ordered before the acknowledgements read (see RenderThread::acknowledgeWork).
	std::atomic_thread_fence(std::memory_order_seq_cst);
	// There is no timeout: a thread that does not report the target keeps the caller here. An
	// empty list returns at once.
	for(;;)
	{
		bool all = true;
		for(const std::atomic<int32_t>* ack : acknowledgements)
			if(ack->load(std::memory_order_acquire) != target)
			{
				all = false;
				break;
			}
		if(all)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}
