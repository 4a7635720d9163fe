#pragma once

#include "utils/AlignedArray.h"
#include "utils/Map2D.h"

/// Red, green, blue.
struct Colour3f
{
	Colour3f() {}
	Colour3f(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

	float r, g, b;
};

/// Three-channel float image, row by row from the top, in 64-byte aligned storage.
class FloatImage : public Map2D
{
public:
	/// Contents undefined. Throws Lumerin::Exception "Failed to create image (memory allocation failure of <size>)".
	FloatImage(size_t width, size_t height);
	FloatImage(const FloatImage& other);

	Colour3f& getPixel(size_t x, size_t y) { return pixels[y * width + x]; }
	const Colour3f& getPixel(size_t x, size_t y) const { return pixels[y * width + x]; }

	Colour4f pixelColour(size_t x, size_t y) const override;
	/// Wrapped bilinear colour; the fourth component is 0.
	Colour4f sampleColourTiled(float u, float v) const override;
	/// The mean of the bilinear colour's three components, whatever the channel.
	float sampleChannelTiled(float u, float v, size_t channel) const override;
	/// 0, with both derivatives 0.
	float sampleChannelZeroWithDerivatives(float u, float v, float& d_du_out, float& d_dv_out) const override;

	size_t getWidth() const override { return width; }
	size_t getHeight() const override { return height; }
	size_t numChannels() const override { return 3; }

	bool queryA() const override { return false; }

	/// The red component as a new one-channel ImageMapFloat.
	Reference<Map2D> extractChannelZero() const override;
	Reference<Map2D> toSingleChannelImage() const override;
	/// A copy.
	Reference<Map2D> toFloatImage() const override;
	/// A copy: this class does not blur.
	Reference<Map2D> getBlurredGreyscale(TaskManager& task_manager) const override;

	/// Point samples into a three-channel ImageMapFloat whose longer side is target_size; row y samples source
	/// row y x height / new height. Each side gets at least one pixel, except that an empty image gives an empty image.
	Reference<Map2D> resize(size_t target_size, bool& is_linear_out) const override;
	/// Null: this class has no multi-threaded resize.
	Reference<Map2D> resizeMT(size_t new_width, size_t new_height, TaskManager& task_manager) const override;

	size_t bytesPerPixel() const override { return 12; }
	size_t byteSize() const override { return width * height * 12; }
	float getGamma() const override { return 1.0f; }

private:
	/// Bilinear colour at pixel coordinates x in [0, width], y in [0, height], wrapping to the first column and row.
	Colour4f bilinearAt(float x, float y) const;

	AlignedArray<Colour3f, 64> pixels;
	size_t width, height;
};
