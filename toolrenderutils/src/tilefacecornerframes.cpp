// The corner frames of a tile-mesh face.
#include <toolrenderutils/tilefacecornerframes.h>

namespace
{
bool IsCorner(int corner)
{
	return corner >= 0 && corner < TileFaceCornerFrames::kCornerCount;
}
} // namespace

void TileFaceCornerFrames::Init()
{
	for (int i = 0; i < kCornerCount; ++i)
	{
		m_vXAxis[i] = Vector(1, 0, 0);
		m_vYAxis[i] = Vector(0, 1, 0);
		m_vZAxis[i] = Vector(0, 0, 1);
		m_vExtraDirection[i] = Vector(0, 0, 1);
		m_vOrigin[i] = Vector(0, 0, 0);
		m_nCornerValue[i] = 0;
	}
	for (matrix3x4_t& transform : m_Transforms)
		SetIdentityMatrix3x4(transform);
	m_vVector = Vector(1, 1, 0);
	m_bFlag = false;
}

void TileFaceCornerFrames::SetCorner(int corner, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
	const Vector& extraDirection, const Vector& origin, int32 value)
{
	// The block holds four corners; anything else would write past them.
	if (!IsCorner(corner))
		return;
	m_vXAxis[corner] = xAxis;
	m_vYAxis[corner] = yAxis;
	m_vZAxis[corner] = zAxis;
	m_vExtraDirection[corner] = extraDirection;
	m_vOrigin[corner] = origin;
	m_nCornerValue[corner] = value;
}

void TileFaceCornerFrames::GetCorner(int corner, TileFaceCornerFrame_t* out) const
{
	if (!IsCorner(corner))
	{
		SetIdentityMatrix3x4(out->m_Frame);
		out->m_vExtraDirection = Vector(0, 0, 1);
		out->m_nValue = 0;
		return;
	}
	out->m_Frame.SetColumn(0, m_vXAxis[corner]);
	out->m_Frame.SetColumn(1, m_vYAxis[corner]);
	out->m_Frame.SetColumn(2, m_vZAxis[corner]);
	out->m_Frame.SetColumn(3, m_vOrigin[corner]);
	out->m_vExtraDirection = m_vExtraDirection[corner];
	out->m_nValue = m_nCornerValue[corner];
}
