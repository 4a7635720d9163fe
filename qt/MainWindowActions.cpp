// Render actions of the main window: start, pause, image update, sampling level and PNG writing.
#include "qt/MainWindow.h"

#include "qt/RenderProgress.h"
#include "render/opencl/OpenCLRenderer.h"
#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/Lock.h"
#include "utils/QtUtils.h"
#include "world/AnimationContext.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QSettings>

using namespace Nebulith;

// Moves the render threads between requested states and keeps the stopwatch and the rendering flag
// in step with them. Starting or resuming requests ThreadState_Render, pausing waits for
// ThreadState_Stopped, and an image update holds the threads, merges device results into the
// shared histogram and then requests ThreadState_ToneMap. Sampling levels come from counters read
// under sobol.lock, with the devices' own counts added. PNG writing stops the threads, encodes
// output_bitmap and requests the earlier state again.
void MainWindow::on_actionRender_triggered()
{
	if(current_ifs.isNull() || rendering || histogram.cells == nullptr || hasNoIterators(*current_ifs))
		return;
	setThreadState(ThreadState_Render);
	last_update_time = 0;
	next_update_mark = initialNextUpdateMark(histogram.width, histogram.height, histogram.border, histogram.aa_level);
	render_stopwatch.reset();
	rendering = true;
}

void MainWindow::on_actionPause_triggered()
{
	if(current_ifs.isNull())
		return;
	// The requested state picks the branch, not the rendering flag, so a tone-mapping or held
	// render is paused as well.
	if(render_control.getRequestedState() != ThreadState_Stopped)
	{
		setThreadStateBlocking(ThreadState_Stopped);
		render_stopwatch.pause();
		rendering = false;
		infoText->setText("Rendering paused");
	}
	else if(histogram.cells != nullptr && !hasNoIterators(*current_ifs))
	{
		setThreadStateBlocking(ThreadState_Render);
		render_stopwatch.unpause();
		rendering = true;
		infoText->setText("Rendering resumed");
	}
}

void MainWindow::on_actionUpdate_image_triggered()
{
	updateImage();
}

void MainWindow::updateImage()
{
	// Without cells (a failed allocation) there is nothing to tone-map.
	if(current_ifs.isNull() || histogram.cells == nullptr)
		return;
	// A second request during a tone-map pass only rewinds the tiles. Going on would store
	// ThreadState_ToneMap in saved_requested_state and lose the state from before the pass.
	if(render_control.getRequestedState() == ThreadState_ToneMap)
	{
		histogram.resetTileCounter();
		return;
	}
	saved_requested_state = render_control.getRequestedState();
	setThreadStateBlocking(ThreadState_Hold);
	render_stopwatch.pause();
	if(current_ifs->imaging.nonNull())
	{
		const AnimationContext no_wrap;
		if(current_ifs->imaging->overall_curve.nonNull())
			current_ifs->imaging->overall_curve->updateAnimation(no_wrap);
		for(const WorldNodeCurveRef& curve : current_ifs->imaging->matrix_curves)
			if(curve.nonNull())
				curve->updateAnimation(no_wrap);
	}
	// The device results join the film before it is tone-mapped; the first failure is shown once.
	for(const Reference<RenderThread>& thread : opencl_threads)
	{
		try
		{
			static_cast<OpenCLRenderer*>(thread->getDeviceRenderer())->accumulateIntoHistogram();
		}
		catch(Lumerin::Exception& e)
		{
			reportError(toQString(e.what()), "Error");
			// Devices after the failing one are not merged in this update; tone-mapping still runs
			// on what the histogram holds.
			break;
		}
	}
	histogram.resetTileCounter();
	setThreadState(ThreadState_ToneMap);
}

