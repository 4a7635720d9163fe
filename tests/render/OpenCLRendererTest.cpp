#include "render/opencl/OpenCLRenderer.h"
#include "render/CrackleNoiseTables.h"

#include "../utils/Correlation.h"
#include "../utils/ScopedTempDir.h"
#include "RenderThreadRig.h"
#include "lang/vm/VirtualMachine.h"
#include "lang/frontend/BaseException.h"
#include "render/IfsCodeGenerator.h"
#include "render/opencl/OpenCLSourceObfuscator.h"
#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldNodeCurve.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace Nebulith;
using namespace RenderTest;

namespace
{

OpenCLSourceObfuscator makeObfuscator(bool rename)
{
	OpenCLSourceObfuscator o;
	o.collapse_white_space = true;
	o.strip_comments = true;
	o.rename_identifiers = rename;
	o.mode = 0;
	return o;
}

OpenCLDeviceRef firstDevice()
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	if(!runtime || runtime->devices.empty())
		return OpenCLDeviceRef();
	return runtime->devices[0];
}

// Points the application-data folder (of the build log) at a fresh folder for the scope. The cache folder is
// passed to the renderer; XDG_CACHE_HOME stays, since PoCL keeps its own kernel cache there for the process.
struct ScopedFolders
{
	ScopedFolders()
	{
		const char* old = std::getenv("XDG_DATA_HOME");
		had_old = old != nullptr;
		if(had_old)
			old_value = old;
		setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
	}
	~ScopedFolders()
	{
		if(had_old)
			setenv("XDG_DATA_HOME", old_value.c_str(), 1);
		else
			unsetenv("XDG_DATA_HOME");
	}
	ScopedTempDir dir;
	bool had_old;
	std::string old_value;
};

// A render thread of the shipped library with an OpenCL renderer on the first device (not launched: the test
// drives the passes).
struct DeviceRig
{
	DeviceRig(bool rename, uint32_t width = 96, uint32_t height = 64, const std::string& text_0_override = std::string(),
		const TransformRegistryRef& registry = shippedLibrary())
		: rig(width, height, 1), obfuscator(makeObfuscator(rename))
	{
		text_0 = resolveKernelMarks(text_0_override.empty() ? decodeKernelResource(":/data/datafile_0.derp") : text_0_override, obfuscator);
		text_1 = resolveKernelMarks(decodeKernelResource(":/data/datafile_1.derp"), obfuscator);
		thread = new RenderThread(0, &rig.sobol, &rig.histogram, &rig.output, registry.getPointer(), &rig.control,
			MyThread::Priority_Normal);
		renderer = new OpenCLRenderer(OpenCLRuntime::getInstance(), firstDevice(), thread.getPointer(), &obfuscator, &text_0,
			&text_1, stdlib(), folders.dir.path + "/Nebulith");
		thread->setDeviceRenderer(renderer);
	}

	// The restart sequence of the window.
	void prepare(const WorldNodeIFSRef& world, bool rebuild = true)
	{
		thread->setWorld(world);
		renderer->allocateBuffers();
		renderer->buildKernelSource(rebuild);
		renderer->clearAccumulation();
		renderer->buildKernelArgs();
	}

	ScopedFolders folders;
	Rig rig;
	OpenCLSourceObfuscator obfuscator;
	std::string text_0, text_1;
	RenderThreadRef thread;
	OpenCLRenderer* renderer; // owned by the thread
};

// Pearson correlation of the density (alpha) of two films of one size, summed over blocks of 4 x 4 cells so that the
// sampling noise of either render stays small against the picture.
double densityCorrelation(const Histogram& a, const Histogram& b)
{
	const uint32_t w = a.cellsWide(), h = a.cellsHigh();
	std::vector<double> x((w / 4) * (h / 4), 0.0), y(x.size(), 0.0);
	for(uint32_t j = 0; j < (h / 4) * 4; ++j)
		for(uint32_t i = 0; i < (w / 4) * 4; ++i)
		{
			x[(j / 4) * (w / 4) + i / 4] += a.cells[size_t(j) * w + i].v[3];
			y[(j / 4) * (w / 4) + i / 4] += b.cells[size_t(j) * w + i].v[3];
		}
	return pearsonCorrelation(x, y);
}

