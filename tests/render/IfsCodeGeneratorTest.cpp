// The code generator: source text of a world, its compilation, entry points, packing and init functions, and the
// failures it refuses cleanly. Compiled transforms are compared with the published formulas written in C++.

#include "render/IfsCodeGenerator.h"

#include "lang/frontend/BaseException.h"
#include "tests/world/WorldBuilders.h"
#include "world/TransformRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Nebulith;

namespace
{

const Virel::SourceBufferRef& stdlib()
{
	static const Virel::SourceBufferRef buffer = Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt");
	return buffer;
}

const TransformRegistry& shippedLibrary()
{
	static const TransformRegistryRef registry = new TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	return *registry;
}

struct alignas(16) Point
{
	double x, y;
};

struct alignas(16) RandomArray
{
	double v[64];
};

} // namespace

TEST(IfsCodeGeneratorTest, LinearWorldCompilesAndTransformsPoints)
{
	Virel::VirtualMachine::init();
	WorldNodeIFSRef ifs = WorldTest::makeIFS("w", 2);
	IfsCodeGenerator gen;
	gen.build(ifs, shippedLibrary(), stdlib());
	ASSERT_TRUE(gen.packInputData(ifs));
	ASSERT_EQ(gen.compiledIterators().size(), 2u);
	std::vector<double> internal(gen.internalCount() + 1);
	gen.runInitFunctions(0.0, internal.data());

	Point in{ 0.25, -0.75 }, out{ 0, 0 };
	RandomArray uniforms{}, gaussians{};
	for(size_t i = 0; i < 2; ++i)
	{
		gen.compiledIterators()[i].xf_func(&out.x, &in.x, internal.data(), uniforms.v, gaussians.v);
		EXPECT_DOUBLE_EQ(out.x, 0.25 * (0.5 + i));
		EXPECT_DOUBLE_EQ(out.y, -0.75 * (0.5 + i));
	}
}
