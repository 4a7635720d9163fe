/*
 * Sizes the pixel storage from an overflow-checked byte count, reporting overflow and failed
 * allocation alike.
 */
#include "utils/Bitmap.h"

#include "utils/Exception.h"

void Bitmap::resize(size_t new_width, size_t new_height)
{
	if(new_width == width && new_height == height && bytes_pp == 4)
		return;
	size_t num_bytes;
	if(__builtin_mul_overflow(new_width, new_height, &num_bytes) || __builtin_mul_overflow(num_bytes, (size_t)4, &num_bytes))
		throw Lumerin::Exception("Failed to create bitmap (memory allocation failure)");
	try
	{
		data.resize(num_bytes);
	}
	catch(std::bad_alloc&)
	{
		throw Lumerin::Exception("Failed to create bitmap (memory allocation failure)");
	}
	// Assigned last, so a throw leaves the old size matching the old storage.
	width = new_width;
	height = new_height;
	bytes_pp = 4;
}
