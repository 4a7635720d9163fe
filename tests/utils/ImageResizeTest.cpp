#include "utils/ImageResize.h"

#include <gtest/gtest.h>

TEST(ImageResizeTest, FitLongerSide)
{
	struct Case { size_t w, h, target, new_w, new_h; };
	const Case cases[] = {
		{200, 100, 50, 50, 25},
		{100, 200, 50, 25, 50},
		{100, 100, 30, 30, 30},
		{201, 100, 50, 50, 24}, // The integer part.
		{1000, 1, 50, 50, 1}, // The shorter side would round to 0 pixels.
		{1, 1000, 50, 1, 50},
		{200, 100, 0, 1, 1},
		{0, 100, 50, 0, 0}, // No pixels: nothing to resize.
		{100, 0, 50, 0, 0},
	};
	for(const Case& c : cases)
	{
		const ImageResize::Size s = ImageResize::fitLongerSide(c.w, c.h, c.target);
		EXPECT_EQ(c.new_w, s.width) << c.w << "x" << c.h << " -> " << c.target;
		EXPECT_EQ(c.new_h, s.height) << c.w << "x" << c.h << " -> " << c.target;
	}
}
