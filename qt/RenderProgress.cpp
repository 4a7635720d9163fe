/*
 * Calculations for render progress and batch file names, with no state kept between calls.
 * samplingLevel and attemptedSamplingLevel put plotted and attempted samples on the same
 * log2-per-cell scale. sparseRenderFinished compares both with the halt level, and
 * sparseRenderWarning turns their difference into a percentage.
 */
#include "qt/RenderProgress.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

std::string formatDuration(double seconds)
{
	// The negated comparison also catches NaN, and the upper bound keeps infinity and huge values
	// out of the integer cast.
	if(!(seconds >= 0) || seconds > 1e15)
		seconds = 0;
	const uint64_t s = uint64_t(seconds);
	const uint64_t m = s / 60;
	const uint64_t h = m / 60;
	const uint64_t d = h / 24;
	const auto str = [](uint64_t x) { return std::to_string(x); };
	// Units below the second are dropped, not rounded: 3725 s has h = 1 and m = 62, giving "1h 2
	// m".
	if(d >= 1)
		return str(d) + "d " + str(h % 24) + (h % 24 == 1 ? "h" : " h");
	if(h >= 1)
		return str(h) + "h " + str(m % 60) + (m % 60 == 1 ? "m" : " m");
	if(m >= 1)
		return str(m) + "m " + str(s % 60) + "s";
	return str(s % 60) + "s";
}

int numRenderThreads(int setting, unsigned int num_processors)
{
	const int p = num_processors == 0 ? 1 : int(num_processors);
	if(setting == 0)
		return p;
	if(setting < 0)
		return 1;
	return setting < p ? setting : p;
}

double samplingLevel(double plotted, uint32_t width, uint32_t height, uint32_t supersampling)
{
	// Each factor is widened before multiplying, so large films cannot wrap in 32 bits.
	const double cells = double(width) * double(height) * double(supersampling) * double(supersampling);
	if(!(plotted > 0) || !(cells > 0))
		return -std::numeric_limits<double>::infinity();
	return std::log2(plotted / cells);
}

double attemptedSamplingLevel(uint64_t block_counter, uint64_t indices_held, double samples_per_index,
	uint32_t width, uint32_t height, uint32_t supersampling)
{
	// The counters are unsigned, so subtracting a larger indices_held would wrap to a huge count.
	const double indices = block_counter > indices_held ? double(block_counter - indices_held) : 0.0;
	const double samples = indices * samples_per_index;
	const double cells = double(width) * double(height) * double(supersampling) * double(supersampling);
	if(!(samples > 0) || !(cells > 0))
		return -std::numeric_limits<double>::infinity();
	return std::log2(samples / cells);
}

bool sparseRenderFinished(double plotted_level, double attempted_level, double halt_level)
{
	// With a halt level of 10, a plotted level of 3 finishes once the attempted level reaches 18;
	// with nothing plotted, 14 is enough.
	const double margin = std::isfinite(plotted_level) ? SPARSE_HALT_MARGIN_LEVELS : EMPTY_HALT_MARGIN_LEVELS;
	return !(plotted_level >= halt_level) && attempted_level >= halt_level + margin;
}

std::string sparseRenderWarning(double plotted_level, double attempted_level, double halt_level)
{
	char buf[256];
	// A difference of log2 levels is the log2 of their ratio: plotted 4 and attempted 8 give 2^-4,
	// or 6.25%.
	if(std::isfinite(plotted_level))
		std::snprintf(buf, sizeof(buf), "Warning: only %.3g%% of the samples landed on the image; finished at sampling "
			"level %.2f instead of %.2f.", std::exp2(plotted_level - attempted_level) * 100.0, plotted_level, halt_level);
	else
		std::snprintf(buf, sizeof(buf), "Warning: no sample landed on the image; finished without reaching sampling "
			"level %.2f.", halt_level);
	return buf;
}

double initialNextUpdateMark(uint32_t width, uint32_t height, uint32_t border, uint32_t supersampling)
{
	const double w = double(width + border) * supersampling;
	const double h = double(height + border) * supersampling;
	return std::log2(w * h / 2555.0);
}

std::vector<std::string> batchImageFileNames(const std::vector<std::string>& ifs_names)
{
	std::vector<std::string> names;
	std::set<std::string> taken;
	for(size_t i = 0; i < ifs_names.size(); ++i)
	{
		std::string name = ifs_names[i];
		// The cast keeps bytes above 127, as in UTF-8 names, from comparing as negative and being
		// replaced.
		for(char& c : name)
			if(c == '/' || c == '\\' || (unsigned char)c < 32 || c == 127)
				c = '_';
		if(!name.empty() && name[0] == '.')
			name[0] = '_';
		if(name.empty())
			name = "IFS " + std::to_string(i);
		// Names "a 2", "a", "a" show why this loops: the last becomes "a 2", which is taken, then
		// "a 2 2".
		while(taken.count(name + ".png"))
			name += " " + std::to_string(i);
		names.push_back(name + ".png");
		taken.insert(names.back());
	}
	return names;
}

std::string batchFrameFileName(int frame)
{
	char buf[32];
	// Six digits is a minimum: 42 gives frame000042.png, while 1234567 keeps its seven digits.
	std::snprintf(buf, sizeof(buf), "frame%.6d.png", frame);
	return buf;
}
