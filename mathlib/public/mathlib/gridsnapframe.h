// A grid laid out in a local frame: points are snapped in local space and mapped back.
#pragma once

#include <mathlib/matrix3x4.h>

struct GridSnapFrame
{
	matrix3x4_t m_LocalToWorld;
	matrix3x4_t m_WorldToLocal;

	Vector LocalToWorld(const Vector& p) const { return Matrix3x4TransformPoint(m_LocalToWorld, p); }
	Vector WorldToLocal(const Vector& p) const { return Matrix3x4TransformPoint(m_WorldToLocal, p); }
	// Each local coordinate to the nearest multiple of grid, halves rounding up. A grid that is not
	// positive leaves the point alone.
	void SnapPoint(Vector& point, float grid) const;
};
