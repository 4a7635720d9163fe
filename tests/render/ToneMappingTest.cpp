#include "render/ToneMapping.h"

#include "render/Histogram.h"
#include "utils/Bitmap.h"
#include "world/CurveSplineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{

const double kBlack[3] = { 0.0, 0.0, 0.0 };

struct Image
{
	Image(size_t w, size_t h) : pixels(w * h * 4, 0xCD) { target = ToneMapTarget{ pixels.data(), w, h, 4 }; }
	// Blue, green, red, alpha.
	std::vector<uint8_t> at(size_t x, size_t y) const
	{
		const uint8_t* p = pixels.data() + (y * target.width + x) * 4;
		return { p[0], p[1], p[2], p[3] };
	}
	std::vector<uint8_t> pixels;
	ToneMapTarget target;
};

// Sets the totals so that k2 = 1: the log scaling of a cell of density a is then ln(a + 1) x k1 / a.
void makeK2One(Histogram& h)
{
	h.clear();
	h.addCpuTotals(double(h.cellsWide()) * 0.0256 * double(h.cellsHigh()), 0.0);
}

// Stores a cell whose scaled value (after the log-density step with k1 = k2 = 1) is rgb and density d.
void setScaledCell(Histogram& h, size_t cx, size_t cy, float r, float g, float b, float d)
{
	const float a = std::expm1(d); // ln(a + 1) = d
	const float s = d / a;
	HistogramCell& c = h.cells[cy * h.cellsWide() + cx];
	c.v[0] = r / s;
	c.v[1] = g / s;
	c.v[2] = b / s;
	c.v[3] = a;
}

class HalfCurve : public ToneCurve
{
public:
	float eval(float x) const override { return x * 0.5f; }
};

class QuarterUpCurve : public ToneCurve
{
public:
	float eval(float x) const override { return x + 0.25f; }
};

} // namespace

TEST(ToneMapping, GammaWithLinearThreshold)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		const char* name;
		float x, g, thr, fp, expected;
	} cases[] = {
		{ "zero", 0.0f, 0.5f, 0.01f, 0.1f, 0.0f },
		{ "negative", -1.0f, 0.5f, 0.01f, 0.1f, 0.0f },
		{ "NaN", nan, 0.5f, 0.01f, 0.1f, 0.0f },
		{ "power region", 0.25f, 0.5f, 0.01f, 0.1f, 0.5f },
		{ "at the threshold", 0.01f, 0.5f, 0.01f, 0.1f, std::sqrt(0.01f) },
		// t = 0.5: sqrt(0.005) / 2 + 0.5 x 0.005 x 10
		{ "linear blend", 0.005f, 0.5f, 0.01f, 0.1f, 0.0603553391f },
		{ "threshold 0 is the pure power", 0.005f, 0.5f, 0.0f, 0.0f, std::sqrt(0.005f) },
	};
	for(const Case& c : cases)
		EXPECT_FLOAT_EQ(gammaWithLinearThreshold(c.x, c.g, c.thr, c.fp), c.expected) << c.name;
}

