// CPU render speed: fixture worlds compiled through the code generator and iterated at 1024 x 640, supersampling 2,
// for a fixed number of samples, on one thread and on every processor. Prints samples per second, the parallel
// efficiency (all-thread rate / (threads x one-thread rate)) and the peak memory of each run.
// The worlds are built here, and the flam3 fixtures (tests/data/bench, written by flam3-genome) are imported.
// Run by hand: build-*/bin/render_iteration_bench [batches per thread] [world name part] [folder for PNG images]
//   [threads of the second run, default all processors; 0 runs one thread only, for callgrind]

#include "lang/vm/VirtualMachine.h"
#include "render/Histogram.h"
#include "render/IfsCodeGenerator.h"
#include "render/RenderControl.h"
#include "render/RenderThread.h"
#include "render/SobolSequence.h"
#include "utils/Bitmap.h"
#include "utils/Exception.h"
#include "utils/PlatformUtils.h"
#include "utils/Timer.h"
#include "world/Flam3Import.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeIFS.h"

#include <QImage>

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Nebulith;

namespace
{

// Each world is compiled once and its generator serves both the one-thread and the all-thread run,
// so the two rates differ by thread count and not by code. The path of a world is makeWorld or the
// flam3 importer, then build, packInputData and render, in that order. The histogram and the Sobol
// sequence are shared by all runs, and render clears the one and rewinds the other before it
// starts. The histogram is therefore left holding the last run of a world, which is what
// writeImage turns into a picture.
const uint32_t WIDTH = 1024, HEIGHT = 640, AA = 2;

// A name in params that matches no parameter of the variation's definition is ignored by makeWorld
// without an error.
struct Variation
{
	const char* name;
	double weight;
	std::vector<std::pair<const char*, double>> params; // beside the weight; the others keep their defaults
};

// fixtureWorlds fills this by position, so reordering the fields would silently reassign its
// numbers. In those worlds y_angle is x_angle plus 90 throughout.
struct Iterator
{
	double x_angle, x_length, y_angle, y_length, offset_x, offset_y;
	std::vector<Variation> variations;
	double colour;
};

WorldNodeRealRef real(const std::string& name, double v)
{
	return new WorldNodeReal(name, v);
}

// Builds the node tree by hand, setting explicitly the imaging, camera and colouring values the
// bench depends on. Throws if a variation is not in the registry.
WorldNodeIFSRef makeWorld(const TransformRegistry& registry, const std::string& name, const std::vector<Iterator>& iterators)
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	ifs->name = name;
	WorldNodeImagingRef im = new WorldNodeImaging("Imaging");
	im->image_width = new WorldNodeInt("image_width", WIDTH);
	im->image_height = new WorldNodeInt("image_height", HEIGHT);
	im->image_aa_level = new WorldNodeInt("image_aa_level", AA);
	im->image_layers = new WorldNodeInt("image_layers", 1);
	im->image_quality = new WorldNodeInt("image_quality", 0);
	im->antialiasing_mode = new WorldNodeString("antialiasing_mode", "strong");
	im->brightness = real("brightness", 4);
	im->background_colour = new WorldNodeVec4("background_colour", 0, 0, 0, 1);
	im->apply_bg_before_curves = new WorldNodeBool("apply_bg_before_curves", false);
	im->flam3_gamma = real("flam3_gamma", 4);
	im->flam3_vibrancy = real("flam3_vibrancy", 1);
	im->flam3_use_highlight_power = new WorldNodeBool("flam3_use_highlight_power", false);
	im->flam3_highlight_power = real("flam3_highlight_power", -1);
	im->flam3_gamma_linear_threshold = real("flam3_gamma_linear_threshold", 0.01);
	ifs->imaging = im;
	ifs->camera = new WorldNodeCamera("Camera");
	ifs->camera->pos = new WorldNodeVec2("pos", 0, 0);
	ifs->camera->rotate = real("rotate", 0);
	ifs->camera->sensor_width = real("sensor_width", 4);
	ifs->colouring = new WorldNodeColouring("Colouring");
	ifs->colouring->table = new WorldNodeTable("palette", { 1.0f, 0.3f, 0.1f, 1.0f, 0.9f, 0.2f, 0.2f, 0.8f, 0.3f,
		0.1f, 0.4f, 1.0f, 0.8f, 0.2f, 0.9f });

