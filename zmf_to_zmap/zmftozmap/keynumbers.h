// Whole numbers written into entity keys from floats a map gave.
#pragma once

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
