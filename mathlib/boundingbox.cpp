/*
 * Compares, tests and scales axis-aligned boxes one axis at a time; the negated comparisons make a
 * NaN bound or coordinate fail a test instead of passing it.
 */
#include <mathlib/boundingbox.h>

#include <cmath>

bool BoundingBox_t::IsEqualTolerance(const BoundingBox_t& other, float tolerance) const
{
	for (int i = 0; i < 3; ++i)
	{
		if (!(std::fabs(m_vMinBounds[i] - other.m_vMinBounds[i]) <= tolerance) ||
			!(std::fabs(m_vMaxBounds[i] - other.m_vMaxBounds[i]) <= tolerance))
			return false;
	}
	return true;
}

bool BoundingBox_t::ContainsPoint(const Vector& point) const
{
	for (int i = 0; i < 3; ++i)
	{
		if (!(m_vMinBounds[i] <= point[i] && point[i] <= m_vMaxBounds[i]))
			return false;
	}
	return true;
}

// Strict comparisons mean that boxes sharing only a face do not intersect, while ContainsPoint
// counts the faces as inside.
bool BoundingBox_t::IntersectsMinsMaxs(const Vector& mins, const Vector& maxs) const
{
	for (int i = 0; i < 3; ++i)
	{
		if (!(m_vMinBounds[i] < maxs[i] && mins[i] < m_vMaxBounds[i]))
			return false;
	}
	return true;
}

void BoundingBox_t::Scale(const Vector& scale)
{
	for (int i = 0; i < 3; ++i)
	{
		m_vMinBounds[i] *= scale[i];
		m_vMaxBounds[i] *= scale[i];
	}
}