	for(size_t i = 0; i < iterators.size(); ++i)
	{
		const Iterator& src = iterators[i];
		const std::string n = std::to_string(i);
		WorldNodeIteratorRef it = new WorldNodeIterator("Iterator " + n);
		it->transform = new WorldNodeFlam3Transform("Iterator " + n + " transform");
		// The transform already owns its affine nodes once constructed, so the values are written
		// in place instead of attaching new nodes.
		WorldNodeAffine2& a = *it->transform->pre_affine;
		a.x_axis_angle->value = src.x_angle;
		a.x_axis_length->value = src.x_length;
		a.y_axis_angle->value = src.y_angle;
		a.y_axis_length->value = src.y_length;
		a.offset->x = src.offset_x;
		a.offset->y = src.offset_y;
		for(const Variation& v : src.variations)
		{
			const WorldNodeTransformDef* def = registry.find(v.name);
			if(!def)
				throw Lumerin::Exception(std::string("no variation ") + v.name + " in the library");
			Reference<WorldNodeFlam3Variation> node = new WorldNodeFlam3Variation(v.name);
			node->variation_name = new WorldNodeString("variation_name", v.name);
			// Parameters are pushed in the order of the definition, and one is pushed for each,
			// given or not. The first takes the weight, the others start from the default; a given
			// name then replaces the value, so { "julian_power", 4 } puts 4 where the default
			// stood.
			for(size_t p = 0; p < def->input_params->numChildren(); ++p)
			{
				const WorldNodeReal& d = static_cast<const WorldNodeReal&>(*def->input_params->children[p]);
				double value = p == 0 ? v.weight : d.value;
				for(const auto& given : v.params)
					if(d.name == given.first)
						value = given.second;
				node->params.push_back(real(d.name, value));
			}
			it->transform->transforms->addChild(node);
		}
		it->shader = new WorldNodeFlam3Shader("Shader");
		it->shader->palette_index->value = src.colour;
		it->weights_selector = new WorldNodeWeightsSelector("Selector");
		// Every iterator carries a weight for every iterator, itself included: three iterators
		// make three lists of three, all 1.0.
		it->weights_selector->per_iterator_weights = new WorldNodeList("per_iterator_weights");
		for(size_t j = 0; j < iterators.size(); ++j)
			it->weights_selector->per_iterator_weights->addChild(real("Iterator " + std::to_string(j) + " weight", 1.0));
		ifs->iterators->addChild(it);
	}
	// Done last, on the complete tree. The imported worlds below get the same call, also at time
	// 0.
	ifs->updateAnimation(ifs->makeAnimationContext(0.0f));
	return ifs;
}

// The string of each pair is the label that is printed and filtered on; the name inside the node
// becomes the image file name. They are kept apart because labels such as "julian/juliascope"
// contain a slash.
std::vector<std::pair<std::string, WorldNodeIFSRef>> fixtureWorlds(const TransformRegistry& r)
{
	std::vector<std::pair<std::string, WorldNodeIFSRef>> worlds;
	worlds.emplace_back("linear/sinusoidal/spherical",
		makeWorld(r, "simple",
			{ { 0, 0.55, 90, 0.55, -0.6, -0.4, { { "linear", 0.8, {} }, { "sinusoidal", 0.2, {} } }, 0.0 },
				{ 40, 0.6, 130, 0.6, 0.6, -0.2, { { "spherical", 0.35, {} }, { "linear", 0.65, {} } }, 0.5 },
				{ -20, 0.5, 70, 0.5, 0.0, 0.7, { { "linear", 1.0, {} } }, 1.0 } }));
	worlds.emplace_back("julian/juliascope",
		makeWorld(r, "julian",
			{ { 10, 0.9, 100, 0.9, 0.3, 0.1, { { "julian", 1.0, { { "julian_power", 4 }, { "julian_dist", 1 } } } }, 0.1 },
				{ -30, 0.8, 60, 0.8, -0.2, 0.3,
					{ { "juliascope", 1.0, { { "juliascope_power", 3 }, { "juliascope_dist", 0.5 } } } }, 0.6 },
				{ 0, 0.5, 90, 0.5, 0.5, -0.5, { { "linear", 1.0, {} } }, 0.9 } }));
	worlds.emplace_back("heavy trig",
		makeWorld(r, "trig",
			{ { 15, 0.7, 105, 0.7, 0.2, 0.1, { { "sin", 0.4, {} }, { "cosh", 0.3, {} }, { "tan", 0.3, {} } }, 0.0 },
				{ -40, 0.8, 50, 0.6, -0.3, 0.2, { { "sec", 0.3, {} }, { "sinh", 0.3, {} }, { "waves2", 0.4, {} } }, 0.5 },
				{ 70, 0.6, 160, 0.6, 0.1, -0.4, { { "cos", 0.5, {} }, { "tanh", 0.5, {} } }, 1.0 } }));
	// The fixtures are loaded even when the name filter will skip them, so a missing file stops
	// every run.
	for(const char* name : { "simple", "heavy" })
	{
		const std::string path = std::string(NEBULITH_SOURCE_DIR "/tests/data/bench/") + name + ".flame";
		TiXmlDocument doc;
		if(!doc.LoadFile(path))
			throw Lumerin::Exception("cannot read " + path);
		Flam3ImportResult result;
		// An import that succeeds with no IFS in it counts as a failure too, because element 0 is
		// read next.
		if(!importFlam3(result, doc, r, flam3KnownXformAttributes()) || result.root->ifs_list.empty())
			throw Lumerin::Exception("cannot import " + path);
		const WorldNodeIFSRef ifs = result.root->ifs_list[0];
		// The suffix keeps the images apart: the hand-made world is already called "simple" and
		// would share simple.png with this one.
		ifs->name = std::string(name) + "_fixture";
		ifs->updateAnimation(ifs->makeAnimationContext(0.0f));
		worlds.emplace_back(std::string(name) + " fixture (flam3)", ifs);
	}
	return worlds;
}

