#pragma once

#include "utils/AlignedArray.h"
#include "utils/Map2D.h"

#include <string>
#include <vector>

/// Multi-channel float image: width x height pixels of N channels, row by row from the top, the channels of
/// a pixel together, in 16-byte aligned storage.
class ImageMapFloat : public Map2D
{
public:
	/// Contents undefined. Throws Lumerin::Exception "Failed to create image (memory allocation failure)".
	ImageMapFloat(size_t width, size_t height, size_t num_channels);

	float* getData() { return data.data(); }
	const float* getData() const { return data.data(); }
	float* getPixel(size_t x, size_t y) { return data.data() + (y * width + x) * N; }
	const float* getPixel(size_t x, size_t y) const { return data.data() + (y * width + x) * N; }

	/// Names of the channels; empty unless a producer sets them.
	const std::vector<std::string>& getChannelNames() const { return channel_names; }
	void setChannelNames(const std::vector<std::string>& names) { channel_names = names; }

	void setGamma(float g) { gamma = g; }

	Colour4f pixelColour(size_t x, size_t y) const override;
	Colour4f sampleColourTiled(float u, float v) const override;
	float sampleChannelTiled(float u, float v, size_t channel) const override;
	float sampleChannelZeroWithDerivatives(float u, float v, float& d_du_out, float& d_dv_out) const override;

	size_t getWidth() const override { return width; }
	size_t getHeight() const override { return height; }
	size_t numChannels() const override { return N; }

	bool queryA() const override { return false; }

	/// True for 2 and 4 channels: the last one is alpha.
	bool hasAlphaChannel() const override { return N == 2 || N == 4; }
	/// The last channel as a new one-channel image.
	Reference<Map2D> extractAlphaChannel() const override;
	bool isAlphaChannelAllOne() const override;

	Reference<Map2D> extractChannelZero() const override;
	Reference<Map2D> toSingleChannelImage() const override;
	Reference<Map2D> toFloatImage() const override;
	/// The mean of the colour channels, blurred with a standard deviation of 1% of the longer side.
	Reference<Map2D> getBlurredGreyscale(TaskManager& task_manager) const override;

	/// Tent-filtered resize, the same scale on both axes; one channel for fewer than 3, else channels 0 to 2.
	/// Each side gets at least one pixel, except that an empty image gives an empty image.
	Reference<Map2D> resize(size_t target_size, bool& is_linear_out) const override;

	/// Tent-filtered resize on the manager's workers. Every channel when the first channel name begins with
	/// "wavelength", else 3 channels for more than 2, else 1. The result is the same for any worker count.
	Reference<Map2D> resizeMT(size_t new_width, size_t new_height, TaskManager& task_manager) const override;

	size_t bytesPerPixel() const override { return 4 * N; }
	size_t byteSize() const override { return width * height * N * 4; }
	float getGamma() const override { return gamma; }

	/// Blurs channel 0 of src into channel 0 of dst (of the same size) with a Gaussian of standard deviation
	/// sigma pixels, wrapping at the borders. A sigma that is not a positive finite number leaves the values
	/// unchanged.
	static void gaussianBlur(const ImageMapFloat& src, ImageMapFloat& dst, float sigma, TaskManager& task_manager);

	/// The blur's kernel radius for sigma on an image of the given size.
	static int gaussianBlurRadius(float sigma, size_t width, size_t height);

private:
	std::vector<std::string> channel_names;
	size_t width, height, N;
	AlignedArray<float, 16> data;
	float gamma;
	float ds_over_2, dt_over_2;  // Half a texel: 0.5 / width, 0.5 / height.
};
