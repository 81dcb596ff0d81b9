// The atom's serial number and the point's placement and matrices.
#include <mapdoclib/nodes/mapatom.h>

#include <datamodel/dmelementfactory.h>
#include <mathlib/angles.h>
#include <mathlib/vmatrix.h>

#include <bit>
#include <cmath>

namespace
{
// One counter for every atom, point and node constructed; map elements are made on the document's thread.
int32 s_nNextAtomSerialNumber = 1;
} // namespace

IMPLEMENT_ELEMENT_FACTORY_LIST(MapAtom, CMapAtom, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(MapPoint, CMapPoint, CMapAtom, 0)

void CMapAtom::ConstructAtom()
{
	m_nAtomSerialNumber = s_nNextAtomSerialNumber++;
}

int32 CMapAtom::PeekNextAtomSerialNumber()
{
	return s_nNextAtomSerialNumber;
}

void CMapPoint::ConstructPoint()
{
	m_vOrigin = Vector(0.0f, 0.0f, 0.0f);
	m_Angles = QAngle(0.0f, 0.0f, 0.0f);
	m_vScales = Vector(1.0f, 1.0f, 1.0f);
}

void CMapPoint::SetAngles(const QAngle& angles)
{
	QAngle a = angles;
	if (std::fabs(a.x) < 0.001f)
		a.x = 0.0f;
	if (std::fabs(a.z) < 0.001f)
		a.z = 0.0f;
	if (std::fabs(a.y) < 0.001f)
		a.y = 0.0f;
	// Whole turns at a time, so a yaw far below zero takes as many steps as it needs; no upper wrap. Far below zero
	// the turns come off at once through fmod, which is exact: a sum of whole turns rounds there, and a yaw too large
	// for a step of 360 to change it would never reach zero.
	if (a.y < 0.0f && std::isfinite(a.y))
	{
		const float turns = std::ceil(-a.y / 360.0f);
		if (turns > 64.0f)
		{
			a.y = std::fmod(a.y, 360.0f);
			if (a.y == 0.0f)
				a.y = 0.0f;
		}
		while (a.y < 0.0f)
			a.y += 360.0f;
	}
	m_Angles = a;
}

namespace
{
// Most placed things are not turned, and their rotation (the one of angles that are +0 bit for bit) is worked out
// once instead of from three sines and cosines per matrix. A -0 angle takes the full path: its rotation has zeros of
// other signs.
bool IsUnturned(const QAngle& a)
{
	return (std::bit_cast<uint32>(a.x) | std::bit_cast<uint32>(a.y) | std::bit_cast<uint32>(a.z)) == 0;
}

const matrix3x4_t& UnturnedRotation()
{
	static const matrix3x4_t s_Rotation = [] {
		matrix3x4_t m;
		AnglesAndOriginToMatrix(QAngle(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), m);
		return m;
	}();
	return s_Rotation;
}
} // namespace

void CMapPoint::GetLocalMatrix(matrix3x4_t& out) const
{
	if (IsUnturned(m_Angles))
	{
		out = UnturnedRotation();
		out.SetColumn(3, m_vOrigin);
		return;
	}
	AnglesAndOriginToMatrix(m_Angles, m_vOrigin, out);
}

void CMapPoint::GetInverseLocalMatrix(matrix3x4_t& out) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	InvertAffineMatrix3x4(local, out);
}

void CMapPoint::GetLocalMatrixScaled(matrix3x4_t& out) const
{
	GetLocalMatrix(out);
	if (AppliesScaleToMatrix())
		ScaleMatrixAxes(m_vScales, out);
}

void CMapPoint::GetInverseLocalMatrixScaled(matrix3x4_t& out) const
{
	if (!AppliesScaleToMatrix())
	{
		GetInverseLocalMatrix(out);
		return;
	}
	matrix3x4_t scaled;
	GetLocalMatrixScaled(scaled);
	InvertMatrix3x4General(scaled, out);
}

void CMapPoint::DoTransform(const VMatrix& m, int32 /*flags*/)
{
	const Vector p = m_vOrigin;
	const float w = 1.0f / (m.m[3][0] * p.x + m.m[3][1] * p.y + m.m[3][2] * p.z + m.m[3][3]);
	m_vOrigin = Vector((m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3]) * w,
		(m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3]) * w,
		(m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]) * w);
}

void CMapPoint::DoTransformOperation(const MapTransformRequest_t& request)
{
	VMatrix m;
	VMatrixFromMatrix3x4(request.m_Matrix, m);
	DoTransform(m, int32(request.m_nFlags));
}

void CMapPoint::ComputeTransformedAngles(QAngle& out, const matrix3x4_t& m, bool applyAfter) const
{
	const QAngle a = MatrixToAngles(m);
	matrix3x4_t ra, rn, r;
	AnglesToMatrix(a, ra);
	AnglesToMatrix(m_Angles, rn);
	if (applyAfter)
		ConcatMatrices3x4(rn, ra, r);
	else
		ConcatMatrices3x4(ra, rn, r);
	out = MatrixToAngles(r);
}
