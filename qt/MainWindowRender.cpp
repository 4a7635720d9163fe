// Render driving of the main window: the render threads, the UI and silent-mode timers, batch saving, the
// real-time preview, the camera drag and the editors' change slots.
#include "qt/MainWindow.h"

#include "qt/AnimationEditorWindow.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/RenderProgress.h"
#include "render/CameraTransform.h"
#include "render/opencl/OpenCLRenderer.h"
#include "lang/frontend/BaseException.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/Lock.h"
#include "utils/PlatformUtils.h"
#include "utils/QtUtils.h"
#include "utils/StringUtils.h"
#include "world/AnimationContext.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <iostream>
#include <new>

using namespace Nebulith;

// Replaces all render threads by new ones. The result tells whether the new state is Render; false
// after a spawn in Hold is not a failure.
bool MainWindow::spawnThreads(ThreadState desired_thread_state)
{
	killThreads();
	// killThreads leaves the requested state at Quit, so the new state has to be set before the
	// first launch.
	render_control.requested_state = desired_thread_state;
	const int count = numRenderThreads(settings->value(numThreadsSettingsKey(), 0).toInt(),
		PlatformUtils::getNumActiveProcessors());
	for(int i = 0; i < count; ++i)
	{
		Reference<RenderThread> thread = new RenderThread(uint32_t(i), &sobol, &histogram, &output_bitmap,
			transform_registry.getPointer(), &render_control, MyThread::Priority_BelowNormal);
		thread->launch();
		cpu_threads.push_back(thread);
	}
	// Device threads are numbered after the CPU threads: with 8 CPU threads, the first selected
	// device gets index 8.
	if(opencl_runtime && opencl_switched_on)
		spawnOpenCLThreads(desired_thread_state, count);
	// With OpenCL switched on but no device thread, the CPU threads render.
	render_control.use_opencl = opencl_switched_on && !opencl_threads.empty();
	rendering = desired_thread_state == ThreadState_Render;
	return rendering;
}

// Works in two passes: first every thread and its renderer is created, then all are launched. An
// exception in the first pass therefore leaves no device thread at all, and spawnThreads falls
// back to the CPU threads.
void MainWindow::spawnOpenCLThreads(ThreadState desired_thread_state, int first_index)
{
	shown_device_failures.clear();
	try
	{
		const std::vector<uint32_t> selected = OpenCLDevicesWidget->getSelectedDevices();
		for(size_t j = 0; j < selected.size(); ++j)
		{
			// A selected index beyond the device list is skipped, but j still counts it, so thread
			// indices can have gaps.
			if(selected[j] >= opencl_runtime->devices.size())
				continue;
			Reference<RenderThread> thread = new RenderThread(uint32_t(first_index + int(j)), &sobol, &histogram,
				&output_bitmap, transform_registry.getPointer(), &render_control, MyThread::Priority_BelowNormal);
			opencl_threads.push_back(thread);
			thread->setDeviceRenderer(new OpenCLRenderer(opencl_runtime, opencl_runtime->devices[selected[j]],
				thread.getPointer(), &obfuscator, &kernel_text_0, &kernel_text_1, stdlib, opencl_cache_dir));
		}
	}
	catch(Lumerin::Exception& e)
	{
		// No thread is running yet, so dropping them all needs no join.
		opencl_threads.clear();
		reportError(toQString(deviceErrorText(e.what())), "Error", true);
		return;
	}
	catch(std::bad_alloc&)
	{
		opencl_threads.clear();
		reportError(toQString(deviceErrorText("out of memory")), "Error", true);
		return;
	}
	for(const Reference<RenderThread>& thread : opencl_threads)
		thread->launch();
}

// Divides by e, so the caller must pass a positive elapsed time.
void MainWindow::showDeviceSpeeds(double e, double efficiency)
{
	// The k-th checked row belongs to OpenCL thread k.
	QTableWidget* table = OpenCLDevicesWidget->deviceTableWidget;
	size_t k = 0;
	for(int r = 0; r < table->rowCount() && k < opencl_threads.size(); ++r)
	{
		const QTableWidgetItem* name = table->item(r, 0);
		if(!name || name->checkState() != Qt::Checked)
			continue;
		const OpenCLRenderer* renderer = static_cast<const OpenCLRenderer*>(opencl_threads[k]->getDeviceRenderer());
		// Samples per second since allocation, scaled for display and reduced to the share of
		// iterations that were plotted.
		const double speed = double(renderer->getSamplesSinceAllocation()) * (1.0 / e) * 0.1024 * efficiency;
		if(speed > 0 && table->item(r, 2))
			table->item(r, 2)->setText(QString::number(uint64_t(speed)));
		// Advanced for each checked row, even if no speed was written, or the following rows would
		// show the speed of the wrong thread.
		++k;
	}
}

