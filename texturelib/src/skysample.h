// Clamped bilinear sampling of red, green and blue at once, with the same arithmetic as
// CSOAContainer::SampleAttrBilinear (texel centres at half-integers) but the position worked out once.
#pragma once

#include <bitmap/floatbitmap.h>

#include <algorithm>
#include <cmath>

inline void SampleRGBBilinearClamped(const FloatBitMap_t& bitmap, float x, float y, float out[3])
{
	// A position of no number (a direction of no number) samples at the first texel: a clamp passes it through, and
	// no int holds it.
	const float u = x - 0.5f == x - 0.5f ? std::clamp(x - 0.5f, 0.0f, float(bitmap.Width() - 1)) : 0.0f;
	const float v = y - 0.5f == y - 0.5f ? std::clamp(y - 0.5f, 0.0f, float(bitmap.Height() - 1)) : 0.0f;
	const int x0 = int(std::floor(u));
	const int y0 = int(std::floor(v));
	const int x1 = std::min(x0 + 1, bitmap.Width() - 1);
	const int y1 = std::min(y0 + 1, bitmap.Height() - 1);
	const float fx = u - float(x0), fy = v - float(y0);
	for (int c = 0; c < 3; ++c)
	{
		const float e00 = bitmap.Pixel(x0, y0, 0, c), e10 = bitmap.Pixel(x1, y0, 0, c);
		const float e01 = bitmap.Pixel(x0, y1, 0, c), e11 = bitmap.Pixel(x1, y1, 0, c);
		const float top = e00 + (e10 - e00) * fx;
		const float bottom = e01 + (e11 - e01) * fx;
		out[c] = top + (bottom - top) * fy;
	}
}
