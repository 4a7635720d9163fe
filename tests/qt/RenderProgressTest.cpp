#include "qt/RenderProgress.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(RenderProgress, FormatDurationGivesTheTwoLargestUnits)
{
	const struct
	{
		double seconds;
		const char* text;
	} cases[] = {
		{ 0, "0s" }, { 7, "7s" }, { 7.9, "7s" }, { 59.99, "59s" }, { 60, "1m 0s" }, { 125, "2m 5s" },
		{ 3600, "1h 0 m" }, { 3661, "1h 1m" }, { 3725, "1h 2 m" }, { 86399, "23h 59 m" }, { 86400, "1d 0 h" },
		{ 90000, "1d 1h" }, { 2 * 86400 + 5 * 3600, "2d 5 h" },
		{ -5, "0s" }, { std::numeric_limits<double>::quiet_NaN(), "0s" }, { std::numeric_limits<double>::infinity(), "0s" },
	};
	for(const auto& c : cases)
		EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(RenderProgress, ThreadCountFollowsTheSettingAndTheProcessors)
{
	EXPECT_EQ(numRenderThreads(0, 8), 8);
	EXPECT_EQ(numRenderThreads(64, 8), 8);
	EXPECT_EQ(numRenderThreads(3, 8), 3);
	EXPECT_EQ(numRenderThreads(-3, 8), 1);
	EXPECT_EQ(numRenderThreads(0, 0), 1);
	EXPECT_EQ(numRenderThreads(5, 0), 1);
}

TEST(RenderProgress, SamplingLevelCountsPlottedPoints)
{
	// 100 x 100 at supersampling 2 has 40,000 cells: 40,000 plotted points are level 0, 10,240,000 level 8. Device
	// renders count their plotted points the same way.
	EXPECT_DOUBLE_EQ(samplingLevel(40000, 100, 100, 2), 0.0);
	EXPECT_DOUBLE_EQ(samplingLevel(10240000, 100, 100, 2), 8.0);
	EXPECT_DOUBLE_EQ(samplingLevel(1e6, 640, 480, 1), std::log2(1e6 / 307200.0));
	// Nothing plotted, no film, no number: never NaN.
	for(const double level : { samplingLevel(0, 100, 100, 2), samplingLevel(-5, 100, 100, 2), samplingLevel(10, 0, 0, 0),
			samplingLevel(std::nan(""), 10, 10, 1) })
	{
		EXPECT_FALSE(std::isnan(level));
		EXPECT_TRUE(level < -1e300);
	}
}

TEST(RenderProgress, SparseRendersFinishAfterABoundedAmountOfWork)
{
	// 100 x 100 at supersampling 2: 40,000 cells. Indices still held by threads are not counted.
	EXPECT_DOUBLE_EQ(attemptedSamplingLevel(1000 + 256, 256, 40.0, 100, 100, 2), 0.0);
	EXPECT_DOUBLE_EQ(attemptedSamplingLevel(64000, 0, 10220.0, 100, 100, 2), std::log2(64000.0 * 10220 / 40000));
	for(const double level : { attemptedSamplingLevel(0, 0, 10220, 100, 100, 2), attemptedSamplingLevel(200, 256, 10220, 100, 100, 2),
			attemptedSamplingLevel(5, 0, 10220, 0, 100, 2) })
		EXPECT_TRUE(level < -1e300) << level;

	const double minus_inf = -std::numeric_limits<double>::infinity();
	const struct
	{
		double plotted, attempted, halt;
		bool finished;
	} cases[] = {
		// Nothing plotted: 4 levels of margin.
		{ minus_inf, 8.99, 5, false }, { minus_inf, 9.0, 5, true }, { minus_inf, minus_inf, 5, false },
		// Something plotted: 8 levels, so that a view plotting 1% of its samples still reaches its level.
		{ 1.5, 9.5, 5, false }, { 4.0, 8.0, 5, false }, { 5.0 - 6.7, 5 + 6.7, 5, false }, { 1.5, 13.0, 5, true },
		{ 4.99, 13, 5, true }, { 5.0, 13, 5, false }, { 2.0, 10.5, 2.5, true }, { 2.0, 10.49, 2.5, false },
	};
	for(const auto& c : cases)
		EXPECT_EQ(sparseRenderFinished(c.plotted, c.attempted, c.halt), c.finished) << c.plotted << " " << c.attempted;

	EXPECT_EQ(sparseRenderWarning(minus_inf, 9, 5), "Warning: no sample landed on the image; finished without reaching "
		"sampling level 5.00.");
	EXPECT_EQ(sparseRenderWarning(1.0, 9.0, 5), "Warning: only 0.391% of the samples landed on the image; finished at "
		"sampling level 1.00 instead of 5.00.");
}

TEST(RenderProgress, FirstUpdateMark)
{
	EXPECT_NEAR(initialNextUpdateMark(1024, 640, 8, 2), std::log2(2064.0 * 1296.0 / 2555.0), 1e-12);
	EXPECT_NEAR(initialNextUpdateMark(1024, 640, 8, 2), 10.03, 0.005);
}

TEST(RenderProgress, BatchFileNamesAreSafeAndDistinct)
{
	EXPECT_EQ(batchImageFileNames({ "Spiral", "a/b", "" }), (std::vector<std::string>{ "Spiral.png", "a_b.png", "IFS 2.png" }));
	EXPECT_EQ(batchImageFileNames({ "..", ".x", "a\\b", std::string("t\tab\n", 5), "ok." }),
		(std::vector<std::string>{ "_..png", "_x.png", "a_b.png", "t_ab_.png", "ok..png" }));
	// Repeats get their index; a repeat of a name that an index suffix produced is caught as well.
	EXPECT_EQ(batchImageFileNames({ "A", "A", "A 1", "A" }),
		(std::vector<std::string>{ "A.png", "A 1.png", "A 1 2.png", "A 3.png" }));
	EXPECT_EQ(batchFrameFileName(0), "frame000000.png");
	EXPECT_EQ(batchFrameFileName(49), "frame000049.png");
	EXPECT_EQ(batchFrameFileName(1234567), "frame1234567.png");
}