void MainWindow::on_UseOpenCLCheckBox_stateChanged(int state)
{
	if(!opencl_runtime)
		return;
	// The threads are joined before the switch changes, and spawnThreads then reads the new value
	// to decide whether to make device threads.
	killThreads();
	opencl_switched_on = state == Qt::Checked;
	settings->setValue("opencl/use_opencl", opencl_switched_on);
	// The new threads start in Hold and have nothing to render until restartRender sets them up.
	spawnThreads(ThreadState_Hold);
	restartRender(current_ifs_index, true);
}

void MainWindow::on_DoublePrecisionCheckBox_stateChanged(int state)
{
	if(!opencl_runtime)
		return;
	// render_control is shared with the running threads, so the precision changes only once they
	// have all ended.
	killThreads();
	render_control.opencl_double_precision = state == Qt::Checked;
	settings->setValue("opencl/double_precision", state == Qt::Checked);
	spawnThreads(ThreadState_Hold);
	restartRender(current_ifs_index, true);
}

// Blocks until every thread in the list has ended, so Quit must have been requested first.
void MainWindow::joinThreads(std::vector<Reference<RenderThread>>& threads)
{
	for(const Reference<RenderThread>& thread : threads)
		thread->join();
	threads.clear();
}

void MainWindow::killThreads()
{
	rendering = false;
	// Set before the joins, as it is what makes the threads leave their loops; both lists are
	// empty afterwards.
	render_control.requested_state = ThreadState_Quit;
	joinThreads(cpu_threads);
	joinThreads(opencl_threads);
}

void MainWindow::setThreadState(ThreadState s)
{
	render_control.setRequestedState(s);
}

// Returns only when the threads have acknowledged the state. Code that changes data the threads
// read relies on this and not on setThreadState, which merely asks.
void MainWindow::setThreadStateBlocking(ThreadState s)
{
	setThreadState(s);
	waitThreadState(s);
}

// Collects pointers to the atomics rather than their values, so that the waiting code sees each
// thread's later acknowledgement.
std::vector<const std::atomic<int32_t>*> MainWindow::acknowledgements() const
{
	std::vector<const std::atomic<int32_t>*> acks;
	for(const std::vector<Reference<RenderThread>>* list : { &cpu_threads, &opencl_threads })
		for(const Reference<RenderThread>& thread : *list)
			acks.push_back(thread->acknowledgement());
	return acks;
}

void MainWindow::waitThreadState(ThreadState s)
{
	waitForAcknowledgedState(acknowledgements(), s);
}

void MainWindow::prepareCpuThread(RenderThread& thread, const WorldNodeIFSRef& render_copy)
{
	thread.setHistogram(&histogram);
	thread.setOutput(&output_bitmap);
	thread.setRenderCopy(render_copy);
	const IfsCodeGenerator* generator = &code_generator;
	// The lambda keeps a plain pointer to the code_generator member, which must therefore outlive
	// the thread's use of it.
	thread.setCompiledIterators(&code_generator.compiledIterators(),
		[generator](double time, double* data) { generator->runInitFunctions(time, data); });
	// The order matters: the init functions write into the internal data, so it must be allocated
	// first. They run here for time 0.
	thread.allocateInternalData(code_generator.internalCount());
	code_generator.runInitFunctions(0.0, thread.getInternalData());
}

void MainWindow::showImage()
{
	// Also while stopped: an image made then (a new world's, one after a pause) is the one Save image writes.
	if(displayed_image.isNull())
		return;
	pixmap_item->setPixmap(QPixmap::fromImage(displayed_image, Qt::NoFormatConversion));
	graphicsView->setSceneRect(pixmap_item->boundingRect().adjusted(-24, -24, 24, 24));
}