// Several library variations (both crackles among them), a curve on a weight and a final transform.
WorldNodeIFSRef testWorld()
{
	WorldNodeIFSRef world = libraryWorld("spherical");
	WorldNodeIterator& it = static_cast<WorldNodeIterator&>(*world->iterators->children[1]);
	Reference<WorldNodeFlam3Variation> swirl = new WorldNodeFlam3Variation("swirl");
	swirl->variation_name = new WorldNodeString("variation_name", "swirl");
	swirl->params.push_back(new WorldNodeReal("swirl", 0.1));
	it.transform->transforms->addChild(swirl);
	// The cellular noise, whose device body is in the kernel text.
	Reference<WorldNodeFlam3Variation> crackle = new WorldNodeFlam3Variation("crackle");
	crackle->variation_name = new WorldNodeString("variation_name", "crackle");
	const std::pair<const char*, double> params[] = { { "crackle", 0.2 }, { "crackle_cellsize", 0.5 }, { "crackle_power", 0.2 },
		{ "crackle_distort", 0.3 }, { "crackle_scale", 1.0 }, { "crackle_z", 0.0 } };
	for(const auto& p : params)
		crackle->params.push_back(new WorldNodeReal(p.first, p.second));
	static_cast<WorldNodeIterator&>(*world->iterators->children[0]).transform->transforms->addChild(crackle);
	Reference<WorldNodeFlam3Variation> crackle_old = new WorldNodeFlam3Variation("crackle_old");
	crackle_old->variation_name = new WorldNodeString("variation_name", "crackle_old");
	const std::pair<const char*, double> old_params[] = { { "crackle_old", 0.2 }, { "crackle_old_cellsize", 0.5 },
		{ "crackle_old_power", 0.2 }, { "crackle_old_distort", 0.3 }, { "crackle_old_scale", 1.0 }, { "crackle_old_z", 0.5 } };
	for(const auto& p : old_params)
		crackle_old->params.push_back(new WorldNodeReal(p.first, p.second));
	static_cast<WorldNodeIterator&>(*world->iterators->children[2]).transform->transforms->addChild(crackle_old);
	WorldNodeReal& w = static_cast<WorldNodeReal&>(*it.weights_selector->per_iterator_weights->children[0]);
	w.val_curve = new WorldNodeCurve("val_curve", true);
	CurveKnot k0, k1;
	k0.time = 0.f;
	k0.value = 2.f;
	k1.time = 1.f;
	k1.value = 2.f;
	w.val_curve->knots = { k0, k1 };
	w.value = 2.0; // the CPU render of a world without animation takes the value, the device the curve
	world->camera->viewing_transform = new WorldNodeFlam3Transform("final");
	Reference<WorldNodeFlam3Variation> lin = new WorldNodeFlam3Variation("linear");
	lin->variation_name = new WorldNodeString("variation_name", "linear");
	lin->params.push_back(new WorldNodeReal("linear", 0.9));
	world->camera->viewing_transform->transforms->addChild(lin);
	world->updateAnimation(world->makeAnimationContext(0.f));
	return world;
}

// The CPU render of the world through the JIT into a film of the rig's size.
void renderOnTheCpu(const WorldNodeIFSRef& world, Rig& rig, int batches, const TransformRegistryRef& registry = shippedLibrary())
{
	Virel::VirtualMachine::init();
	IfsCodeGenerator generator;
	generator.build(world, *registry, stdlib());
	ASSERT_TRUE(generator.packInputData(world));
	rig.addThreads(1);
	RenderThread& t = *rig.threads[0];
	t.setWorld(world);
	t.setCodeGenerator(&generator);
	t.allocateInternalData(generator.internalCount());
	generator.runInitFunctions(0.0, t.getInternalData());
	for(int b = 0; b < batches; ++b)
		t.iterateBatch();
	t.finishSplats();
	rig.threads.clear();
}

} // namespace