TEST(ToneMapping, CellBranches)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		const char* name;
		float c[4];
		float g, vib, hp, thr, fp;
		float rgb[3];
		float alpha;
	} cases[] = {
		{ "plain", { 0.5f, 0.25f, 0.25f, 1.0f }, 0.5f, 1.0f, -1.0f, 0.0f, 0.0f, { 0.5f, 0.25f, 0.25f }, 1.0f },
		// ga = 2, ls = 0.5, m ls = 2 > 1, k = (1/4 / 0.5)^1 = 0.5: rgb = m - (m - c/m) k
		{ "highlight power", { 4, 2, 1, 4 }, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, { 2.5f, 2.25f, 2.125f }, 1.0f },
		// j = min(-hp, 1) = 0.5: rgb = (0.5 / m + 0.5 ls) c = 0.375 c
		{ "negative highlight power", { 4, 2, 1, 4 }, 0.5f, 1.0f, -0.5f, 0.0f, 0.0f, { 1.5f, 0.75f, 0.375f }, 1.0f },
		{ "highlight power off", { 4, 2, 1, 4 }, 0.5f, 1.0f, -1.0f, 0.0f, 0.0f, { 2.0f, 1.0f, 0.5f }, 1.0f },
		// ls = 0.5, rgb = 0.5 c + sqrt(c) x 0.5
		{ "vibrancy", { 0.5f, 0.25f, 0.25f, 1.0f }, 0.5f, 0.5f, -1.0f, 0.0f, 0.0f,
			{ 0.25f + 0.353553391f, 0.375f, 0.375f }, 1.0f },
		// ga = 0.0603553 in the linear region: alpha < 1 and the colour divided by it
		{ "linear region", { 0.005f, 0.0f, 0.0f, 0.005f }, 0.5f, 1.0f, -1.0f, 0.01f, 0.1f, { 1.0f, 0.0f, 0.0f },
			0.0603553391f },
		{ "no density", { 1, 1, 1, 0 }, 0.5f, 1.0f, -1.0f, 0.0f, 0.0f, { 0, 0, 0 }, 0.0f },
		{ "NaN density", { 1, 1, 1, nan }, 0.5f, 1.0f, -1.0f, 0.0f, 0.0f, { 0, 0, 0 }, 0.0f },
		{ "black with density", { 0, 0, 0, 0.25f }, 0.5f, 1.0f, -1.0f, 0.0f, 0.0f, { 0, 0, 0 }, 0.5f },
		{ "vibrancy 0 gives ls 0", { 1, 1, 1, 0.25f }, 0.5f, 0.0f, -1.0f, 0.0f, 0.0f, { 0, 0, 0 }, 0.5f },
	};
	for(const Case& c : cases)
	{
		float rgb[3] = { -7, -7, -7 };
		const float alpha = toneMapCell(c.c, c.g, c.vib, c.hp, c.thr, c.fp, rgb);
		EXPECT_FLOAT_EQ(alpha, c.alpha) << c.name;
		for(int i = 0; i < 3; ++i)
			EXPECT_FLOAT_EQ(rgb[i], c.rgb[i]) << c.name << " channel " << i;
	}
}

TEST(ToneMapping, ChannelBytes)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		float v;
		uint8_t byte;
	} cases[] = { { 1.0f, 255 }, { 0.5f, 128 }, { 0.99f, 253 }, { 0.0f, 0 }, { -0.25f, 0 }, { 1e-3f, 0 },
		{ 0.004f, 1 }, { 7.0f, 255 }, { nan, 0 },
		// Beyond the int32 range the conversion gives the lowest int32, which clamps to 0.
		{ 1e10f, 0 }, { std::numeric_limits<float>::infinity(), 0 }, { -1e10f, 0 } };
	for(const Case& c : cases)
		EXPECT_EQ(channelToByte(c.v), c.byte) << c.v;
}

TEST(ToneMapping, ParamsFromImagingValues)
{
	const double bg[3] = { 0.25, 0.5, 1.0 };
	ToneMapParams p = ToneMapParams::make(2.0, 4.0, 0.01, 0.75, false, 3.0, bg, true);
	EXPECT_EQ(p.k1, 6.0f);
	EXPECT_EQ(p.g, 0.25f);
	EXPECT_EQ(p.thr, 0.01f);
	EXPECT_EQ(p.fp, float(std::pow(0.01, double(0.25f))));
	EXPECT_EQ(p.vib, 0.75f);
	EXPECT_EQ(p.hp, -1.0f); // highlight power off
	EXPECT_EQ(p.bg[2], 1.0f);
	EXPECT_TRUE(p.bg_first);
	EXPECT_EQ(p.overall, nullptr);
	EXPECT_EQ(ToneMapParams::make(2.0, 4.0, 0.01, 0.75, true, 3.0, bg, false).hp, 3.0f);
}

struct ColourStepCase
{
	const char* name;
	bool bg_first;
	bool keep_alpha;
	bool half_overall; // overall curve x / 2
	std::vector<uint8_t> bgra;
};

