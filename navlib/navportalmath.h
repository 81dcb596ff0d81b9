// The arithmetic of the portal computation, shared by the portal pass and its tests.
#pragma once

#include <mathlib/vector.h>

#include <algorithm>

// Distance between the closest points of the segments a0-a1 and b0-b1, in double precision.
double NavSegmentDistance(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1);

// The parameter ClosestPointOnSegment gives for a point on the segment from a to b, without the point: the same
// operations in the same order, with the direction and its squared length worked out once for all points.
struct NavSegmentProjection_t
{
	Vector m_vStart;
	Vector m_vDirection;
	float m_flLengthSqr;

	NavSegmentProjection_t(const Vector& a, const Vector& b)
		: m_vStart(a), m_vDirection(b - a), m_flLengthSqr(m_vDirection.LengthSqr())
	{
	}
	float Parameter(const Vector& point) const
	{
		const float f = m_flLengthSqr < 1e-5f ? 0.0f : (point - m_vStart).Dot(m_vDirection) / m_flLengthSqr;
		return std::clamp(f, 0.0f, 1.0f);
	}
};
