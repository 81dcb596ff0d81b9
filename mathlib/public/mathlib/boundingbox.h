// An axis-aligned box given by its minimum and maximum corners. A default box is empty (mins at +FLT_MAX, maxs at
// -FLT_MAX), so growing it by a point gives that point's box; non-finite input never grows a box.
#pragma once

#include <mathlib/vector.h>

#include <bit>
#include <cfloat>
#include <cstdint>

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
	static bool IsFiniteValue(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7f800000u) != 0x7f800000u; }

	// Growing and validity checks run for every box of every node a bounds update meets: they stay in line.
	void AddPoint(const Vector& point) { AddMinsMaxs(point, point); }
	void AddMinsMaxs(const Vector& mins, const Vector& maxs)
	{
		if (!IsFiniteValue(mins.x) || !IsFiniteValue(mins.y) || !IsFiniteValue(mins.z) || !IsFiniteValue(maxs.x) ||
			!IsFiniteValue(maxs.y) || !IsFiniteValue(maxs.z))
			return;
		for (int i = 0; i < 3; ++i)
		{
			if (mins[i] < m_vMinBounds[i])
				m_vMinBounds[i] = mins[i];
			if (maxs[i] > m_vMaxBounds[i])
				m_vMaxBounds[i] = maxs[i];
		}
	}
	void AddBox(const BoundingBox_t& box) { AddMinsMaxs(box.m_vMinBounds, box.m_vMaxBounds); }
	// Every axis min <= max and both finite; the empty box is not valid.
	bool IsValid() const
	{
		for (int i = 0; i < 3; ++i)
		{
			if (!IsFiniteValue(m_vMinBounds[i]) || !IsFiniteValue(m_vMaxBounds[i]) ||
				!(m_vMinBounds[i] <= m_vMaxBounds[i]))
				return false;
		}
		return true;
	}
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
