#include "render/ImagingToneMap.h"

#include "render/Histogram.h"
#include "utils/Bitmap.h"
#include "utils/Exception.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIFS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace Nebulith;

// The fixture's imaging: brightness 2, gamma 4, linear threshold 0.01, vibrancy 0.75, highlight power 3 (on),
// background (0.25, 0.5, 1), background before the curves; overall curve through (0.25, 0.3), red curve through
// (0.5, 0.6), alpha curve from 0.2 to 0.9, green and blue the identity.
WorldNodeImagingRef loadImaging()
{
	return loadWorldFile(std::string(NEBULITH_TEST_DATA_DIR) + "/render/three_iterators.nebx")->ifs_list.at(0)->imaging;
}

} // namespace

TEST(ImagingToneMap, ParametersAndCurvesOfTheImaging)
{
	const ImagingToneMap tone_map(*loadImaging());
	const ToneMapParams& p = tone_map.params();
	EXPECT_EQ(p.k1, 6.0f);
	EXPECT_EQ(p.g, 0.25f);
	EXPECT_EQ(p.thr, 0.01f);
	EXPECT_EQ(p.fp, float(std::pow(0.01, double(0.25f))));
	EXPECT_EQ(p.vib, 0.75f);
	EXPECT_EQ(p.hp, 3.0f);
	EXPECT_EQ(std::vector<float>(p.bg, p.bg + 3), (std::vector<float>{ 0.25f, 0.5f, 1.0f }));
	EXPECT_TRUE(p.bg_first);

	ASSERT_TRUE(p.overall && p.red && p.green && p.blue && p.alpha);
	EXPECT_FLOAT_EQ(p.overall->eval(0.25f), 0.3f);
	EXPECT_FLOAT_EQ(p.red->eval(0.5f), 0.6f);
	EXPECT_FLOAT_EQ(p.alpha->eval(0.0f), 0.2f);
	EXPECT_FLOAT_EQ(p.alpha->eval(1.0f), 0.9f);
	for(float x : { 0.0f, 0.3f, 0.5f, 1.0f })
	{
		EXPECT_NEAR(p.green->eval(x), x, 1e-6) << x;
		EXPECT_NEAR(p.blue->eval(x), x, 1e-6) << x;
	}
}

TEST(ImagingToneMap, AClonedImagingMapsLikeTheOriginal)
{
	// A clone's curve tables stay empty until its next updateAnimation; the tone map builds its own.
	const WorldNodeImagingRef original = loadImaging();
	const WorldNodeImagingRef copy = original->clone().downcast<WorldNodeImaging>();
	ASSERT_TRUE(copy->overall_curve->table.times.empty());
	const ImagingToneMap a(*original), b(*copy);
	for(float x : { 0.0f, 0.1f, 0.25f, 0.4f, 0.8f, 1.0f })
	{
		EXPECT_EQ(a.params().overall->eval(x), b.params().overall->eval(x)) << x;
		EXPECT_EQ(a.params().red->eval(x), b.params().red->eval(x)) << x;
		EXPECT_EQ(a.params().alpha->eval(x), b.params().alpha->eval(x)) << x;
	}
}

TEST(ImagingToneMap, OptionalSwitches)
{
	WorldNodeImagingRef imaging = loadImaging();
	imaging->flam3_use_highlight_power = WorldNodeBoolRef();
	imaging->flam3_highlight_power = WorldNodeRealRef(); // not needed while highlight power is off
	imaging->apply_bg_before_curves = WorldNodeBoolRef();
	const ImagingToneMap absent(*imaging);
	EXPECT_EQ(absent.params().hp, -1.0f);
	EXPECT_FALSE(absent.params().bg_first);

	imaging = loadImaging();
	imaging->flam3_use_highlight_power->value = false;
	EXPECT_EQ(ImagingToneMap(*imaging).params().hp, -1.0f);
}

