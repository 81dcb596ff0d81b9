// An axis-aligned box given by its minimum and maximum corners. A default box is empty (mins at +FLT_MAX, maxs at
// -FLT_MAX), so growing it by a point gives that point's box; non-finite input never grows a box.
#pragma once

#include <mathlib/vector.h>

#include <cfloat>

struct BoundingBox_t
{
	Vector m_vMinBounds{FLT_MAX, FLT_MAX, FLT_MAX};
	Vector m_vMaxBounds{-FLT_MAX, -FLT_MAX, -FLT_MAX};

	void Clear()
	{
		m_vMinBounds = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
		m_vMaxBounds = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	}
	void Init(const Vector& mins, const Vector& maxs)
	{
		m_vMinBounds = mins;
		m_vMaxBounds = maxs;
	}
	// Finite: the exponent bits are not all ones (rejects both infinities and NaNs).
	static bool IsFiniteValue(float value);

	void AddPoint(const Vector& point);
	void AddMinsMaxs(const Vector& mins, const Vector& maxs);
	void AddBox(const BoundingBox_t& box) { AddMinsMaxs(box.m_vMinBounds, box.m_vMaxBounds); }
	// Every axis min <= max and both finite; the empty box is not valid.
	bool IsValid() const;
	bool IsEqualTolerance(const BoundingBox_t& other, float tolerance) const;
	// Boundary included.
	bool ContainsPoint(const Vector& point) const;
	// Overlap with positive extent on all three axes: touching boxes do not intersect.
	bool IntersectsMinsMaxs(const Vector& mins, const Vector& maxs) const;
	Vector GetCenter() const
	{
		return Vector((m_vMinBounds.x + m_vMaxBounds.x) * 0.5f, (m_vMinBounds.y + m_vMaxBounds.y) * 0.5f,
					  (m_vMinBounds.z + m_vMaxBounds.z) * 0.5f);
	}
	void GetCenter(Vector& out) const { out = GetCenter(); }
	// Component by component, without re-ordering.
	void Scale(const Vector& scale);
};