TEST(OpenCLRendererTest, KernelArgsPreludeAndOptions)
{
	EXPECT_EQ(sizeof(KernelArgs), 24u);
	EXPECT_EQ(offsetof(KernelArgs, histo_xres), 0u);
	EXPECT_EQ(offsetof(KernelArgs, histo_yres), 4u);
	EXPECT_EQ(offsetof(KernelArgs, frame), 8u);
	EXPECT_EQ(offsetof(KernelArgs, exposure_shape), 12u);
	EXPECT_EQ(offsetof(KernelArgs, render_time), 16u);
	EXPECT_EQ(offsetof(KernelArgs, exposure_time), 20u);

	EXPECT_EQ(OpenCLRenderer::realPrelude(false),
		"#define REAL_IS_FLOAT 1\ntypedef float real;typedef float2 vec2r;\n#define as_real as_float\ninline real bitCastUIntToReal(uint x) "
		"{ return as_float(x); }\ninline uint bitCastRealToUInt(real f) { return as_uint(f); }\n\n");
	EXPECT_EQ(OpenCLRenderer::realPrelude(true),
		"#define REAL_IS_DOUBLE 1\ntypedef double real;typedef double2 vec2r;\ninline real bitCastUIntToReal(uint x) { return "
		"as_double((ulong)x); }\ninline uint bitCastRealToUInt(real f) { return (uint)as_ulong(f); }\n\n");

	EXPECT_EQ(OpenCLRenderer::buildOptions(makeObfuscator(false), 3, 97, 60, true, false, true),
		" -cl-mad-enable -D ITER_DEPTH=64 -D MAX_PARALLEL_SAMPLES=2048 -D NUM_ITERATORS=3 -D PAL_VALUES=97 -D DYN_FLOATS=60"
		" -D USE_DOUBLE=1 -D NEED_CRACKLE_INTERNAL=0 -D NEED_CRACKLE_OLD_INTERNAL=1");
	const std::string hashed = OpenCLRenderer::buildOptions(makeObfuscator(true), 1, 2, 3, false, false, false);
	EXPECT_EQ(hashed.substr(0, 20 + 33), " -cl-mad-enable -D " + OpenCLSourceObfuscator::hashedName("ITER_DEPTH") + "=");

	// Marks become the names the program sees.
	EXPECT_EQ(resolveKernelMarks("a @b@ c @d@", makeObfuscator(false)), "a b c d");
	EXPECT_EQ(resolveKernelMarks("@b@;", makeObfuscator(true)), OpenCLSourceObfuscator::hashedName("b") + ";");
	EXPECT_THROW(resolveKernelMarks("a @b", makeObfuscator(true)), Lumerin::Exception);
	EXPECT_THROW(decodeKernelResource(":/data/datafile_9.derp"), Lumerin::Exception);

	// Noise table marks take the CPU renderer's tables: the device and the CPU share one set.
	using namespace Nebulith::CrackleNoiseTables;
	const std::string hashes = resolveKernelMarks("{ NEBULITH_TABLE(hash_x) }", makeObfuscator(false));
	EXPECT_EQ(hashes.substr(0, 12), ("{ " + toString(uint32_t(hash_x[0])) + ", " + toString(uint32_t(hash_x[1])) + ", ").substr(0, 12));
	EXPECT_EQ(std::count(hashes.begin(), hashes.end(), ','), 255);
	const std::string gradients = resolveKernelMarks("NEBULITH_TABLE(simplex_gradients)", makeObfuscator(true));
	EXPECT_EQ(std::stod(gradients.substr(2)), simplex_gradients[0][0]);
	EXPECT_EQ(std::count(gradients.begin(), gradients.end(), '{'), 1024);
	const std::string jitters = resolveKernelMarks("NEBULITH_TABLE(jitter)", makeObfuscator(false));
	EXPECT_EQ(std::stof(jitters), jitter[0]);
	EXPECT_EQ(std::count(jitters.begin(), jitters.end(), 'f'), 256);
	EXPECT_THROW(resolveKernelMarks("NEBULITH_TABLE(nothing)", makeObfuscator(false)), Lumerin::Exception);
	EXPECT_THROW(resolveKernelMarks("NEBULITH_TABLE(hash_x", makeObfuscator(false)), Lumerin::Exception);
	for(const char* path : { ":/data/datafile_0.derp", ":/data/datafile_1.derp" })
		EXPECT_EQ(resolveKernelMarks(decodeKernelResource(path), makeObfuscator(false)).find("NEBULITH_TABLE("), std::string::npos);
}

