#pragma once

#include "utils/AlignedArray.h"

#include <cstddef>
#include <cstdint>

/// 8-bit image with 4 bytes per pixel (blue, green, red, alpha in memory, as a QImage of format ARGB32 wraps
/// them), row by row from the top, in 16-byte aligned storage. A default-constructed one is empty.
class Bitmap
{
public:
	Bitmap() : width(0), height(0), bytes_pp(4) {}

	/// Sets the size; reallocates only when the byte count outgrows the capacity, keeping the old bytes at the
	/// start. Throws Lumerin::Exception "Failed to create bitmap (memory allocation failure)".
	void resize(size_t new_width, size_t new_height);

	size_t getWidth() const { return width; }
	size_t getHeight() const { return height; }
	size_t getBytesPerPixel() const { return bytes_pp; }

	uint8_t* getData() { return data.data(); }
	const uint8_t* getData() const { return data.data(); }
	uint8_t* getPixel(size_t x, size_t y) { return data.data() + (y * width + x) * bytes_pp; }
	const uint8_t* getPixel(size_t x, size_t y) const { return data.data() + (y * width + x) * bytes_pp; }

private:
	AlignedArray<uint8_t, 16> data;
	size_t width, height, bytes_pp;
};
