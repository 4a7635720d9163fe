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

/// The sampling level: log2 of the samples per film cell (width x height x supersampling^2, border not
/// counted). CPU renders count the plotted points; only while OpenCL threads render is the sample count
/// estimated from the block counter (plotted / iterations x counter x 44). Returns -infinity when nothing was
/// plotted or nothing can be estimated, never NaN.
double samplingLevel(double plotted, double iterations, uint64_t block_counter, bool opencl_rendering,
	uint32_t width, uint32_t height, uint32_t supersampling);

/// The next update mark at the start of a render: log2(((width + border) x ss) x ((height + border) x ss) / 2555).
double initialNextUpdateMark(uint32_t width, uint32_t height, uint32_t border, uint32_t supersampling);

/// File names (without folder) for the images of a batch over IFS nodes with these names: '/', '\', control
/// characters and a leading '.' become '_', an empty name becomes "IFS <index>", and a name already given to an
/// earlier IFS gets " <index>" appended (repeatedly, until unique), so that no image overwrites another.
std::vector<std::string> batchImageFileNames(const std::vector<std::string>& ifs_names);

/// "frame" followed by the frame number in six digits and ".png".
std::string batchFrameFileName(int frame);
