// RGB <-> hue-based colour spaces. Colours are (r, g, b) in [0, 1]; hues in degrees, saturation, lightness and
// value in [0, 1].
#pragma once

#include <mathlib/vector.h>

// (h, s, l) with h in [0, 360); a grey has hue and saturation 0.
Vector RGBToHSL(const Vector& rgb);
// Both wrap hues outside [0, 360) into it first (360 is 0); saturation 0 gives a grey.
Vector HSLToRGB(const Vector& hsl);
Vector HSVToRGB(const Vector& hsv);
// The same with the three components apart: hue in degrees, saturation, value.
inline Vector HSVtoRGB(float hue, float saturation, float value)
{
	return HSVToRGB(Vector(hue, saturation, value));
}
