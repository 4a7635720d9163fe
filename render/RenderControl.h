#pragma once

#include "utils/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

/// The requested and acknowledged states of a render thread.
enum ThreadState : int32_t
{
	ThreadState_Quit = 0,           // the thread's run function returns
	ThreadState_Hold = 1,           // idle while the image is updated
	ThreadState_Stopped = 2,        // paused
	ThreadState_Render = 3,         // iterate
	ThreadState_RenderToneMap = 4,  // tone-map tiles while any are left, otherwise iterate
	ThreadState_ToneMap = 5,        // tone-map tiles while any are left, then report 6
	ThreadState_ToneMapFinished = 6 // acknowledged only
};

/// The record through which a controller steers its render threads and shares the render settings that are not
/// part of the world. Threads poll it without the lock; every field they read is atomic, and a value one batch old
/// is acceptable.
class RenderControl
{
public:
	RenderControl();
	RenderControl(const RenderControl& other);
	/// Copies every field except the lock.
	RenderControl& operator=(const RenderControl& other);

	/// Controller side: writes requested_state under the lock, with release, so that a thread that sees the new
	/// state also sees what the controller changed before (histogram, world, compiled code).
	void setRequestedState(int32_t state);
	/// Thread side: the requested state, loaded with acquire.
	int32_t getRequestedState() const { return requested_state.load(std::memory_order_acquire); }

	Mutex lock;
	std::atomic<int32_t> requested_state;
	std::atomic<int32_t> thread_priority; // MyThread::Priority
	bool batch_mode;
	std::string batch_output_dir;
	std::atomic<bool> save_alpha;
	double halt_sampling_level;
	std::atomic<bool> use_opencl;
	std::atomic<bool> opencl_double_precision;
	std::atomic<double> render_time;   // seconds
	std::atomic<double> exposure_time; // seconds
	std::atomic<int32_t> exposure_shape; // 0 uniform, 1 triangular
};

/// Controller side: polls the threads' acknowledgement words until all equal `target` in one pass, sleeping 1 ms
/// and starting again from the first whenever one differs.
void waitForAcknowledgedState(const std::vector<const std::atomic<int32_t>*>& acknowledgements, int32_t target);