// Peak resident memory since the last reset, in MiB (VmHWM; writing 5 to clear_refs resets it).
void resetPeakMemory()
{
	// The 5 reaches the kernel when the stream is closed on return. If the file cannot be opened
	// nothing is reported, and the peak goes on counting from before.
	std::ofstream f("/proc/self/clear_refs");
	f << "5";
}

double peakMemoryMiB()
{
	std::ifstream f("/proc/self/status");
	std::string line;
	// The kernel gives the figure in kB, and atof skips the leading blanks and stops at the unit:
	// "VmHWM:   204800 kB" gives 200.0. Without such a line the result is 0.
	while(std::getline(f, line))
		if(line.compare(0, 6, "VmHWM:") == 0)
			return std::atof(line.c_str() + 6) / 1024.0;
	return 0.0;
}

struct RunResult
{
	double samples_per_second;
	double samples_per_cpu_second; // per second of processor time, which a busy machine distorts less
	double peak_mib;
	double plotted_share; // plotted points per iteration: the sampling level counts plotted points only
};

// The clock covers the calling thread alone, so each worker has to read it itself.
double threadCpuSeconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Every thread renders `batches` batches; the rate counts the iterations the histogram totals.
RunResult render(const WorldNodeIFSRef& world, IfsCodeGenerator& generator, SobolSequence& sobol, Histogram& histogram,
	Bitmap& output, size_t num_threads, int batches)
{
	// Both runs of a world begin at the same block of the sequence and with an empty histogram,
	// which also makes the totals read at the end belong to this run alone.
	sobol.setNextBlock(0);
	RenderControl control;
	histogram.clear();
	std::vector<RenderThreadRef> threads;
	// All set-up happens before the timer starts. The internal data must be allocated before
	// runInitFunctions, which is handed that storage. The threads keep pointers to control and to
	// the shared objects, so these have to outlive them.
	for(size_t i = 0; i < num_threads; ++i)
	{
		RenderThreadRef t = new RenderThread(uint32_t(i), &sobol, &histogram, &output, nullptr, &control, 0);
		t->setWorld(world);
		t->setCodeGenerator(&generator);
		t->allocateInternalData(generator.internalCount());
		generator.runInitFunctions(0.0, t->getInternalData());
		threads.push_back(t);
	}
	// The reset lowers the peak to what is resident now, so the film and the thread data just
	// allocated still count.
	resetPeakMemory();
	Timer timer;
	std::vector<std::thread> workers;
	std::vector<double> cpu(num_threads);
	// The index is captured by value because the loop variable moves on while the workers run.
	// Each worker writes only its own element of cpu, which is read after the join, so no lock is
	// needed.
	for(size_t i = 0; i < num_threads; ++i)
		workers.emplace_back([&, i] {
			const double start = threadCpuSeconds();
			// As the render threads do: batches in pairs.
			for(int b = 0; b + 1 < batches; b += 2)
				threads[i]->iterateBatchPair();
			// An odd count ends with a single batch: 5 batches are two pairs and one more.
			if(batches % 2 != 0)
				threads[i]->iterateBatch();
			// Has to come before the clock is read, so that the work of finishing the splats is
			// charged to this run.
			threads[i]->finishSplats();
			cpu[i] = threadCpuSeconds() - start;
		});
	for(std::thread& w : workers)
		w.join();
	// The wall-clock time includes starting and joining the workers, which weighs more when few
	// batches are asked for.
	const double seconds = timer.elapsed();
	double cpu_seconds = 0.0;
	for(double c : cpu)
		cpu_seconds += c;
	return RunResult{ histogram.getNumIterations() / seconds, histogram.getNumIterations() / cpu_seconds,
		peakMemoryMiB(), histogram.getNumPlotted() / histogram.getNumIterations() };
}

