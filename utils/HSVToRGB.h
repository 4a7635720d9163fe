#pragma once

/// Hue in degrees, saturation and value to red, green, blue, in single precision. Each channel is a 60-degree
/// ramp of the hue clamped to at most 1, then (channel x saturation + 1 - saturation) x value. Any hue is
/// brought into range; a non-finite hue counts as 0.
void hsvToRGB(float hue, float saturation, float value, float* rgb_out);
