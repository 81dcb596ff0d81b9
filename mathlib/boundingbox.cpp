#include <mathlib/boundingbox.h>

#include <bit>
#include <cmath>
#include <cstdint>

bool BoundingBox_t::IsFiniteValue(float value)
{
	return (std::bit_cast<std::uint32_t>(value) & 0x7f800000u) != 0x7f800000u;
}

static bool AllFinite(const Vector& v)
{
	return BoundingBox_t::IsFiniteValue(v.x) && BoundingBox_t::IsFiniteValue(v.y) && BoundingBox_t::IsFiniteValue(v.z);
}

void BoundingBox_t::AddPoint(const Vector& point)
{
	AddMinsMaxs(point, point);
}

void BoundingBox_t::AddMinsMaxs(const Vector& mins, const Vector& maxs)
{
	if (!AllFinite(mins) || !AllFinite(maxs))
		return;
	for (int i = 0; i < 3; ++i)
	{
		if (mins[i] < m_vMinBounds[i])
			m_vMinBounds[i] = mins[i];
		if (maxs[i] > m_vMaxBounds[i])
			m_vMaxBounds[i] = maxs[i];
	}
}

bool BoundingBox_t::IsValid() const
{
	for (int i = 0; i < 3; ++i)
	{
		if (!IsFiniteValue(m_vMinBounds[i]) || !IsFiniteValue(m_vMaxBounds[i]) || !(m_vMinBounds[i] <= m_vMaxBounds[i]))
			return false;
	}
	return true;
}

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
