#include "utils/HSVToRGB.h"

#include <cmath>

namespace
{

// Into [0, 360]. fmod is exact and takes constant time, where repeatedly adding or subtracting 360 would never
// end for huge or infinite hues. Where those steps are exact they give the same colour: the only difference is
// 0 in place of 360 for multiples of 360 above it, and both hues are red.
float wrapHue(float h)
{
	if (!std::isfinite(h))
		return 0.0f;
	if (h < 0.0f)
	{
		h = std::fmod(h, 360.0f);
		return h < 0.0f ? h + 360.0f : 0.0f; // The sum may round up to 360, as the stepped hue does.
	}
	if (h > 360.0f)
		return std::fmod(h, 360.0f);
	return h;
}

} // namespace

void hsvToRGB(float hue, float saturation, float value, float* rgb_out)
{
	const float h = wrapHue(hue);
	const float inv60 = 0.016666668f;
	float rgb[3];
	if (h < 120.0f)
	{
		rgb[0] = (120.0f - h) * inv60;
		rgb[1] = h * inv60;
		rgb[2] = 0.0f;
	}
	else if (h < 240.0f)
	{
		rgb[0] = 0.0f;
		rgb[1] = (240.0f - h) * inv60;
		rgb[2] = (h - 120.0f) * inv60;
	}
	else
	{
		rgb[0] = (h - 240.0f) * inv60;
		rgb[1] = 0.0f;
		rgb[2] = (360.0f - h) * inv60;
	}
	for (int i = 0; i < 3; i++)
	{
		const float c = rgb[i] > 1.0f ? 1.0f : rgb[i];
		rgb_out[i] = (c * saturation + (1.0f - saturation)) * value;
	}
}