// One tick of the window's state machine, chosen by the requested state. Stopped shows the paused
// text, Render refreshes the status and starts an image update when one is due, and ToneMap waits
// over several ticks for that update, shows it, and then saves, stops or resumes.
void MainWindow::timerEventUI()
{
	// The timer can fire while the constructor is still running, before the members used below
	// exist.
	if(!constructed)
		return;
	try
	{
		const double e = render_stopwatch.elapsed();
		if(e >= 0.5)
			quick_restart = false;

		fallBackToCpuWhenDevicesFailed();
		uint64_t counter;
		double iteration_total, plotted;
		readRenderTotals(counter, iteration_total, plotted);
		const double efficiency = iteration_total > 0 ? plotted / iteration_total : 0.0;
		// Counts the oversampled cells: 1000 x 800 at aa_level 2 gives 3.2 million. The product
		// starts as a double, so large sizes do not overflow an int.
		const double pixels = double(histogram.width) * histogram.height * histogram.aa_level * histogram.aa_level;
		const double SL = samplingLevel(plotted, histogram.width, histogram.height, histogram.aa_level);
		// The progress bar runs from one power of two to the next. A counter of 12 gives L =
		// 3.585, so Lf is 3 and the bar stands at 58. A counter of zero has no logarithm and shows
		// an empty bar.
		const double L = counter > 0 ? std::log2(double(counter)) : -1.0;
		const double Lf = std::floor(L);
		const double frac = counter > 0 ? L - Lf : 0.0;
		const bool halt = imageStoppingSLCheckBox->isChecked();
		const double halt_level = imageStoppingSLSpinBox->value();
		const int32_t requested = render_control.getRequestedState();

		if(cpu_threads.empty() && opencl_threads.empty())
		{
			infoText->setText("Ready.");
			return;
		}
		// Checked before the state is acted on, so a failed render is neither updated nor saved.
		if(rendering && stopOnFailedRenderThread())
		{
			// A batch does not go on past a render that failed.
			if(batchSaving())
				finishBatch();
			return;
		}
		if(requested == ThreadState_Stopped)
		{
			progressBar->setPalette(progress_palette);
			progressBar->setValue(int(frac * 100));
			// The text changes at most once a second, however often the timer fires.
			if(e - last_update_time >= 1.0)
			{
				last_update_time = e;
				infoText->setText(current_ifs.nonNull() && hasNoIterators(*current_ifs) ?
					toQString("Nothing to render: " + noIteratorsText(*current_ifs)) : QString("Paused."));
			}
			return;
		}
		if(requested == ThreadState_Render)
		{
			if(e - last_update_time >= 1.0)
			{
				last_update_time = e;
				const double rate = e > 0 ? plotted / e : 0.0;
				std::string status = "Rendering, " + formatDuration(e) + " elapsed. Sampling level: " +
					toStringNDecimalPlaces(std::isfinite(SL) ? SL : 0.0, 2) + ", DE speed: " +
					toStringNDecimalPlaces(rate * 0.00001, 1) + " (" + toStringNDecimalPlaces(efficiency * 100, 1) +
					"% efficiency).";
				double remaining;
				// With a halt level, the time is what is left to plot over the plotting rate:
				// level 4 on 3.2 million cells needs 51.2 million, so 11.2 million done at 2
				// million a second leaves 20 s. Otherwise it is the time to the next power of two:
				// a counter of 12 after 3 s has 4 to go at 4 a second, so 1 s.
				if(halt)
					remaining = rate > 0 ? (std::exp2(halt_level) * pixels - plotted) / rate : 0.0;
				else
					remaining = counter > 0 && e > 0 ? (std::exp2(std::ceil(L)) - double(counter)) / (double(counter) / e) : 0.0;
				if(std::isfinite(remaining) && remaining >= 1.0)
					status += " Next auto update: " + formatDuration(remaining) + ".";
				infoText->setText(toQString(status));
				if(opencl_runtime && e > 0)
					showDeviceSpeeds(e, efficiency);
				progressBar->setPalette(progress_palette);
				progressBar->setValue(int(frac * 100));
			}
			// Without a halt level the image is updated whenever the counter passes a power of
			// two. After an update at L = 3.6, a counter of 15 is still below 4 and waits, while
			// 16 reaches 4 and is due. With a halt level only the final image is made here.
			const bool due = halt ? SL >= halt_level || batchSparseFinished(SL, halt_level) :
				(counter > 0 && std::floor(next_update_mark) < Lf);
			if(due)
			{
				next_update_mark = L;
				updateImage();
				return;
			}
			// Changes that arrive in quick succession restart the render with a rebuild flag of
			// false; once it has run for one preview frame, for example 40 ms at 25 fps, it is
			// restarted with true.
			if(quick_restart && render_stopwatch.elapsed() >= 1.0 / preview_rate)
			{
				quick_restart = false;
				if(!restartRender(current_ifs_index, true))
					stopRender();
			}
			return;
		}
		if(requested == ThreadState_ToneMap)
		{
			int tiles_taken;
			int tiles;
			{
				// Both numbers are read under one lock, so that they belong to the same histogram
				// state.
				Lock lock(histogram.accumulation_lock);
				tiles_taken = histogram.next_tile;
				tiles = histogram.numTiles();
			}
			if(tiles_taken < tiles)
			{
				QPalette palette = progress_palette;
				palette.setColor(QPalette::Highlight, QColor("cyan"));
				progressBar->setPalette(palette);
				// Here tiles_taken is at most tiles - 1, so dividing by that lets the bar reach
				// 100: 4 of 5 tiles taken shows 100. A single tile would divide by zero and is
				// left out.
				if(tiles > 1)
					progressBar->setValue(int(tiles_taken * 100.0 / (tiles - 1)));
				last_update_time = e;
				infoText->setText("Updating image...");
				return;
			}
			// All tiles being taken does not mean they are done: a thread may still be writing its
			// last one. The image is shown only after each CPU thread has acknowledged the end,
			// and until then a later tick looks again.
			for(const Reference<RenderThread>& thread : cpu_threads)
				if(thread->getAcknowledgedState() != ThreadState_ToneMapFinished)
					return;
			showImage();
			const bool sparse = halt && batchSparseFinished(SL, halt_level);
			if(halt && (SL >= halt_level || sparse))
			{
				if(sparse)
					std::cerr << "\"" << current_ifs->name << "\": " <<
						sparseRenderWarning(SL, getAttemptedSamplingLevel(), halt_level) << std::endl;
				if(batchSaving())
					saveBatchImageAndContinue(e);
				else
				{
					stopRender();
					infoText->setText(toQString("Reached sampling level " + doubleToString(halt_level)));
				}
				return;
			}
			// The halt level is not reached yet, so the threads return to the state from before
			// the update, and the time spent on tone mapping stays out of the elapsed time.
			setThreadState(ThreadState(saved_requested_state));
			render_stopwatch.unpause();
		}
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString(e.what()), "Error", true);
	}
	catch(std::bad_alloc&)
	{
		reportError("Error: out of memory.", "Error", true);
	}
}

