#include <mathlib/colorspace.h>

#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cmath>

namespace
{
// Hue wrapped into [0, 360) so the colour sector is always 0..5. A hue that is no number or infinite has no place
// on the circle and counts as 0: its sector would come from an undefined conversion and its colour hold a NaN.
float WrapHue(float h)
{
	if (!std::isfinite(h))
		return 0.0f;
	h = Z_fmodf(h, 360.0f);
	if (h < 0.0f)
		h += 360.0f;
	return h >= 360.0f ? 0.0f : h;
}
} // namespace

Vector RGBToHSL(const Vector& rgb)
{
	const float r = rgb.x, g = rgb.y, b = rgb.z;
	const float lo = std::min(r, std::min(g, b));
	const float hi = std::max(r, std::max(g, b));
	const float l = (lo + hi) * 0.5f;
	const float d = hi - lo;
	float s = 0.0f;
	if (std::fabs(d) >= 0.0001f)
		s = l < 0.5f ? d / (hi + lo) : d / (2.0f - (hi + lo));
	float h = 0.0f;
	if (s != 0.0f)
	{
		if (r == hi)
			h = (g - b) / d;
		else if (g == hi)
			h = (b - r) / d + 2.0f;
		else
			h = (r - g) / d + 4.0f;
		h *= 60.0f;
		if (h < 0.0f)
			h += 360.0f;
	}
	return {h, s, l};
}

Vector HSLToRGB(const Vector& hsl)
{
	const float s = hsl.y, l = hsl.z;
	if (s == 0.0f)
		return {l, l, l};
	const float h = WrapHue(hsl.x) / 60.0f;
	const int sector = std::min(int(h), 5);
	const float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
	const float x = c * (1.0f - std::fabs(Z_fmodf(h, 2.0f) - 1.0f));
	Vector rgb;
	switch (sector)
	{
	case 0: rgb = {c, x, 0.0f}; break;
	case 1: rgb = {x, c, 0.0f}; break;
	case 2: rgb = {0.0f, c, x}; break;
	case 3: rgb = {0.0f, x, c}; break;
	case 4: rgb = {x, 0.0f, c}; break;
	default: rgb = {c, 0.0f, x}; break;
	}
	const float m = l - c * 0.5f;
	return {rgb.x + m, rgb.y + m, rgb.z + m};
}

Vector HSVToRGB(const Vector& hsv)
{
	const float s = hsv.y, v = hsv.z;
	if (s == 0.0f)
		return {v, v, v};
	const float h = WrapHue(hsv.x) / 60.0f;
	const int sector = std::min(int(h), 5);
	const float f = h - float(sector);
	const float p = (1.0f - s) * v;
	const float q = (1.0f - s * f) * v;
	const float t = (1.0f - (1.0f - f) * s) * v;
	switch (sector)
	{
	case 0: return {v, t, p};
	case 1: return {q, v, p};
	case 2: return {p, v, t};
	case 3: return {p, q, v};
	case 4: return {t, p, v};
	default: return {v, p, q};
	}
}