TEST(ImagingToneMap, MissingParametersAndCurvesAreRefused)
{
	struct Case
	{
		std::function<void(WorldNodeImaging&)> change;
		const char* message;
	} cases[] = {
		{ [](WorldNodeImaging& i) { i.brightness = WorldNodeRealRef(); }, "Error: The imaging has no brightness." },
		{ [](WorldNodeImaging& i) { i.flam3_gamma = WorldNodeRealRef(); }, "Error: The imaging has no flam3_gamma." },
		{ [](WorldNodeImaging& i) { i.flam3_gamma_linear_threshold = WorldNodeRealRef(); },
			"Error: The imaging has no flam3_gamma_linear_threshold." },
		{ [](WorldNodeImaging& i) { i.flam3_vibrancy = WorldNodeRealRef(); },
			"Error: The imaging has no flam3_vibrancy." },
		{ [](WorldNodeImaging& i) { i.flam3_highlight_power = WorldNodeRealRef(); },
			"Error: The imaging has no flam3_highlight_power." },
		{ [](WorldNodeImaging& i) { i.background_colour = WorldNodeVec4Ref(); },
			"Error: The imaging has no background_colour." },
		{ [](WorldNodeImaging& i) { i.overall_curve = WorldNodeCurveRef(); },
			"Error: The imaging has no overall curve." },
		{ [](WorldNodeImaging& i) { i.matrix_curves[10] = WorldNodeCurveRef(); },
			"Error: The imaging has no blue curve." },
		{ [](WorldNodeImaging& i) { i.matrix_curves[15] = WorldNodeCurveRef(); },
			"Error: The imaging has no alpha curve." },
	};
	for(const Case& c : cases)
	{
		WorldNodeImagingRef imaging = loadImaging();
		c.change(*imaging);
		try
		{
			ImagingToneMap tone_map(*imaging);
			ADD_FAILURE() << "no error: " << c.message;
		}
		catch(const Lumerin::Exception& e)
		{
			EXPECT_EQ(e.what(), c.message);
		}
	}

	// Off-diagonal channel curves play no part in the tone mapping.
	WorldNodeImagingRef imaging = loadImaging();
	imaging->matrix_curves[7] = WorldNodeCurveRef();
	EXPECT_NO_THROW(ImagingToneMap tone_map(*imaging));
}

TEST(ImagingToneMap, EmptyCellsShowTheBackgroundThroughTheCurves)
{
	// Background first: an empty cell is the background, then the overall and channel curves: green 0.5 stays
	// 0.5 (byte 128), blue 1 stays 1 (255), red 0.25 becomes red(0.3) of the red curve; alpha 1.
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(2, 1, 1, 1));
	testing::internal::GetCapturedStdout();
	h.clear();
	h.addCpuTotals(1000.0, 0.0);

	const ImagingToneMap tone_map(*loadImaging());
	std::vector<uint8_t> pixels(2 * 4, 0xCD);
	const ToneMapTarget target{ pixels.data(), 2, 1, 4 };
	ToneMapScratch scratch;
	h.toneMapTile(target, scratch, false, tone_map.params(), 0, 2, 0, 1);

	const uint8_t red = channelToByte(tone_map.params().red->eval(tone_map.params().overall->eval(0.25f)));
	EXPECT_GT(red, 76); // the red curve lifts 0.3
	const std::vector<uint8_t> bgra = { 255, 128, red, 255 };
	EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), bgra);
	EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.end()), bgra);
}

TEST(ImagingToneMap, TilesFromTheCounterWithTheImagingSettings)
{
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(300, 200, 1, 2));
	testing::internal::GetCapturedStdout();
	h.clear();
	for(size_t i = 0; i < size_t(h.cellsWide()) * h.cellsHigh(); ++i)
		for(int c = 0; c < 4; ++c)
			h.cells[i].v[c] = float((i * 7 + size_t(c) * 3) % 11);
	h.addCpuTotals(1.0e5, 0.0);

	// Tile by tile with the imaging node gives the bytes of the tone map built once.
	const WorldNodeImagingRef imaging = loadImaging();
	const ImagingToneMap tone_map(*imaging);
	Bitmap expected, actual;
	expected.resize(300, 200);
	actual.resize(300, 200);
	ToneMapScratch scratch;
	h.resetTileCounter();
	while(toneMapNextTile(h, expected, scratch, false, tone_map.params()))
	{
	}
	h.resetTileCounter();
	int tiles = 0;
	while(toneMapNextTile(h, actual, scratch, false, *imaging))
		++tiles;
	EXPECT_EQ(tiles, 6); // 3 x 2 tiles of 128 pixels
	EXPECT_EQ(std::vector<uint8_t>(actual.getData(), actual.getData() + 300 * 200 * 4),
		std::vector<uint8_t>(expected.getData(), expected.getData() + 300 * 200 * 4));

	// An imaging without a parameter uses up no tile.
	h.resetTileCounter();
	imaging->flam3_gamma = WorldNodeRealRef();
	EXPECT_THROW(toneMapNextTile(h, actual, scratch, false, *imaging), Lumerin::Exception);
	EXPECT_EQ(h.next_tile, 0);
}