bool MainWindow::batchSparseFinished(double plotted_level, double halt_level)
{
	// Only a batch finishes a sparse render; in the window the user sees it and decides.
	return batchSaving() && sparseRenderFinished(plotted_level, getAttemptedSamplingLevel(), halt_level);
}

// A checked box without an output directory does not count as a batch, so such a render stops at
// its level and is not saved.
bool MainWindow::batchSaving() const
{
	return batchCheckBox->isChecked() && !batchOutputDirLineEdit->text().isEmpty();
}

bool MainWindow::batchFrameCountUsable(const WorldNodeIFS& ifs)
{
	// Written as a negated comparison so that a NaN length also counts as not animated.
	if(ifs.anim_length.isNull() || !(ifs.anim_length->value > 0))
		return true; // not animated: one image
	const double length = ifs.anim_length->value;
	const double fps = ifs.anim_fps.nonNull() ? ifs.anim_fps->value : 30.0;
	// Whole frames only: 2.5 s at 30 fps gives 75. A missing anim_fps counts as 30 here and in
	// saveBatchImageAndContinue, and the two must agree.
	const double frames = std::trunc(length * fps);
	const double largest = anim_editor->getLargestFrameCount();
	// A NaN frame count fails both comparisons and is reported like one that is too large.
	if(frames >= 0 && frames <= largest)
		return true;
	reportError(toQString("Error: the animation of the IFS \"" + ifs.name + "\" has " + doubleToString(frames) +
		" frames (anim_length " + doubleToString(length) + " s x anim_fps " + doubleToString(fps) +
		"); a batch renders from 0 to " + doubleToString(largest) + " frames."));
	return false;
}

