// Whole numbers and floats written into entity keys from numbers a map gave (SaturateToInt32 turns a single float).
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>

#include <mathlib/saturate.h>

// A whole number worked out from key numbers (an angle turned by a quarter, say), brought back into an int's range.
inline int KeyWholeNumberToInt(long long v)
{
	if (v > INT_MAX)
		return INT_MAX;
	if (v < INT_MIN)
		return INT_MIN;
	return int(v);
}

// A number read from a key, or the fallback when the text held NaN or an infinity: those are no size, scale or
// coordinate a map can mean, and written back they would put "nan" or "inf" into the converted map.
inline float KeyFiniteOr(float v, float fallback)
{
	return std::isfinite(v) ? v : fallback;
}

// A key number times a factor; a product beyond a float's range stays at the largest float of its sign.
inline float KeyScaledNumber(float v, float factor)
{
	const float product = v * factor;
	if (std::isnan(product))
		return 0.0f;
	if (product > FLT_MAX)
		return FLT_MAX;
	if (product < -FLT_MAX)
		return -FLT_MAX;
	return product;
}
