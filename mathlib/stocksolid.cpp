/*
 * Builds a box as six faces of four corners each. With positive sizes, each face is stored
 * counterclockwise seen from outside, and the sign of the count passed to AppendSolidFace sets
 * that order.
 */
#include <mathlib/stocksolid.h>

// A negative count stores the points reversed: -4 gives points 3, 2, 1, 0. Zero still appends a
// face, left empty.
void AppendSolidFace(SolidFaceList_t& faces, const Vector* points, int count)
{
	SolidFace_t& face = faces[faces.AddToTail()];
	const int n = count < 0 ? -count : count;
	if (n == 0)
		return;
	face.AddMultipleToTail(n);
	for (int i = 0; i < n; ++i)
		face[i] = count > 0 ? points[i] : points[n - 1 - i];
}

void StockBlock::SetFromBounds(const BoundingBox_t& bounds)
{
	m_flSizeX = bounds.m_vMaxBounds.x - bounds.m_vMinBounds.x;
	m_flSizeY = bounds.m_vMaxBounds.y - bounds.m_vMinBounds.y;
	m_flSizeZ = bounds.m_vMaxBounds.z - bounds.m_vMinBounds.z;
	bounds.GetCenter(m_vCenter);
}

void StockBlock::CreateMapSolid(SolidList_t& solids)
{
	const float x0 = m_vCenter.x - m_flSizeX / 2, x1 = m_vCenter.x + m_flSizeX / 2;
	const float y0 = m_vCenter.y - m_flSizeY / 2, y1 = m_vCenter.y + m_flSizeY / 2;
	const float z0 = m_vCenter.z - m_flSizeZ / 2, z1 = m_vCenter.z + m_flSizeZ / 2;
	SolidFaceList_t& solid = solids[solids.AddToTail()];

	// Listed clockwise seen from above, so the top needs -4, while the bottom, seen from below,
	// takes the same order with 4.
	const Vector top[4] = {{x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}};
	AppendSolidFace(solid, top, -4);
	const Vector bottom[4] = {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}};
	AppendSolidFace(solid, bottom, 4);
	const Vector left[4] = {{x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}};
	AppendSolidFace(solid, left, -4);
	const Vector right[4] = {{x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}};
	AppendSolidFace(solid, right, 4);
	const Vector back[4] = {{x1, y1, z1}, {x0, y1, z1}, {x0, y1, z0}, {x1, y1, z0}};
	AppendSolidFace(solid, back, -4);
	const Vector front[4] = {{x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}};
	AppendSolidFace(solid, front, 4);
}