// Starts the first usable IFS from first_index on. The frame count is checked before
// restartRender, so an unusable IFS is never started. False means that none was left, which
// includes an index past the end.
bool MainWindow::startBatchAt(int first_index)
{
	for(int i = first_index; i < int(world->ifs_list.size()); ++i)
		if(batchFrameCountUsable(*world->ifs_list[size_t(i)]) && restartRender(i, true))
			return true;
	return false;
}

// Called once the image of the current frame or IFS is finished: writes it, then starts the next
// one or ends the batch.
void MainWindow::saveBatchImageAndContinue(double e)
{
	const std::string dir = fromQString(batchOutputDirLineEdit->text());
	const bool animated = current_ifs->anim_length.nonNull() && current_ifs->anim_length->value > 0;
	const int frame = anim_editor->hasWorld() ? anim_editor->getFrame() : 0;
	std::string name;
	if(animated)
		name = batchFrameFileName(frame);
	else
	{
		std::vector<std::string> ifs_names;
		// Names are collected in the order of ifs_list, since the result is looked up by
		// current_ifs_index.
		for(const WorldNodeIFSRef& ifs : world->ifs_list)
			ifs_names.push_back(ifs->name);
		const std::vector<std::string> names = batchImageFileNames(ifs_names);
		name = names[size_t(current_ifs_index)];
	}
	const std::string path = dir + "/" + name;

	stopRender();
	std::string error;
	// A refused or failed write does not end the batch; the code below goes on with the next frame
	// or IFS.
	if(refuseImageOverWorld(path))
		infoText->setText(toQString("Failed to save image to " + path));
	else if(writeImagePNG(toQString(path), error))
		infoText->setText(toQString("Saved image to " + path));
	else
	{
		reportError(toQString("Failed to save image \"" + path + "\": " + error));
		infoText->setText(toQString("Failed to save image to " + path));
	}
	last_update_time = e;

	if(animated)
	{
		const double length_x_fps = current_ifs->anim_length->value *
			(current_ifs->anim_fps.nonNull() ? current_ifs->anim_fps->value : 30.0);
		// Frames count from 0, so with 75 frames the last is 74, where 74 + 1 < 75 fails and the
		// batch ends. A product that is not finite counts as no frames, which ends the batch after
		// this image.
		const double frame_count = std::isfinite(length_x_fps) ? std::trunc(length_x_fps) : 0.0;
		if(frame + 1 < frame_count)
		{
			anim_editor->setFrame(frame + 1);
			// Read back because the editor may not accept the frame. Going on regardless would
			// render and save the same frame again and again.
			if(anim_editor->getFrame() == frame + 1)
			{
				render_stopwatch.unpause();
				return;
			}
			reportError(toQString("Batch stopped at frame " + std::to_string(frame) + ": the animation editor's last frame is " +
				std::to_string(anim_editor->getFrameMaximum()) + "."));
		}
		// An animated IFS ends the batch after its last frame; only the still path below goes on
		// through the list.
		finishBatch();
		return;
	}
	// An IFS that cannot be rendered is reported and skipped; the batch goes on with the next one.
	if(startBatchAt(current_ifs_index + 1))
	{
		updateUIFromWorld();
		render_stopwatch.unpause();
		return;
	}
	stopRender();
	finishBatch();
}

// Picks the first message found, with CPU threads before device threads. A held thread without a
// message does not count as failed.
bool MainWindow::stopOnFailedRenderThread()
{
	std::string message;
	for(const std::vector<Reference<RenderThread>>* list : { &cpu_threads, &opencl_threads })
		for(const Reference<RenderThread>& thread : *list)
			if(message.empty() && thread->isHeld())
				message = thread->getHoldMessage();
	if(message.empty())
		return false;
	// Stopped before the error is reported, so the failed render is no longer running while the
	// message is shown.
	stopRender();
	reportError(toQString(message), "Error", true);
	return true;
}

void MainWindow::finishBatch()
{
	command_line_batch_running = false;
	// Without a display nobody can look at the window: the process ends with the batch.
	if(headless)
		QCoreApplication::exit(batch_failed ? 1 : 0);
}

