// The multi-pass operations of ImageMapFloat: the separable Gaussian blur and the multi-threaded resize,
// both split into tasks by destination rows.

#include "utils/ImageMapFloat.h"

#include "utils/ImageResize.h"
#include "utils/Task.h"
#include "utils/TaskManager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace
{

// Shared by the tasks of both passes, which hold bare pointers to it. It lives on the stack of
// gaussianBlur, so that function must not return while a task is still running.
struct BlurJob
{
	const ImageMapFloat* src;
	ImageMapFloat* intermediate;  // One channel, the source's size.
	ImageMapFloat* dst;
	std::vector<float> taps;  // 2r + 1 normalised taps.
	// Never more than the image's width or height, so an index that leaves the image is brought
	// back by a single wrap.
	int r;
};

// First pass: picks channel 0 out of the interleaved source by stepping N floats per pixel, and
// writes the packed one-channel intermediate. A task writes only its own rows, so tasks need no
// locking.
class BlurHorizontalTask : public Task
{
public:
	BlurHorizontalTask(const BlurJob* job_, int32_t begin_, int32_t end_) : job(job_), begin(begin_), end(end_) {}

	void run(size_t) override
	{
		const ImageMapFloat& src = *job->src;
		const long W = (long)src.getWidth();
		const size_t N = src.numChannels();
		const int r = job->r;
		const float* taps = job->taps.data();
		for(int32_t y = begin; y < end; ++y)
		{
			const float* row = src.getPixel(0, (size_t)y);
			float* out = job->intermediate->getPixel(0, (size_t)y);
			for(long x = 0; x < W; ++x)
			{
				float sum = 0;
				for(int k = -r; k <= r; ++k)
				{
					// Signed, because the index goes below zero at the left border: with W = 8, x
					// = 0 and k = -3 it is -3, which wraps to 5.
					long sx = x + k;
					if(sx < 0)
						sx += W;
					else if(sx >= W)
						sx -= W;
					sum += taps[k + r] * row[(size_t)sx * N];
				}
				out[x] = sum;
			}
		}
	}

private:
	const BlurJob* job;
	int32_t begin, end;
};

// Second pass: reads intermediate rows up to r away from its own range, including rows filled by
// other tasks of the first pass.
class BlurVerticalTask : public Task
{
public:
	BlurVerticalTask(const BlurJob* job_, int32_t begin_, int32_t end_) : job(job_), begin(begin_), end(end_) {}

	void run(size_t) override
	{
		const ImageMapFloat& mid = *job->intermediate;
		ImageMapFloat& dst = *job->dst;
		const size_t W = mid.getWidth();
		const long H = (long)mid.getHeight();
		const int r = job->r;
		const float* taps = job->taps.data();
		for(int32_t y = begin; y < end; ++y)
			for(size_t x = 0; x < W; ++x)
			{
				float sum = 0;
				for(int k = -r; k <= r; ++k)
				{
					long sy = y + k;
					if(sy < 0)
						sy += H;
					else if(sy >= H)
						sy -= H;
					sum += taps[k + r] * mid.getPixel(x, (size_t)sy)[0];
				}
				// Only channel 0 is written; further channels of the destination keep their
				// contents.
				dst.getPixel(x, (size_t)y)[0] = sum;
			}
	}

private:
	const BlurJob* job;
	int32_t begin, end;
};

// Resizes one range of destination rows. The scales are those of the whole image, so a row comes
// out the same however the rows are split.
class ResizeTask : public Task
{
public:
	ResizeTask(const ImageMapFloat* src_, ImageMapFloat* dst_, float sx_, float sy_, TaskRange rows_)
	:	src(src_), dst(dst_), sx(sx_), sy(sy_), rows(rows_) {}

	void run(size_t) override { ImageResize::tentFilterRows(*src, *dst, sx, sy, rows.begin, rows.end); }

private:
	const ImageMapFloat* src;
	ImageMapFloat* dst;
	float sx, sy;
	TaskRange rows;
};

// Queues one task per row range and blocks until they are done, which keeps the job valid for them
// and separates the two passes.
template <class TaskClass>
void runRowTasks(const BlurJob& job, size_t num_rows, TaskManager& task_manager)
{
	for(const TaskRange& range : splitRangeOverTasks(num_rows, task_manager.getNumThreads()))
		task_manager.addTask(new TaskClass(&job, (int32_t)range.begin, (int32_t)range.end));
	task_manager.waitForTasksToComplete();
}

} // namespace

