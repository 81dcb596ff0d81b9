// Whether a direction of a placement can be used: the placement frames and orientations fall back to a perpendicular
// or to the identity where it cannot.
#pragma once

#include <mathlib/vector.h>

#include <cmath>

// A unit vector, as normalisation gives one; a zero, infinite or no-number direction normalises to none.
inline bool IsSoundUnitDirection(const Vector& unit)
{
	return std::isfinite(unit.x) && std::isfinite(unit.y) && std::isfinite(unit.z) && unit.Dot(unit) > 0.5f;
}