// Polls the render without the window's status and updates: when the halt level or the sparse
// limit is reached, it makes the image, writes it once and ends the process with 0, or with 1 on
// any failure.
void MainWindow::timerEventSilentMode()
{
	if(!constructed || !rendering)
		return;
	try
	{
		if(stopOnFailedRenderThread())
		{
			ui_timer->stop();
			QCoreApplication::exit(1);
			return;
		}
		fallBackToCpuWhenDevicesFailed();
		const double halt_level = command_line_settings.halt_sampling_level;
		const double SL = getSamplingLevel();
		// A world that plots (almost) nothing on the image would never reach the level: its work is bounded.
		const double attempted = SL >= halt_level ? SL : getAttemptedSamplingLevel();
		const bool sparse = sparseRenderFinished(SL, attempted, halt_level);
		if(!(SL >= halt_level) && !sparse)
			return;
		// Stopped first, so that no further tick can save the image a second time.
		ui_timer->stop();
		if(sparse)
			std::cerr << sparseRenderWarning(SL, attempted, halt_level) << std::endl;
		updateImage();
		// The file is written straight after this, so the wait has to last until tone mapping is
		// finished everywhere, or the PNG could hold a partly updated image.
		waitThreadState(ThreadState_ToneMapFinished);
		std::string error;
		const bool saved = writeImagePNG(toQString(output_image_path), error);
		if(saved)
			std::cout << "Successfully saved image \"" << output_image_path << "\"." << std::endl;
		else
		{
			std::cout << "Failed to save image \"" << output_image_path << "\"." << std::endl;
			std::cerr << "Failed to save image \"" << output_image_path << "\": " << error << std::endl;
		}
		stopRender();
		QCoreApplication::exit(saved ? 0 : 1);
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString(e.what()));
		QCoreApplication::exit(1);
	}
	catch(std::bad_alloc&)
	{
		reportError("Error: out of memory.");
		QCoreApplication::exit(1);
	}
}

// Switches the preview on or off. Exactly one of ui_timer and preview_timer runs afterwards, so
// the two tick handlers do not both drive the render threads.
void MainWindow::playPausePreview(double fps)
{
	// The negated comparison also rejects NaN. A rate of at least 1 keeps the timer interval at
	// 1000 ms or less.
	if(!(fps >= 1.0) || !std::isfinite(fps))
	{
		reportError("Error: the preview needs a frame rate of at least 1 frame per second.");
		return;
	}
	preview_rate = fps;
	preview = !preview;
	if(preview)
	{
		ui_timer->stop();
		setThreadState(ThreadState_Stopped);
		infoText->setText("Realtime preview");
		progressBar->setValue(100);
		preview_timer->setInterval(int(1000.0 / fps));
		preview_frames_counted = 0;
		last_preview_rate_report = 0.0;
		// The stopwatch holds animation time in seconds, so starting it at the editor's time
		// continues from there instead of from the beginning.
		preview_stopwatch.setElapsed(anim_editor->getCurrentTime());
		preview_timer->start();
	}
	else
	{
		preview_timer->stop();
		if(current_ifs.nonNull())
		{
			const double anim_fps = current_ifs->anim_fps.nonNull() ? current_ifs->anim_fps->value : 30.0;
			// Adding a half before the cast rounds to the nearest frame: 1.99 s at 30 fps is 59.7,
			// which becomes 60. The range check comes before the cast because converting an
			// out-of-range double to int is undefined.
			const double frame = preview_stopwatch.elapsed() * anim_fps + 0.5;
			if(frame >= 0 && frame < 1e9)
				anim_editor->setFrame(int(frame));
		}
		ui_timer->setInterval(ui_timer_interval);
		ui_timer->start();
	}
	anim_editor->setPlaying(preview);
}

