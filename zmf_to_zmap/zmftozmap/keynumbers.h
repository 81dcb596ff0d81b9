// Whole numbers written into entity keys from floats a map gave.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>

// Cut towards zero like a cast, but a number beyond an int's range saturates and NaN is 0: a damaged map's colours,
// scales and positions reach infinities, and a cast of those is undefined.
inline int KeyNumberToInt(float v)
{
	if (std::isnan(v))
		return 0;
	if (v >= 2147483648.0f)
		return INT_MAX;
	if (v <= -2147483648.0f)
		return INT_MIN;
	return int(v);
}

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
