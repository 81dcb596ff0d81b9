// An axis-aligned box given by its minimum and maximum corners.
#pragma once

#include <mathlib/vector.h>

struct BoundingBox_t
{
	Vector m_vMinBounds;
	Vector m_vMaxBounds;

	void GetCenter(Vector& out) const
	{
		out = Vector((m_vMinBounds.x + m_vMaxBounds.x) * 0.5f, (m_vMinBounds.y + m_vMaxBounds.y) * 0.5f,
					 (m_vMinBounds.z + m_vMaxBounds.z) * 0.5f);
	}
};
