// Outside data is read as floats: a coordinate that is not finite fails the load.
#pragma once

#include <mathlib/vector.h>

#include <cmath>

inline bool IsFinite(const Vector& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
