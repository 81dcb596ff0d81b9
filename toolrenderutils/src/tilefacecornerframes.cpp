// The corner frames of a tile-mesh face.
#include <toolrenderutils/tilefacecornerframes.h>

#include <cstring>

namespace
{
bool IsCorner(int corner)
{
	return corner >= 0 && corner < TileFaceCornerFrames::kCornerCount;
}
} // namespace

// Gives each corner the identity frame at the origin, the same values GetCorner returns for an
// invalid corner.
void TileFaceCornerFrames::Init()
{
	for (int i = 0; i < kCornerCount; ++i)
	{
		m_vXAxis[i] = Vector(1, 0, 0);
		m_vYAxis[i] = Vector(0, 1, 0);
		m_vZAxis[i] = Vector(0, 0, 1);
		m_vExtraDirection[i] = Vector(0, 0, 1);
		m_vOrigin[i] = Vector(0, 0, 0);
		m_flCornerValue[i] = 0.0f;
	}
	for (matrix3x4_t& transform : m_Transforms)
		SetIdentityMatrix3x4(transform);
	m_vVector = Vector(1, 1, 0);
	m_bFlag = false;
}

void TileFaceCornerFrames::SetCorner(int corner, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
	const Vector& extraDirection, const Vector& origin, float value)
{
	// The block holds four corners; anything else would write past them.
	if (!IsCorner(corner))
		return;
	m_vXAxis[corner] = xAxis;
	m_vYAxis[corner] = yAxis;
	m_vZAxis[corner] = zAxis;
	m_vExtraDirection[corner] = extraDirection;
	m_vOrigin[corner] = origin;
	m_flCornerValue[corner] = value;
}

// Builds the frame with the axes as columns 0 to 2 and the origin as column 3, so it carries
// corner-local points to the space of the origin. With identity axes and origin (5, 0, 0), the
// point (1, 2, 3) lands on (6, 2, 3).
void TileFaceCornerFrames::GetCorner(int corner, TileFaceCornerFrame_t* out) const
{
	// An invalid corner still fills the whole of out, so the caller never reads stale values.
	if (!IsCorner(corner))
	{
		SetIdentityMatrix3x4(out->m_Frame);
		out->m_vExtraDirection = Vector(0, 0, 1);
		out->m_flValue = 0.0f;
		return;
	}
	out->m_Frame.SetColumn(0, m_vXAxis[corner]);
	out->m_Frame.SetColumn(1, m_vYAxis[corner]);
	out->m_Frame.SetColumn(2, m_vZAxis[corner]);
	out->m_Frame.SetColumn(3, m_vOrigin[corner]);
	out->m_vExtraDirection = m_vExtraDirection[corner];
	out->m_flValue = m_flCornerValue[corner];
}

// Compares bytes, not numbers: 0.0 and -0.0 differ, while equal NaN bits match. Members are
// compared one by one, which keeps padding between them out of the result; a new member has to be
// added here by hand.
bool TileFaceCornerFrames::IsEqual(const TileFaceCornerFrames& other) const
{
	auto same = [](const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; };
	return same(m_vXAxis, other.m_vXAxis, sizeof(m_vXAxis)) && same(m_vYAxis, other.m_vYAxis, sizeof(m_vYAxis)) &&
		   same(m_vZAxis, other.m_vZAxis, sizeof(m_vZAxis)) &&
		   same(m_vExtraDirection, other.m_vExtraDirection, sizeof(m_vExtraDirection)) &&
		   same(m_vOrigin, other.m_vOrigin, sizeof(m_vOrigin)) &&
		   same(m_flCornerValue, other.m_flCornerValue, sizeof(m_flCornerValue)) &&
		   same(m_Transforms, other.m_Transforms, sizeof(m_Transforms)) &&
		   same(&m_vVector, &other.m_vVector, sizeof(m_vVector)) && m_bFlag == other.m_bFlag;
}
