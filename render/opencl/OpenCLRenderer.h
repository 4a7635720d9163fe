#pragma once

#include "lang/frontend/SourceBuffer.h"
#include "render/AlignedBuffer.h"
#include "render/DeviceRenderer.h"
#include "render/opencl/OpenCLBuffer.h"
#include "render/opencl/OpenCLCommandQueue.h"
#include "render/opencl/OpenCLContext.h"
#include "render/opencl/OpenCLKernel.h"
#include "render/opencl/OpenCLProgram.h"
#include "render/opencl/OpenCLProgramCache.h"
#include "render/opencl/OpenCLRuntime.h"

#include <atomic>
#include <cstdint>
#include <string>

class OpenCLSourceObfuscator;
class RenderThread;
namespace Nebulith
{
class OpenCLSourceBuilder;
}

/// The 24-byte kernel-argument block.
struct KernelArgs
{
	int32_t histo_xres; // (histogram width + border) x aa_level
	int32_t histo_yres;
	uint32_t frame;     // 0
	uint32_t exposure_shape;
	float render_time;
	float exposure_time;
};
static_assert(sizeof(KernelArgs) == 24, "the device reads 24 bytes");

/// Iterates the world of one render thread on one OpenCL device. Each pass takes 2,048 consecutive indices of the
/// shared Sobol sequence and advances 2,048 samples by 10,240 iterations each; the device accumulates plotted points
/// in its own buffer, which accumulateIntoHistogram adds into the shared histogram.
///
/// iterate runs on the owning thread; everything else on the controller's thread while the owner holds.
class OpenCLRenderer : public DeviceRenderer
{
public:
	static constexpr uint32_t MAX_PARALLEL_SAMPLES = 2048;
	static constexpr uint32_t ITER_DEPTH = 64;
	static constexpr uint32_t NUM_LAUNCHES = 160;
	static constexpr size_t READ_BACK_BYTES = 38477824;
	static constexpr size_t COUNTER_BYTES = 16384;
	static constexpr uint32_t RESERVED_DYNAMIC_SLOTS = 12;

	/// The kernel texts, obfuscator and standard library stay the caller's and must outlive the renderer.
	/// Throws Lumerin::Exception when the context, queue or the first buffers cannot be made.
	OpenCLRenderer(OpenCLRuntime* runtime, OpenCLDeviceRef device, RenderThread* thread,
		const OpenCLSourceObfuscator* obfuscator, const std::string* kernel_text_0, const std::string* kernel_text_1,
		Virel::SourceBufferRef stdlib, const std::string& cache_dir);
	~OpenCLRenderer();

	/// Sizes the accumulation for the thread's histogram and zeroes the sample counts; nothing without a histogram.
	void allocateBuffers();
	/// Kernel arguments from the histogram and the render control, copied to the device.
	void buildKernelArgs();
	/// Generates the world's device code (with rebuild: text and program; otherwise only the data), renews the data
	/// buffers and binds them. Throws Lumerin::Exception.
	void buildKernelSource(bool rebuild);
	/// Builds the program from the builder's text; false (with console lines and the build log file) on failure.
	bool buildProgram(Nebulith::OpenCLSourceBuilder& builder);
	/// One pass; nothing before buildKernelSource. Throws Lumerin::Exception.
	void iterate() override;
	/// Adds the device's accumulation and counts into the histogram, then clears them. Throws Lumerin::Exception.
	void accumulateIntoHistogram();
	/// Zeroes the accumulation and counter buffers.
	void clearAccumulation();

	/// A name as the program sees it: hashed while the obfuscator renames identifiers.
	std::string defineName(const std::string& name) const;
	/// The real-type prelude of the program.
	static std::string realPrelude(bool use_double);
	/// The build options of a program, with names as the obfuscator's program sees them.
	static std::string buildOptions(const OpenCLSourceObfuscator& obfuscator, uint32_t num_iterators, uint32_t palette_size,
		uint64_t dynamic_count, bool use_double, bool need_crackle, bool need_crackle_old);

	bool isReady() const { return ready; }
	uint64_t getPassStart() const { return pass_start; }
	uint64_t getSamplesSinceClear() const { return samples_since_clear.load(); }
	/// Read by the window's UI timer while the owner renders.
	uint64_t getSamplesSinceAllocation() const { return samples_since_allocation.load(std::memory_order_relaxed); }
	/// Iterations and plotted points of the passes since the last clear, counted after every pass but not yet in the
	/// histogram's totals (accumulateIntoHistogram adds them with the cells). Read by the controller while the owner
	/// renders.
	double getPendingIterations() const { return pending_iterations.load(std::memory_order_relaxed); }
	double getPendingPlotted() const { return pending_plotted.load(std::memory_order_relaxed); }
	/// Sample indices taken since the last allocation by passes that failed, and so never run.
	uint64_t getFailedSamples() const { return failed_samples.load(std::memory_order_relaxed); }
	const std::string& getLastSource() const { return last_source; }

	/// Accumulation cells the host reads per chunk.
	static constexpr size_t CHUNK_CELLS = READ_BACK_BYTES / 16;

private:
	void launch(const OpenCLKernelRef& kernel, size_t global_size);
	void readBuffer(const OpenCLBuffer& buffer, size_t offset, size_t size, void* dest);
	/// Sums of the per-sample counters since the last clear.
	void readCounters(double& iterations, double& plotted);
	void checkAllocation(uint64_t bytes, const char* what) const;
	void bindKernels();

	OpenCLRuntime* runtime;
	OpenCLDeviceRef device;
	RenderThread* thread;
	const OpenCLSourceObfuscator* obfuscator;
	const std::string* kernel_text_0;
	const std::string* kernel_text_1;
	Virel::SourceBufferRef stdlib;
	std::string cache_dir;
	bool ready;
	AlignedBuffer<uint8_t, 16> read_back;
	AlignedBuffer<float, 16> counter_block;
	uint64_t pass_start;
	std::atomic<uint64_t> samples_since_clear;
	std::atomic<uint64_t> samples_since_allocation;
	std::atomic<double> pending_iterations;
	std::atomic<double> pending_plotted;
	std::atomic<uint64_t> failed_samples;
	KernelArgs kernel_args;
	uint64_t accumulation_cells; // cells the accumulation buffer was made for
	bool use_double;             // precision of the current program
	std::string last_source;

	OpenCLContextRef context;
	OpenCLProgramCacheRef program_cache;
	OpenCLCommandQueueRef queue;
	OpenCLProgramRef program;
	OpenCLKernelRef zero_kernel, rng_kernel, init_state_kernel, main_iteration_kernel;

	OpenCLBuffer kernel_args_buffer;
	OpenCLBuffer qrng_buffer;
	OpenCLBuffer sample_state_buffer;
	OpenCLBuffer static_buffer;
	OpenCLBuffer dynamic_buffer;
	OpenCLBuffer palette_buffer;
	OpenCLBuffer accumulation_buffer;
	OpenCLBuffer counter_buffer;
};

/// A decoded kernel text with every mark "@name@" replaced by the name as the program sees it (hashed while the
/// obfuscator renames identifiers), after the noise table marks are filled (insertKernelNoiseTables). Throws
/// Lumerin::Exception for an unclosed mark.
std::string resolveKernelMarks(const std::string& text, const OpenCLSourceObfuscator& obfuscator);

/// Reads and decodes the scrambled kernel resource (":/data/datafile_0.derp" or ":/data/datafile_1.derp").
/// Throws Lumerin::Exception "Failed to open <path>." when it is missing, and the decoder's errors.
std::string decodeKernelResource(const std::string& path);
