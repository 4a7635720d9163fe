#pragma once

// A minimal controller of render threads for tests: the objects a render shares, C++ transforms plugged into
// compiled-iterator records, and the request / wait / prepare steps of a restart.

#include "render/CompiledIterator.h"
#include "render/Histogram.h"
#include "render/RenderControl.h"
#include "render/RenderThread.h"
#include "render/SobolSequence.h"
#include "tests/world/WorldBuilders.h"
#include "lang/frontend/SourceBuffer.h"
#include "utils/Bitmap.h"
#include "world/TransformRegistry.h"

#include <memory>
#include <vector>

namespace RenderTest
{

/// A compiled iterator whose transform is a C++ function.
inline CompiledIterator cppIterator(CompiledEvalFn f, uint32_t uniforms = 0, uint32_t gaussians = 0)
{
	CompiledIterator it;
	it.xf_func = f;
	it.num_unit_randoms = uniforms;
	it.num_gauss_randoms = gaussians;
	return it;
}

/// An IFS of n iterators (palette red to blue, camera sensor width 4 at the origin) with the given shading.
inline Nebulith::WorldNodeIFSRef makeWorld(int n, float opacity = 1.0f, float colour_speed = 0.5f)
{
	Nebulith::WorldNodeIFSRef ifs = WorldTest::makeIFS("test", n);
	for(const Nebulith::WorldNodeRef& child : ifs->iterators->children)
	{
		Nebulith::WorldNodeIterator& it = static_cast<Nebulith::WorldNodeIterator&>(*child);
		it.shader->opacity->value = opacity;
		it.shader->blend_speed->value = colour_speed;
	}
	return ifs;
}

/// The shipped transform library and language standard library.
inline const Nebulith::TransformRegistryRef& shippedLibrary()
{
	static const Nebulith::TransformRegistryRef registry =
		new Nebulith::TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	return registry;
}

inline const Virel::SourceBufferRef& stdlib()
{
	static const Virel::SourceBufferRef buffer =
		Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt");
	return buffer;
}

/// A Sierpinski triangle in library variations: iterator i moves halfway towards corner i (pre affine offset
/// plus "linear" 0.5), the last one also through `variation` when given, with weight 0.25.
inline Nebulith::WorldNodeIFSRef libraryWorld(const std::string& variation = std::string())
{
	using namespace Nebulith;
	WorldNodeIFSRef ifs = makeWorld(3);
	const double corners[3][2] = { { -1.0, -1.0 }, { 1.0, -1.0 }, { 0.0, 1.0 } };
	for(size_t i = 0; i < 3; ++i)
	{
		WorldNodeIterator& it = static_cast<WorldNodeIterator&>(*ifs->iterators->children[i]);
		it.transform->pre_affine->offset->x = corners[i][0];
		it.transform->pre_affine->offset->y = corners[i][1];
		static_cast<WorldNodeReal&>(*static_cast<WorldNodeFlam3Variation&>(*it.transform->transforms->children[0])
				.params[0]).value = 0.5;
	}
	if(!variation.empty())
	{
		WorldNodeIterator& it = static_cast<WorldNodeIterator&>(*ifs->iterators->children[2]);
		Reference<WorldNodeFlam3Variation> v = new WorldNodeFlam3Variation(variation);
		v->variation_name = new WorldNodeString("variation_name", variation);
		v->params.push_back(new WorldNodeReal(variation, 0.25));
		it.transform->transforms->addChild(v);
	}
	return ifs;
}

/// The objects one render shares, and its threads (launched or driven directly by the test).
struct Rig
{
	explicit Rig(uint32_t width = 64, uint32_t height = 48, uint32_t aa = 1)
	{
		histogram.allocate(width, height, 1, aa);
		output.resize(width, height);
	}

	~Rig() { quit(); }

	/// Threads that the test drives by calling iterateBatch itself.
	void addThreads(size_t n)
	{
		for(size_t i = 0; i < n; ++i)
			threads.push_back(new RenderThread(uint32_t(threads.size()), &sobol, &histogram, &output, nullptr, &control,
				MyThread::Priority_Normal));
	}

	void launch(size_t n)
	{
		control.thread_priority = MyThread::Priority_Normal;
		const size_t first = threads.size();
		addThreads(n);
		for(size_t i = first; i < threads.size(); ++i)
			threads[i]->launch();
	}

	/// A restart's preparation of every thread: the world, the compiled code and fresh internal data.
	void prepare(const Nebulith::WorldNodeIFSRef& world, size_t internal_count = 1)
	{
		for(const RenderThreadRef& t : threads)
		{
			t->setWorld(world);
			t->setCompiledIterators(&compiled, init_functions);
			t->allocateInternalData(internal_count);
		}
	}

	void request(int32_t state) { control.setRequestedState(state); }

	void wait(int32_t state)
	{
		std::vector<const std::atomic<int32_t>*> acks;
		for(const RenderThreadRef& t : threads)
			acks.push_back(t->acknowledgement());
		waitForAcknowledgedState(acks, state);
	}

	/// Stops, tone-maps every tile with all threads (state 5) and stops again.
	void toneMap()
	{
		request(ThreadState_Stopped);
		wait(ThreadState_Stopped);
		histogram.resetTileCounter();
		request(ThreadState_ToneMap);
		wait(ThreadState_ToneMapFinished);
		request(ThreadState_Stopped);
		wait(ThreadState_Stopped);
	}

	void quit()
	{
		request(ThreadState_Quit);
		for(const RenderThreadRef& t : threads)
			t->join();
		threads.clear();
	}

	double cellSum(int channel) const
	{
		double s = 0.0;
		for(size_t i = 0; i < histogram.numAddressedCells(); ++i)
			s += histogram.cells[i].v[channel];
		return s;
	}

	SobolSequence sobol;
	Histogram histogram;
	Bitmap output;
	RenderControl control;
	std::vector<CompiledIterator> compiled;
	InitFunctionRunner init_functions;
	std::vector<RenderThreadRef> threads;
};

} // namespace RenderTest
