// Whole numbers from floats that may lie beyond the int32 range or be no number at all (damaged files, runaway
// expressions), where a plain cast has no defined result.
#pragma once

#include <plinth0/platform.h>

// Truncation toward zero, held to the int32 range; NaN gives 0.
inline int32 SaturateToInt32(double value)
{
	if (value != value)
		return 0;
	if (value >= 2147483647.0)
		return 2147483647;
	if (value <= -2147483648.0)
		return static_cast<int32>(0x80000000u);
	return static_cast<int32>(value);
}
