// The transform preview: the identity fills the image of [-1, 1]^2 with its colour ramps, the picture repeats
// exactly, undefined results stay black, and missing iterators or variations are reported without a picture.

#include "render/TransformPreview.h"

#include "lang/frontend/BaseException.h"
#include "render/IfsCodeGenerator.h"
#include "tests/utils/ScopedTempDir.h"
#include "tests/world/WorldBuilders.h"
#include "utils/Exception.h"
#include "world/TransformRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Nebulith;

namespace
{

const TransformRegistry& fixtureLibrary()
{
	static const TransformRegistryRef registry = new TransformRegistry(NEBULITH_TEST_DATA_DIR "/render/codegen/fixture_transforms.xml");
	return *registry;
}

WorldNodeFlam3VariationRef makeVariation(const std::string& name, double weight)
{
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation(name);
	v->variation_name = new WorldNodeString("variation_name", name);
	v->params.push_back(new WorldNodeReal(name, weight));
	return v;
}

// One iterator: main variations as given, post variation linear 0.5.
void buildWorld(IfsCodeGenerator& gen, const std::vector<std::string>& main_variations)
{
	WorldNodeIFSRef ifs = WorldTest::makeIFS("w", 1);
	WorldNodeFlam3Transform& t = *ifs->getTransforms()[0];
	t.transforms->children.clear();
	for(const std::string& v : main_variations)
		t.transforms->addChild(makeVariation(v, 1.0));
	t.post_transforms->addChild(makeVariation("linear", 0.5));
	Virel::VirtualMachine::init();
	gen.build(ifs, fixtureLibrary(), Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt"));
	ASSERT_TRUE(gen.packInputData(ifs));
}

bool lit(const Bitmap& b, int x, int y)
{
	const uint8_t* p = b.getPixel(x, y);
	return p[0] || p[1] || p[2];
}

// Mean of a channel (0 blue, 1 green, 2 red) over a column (vertical) or a row.
double meanChannel(const Bitmap& b, int channel, int index, bool column)
{
	double s = 0;
	for(int i = 16; i <= 144; ++i)
		s += column ? b.getPixel(index, i)[channel] : b.getPixel(i, index)[channel];
	return s / 129;
}

std::string previewOutput(IfsCodeGenerator& gen, int32_t iter, int32_t stage, int32_t index, TransformPreviewState& state, Bitmap& out)
{
	testing::internal::CaptureStdout();
	renderTransformPreview(gen, iter, stage, index, state, out);
	return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(TransformPreviewTest, IdentityFillsTheSquareWithColourRamps)
{
	IfsCodeGenerator gen;
	buildWorld(gen, { "linear" });
	TransformPreviewState state;
	Bitmap out;
	EXPECT_EQ(previewOutput(gen, 0, 1, 0, state, out), "");
	ASSERT_EQ(out.getWidth(), 160u);
	ASSERT_EQ(out.getHeight(), 160u);
	for(int y = 0; y < 160; ++y)
		for(int x = 0; x < 160; ++x)
		{
			EXPECT_EQ(out.getPixel(x, y)[3], 255);
			const bool inside = x >= 16 && x <= 144 && y >= 16 && y <= 144;
			ASSERT_EQ(lit(out, x, y), inside) << x << ", " << y;
		}
	// Red grows to the right, green downwards, blue stays even.
	EXPECT_LT(meanChannel(out, 2, 30, true) * 3, meanChannel(out, 2, 130, true));
	EXPECT_LT(meanChannel(out, 1, 30, false) * 3, meanChannel(out, 1, 130, false));
	EXPECT_NEAR(meanChannel(out, 0, 30, true), meanChannel(out, 0, 130, true), 12);
	EXPECT_NEAR(meanChannel(out, 2, 80, false), meanChannel(out, 2, 40, false), 12);

	// The same again, also with a fresh state.
	Bitmap again, fresh;
	previewOutput(gen, 0, 1, 0, state, again);
	TransformPreviewState state2;
	previewOutput(gen, 0, 1, 0, state2, fresh);
	ASSERT_EQ(again.getWidth() * again.getHeight(), out.getWidth() * out.getHeight());
	EXPECT_EQ(std::memcmp(again.getData(), out.getData(), 160 * 160 * 4), 0);
	EXPECT_EQ(std::memcmp(fresh.getData(), out.getData(), 160 * 160 * 4), 0);
}

TEST(TransformPreviewTest, StagesSelectTheirListsAndUndefinedOrFarResultsStayBlack)
{
	IfsCodeGenerator gen;
	buildWorld(gen, { "linear", "nanvar", "hugevar" });
	TransformPreviewState state;
	Bitmap out;
	// Any stage above 1 is the post list: linear 0.5 fills pixels 48 .. 112.
	previewOutput(gen, 0, 7, 0, state, out);
	EXPECT_TRUE(lit(out, 50, 110));
	EXPECT_FALSE(lit(out, 40, 80));
	EXPECT_FALSE(lit(out, 80, 120));

	// NaN everywhere, and points scaled by 1e300 (beyond any pixel, and beyond an int): black, opaque.
	for(int32_t index : { 1, 2 })
	{
		previewOutput(gen, 0, 1, index, state, out);
		for(int i = 0; i < 160 * 160; ++i)
		{
			const uint8_t* p = out.getData() + 4 * i;
			ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255) << index << ": " << i;
		}
	}
}

// A variation whose eval or init text asks for a varray beyond any heap: the run-time library's failure is thrown
// and the output keeps the previous picture; the process goes on and the other variations still draw.
TEST(TransformPreviewTest, RunTimeLibraryFailuresAreThrown)
{
	const std::string message = "Fatal error in the Virel run-time library: allocateVArray(): size overflow.";
	IfsCodeGenerator gen;
	buildWorld(gen, { "linear", "bigvarray" });
	TransformPreviewState state;
	Bitmap out;
	previewOutput(gen, 0, 1, 0, state, out);
	const std::vector<uint8_t> before(out.getData(), out.getData() + 160 * 160 * 4);
	try
	{
		renderTransformPreview(gen, 0, 1, 1, state, out);
		ADD_FAILURE() << "no exception";
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), message);
	}
	EXPECT_EQ(std::memcmp(before.data(), out.getData(), before.size()), 0);
	Bitmap again;
	previewOutput(gen, 0, 1, 0, state, again);
	EXPECT_EQ(std::memcmp(before.data(), again.getData(), before.size()), 0);

