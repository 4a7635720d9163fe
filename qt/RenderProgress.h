#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Seconds as the two largest of days, hours, minutes and seconds ("1h 2 m", "2m 5s", "7s"). Negative and
/// non-finite durations give "0s".
std::string formatDuration(double seconds);

/// CPU render threads for the setting "system_num_threads" (0: one per processor, negative: 1, else at most
/// the processor count) on a machine with the given processor count (0 counts as 1).
int numRenderThreads(int setting, unsigned int num_processors);

/// The sampling level: log2 of the plotted points per film cell (width x height x supersampling^2, border not
/// counted), for CPU and device renders alike. Returns -infinity when nothing was plotted, never NaN.
double samplingLevel(double plotted, uint32_t width, uint32_t height, uint32_t supersampling);

/// Levels past the halt level that the samples attempted may reach before a render below its halt level finishes
/// anyway: 16 times the work the halt level asks for when nothing landed on the image, 256 times when some did
/// (a zoomed-in view may plot only a few percent of its samples and still reach its level in time).
constexpr double EMPTY_HALT_MARGIN_LEVELS = 4.0;
constexpr double SPARSE_HALT_MARGIN_LEVELS = 8.0;

/// log2 of the samples attempted per film cell, whether their points landed on the image, off it, or the batch
/// ended in NaN: the sample indices handed out, less `indices_held` that render threads may have taken but not
/// used yet, times `samples_per_index`. Returns -infinity when nothing certainly ran.
double attemptedSamplingLevel(uint64_t block_counter, uint64_t indices_held, double samples_per_index,
	uint32_t width, uint32_t height, uint32_t supersampling);

/// True when a render halting at `halt_level` should finish although its plotted level has not reached it,
/// because the samples attempted passed the halt level by EMPTY_HALT_MARGIN_LEVELS (nothing plotted: the plotted
/// level is -infinity) or SPARSE_HALT_MARGIN_LEVELS.
bool sparseRenderFinished(double plotted_level, double attempted_level, double halt_level);

/// The one-line warning of a render finished by sparseRenderFinished.
std::string sparseRenderWarning(double plotted_level, double attempted_level, double halt_level);

/// The next update mark at the start of a render: log2(((width + border) x ss) x ((height + border) x ss) / 2555).
double initialNextUpdateMark(uint32_t width, uint32_t height, uint32_t border, uint32_t supersampling);

/// File names (without folder) for the images of a batch over IFS nodes with these names: '/', '\', control
/// characters and a leading '.' become '_', an empty name becomes "IFS <index>", and a name already given to an
/// earlier IFS gets " <index>" appended (repeatedly, until unique), so that no image overwrites another.
std::vector<std::string> batchImageFileNames(const std::vector<std::string>& ifs_names);

/// "frame" followed by the frame number in six digits and ".png".
std::string batchFrameFileName(int frame);
