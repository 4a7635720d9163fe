#pragma once

#include "utils/Reference.h"
#include "utils/ThreadSafeRefCounted.h"

#include <cstddef>

class TaskManager;

/// Four floats: red, green, blue, alpha.
struct alignas(16) Colour4f
{
	Colour4f() : x{0, 0, 0, 0} {}
	Colour4f(float r, float g, float b, float a) : x{r, g, b, a} {}

	bool operator==(const Colour4f& o) const { return x[0] == o.x[0] && x[1] == o.x[1] && x[2] == o.x[2] && x[3] == o.x[3]; }

	float x[4];
};

/// A two-dimensional image of float samples. Texture coordinates wrap in both directions; v runs upward (v = 0
/// is the top row's edge). Conversions and resizes return new images and never change this one.
class Map2D : public ThreadSafeRefCounted
{
public:
	virtual ~Map2D() {}

	virtual Colour4f pixelColour(size_t x, size_t y) const = 0;

	/// Bilinear colour, wrapped.
	virtual Colour4f sampleColourTiled(float u, float v) const = 0;

	/// Bilinear value of one channel, wrapped.
	virtual float sampleChannelTiled(float u, float v, size_t channel) const = 0;

	/// Value of channel 0 and its derivatives with respect to u and v.
	virtual float sampleChannelZeroWithDerivatives(float u, float v, float& d_du_out, float& d_dv_out) const = 0;

	virtual size_t getWidth() const = 0;
	virtual size_t getHeight() const = 0;
	virtual size_t numChannels() const = 0;

	virtual bool queryA() const = 0;

	virtual bool hasAlphaChannel() const { return false; }
	virtual Reference<Map2D> extractAlphaChannel() const { return Reference<Map2D>(); }
	virtual bool isAlphaChannelAllOne() const { return false; }

	virtual Reference<Map2D> extractChannelZero() const = 0;
	virtual Reference<Map2D> toSingleChannelImage() const = 0;
	virtual Reference<Map2D> toFloatImage() const = 0;
	virtual Reference<Map2D> getBlurredGreyscale(TaskManager& task_manager) const = 0;

	/// Resized so that the longer side has target_size pixels; sets is_linear_out.
	virtual Reference<Map2D> resize(size_t target_size, bool& is_linear_out) const = 0;

	/// Resized to the given size on the manager's workers; null when the class has no such resize.
	virtual Reference<Map2D> resizeMT(size_t new_width, size_t new_height, TaskManager& task_manager) const = 0;

	virtual size_t bytesPerPixel() const = 0;
	virtual size_t byteSize() const = 0;
	virtual float getGamma() const = 0;

	virtual bool queryB() const { return false; }
};