void MainWindow::readRenderTotals(uint64_t& counter, double& iterations, double& plotted)
{
	{
		// One lock covers the block counter and both histogram totals, so the three are read
		// together. Device samples still waiting to be merged are added afterwards.
		Lock lock(sobol.lock);
		counter = sobol.next_block;
		plotted = histogram.getNumPlotted();
		iterations = histogram.getNumIterations();
	}
	for(const Reference<RenderThread>& thread : opencl_threads)
	{
		const OpenCLRenderer* renderer = static_cast<const OpenCLRenderer*>(thread->getDeviceRenderer());
		iterations += renderer->getPendingIterations();
		plotted += renderer->getPendingPlotted();
	}
}

double MainWindow::getSamplingLevel()
{
	uint64_t counter;
	double iterations, plotted;
	readRenderTotals(counter, iterations, plotted);
	return samplingLevel(plotted, histogram.width, histogram.height, histogram.aa_level);
}

double MainWindow::getAttemptedSamplingLevel()
{
	uint64_t counter;
	{
		Lock lock(sobol.lock);
		counter = sobol.next_block;
	}
	// Indices taken but maybe not run yet (a CPU thread's block, a device's pass) or never run (a failed pass). Each
	// index that runs is a batch of iterations past the warm-up, on the CPU and on a device alike.
	uint64_t held = openCLRendering() ? uint64_t(opencl_threads.size()) * OpenCLRenderer::MAX_PARALLEL_SAMPLES :
		uint64_t(cpu_threads.size()) * SobolSequence::CPU_BLOCK_SIZE;
	// This loop also runs when the CPU renders, because indices lost in failed device passes stay
	// in the counter after a fallback.
	for(const Reference<RenderThread>& thread : opencl_threads)
		held += static_cast<const OpenCLRenderer*>(thread->getDeviceRenderer())->getFailedSamples();
	const double per_index = double(RenderThread::BATCH_SIZE - int32_t(RenderThread::WARM_UP_ITERATIONS));
	return attemptedSamplingLevel(counter, held, per_index, histogram.width, histogram.height, histogram.aa_level);
}

bool MainWindow::openCLRendering() const
{
	return render_control.use_opencl && !opencl_threads.empty();
}

void MainWindow::fallBackToCpuWhenDevicesFailed()
{
	if(!openCLRendering())
		return;
	// One ready device is enough to stay on OpenCL. Once the flag is cleared, openCLRendering() is
	// false and a further call returns at its first test.
	for(const Reference<RenderThread>& thread : opencl_threads)
		if(thread->isDeviceReady())
			return;
	render_control.use_opencl = false;
	consolePrint("Every OpenCL device has failed; rendering on the CPU.");
}

bool MainWindow::writeImagePNG(const QString& path, std::string& error_out)
{
	const int32_t remembered = render_control.getRequestedState();
	setThreadStateBlocking(ThreadState_Stopped);
	bool ok = false;
	if(output_bitmap.getWidth() == 0 || output_bitmap.getHeight() == 0)
		error_out = "there is no image";
	else
	{
		// QImage wraps the bitmap's memory without copying it, so the pixels must stay put and
		// unchanged while they are encoded; the threads are stopped above for that.
		QImage image(output_bitmap.getData(), int(output_bitmap.getWidth()), int(output_bitmap.getHeight()),
			QImage::Format_ARGB32);
		if(!settings->value(saveAlphaSettingsKey(), false).toBool())
			image = image.convertToFormat(QImage::Format_RGB32);
		// Encoding goes to memory first, so an encoder error leaves an existing file at the path
		// untouched.
		QByteArray bytes;
		QBuffer buffer(&bytes);
		buffer.open(QIODevice::WriteOnly);
		QImageWriter writer(&buffer, "PNG");
		if(!writer.write(image))
			error_out = fromQString(writer.errorString());
		else
		{
			try
			{
				FileUtils::writeEntireFileAtomically(fromQString(path), bytes.constData(), size_t(bytes.size()));
				ok = true;
			}
			catch(FileUtils::FileUtilsExcep& e)
			{
				error_out = e.what();
			}
		}
	}
	setThreadState(ThreadState(remembered));
	return ok;
}