// One tick of the running preview: finds the frame for the elapsed time and hands it to the
// animation editor.
void MainWindow::realtimeUpdateTimer()
{
	if(current_ifs.isNull())
		return;
	try
	{
		// A failure of compiled code ends the preview and is shown once, as a still render shows it; the preview's
		// timer stops first, so that no frame restarts the failing render while the box is open.
		bool failed = false;
		for(const std::vector<Reference<RenderThread>>* list : { &cpu_threads, &opencl_threads })
			for(const Reference<RenderThread>& thread : *list)
				failed = failed || thread->isHeld();
		if(rendering && failed)
		{
			preview_timer->stop();
			preview = false;
			anim_editor->setPlaying(false);
			stopOnFailedRenderThread();
			ui_timer->setInterval(ui_timer_interval);
			ui_timer->start();
			return;
		}
		const double length = current_ifs->anim_length.nonNull() ? current_ifs->anim_length->value : 0.0;
		const double anim_fps = current_ifs->anim_fps.nonNull() ? current_ifs->anim_fps->value : 0.0;
		const double exposure = current_ifs->anim_exposure_time.nonNull() ? current_ifs->anim_exposure_time->value : 0.0;
		// Without a usable length, rate and exposure there are no frames to step: the preview re-renders.
		if(!(length > 0) || !(anim_fps >= 1.0) || !(exposure > 0) || !std::isfinite(length * anim_fps / exposure))
		{
			if(!restartRender(current_ifs_index, true))
				stopRender();
			return;
		}
		const double frame_count = std::floor(anim_fps * length);
		double t = preview_stopwatch.elapsed();
		double frame = std::trunc(t / exposure);
		if(frame >= frame_count && anim_editor->isWrapChecked())
		{
			preview_stopwatch.reset();
			t = 0;
			frame = 0;
		}
		render_control.render_time = t;
		render_control.exposure_time = exposure;
		if(t - last_preview_rate_report > 2.0)
		{
			infoText->setText(toQString("Realtime preview at " +
				toStringNDecimalPlaces(preview_frames_counted / (t - last_preview_rate_report), 1) + " fps"));
			preview_frames_counted = 0;
			last_preview_rate_report = t;
		}
		if(frame < frame_count)
		{
			anim_editor->setFrame(int(frame));
			++preview_frames_counted;
		}
		else
			playPausePreview(preview_rate);
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString(e.what()), "Error", true);
	}
}

// Turns a drag in the view into new camera values at the current animation time, then restarts the
// render through paramsUpdatedSlot.
void MainWindow::cameraUpdated(QPoint pan_delta, int zoom_delta, int rotate_delta)
{
	if(current_ifs.isNull() || current_ifs->camera.isNull() || current_ifs->imaging.isNull())
		return;
	try
	{
		// The threads must have paused before the camera nodes are changed below.
		setThreadStateBlocking(ThreadState_Hold);
		const double t = anim_editor->getCurrentTime();
		const AnimationContext context = current_ifs->makeAnimationContext(float(t));
		const WorldNodeImaging& imaging = *current_ifs->imaging;
		const int w = imaging.image_width->value, h = imaging.image_height->value, aa = imaging.image_aa_level->value;
		WorldNodeCamera& camera = *current_ifs->camera;
		CameraTransform transform;
		computeCameraTransform(w * aa, h * aa, double(w + 8) / double(h + 8), camera, context, transform);
		const double* A = transform.x_axis;
		const double* B = transform.y_axis;
		const double len_a = std::hypot(A[0], A[1]), len_b = std::hypot(B[0], B[1]);

		double pos[2];
		camera.pos->valueAtTime(float(t), context.wrap_anim, pos[0], pos[1]);
		const double rotation = camera.rotate->valueAtTime(float(t), context.wrap_anim);
		const double sensor_width = camera.sensor_width->valueAtTime(float(t), context.wrap_anim);
		// Dividing by the axis lengths makes one pixel a step of 0.002 whatever the zoom. With A =
		// (3, 4), length 5, a drag of 10 pixels adds (0.012, 0.016), which has length 0.02. An
		// axis of length zero would divide by zero, so the pan is then dropped.
		if(len_a > 0 && len_b > 0)
			for(int k = 0; k < 2; ++k)
				pos[k] += pan_delta.x() * 0.002 / len_a * A[k] + pan_delta.y() * 0.002 / len_b * B[k];
		camera.pos->setValueAtTime(pos[0], pos[1], float(t));
		camera.rotate->setValueAtTime(rotation + rotate_delta * 0.05, t);
		// Zooming multiplies, so the width keeps its sign and never reaches zero by subtraction: a
		// zoom_delta of 400 halves it and -400 doubles it.
		camera.sensor_width->setValueAtTime(sensor_width * std::exp2(zoom_delta * -0.0025), t);
		paramsUpdatedSlot(false); // the drag's release records the undo point
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString(e.what()), "Error", true);
	}
}

