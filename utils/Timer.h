#pragma once

#include <string>
#include <time.h>

/// Stopwatch on the monotonic clock, in seconds. Starts running when constructed. Not synchronised.
class Timer
{
public:
	Timer() : start(getCurrentTime()), accumulated(0), paused(false) {}

	/// Zero elapsed time from now; a paused timer stays paused.
	void reset()
	{
		accumulated = 0;
		start = getCurrentTime();
	}

	double elapsed() const { return paused ? accumulated : getCurrentTime() - start + accumulated; }

	void pause()
	{
		if(paused)
			return;
		paused = true;
		accumulated += getCurrentTime() - start;
	}

	void unpause()
	{
		if(!paused)
			return;
		paused = false;
		start = getCurrentTime();
	}

	/// Reads `seconds` from now on; a paused timer stays paused at that reading.
	void setElapsed(double seconds)
	{
		accumulated = seconds;
		start = getCurrentTime();
	}
	/// The elapsed time in its shortest form followed by " s".
	std::string elapsedString() const;

	/// Seconds since an arbitrary fixed moment (CLOCK_MONOTONIC).
	static double getCurrentTime()
	{
		struct timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
	}

private:
	double start;  // When the current running interval began.
	double accumulated;  // The intervals before the last pause.
	bool paused;
};