TEST(ToneMapping, DirectTileColourStepsAndBackground)
{
	// One pixel at aa 1, gamma 2, no linear region, no highlight power, vibrancy 1, background (0.2, 0.4, 0.6).
	// Scaled cell 0.36 x (0.4, 0.8, 0.2) at density 0.36: ga = 0.6 = alpha, ls = 0.6 / 0.36, rgb = ls c / alpha =
	// (0.4, 0.8, 0.2).
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(1, 1, 1, 1));
	testing::internal::GetCapturedStdout();
	makeK2One(h);
	setScaledCell(h, 4, 4, 0.144f, 0.288f, 0.072f, 0.36f);

	const double bg[3] = { 0.2, 0.4, 0.6 };
	HalfCurve half;
	QuarterUpCurve quarter_up;
	const ColourStepCase cases[] = {
		// rgb x 0.6 + bg x 0.4 = (0.32, 0.64, 0.36), alpha 1
		{ "blend after curves", false, false, false, { 92, 163, 81, 255 } },
		// (0.4, 0.8, 0.2), alpha 0.6; no alpha curve
		{ "keep alpha", false, true, false, { 51, 204, 102, 153 } },
		// curves first: (0.2, 0.4, 0.1), then blended: (0.2, 0.4, 0.3)
		{ "curves then blend", false, false, true, { 76, 102, 51, 255 } },
		// blended (0.32, 0.64, 0.36), then the curves: (0.16, 0.32, 0.18)
		{ "blend then curves", true, false, true, { 46, 81, 40, 255 } },
		// (0.2, 0.4, 0.1); alpha through overall and the alpha curve: 0.6 / 2 + 0.25 = 0.55
		{ "background first, keep alpha", true, true, true, { 25, 102, 51, 140 } },
	};
	for(const ColourStepCase& c : cases)
	{
		ToneMapParams p = ToneMapParams::make(1.0 / 3.0, 2.0, 0.0, 1.0, false, 0.0, bg, c.bg_first);
		if(c.half_overall)
			p.overall = &half;
		p.alpha = &quarter_up;
		Image img(1, 1);
		ToneMapScratch scratch;
		h.toneMapTile(img.target, scratch, c.keep_alpha, p, 0, 1, 0, 1);
		EXPECT_EQ(img.at(0, 0), c.bgra) << c.name;
	}
}

TEST(ToneMapping, EmptyCellsShowTheBackgroundOrTransparentBlack)
{
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(3, 2, 1, 1));
	testing::internal::GetCapturedStdout();
	makeK2One(h);
	const double bg[3] = { 1.0, 0.5, 0.0 };
	const ToneMapParams p = ToneMapParams::make(1.0, 2.0, 0.0, 1.0, false, 0.0, bg, false);
	ToneMapScratch scratch;

	Image shown(3, 2), kept(3, 2);
	h.toneMapTile(shown.target, scratch, false, p, 0, 3, 0, 2);
	h.toneMapTile(kept.target, scratch, true, p, 0, 3, 0, 2);
	for(size_t y = 0; y < 2; ++y)
		for(size_t x = 0; x < 3; ++x)
		{
			EXPECT_EQ(shown.at(x, y), (std::vector<uint8_t>{ 0, 128, 255, 255 }));
			EXPECT_EQ(kept.at(x, y), (std::vector<uint8_t>{ 0, 0, 0, 0 }));
		}
}

TEST(ToneMapping, FilteredUniformFieldEqualsTheDirectValue)
{
	// Every cell equal, background black: each filtered pixel is the cell's own value (the taps sum to 1).
	for(uint32_t kind = 0; kind < 4; ++kind)
	{
		SCOPED_TRACE(kind);
		Histogram h;
		testing::internal::CaptureStdout();
		ASSERT_TRUE(h.allocate(5, 3, 1, 2));
		testing::internal::GetCapturedStdout();
		h.buildFilterTable(kind, 0.0, 0.5, 4.6);
		makeK2One(h);
		for(size_t cy = 0; cy < h.cellsHigh(); ++cy)
			for(size_t cx = 0; cx < h.cellsWide(); ++cx)
				setScaledCell(h, cx, cy, 0.3f, 0.6f, 0.15f, 1.0f); // alpha 1: (0.3, 0.6, 0.15)
		const ToneMapParams p = ToneMapParams::make(1.0 / 3.0, 1.0, 0.0, 1.0, false, 0.0, kBlack, false);
		Image img(5, 3);
		ToneMapScratch scratch;
		h.toneMapTile(img.target, scratch, false, p, 0, 5, 0, 3);
		for(size_t y = 0; y < 3; ++y)
			for(size_t x = 0; x < 5; ++x)
				EXPECT_EQ(img.at(x, y), (std::vector<uint8_t>{ 38, 153, 76, 255 })) << x << " " << y;
	}
}