// Tone maps the histogram on the calling thread. The render thread made here never iterates; its
// Sobol sequence and control only satisfy the constructor.
void writeImage(Histogram& histogram, Bitmap& output, const WorldNodeIFSRef& world, const std::string& path)
{
	SobolSequence sobol;
	RenderControl control;
	RenderThreadRef t = new RenderThread(0, &sobol, &histogram, &output, nullptr, &control, 0);
	t->setWorld(world);
	histogram.resetTileCounter();
	// The call does the work and returns false when no tile is left, hence the empty body. The
	// counter is reset first so that the tiles are handed out from the beginning again.
	while(t->toneMapNextTile())
	{
	}
	// QImage wraps the bitmap's memory without copying it, so output must stay alive and unresized
	// until the save is done.
	QImage image(output.getData(), int(output.getWidth()), int(output.getHeight()), QImage::Format_ARGB32);
	image.save(QString::fromStdString(path));
}

} // namespace

int main(int argc, char** argv)
{
	try
	{
		const int batches = argc > 1 ? std::atoi(argv[1]) : 1024;
		const std::string only = argc > 2 ? argv[2] : "";
		const std::string image_dir = argc > 3 ? argv[3] : "";
		// Minus one stands for an absent argument, because 0 has a meaning of its own: no second
		// run.
		const int threads_arg = argc > 4 ? std::atoi(argv[4]) : -1;
		Virel::VirtualMachine::init();
		const TransformRegistryRef registry = new TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
		const Virel::SourceBufferRef stdlib = Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt");
		const size_t all = threads_arg >= 0 ? size_t(threads_arg) : PlatformUtils::getNumActiveProcessors();

		Histogram histogram;
		if(!histogram.allocate(WIDTH, HEIGHT, 1, AA))
			throw Lumerin::Exception("histogram allocation failed");
		Bitmap output;
		output.resize(WIDTH, HEIGHT);
		SobolSequence sobol;

		std::printf("%u x %u, supersampling %u, %d batches of %d per thread\n", WIDTH, HEIGHT, AA, batches,
			RenderThread::BATCH_SIZE);
		std::printf("M samples per second of wall-clock time, and per second of processor time (cpu)\n");
		std::printf("%-28s %9s %9s %10s %9s %9s %10s %10s %10s %8s\n", "world", "1 thread", "all", "efficiency",
			"1 cpu", "all cpu", "eff. cpu", "MiB 1", "MiB all", "plotted");
		for(const auto& w : fixtureWorlds(*registry))
		{
			// The filter is a case-sensitive substring of the label, so "heavy" selects both
			// "heavy trig" and "heavy fixture (flam3)".
			if(w.first.find(only) == std::string::npos)
				continue;
			IfsCodeGenerator generator;
			generator.build(w.second, *registry, stdlib);
			generator.packInputData(w.second);
			const RunResult one = render(w.second, generator, sobol, histogram, output, 1, batches);
			// Without a second run the first result is reused, and the thread count is taken as 1
			// below, so both efficiencies print as 1.000 and nothing divides by zero threads.
			const RunResult many = all > 0 ? render(w.second, generator, sobol, histogram, output, all, batches) : one;
			// The wall-clock efficiency divides by the thread count: 8 threads at 40 M against 1
			// at 10 M give 40 / (8 x 10) = 0.5. The processor-time efficiency does not, as its
			// rate is already per processor second.
			std::printf("%-28s %9.1f %9.1f %10.3f %9.1f %9.1f %10.3f %10.0f %10.0f %8.3f   (%zu threads)\n", w.first.c_str(),
				one.samples_per_second / 1e6, many.samples_per_second / 1e6,
				many.samples_per_second / (double(all > 0 ? all : 1) * one.samples_per_second), one.samples_per_cpu_second / 1e6,
				many.samples_per_cpu_second / 1e6, many.samples_per_cpu_second / one.samples_per_cpu_second,
				one.peak_mib, many.peak_mib, one.plotted_share, all > 0 ? all : 1);
			if(!image_dir.empty())
				writeImage(histogram, output, w.second, image_dir + "/" + w.second->name + ".png");
		}
		return 0;
	}
	catch(const Lumerin::Exception& e)
	{
		std::fprintf(stderr, "%s\n", e.what().c_str());
	}
	catch(const Virel::BaseException& e)
	{
		std::fprintf(stderr, "%s\n", e.what().c_str());
	}
	return 1;
}