	// Init functions run for the whole world: a failing one stops the preview of any variation.
	IfsCodeGenerator init_gen;
	buildWorld(init_gen, { "linear", "bigvarrayinit" });
	try
	{
		renderTransformPreview(init_gen, 0, 1, 0, state, out);
		ADD_FAILURE() << "no exception";
	}
	catch(const Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), message);
	}
}

TEST(TransformPreviewTest, MissingIteratorsAndVariationsAreReported)
{
	IfsCodeGenerator gen;
	buildWorld(gen, { "linear" });
	TransformPreviewState state;
	Bitmap out;
	out.resize(2, 3);
	EXPECT_EQ(previewOutput(gen, 1, 1, 0, state, out), "ERROR: no such iter\n");
	EXPECT_EQ(previewOutput(gen, -1, 1, 0, state, out), "ERROR: no such iter\n");
	EXPECT_EQ(previewOutput(gen, 0, 1, 1, state, out), "ERROR: no such in_stage_index\n");
	EXPECT_EQ(previewOutput(gen, 0, 0, 0, state, out), "ERROR: no such in_stage_index\n");
	EXPECT_EQ(previewOutput(gen, 0, 1, -1, state, out), "ERROR: no such in_stage_index\n");
	EXPECT_EQ(out.getWidth(), 2u);
	EXPECT_TRUE(state.image.isNull());

	// After a failed build there is nothing to preview, and nothing is called.
	ScopedTempDir app_data;
	const char* old = std::getenv("XDG_DATA_HOME");
	const std::string old_value = old ? old : "";
	setenv("XDG_DATA_HOME", app_data.path.c_str(), 1);
	testing::internal::CaptureStdout();
	EXPECT_THROW(buildWorld(gen, { "nosuch" }), Virel::BaseException);
	testing::internal::GetCapturedStdout();
	if(old)
		setenv("XDG_DATA_HOME", old_value.c_str(), 1);
	else
		unsetenv("XDG_DATA_HOME");
	EXPECT_EQ(previewOutput(gen, 0, 1, 0, state, out), "ERROR: no such iter\n");
	EXPECT_EQ(out.getWidth(), 2u);
}