TEST(ToneMapping, FilteredImpulseSpreadsByTheTable)
{
	// One lit cell among empty ones, alpha kept: a pixel's value is the table weight of the tap that reaches it.
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(4, 4, 1, 2));
	testing::internal::GetCapturedStdout();
	h.buildFilterTable(PixelFilterKind_MitchellNetravali, 0.0, 0.5, 2.0); // n = 4: 3 x 3 taps
	makeK2One(h);
	// Pixel (1, 2) has its centre cell at ((1 + 4) x 2 + 1, (2 + 4) x 2 + 1) = (11, 13).
	setScaledCell(h, 11, 13, 1.0f, 1.0f, 1.0f, 1.0f);
	const ToneMapParams p = ToneMapParams::make(1.0 / 3.0, 1.0, 0.0, 1.0, false, 0.0, kBlack, false);
	Image img(4, 4);
	ToneMapScratch scratch;
	h.toneMapTile(img.target, scratch, true, p, 0, 4, 0, 4);
	const uint8_t centre = channelToByte(h.filter_table[4]); // 1.397 -> 255
	EXPECT_EQ(img.at(1, 2), (std::vector<uint8_t>{ centre, centre, centre, centre }));
	// The neighbouring pixels' centres are two cells away, outside the 3 x 3 taps.
	EXPECT_EQ(img.at(0, 2), (std::vector<uint8_t>{ 0, 0, 0, 0 }));
	EXPECT_EQ(img.at(1, 1), (std::vector<uint8_t>{ 0, 0, 0, 0 }));

	// Lit at the centre of pixel (2, 2), two cells to the right: only that pixel sees it.
	h.clear();
	makeK2One(h);
	setScaledCell(h, 13, 13, 0.5f, 0.5f, 0.5f, 1.0f);
	h.toneMapTile(img.target, scratch, true, p, 0, 4, 0, 4);
	const uint8_t half = channelToByte(0.5f * h.filter_table[4]);
	EXPECT_EQ(img.at(2, 2), (std::vector<uint8_t>{ half, half, half, centre })); // density still 1
	EXPECT_EQ(img.at(1, 2), (std::vector<uint8_t>{ 0, 0, 0, 0 }));
}

namespace
{

// A filter table: its kind and radius at a supersampling level.
struct FilterCase
{
	const char* name;
	uint32_t aa;
	uint32_t kind;
	double radius;
};

} // namespace

TEST(ToneMapping, FilteredImpulsesReachEveryPixelWhoseTapsCoverThem)
{
	// One lit cell at a time, alpha kept: each pixel is the table weight of the tap at the cell's offset from the
	// pixel's centre cell, or 0 where no tap reaches it. Wide tables, and supersampling above the taps (rows that no
	// pixel reads), at several rows of the tile.
	const FilterCase cases[] = {
		{ "3 x 3 taps at aa 2", 2, PixelFilterKind_MitchellNetravali, 2.0 },
		{ "15 x 15 taps at aa 2", 2, PixelFilterKind_MitchellNetravali, 8.0 },
		{ "5 x 5 taps at aa 3", 3, PixelFilterKind_MitchellNetravali, 2.0 },
		{ "3 x 3 taps at aa 6", 6, PixelFilterKind_MitchellNetravali, 0.5 },
	};
	const ToneMapParams p = ToneMapParams::make(1.0 / 3.0, 1.0, 0.0, 1.0, false, 0.0, kBlack, false);
	for(const FilterCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		Histogram h;
		testing::internal::CaptureStdout();
		ASSERT_TRUE(h.allocate(6, 5, 1, c.aa));
		testing::internal::GetCapturedStdout();
		h.buildFilterTable(c.kind, 0.0, 0.5, c.radius);
		const int aa = int(c.aa);
		const int hf = h.filter_size / 2 - 1;
		const int taps = 2 * hf + 1;
		const int b2 = int(Histogram::BORDER / 2);
		for(const int pixel_y : { 0, 2, 4 })
			for(const int off : { -hf, 1 - hf, 0, hf - 1, hf, hf + 1 })
			{
				const int ix = (3 + b2) * aa + aa / 2 + off / 2;
				const int iy = (pixel_y + b2) * aa + aa / 2 + off;
				makeK2One(h);
				setScaledCell(h, size_t(ix), size_t(iy), 1.0f, 1.0f, 1.0f, 1.0f);
				Image img(6, 5);
				ToneMapScratch scratch;
				h.toneMapTile(img.target, scratch, true, p, 0, 6, 0, 5);
				for(int y = 0; y < 5; ++y)
					for(int x = 0; x < 6; ++x)
					{
						const int dx = ix - ((x + b2) * aa + aa / 2);
						const int dy = iy - ((y + b2) * aa + aa / 2);
						uint8_t v = 0;
						if(std::abs(dx) <= hf && std::abs(dy) <= hf)
							v = channelToByte(h.filter_table[size_t((dy + hf) * taps + dx + hf)]);
						ASSERT_EQ(img.at(size_t(x), size_t(y)), (std::vector<uint8_t>{ v, v, v, v }))
							<< "pixel " << x << " " << y << ", cell " << ix << " " << iy;
					}
			}
	}
}