// Handles a parameter change that makes the samples so far invalid but passes false to
// restartRender; rebuildNeededSlot is the counterpart that passes true.
void MainWindow::paramsUpdatedSlot(bool record_undo)
{
	try
	{
		if(record_undo)
			recordUndoPoint();
		// A change within half a second of the last start is taken as part of a continuous drag,
		// which puts off the work that would slow it down.
		quick_restart = render_stopwatch.elapsed() < 0.5;
		// During a fast run of changes each render would be thrown away before its image was due,
		// so what it has gathered is shown first. A level of -8 is one plotted sample per 256
		// cells; below that there is too little to show.
		if(histogram.aa_level == 1 && histogram.cells != nullptr && getSamplingLevel() >= -8.0)
		{
			updateImage();
			// showImage must not run while the threads are still writing the image.
			waitThreadState(ThreadState_ToneMapFinished);
			showImage();
		}
		// A change made in the palette editor does not rebuild its views under the user's hands,
		// and during quick changes the rebuild is skipped.
		if(sender() != palette_editor && !quick_restart)
			palette_editor->updateViews();
		if(!restartRender(current_ifs_index, false))
			stopRender();
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString(e.what()), "Error", true);
	}
	catch(std::bad_alloc&)
	{
		reportError("Error: out of memory.", "Error", true);
	}
}

// Always records an undo point and clears quick_restart, since the restart here is already the
// full one.
void MainWindow::rebuildNeededSlot()
{
	try
	{
		recordUndoPoint();
		quick_restart = false;
		if(sender() != palette_editor)
			palette_editor->updateViews();
		if(!restartRender(current_ifs_index, true))
			stopRender();
	}
	catch(Lumerin::Exception& e)
	{
		reportError(toQString(e.what()), "Error", true);
	}
	catch(std::bad_alloc&)
	{
		reportError("Error: out of memory.", "Error", true);
	}
}

// Applies a change that leaves the collected samples valid: the histogram is kept, the threads get
// the new parameters and the image is made again from what is there.
void MainWindow::paramsUpdatedNoRestartSlot(bool record_undo)
{
	if(current_ifs.isNull() || histogram.cells == nullptr)
		return;
	try
	{
		if(record_undo)
			recordUndoPoint();
		// The threads must have stopped before the copies they read from are exchanged.
		setThreadStateBlocking(ThreadState_Stopped);
		if(!cpu_threads.empty())
		{
			// One copy serves all CPU threads, so later edits to current_ifs do not reach them
			// until a new copy is handed out.
			const WorldNodeIFSRef render_copy = RenderThread::makeRenderCopy(current_ifs);
			for(const Reference<RenderThread>& thread : cpu_threads)
				thread->setRenderCopy(render_copy);
		}
		for(const Reference<RenderThread>& thread : opencl_threads)
		{
			// A device out of use (the CPU threads may have taken over) stays so until the next restart.
			const bool device_ready = thread->isDeviceReady();
			thread->setWorld(current_ifs);
			if(!device_ready)
			{
				thread->disableDevice();
				continue;
			}
			static_cast<OpenCLRenderer*>(thread->getDeviceRenderer())->buildKernelSource(false);
		}
		// Rendering is resumed and acknowledged before updateImage, so the update starts from the
		// Render state.
		setThreadStateBlocking(ThreadState_Render);
		updateImage();
	}
	catch(Lumerin::Exception& e)
	{
		// The threads are told to quit and joined, so nothing renders until the next restart spawns them.
		killThreads();
		reportError(toQString(e.what()), "Error", true);
	}
	catch(std::bad_alloc&)
	{
		killThreads();
		reportError("Error: out of memory.", "Error", true);
	}
}

// For signals that carry no argument; such a change counts as an edit and gets an undo point.
void MainWindow::paramsUpdatedNoRestartSlot()
{
	paramsUpdatedNoRestartSlot(true);
}

// The time and exposure must be in render_control before the restart. Moving through time is not
// an edit, so no undo point is recorded.
void MainWindow::timeChanged(double t)
{
	render_control.render_time = t;
	render_control.exposure_time = anim_editor->hasWorld() ? anim_editor->getExposureTime() : 0.0;
	paramsUpdatedSlot(false);
}
