#pragma once

#include "qt/MainWindow.h"

/// Holds the window's render threads in the stopped state while a dialog or file operation runs: remembers the
/// requested state, requests 2 and waits for it; the destructor writes the remembered state back without waiting.
class RenderHold
{
public:
	explicit RenderHold(MainWindow& window_)
		: window(window_), remembered(ThreadState(window_.getRenderControl().getRequestedState()))
	{
		window.setThreadStateBlocking(ThreadState_Stopped);
	}
	~RenderHold()
	{
		if(!dismissed)
			window.setThreadState(remembered);
	}

	RenderHold(const RenderHold&) = delete;
	RenderHold& operator=(const RenderHold&) = delete;

	/// The requested state that will be written back.
	ThreadState rememberedState() const { return remembered; }
	/// Leaves the requested state alone afterwards (a restart meanwhile has requested its own).
	void dismiss() { dismissed = true; }

private:
	MainWindow& window;
	ThreadState remembered;
	bool dismissed = false;
};