namespace
{

std::vector<uint8_t> toneMapWithThreads(Histogram& h, const ToneMapParams& p, int num_threads, bool keep_alpha)
{
	Image img(h.width, h.height);
	h.resetTileCounter();
	std::vector<std::thread> threads;
	for(int t = 0; t < num_threads; ++t)
		threads.emplace_back([&] {
			ToneMapScratch scratch;
			while(toneMapNextTile(h, img.target, scratch, keep_alpha, p))
			{
			}
		});
	for(std::thread& t : threads)
		t.join();
	return img.pixels;
}

void fillRandom(Histogram& h, unsigned seed)
{
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> colour(0.0f, 3.0f);
	std::uniform_real_distribution<float> coin(0.0f, 1.0f);
	for(size_t i = 0; i < h.numAddressedCells(); ++i)
	{
		if(coin(rng) < 0.3f)
			continue;
		const float a = colour(rng);
		h.cells[i] = HistogramCell{ { colour(rng) * a, colour(rng) * a, colour(rng) * a, a } };
	}
	h.addCpuTotals(double(h.numAddressedCells()) * 0.5, 0.0);
}

} // namespace

TEST(ToneMapping, OneThreadAndEightThreadsGiveTheSameBytes)
{
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(300, 200, 1, 2));
	testing::internal::GetCapturedStdout();
	fillRandom(h, 7);
	const double bg[3] = { 0.1, 0.2, 0.3 };
	const ToneMapParams p = ToneMapParams::make(4.0, 4.0, 0.01, 0.7, true, 1.5, bg, false);

	const std::vector<uint8_t> one = toneMapWithThreads(h, p, 1, false);
	const std::vector<uint8_t> eight = toneMapWithThreads(h, p, 8, false);
	EXPECT_EQ(one, eight);
	// Every pixel was written (0xCD never survives as a full pixel of an opaque image).
	for(size_t i = 3; i < one.size(); i += 4)
		ASSERT_EQ(one[i], 255) << i;
	EXPECT_EQ(h.next_tile, h.numTiles());
}

TEST(ToneMapping, WideFiltersFitTheScratchAndStayInsideTheHistogram)
{
	const FilterCase cases[] = {
		{ "strong at aa 6", 6, PixelFilterKind_Strong, 0.0 },
		// hf = 59 reaches past the histogram's 4-pixel margin.
		{ "mitchell-netravali width 30 at aa 4", 4, PixelFilterKind_MitchellNetravali, 30.0 },
	};
	for(const FilterCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		Histogram h;
		testing::internal::CaptureStdout();
		ASSERT_TRUE(h.allocate(130, 20, 1, c.aa));
		testing::internal::GetCapturedStdout();
		h.buildFilterTable(c.kind, 0.0, 0.5, c.radius);
		fillRandom(h, 3);
		const ToneMapParams p = ToneMapParams::make(4.0, 4.0, 0.01, 1.0, false, 0.0, kBlack, false);
		const int hf = h.filter_size / 2 - 1;
		const size_t window_w = size_t(127 * c.aa + 2 * hf + 1);
		ASSERT_GT(window_w, 544u);

		Image img(130, 20);
		ToneMapScratch scratch;
		h.toneMapTile(img.target, scratch, false, p, 0, 128, 0, 20);
		EXPECT_GE(scratch.capacity(), window_w * size_t(2 * hf + 1));
		EXPECT_EQ(toneMapWithThreads(h, p, 1, false), toneMapWithThreads(h, p, 4, false));
	}
}

