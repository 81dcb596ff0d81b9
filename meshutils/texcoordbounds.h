#pragma once
// The box of a run of texture coordinates, as the recentring routines need it.
#include <mathlib/vector.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

// Per axis, the range of the finite values only: a coordinate that is no number or infinite must not move the rest
// of its island to no number or to infinity. An axis without any finite value has mins above maxs.
struct TexCoordBounds_t
{
	float m_flMins[2] = {FLT_MAX, FLT_MAX};
	float m_flMaxs[2] = {-FLT_MAX, -FLT_MAX};

	bool HasAxis(int axis) const { return m_flMins[axis] <= m_flMaxs[axis]; }
	// Halved before the sum, which could overflow; halving is exact, so the centre is the same.
	float Centre(int axis) const { return m_flMins[axis] * 0.5f + m_flMaxs[axis] * 0.5f; }
};

inline TexCoordBounds_t FiniteTexCoordBounds(const Vector2D* pPoints, int nCount)
{
	TexCoordBounds_t bounds;
	for (int i = 0; i < nCount; ++i)
	{
		for (int axis = 0; axis < 2; ++axis)
		{
			const float v = pPoints[i][axis];
			if (!std::isfinite(v))
				continue;
			bounds.m_flMins[axis] = std::min(bounds.m_flMins[axis], v);
			bounds.m_flMaxs[axis] = std::max(bounds.m_flMaxs[axis], v);
		}
	}
	return bounds;
}