// The world's device render against its CPU render, with renaming on and off; pass index ranges; the calls that
// must do nothing.
TEST(OpenCLRendererTest, LibraryWorldMatchesTheCpuRender)
{
	if(firstDevice().isNull())
		GTEST_SKIP() << "no OpenCL device";
	const WorldNodeIFSRef world = testWorld();
	Rig cpu(96, 64, 1);
	renderOnTheCpu(world, cpu, 1000);
	ASSERT_GT(cpu.histogram.getNumPlotted(), 0.0);

	for(const bool rename : { true, false })
	{
		SCOPED_TRACE(rename ? "renaming on" : "renaming off");
		DeviceRig d(rename);
		d.renderer->iterate(); // before the source: nothing, no indices taken
		EXPECT_EQ(d.rig.sobol.next_block, 0u);
		try
		{
			d.prepare(world);
		}
		catch(const Lumerin::Exception& e)
		{
			ADD_FAILURE() << e.what() << "\n" << d.renderer->getLastSource();
			continue;
		}
		EXPECT_EQ(d.renderer->getLastSource().find("applyTransform") == std::string::npos, rename);
		d.renderer->accumulateIntoHistogram(); // no pass yet: nothing
		EXPECT_EQ(d.rig.histogram.getNumIterations(), 0.0);

		d.rig.sobol.next_block = 5000;
		d.renderer->iterate();
		EXPECT_EQ(d.renderer->getPassStart(), 5000u);
		const uint64_t passes = rename ? 2 : 1; // a pass is 21 million iterations: one more only where it shows something
		if(rename)
		{
			d.renderer->iterate();
			EXPECT_EQ(d.renderer->getPassStart(), 7048u);
		}
		EXPECT_EQ(d.rig.sobol.next_block, 5000u + 2048u * passes);
		EXPECT_EQ(d.renderer->getSamplesSinceAllocation(), 2048u * passes);
		// The passes' counts are known at once, for the sampling level; they join the film's totals with the cells.
		const double pending_iterations = d.renderer->getPendingIterations();
		const double pending_plotted = d.renderer->getPendingPlotted();
		EXPECT_GT(pending_plotted, 0.5 * pending_iterations);
		EXPECT_EQ(d.rig.histogram.getNumIterations(), 0.0);
		d.renderer->accumulateIntoHistogram();
		EXPECT_EQ(d.renderer->getSamplesSinceClear(), 0u);
		EXPECT_EQ(d.rig.histogram.getNumIterations(), pending_iterations);
		EXPECT_EQ(d.rig.histogram.getNumPlotted(), pending_plotted);
		EXPECT_EQ(d.renderer->getPendingIterations(), 0.0);
		EXPECT_EQ(d.renderer->getPendingPlotted(), 0.0);

		const double iterations = d.rig.histogram.getNumIterations();
		EXPECT_GT(iterations, 0.9 * 2048 * passes * 10220.0);
		EXPECT_LE(iterations, 2048 * passes * 10220.0);
		const double ratio = d.rig.histogram.getPlottedRatio();
		const double cpu_ratio = cpu.histogram.getNumPlotted() / cpu.histogram.getNumIterations();
		EXPECT_NEAR(ratio, cpu_ratio, 0.05 * cpu_ratio);
		// Every plotted point adds alpha 1 over its four cells: the film's alpha is the plotted count.
		EXPECT_NEAR(d.rig.cellSum(3), d.rig.histogram.getNumPlotted(), 1e-3 * d.rig.histogram.getNumPlotted());
		EXPECT_GT(densityCorrelation(d.rig.histogram, cpu.histogram), 0.95);
	}
}

// An all-zero weight row chooses uniformly; a film of more cells than one read-back chunk is read in pieces, each
// added once, and only into a film of the size the buffers were made for; a value change without a new program renews the data only.
TEST(OpenCLRendererTest, ZeroWeightsLargeFilmAndDataRefresh)
{
	if(firstDevice().isNull())
		GTEST_SKIP() << "no OpenCL device";
	WorldNodeIFSRef world = libraryWorld();
	for(const WorldNodeRef& child : world->iterators->children)
		for(const WorldNodeRef& w : static_cast<WorldNodeIterator&>(*child).weights_selector->per_iterator_weights->children)
			static_cast<WorldNodeReal&>(*w).value = 0.0;
	DeviceRig d(true, 1600, 1600);
	ASSERT_GT(d.rig.histogram.numAddressedCells(), OpenCLRenderer::CHUNK_CELLS);
	d.prepare(world);
	const std::string source = d.renderer->getLastSource();
	d.renderer->iterate();
	// A film of another size than the buffers were made for takes nothing; the results wait for their film.
	d.rig.histogram.allocate(64, 48, 1, 1);
	d.renderer->accumulateIntoHistogram();
	EXPECT_EQ(d.rig.histogram.getNumIterations(), 0.0);
	EXPECT_EQ(d.renderer->getSamplesSinceClear(), 2048u);
	ASSERT_TRUE(d.rig.histogram.allocate(1600, 1600, 1, 1));
	d.renderer->accumulateIntoHistogram();
	const double plotted = d.rig.histogram.getNumPlotted();
	EXPECT_GT(plotted, 0.5 * 2048 * 10220.0);
	EXPECT_NEAR(d.rig.cellSum(3), plotted, 1e-3 * plotted);
	EXPECT_FALSE(std::isnan(d.rig.histogram.getPlottedRatio()));

	world->camera->sensor_width->value = 8.0;
	d.thread->setWorld(world);
	d.renderer->buildKernelSource(false);
	EXPECT_TRUE(d.renderer->isReady());
	EXPECT_EQ(d.renderer->getLastSource(), source);
}