TEST(ToneMapping, TilesOutsideTheOutputAreClipped)
{
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(10, 10, 1, 1));
	testing::internal::GetCapturedStdout();
	makeK2One(h);
	const ToneMapParams p = ToneMapParams::make(1.0, 2.0, 0.0, 1.0, false, 0.0, kBlack, false);
	std::vector<uint8_t> small(5 * 5 * 4 + 4, 0xCD); // 4 guard bytes
	ToneMapTarget t{ small.data(), 5, 5, 4 };
	ToneMapScratch scratch;
	h.toneMapTile(t, scratch, false, p, 0, 10, 0, 10);
	EXPECT_EQ(small[0], 0);
	EXPECT_EQ(small[3], 255);
	for(size_t i = 100; i < 104; ++i)
		EXPECT_EQ(small[i], 0xCD);
}

TEST(ToneMapping, IntoTheRenderBitmap)
{
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(200, 150, 1, 2));
	testing::internal::GetCapturedStdout();
	fillRandom(h, 11);
	const double bg[3] = { 0.0, 0.5, 1.0 };
	const ToneMapParams p = ToneMapParams::make(4.0, 4.0, 0.01, 1.0, false, 0.0, bg, false);
	const std::vector<uint8_t> expected = toneMapWithThreads(h, p, 1, true);

	Bitmap bitmap;
	bitmap.resize(200, 150);
	h.resetTileCounter();
	ToneMapScratch scratch;
	int tiles = 0;
	while(toneMapNextTile(h, bitmap, scratch, true, p))
		++tiles;
	EXPECT_EQ(tiles, 4);
	ASSERT_EQ(bitmap.getWidth() * bitmap.getHeight() * 4, expected.size());
	EXPECT_EQ(std::vector<uint8_t>(bitmap.getData(), bitmap.getData() + expected.size()), expected);
}

TEST(ToneMapping, SplineCurves)
{
	using namespace Nebulith;
	RealCurveSplineTable identity, zero;
	ASSERT_TRUE(buildRealCurveTable(identity,
		{ { 0.f, 0.f, 1.f, 1.f }, { 0.25f, 0.25f, 0.f, 0.f }, { 0.5f, 0.5f, 0.f, 0.f }, { 0.75f, 0.75f, 0.f, 0.f },
			{ 1.f, 1.f, 1.f, 1.f } },
		false, 0.f));
	ASSERT_TRUE(buildRealCurveTable(zero, { { 0.f, 0.f, 0.f, 0.f }, { 1.f, 0.f, 0.f, 0.f } }, false, 0.f));
	const SplineToneCurve id(identity), z(zero);
	for(float x : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f })
	{
		EXPECT_NEAR(id.eval(x), x, 1e-6) << x;
		EXPECT_EQ(z.eval(x), 0.0f) << x;
	}

	// A zero red curve blacks out the red channel of an opaque pixel.
	Histogram h;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(h.allocate(1, 1, 1, 1));
	testing::internal::GetCapturedStdout();
	makeK2One(h);
	setScaledCell(h, 4, 4, 0.3f, 0.6f, 0.15f, 1.0f);
	ToneMapParams p = ToneMapParams::make(1.0 / 3.0, 1.0, 0.0, 1.0, false, 0.0, kBlack, false);
	p.overall = &id;
	p.red = &z;
	Image img(1, 1);
	ToneMapScratch scratch;
	h.toneMapTile(img.target, scratch, false, p, 0, 1, 0, 1);
	EXPECT_EQ(img.at(0, 0), (std::vector<uint8_t>{ 38, 153, 0, 255 }));
}