int ImageMapFloat::gaussianBlurRadius(float sigma, size_t width, size_t height)
{
	// The distance at which the normal density of standard deviation sigma falls to 0.00001.
	const double s = sigma;
	// The density formula solved for the squared distance. For sigma = 1 this is about 21.19,
	// whose root 4.6 is floored to a radius of 4.
	const double root_arg = -2.0 * s * s * std::log(s * 2.5066282113082444 * 0.00001);
	if(!(root_arg >= 1.0)) // Also a negative or NaN argument.
		return 1;
	if(width == 0 || height == 0)
		return 1;
	// Stops the kernel from reaching further than one wrap of the shorter side can bring back.
	const double cap = (double)(std::min(width, height) - 1);
	return (int)std::min(std::floor(std::sqrt(root_arg)), cap);
}

void ImageMapFloat::gaussianBlur(const ImageMapFloat& src, ImageMapFloat& dst, float sigma, TaskManager& task_manager)
{
	assert(src.getWidth() == dst.getWidth() && src.getHeight() == dst.getHeight());
	const size_t W = src.getWidth(), H = src.getHeight();
	if(W == 0 || H == 0)
		return;

	BlurJob job;
	job.src = &src;
	job.dst = &dst;
	job.r = gaussianBlurRadius(sigma, W, H);

	const int r = job.r;
	job.taps.resize(2 * (size_t)r + 1);
	float sum = 0;
	if(sigma > 0 && std::isfinite(sigma))
	{
		const double s = sigma;
		for(int i = 0; i <= 2 * r; ++i)
		{
			const double d = (double)(i - r);
			const float tap = (float)(std::exp(-0.5 * d * d / (s * s)) / s * 0.3989422804014327);
			// With sigma = 0.1 the radius is 1 and the outer taps, near 1e-21, become 0, leaving
			// only the centre tap.
			job.taps[i] = tap < 1e-12f ? 0.f : tap;
			sum += job.taps[i];
		}
	}

	if(!(sigma > 0) || !std::isfinite(sigma) || !std::isfinite(sum))
	{
		// No usable width (or one so small that the centre tap overflows): the blur is the identity.
		std::fill(job.taps.begin(), job.taps.end(), 0.f);
		job.taps[r] = 1;
	}
	else if(sum == 0)
	{
		// So wide that every tap fell below the cut-off: the limit is a flat kernel.
		std::fill(job.taps.begin(), job.taps.end(), 1.f / (float)job.taps.size());
	}
	else
	{
		// Makes the taps add up to 1, so a constant image keeps its value although the tails are
		// cut off.
		const float norm = 1 / sum;
		for(float& t : job.taps)
			t *= norm;
	}

	// Separates reading from writing: the first pass only reads src and the second only writes
	// dst, so both may be the same image.
	ImageMapFloat intermediate(W, H, 1);
	job.intermediate = &intermediate;

	// The vertical pass reads the whole intermediate image, so it starts only after the horizontal pass is done.
	runRowTasks<BlurHorizontalTask>(job, H, task_manager);
	runRowTasks<BlurVerticalTask>(job, H, task_manager);
}

Reference<Map2D> ImageMapFloat::resizeMT(size_t new_width, size_t new_height, TaskManager& task_manager) const
{
	// A prefix test; a name shorter than ten characters does not match.
	const bool spectral = !channel_names.empty() && channel_names[0].compare(0, 10, "wavelength") == 0;
	const size_t out_channels = spectral ? N : (N > 2 ? 3 : 1);
	Reference<ImageMapFloat> out = new ImageMapFloat(new_width, new_height, out_channels);
	out->setChannelNames(channel_names);

	// Source pixels per destination pixel: shrinking a width of 800 to 200 gives 4.
	const float sx = (float)width / (float)new_width;
	const float sy = (float)height / (float)new_height;
	for(const TaskRange& rows : splitRangeOverTasks(new_height, task_manager.getNumThreads()))
		task_manager.addTask(new ResizeTask(this, out.getPointer(), sx, sy, rows));
	// The tasks hold bare pointers to this image and the result, so both must stay alive until
	// here.
	task_manager.waitForTasksToComplete();
	return out;
}