TEST(OpenCLRendererTest, FailedBuildLeavesTheLogAndTheMessage)
{
	if(firstDevice().isNull())
		GTEST_SKIP() << "no OpenCL device";
	DeviceRig d(false, 32, 32, "this is not OpenCL C;\n");
	testing::internal::CaptureStdout();
	std::string message;
	try
	{
		d.prepare(libraryWorld());
	}
	catch(const Lumerin::Exception& e)
	{
		message = e.what();
	}
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(message, "Failed to initialise OpenCL engine");
	EXPECT_NE(printed.find("fatal exception: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE\nbuildlog: "), std::string::npos) << printed;
	const std::string path = d.folders.dir.path + "/Nebulith/opencl_build_log.txt";
	EXPECT_NE(printed.find("Written OpenCL build log to '" + path + "'."), std::string::npos) << printed;
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	EXPECT_EQ(text.str().rfind("Exception: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE\nBuildlog: \n", 0), 0u) << text.str();
	EXPECT_FALSE(d.renderer->isReady());
	d.renderer->iterate(); // not ready: no indices taken
	EXPECT_EQ(d.rig.sobol.next_block, 0u);
}

// Ei_internal and Li_internal have device bodies too, though the shipped library calls neither: a library of
// one more definition that calls both.
TEST(OpenCLRendererTest, ExponentialIntegralVariationMatchesTheCpu)
{
	if(firstDevice().isNull())
		GTEST_SKIP() << "no OpenCL device";
	ScopedTempDir dir;
	std::ifstream in(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	std::stringstream text;
	text << in.rdbuf();
	std::string library = text.str();
	library.replace(library.rfind("</transform_library>"), std::string::npos,
		"<transform_def name=\"ei_test\"><node name=\"input_params\"><real name=\"ei_test\">1</real></node>"
		"<node name=\"internal_params\"><real name=\"w\">0</real></node>"
		"<string name=\"virel_init_function\">ei_test_init_result(ei_test)</string>"
		"<string name=\"virel_eval_function\">(Ei_internal(p_in, w) + Li_internal(p_in, w)) * 0.1</string></transform_def>"
		"</transform_library>\n");
	std::ofstream(dir.sub("library.xml")) << library;
	const TransformRegistryRef registry = new TransformRegistry(dir.sub("library.xml"));
	const WorldNodeIFSRef world = libraryWorld("ei_test");

	Rig cpu(96, 64, 1);
	renderOnTheCpu(world, cpu, 1000, registry);
	DeviceRig d(true, 96, 64, std::string(), registry);
	d.prepare(world);
	d.renderer->iterate();
	d.renderer->accumulateIntoHistogram();
	EXPECT_GT(d.rig.histogram.getNumPlotted(), 0.0);
	EXPECT_GT(densityCorrelation(d.rig.histogram, cpu.histogram), 0.95);
}

// One iterator: one selection row whose only threshold is 4294967295, and one case of applyTransform.
TEST(OpenCLRendererTest, OneIteratorWorld)
{
	if(firstDevice().isNull())
		GTEST_SKIP() << "no OpenCL device";
	DeviceRig d(false, 32, 32);
	d.prepare(makeWorld(1));
	const std::string& source = d.renderer->getLastSource();
	EXPECT_NE(source.find("dynamic_float_data[0] = bitCastUIntToReal((uint)4294967295);"), std::string::npos);
	EXPECT_EQ(source.find("dynamic_float_data[1] = bitCastUIntToReal("), std::string::npos);
	EXPECT_NE(source.find("case 0:"), std::string::npos);
	EXPECT_EQ(source.find("case 1:"), std::string::npos);
	EXPECT_TRUE(d.renderer->isReady());
}
