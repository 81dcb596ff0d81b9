// CCoreDispInfo: the displacement grid of one old brush side, laid over its base quadrilateral.
#include <zmftozmap/dispcoreinfo.h>
#include <zmftozmap/dispgridtables.h>

#include <mathlib/vectorbasis.h>

namespace
{
// Takes its argument by value, so the caller's vector keeps its length.
Vector Unit(Vector v)
{
	NormalizeVectorInPlace(v);
	return v;
}

// The ends of grid row r on the base quadrilateral: from corner 0 towards 1 on the left, from 3 towards 2 on the
// right; positions and texture coordinates are laid out the same way.
template <class T>
void DispRowEnds(const T* corners, float t, T& left, T& right)
{
	left = corners[0] + (corners[1] - corners[0]) * t;
	right = corners[3] + (corners[2] - corners[3]) * t;
}

// The two triangles of a grid cell as the normal pass sees them, whatever diagonal the index list takes.
void AddCellNormals(const CUtlVector<DispVertex_t>& vertices, int side, int r0, int c0, Vector& sum)
{
	// a and b lie on row r0, d and e below them on the next row. Both cross products turn the same
	// way, so the normals of a flat cell add up instead of cancelling, and each triangle counts
	// equally whatever its area.
	const Vector& a = vertices[r0 * side + c0].m_vPosition;
	const Vector& b = vertices[r0 * side + c0 + 1].m_vPosition;
	const Vector& d = vertices[(r0 + 1) * side + c0].m_vPosition;
	const Vector& e = vertices[(r0 + 1) * side + c0 + 1].m_vPosition;
	sum += Unit(CrossProduct(b - a, d - a));
	sum += Unit(CrossProduct(e - b, d - b));
}
} // namespace

// Sizes the grid and must come before Build. Power 2 gives n = 4, so 25 vertices, 32 triangles and
// room for 150 indices. A refused power leaves the arrays empty, which makes Build return false.
bool CCoreDispInfo::Setup(int32 power, uint32 flags)
{
	m_Vertices.Purge();
	m_Indices.Purge();
	m_Triangles.Purge();
	m_nIndexCount = 0;
	if (power < DISP_MIN_POWER || power > DISP_MAX_POWER)
	{
		m_nPower = 0;
		m_nFlags = flags & ~DISP_FLAG_MULTIBLEND;
		return false;
	}
	m_nPower = power;
	m_nFlags = flags & ~DISP_FLAG_MULTIBLEND;
	const int n = 1 << power;
	const int side = n + 1;
	m_Vertices.SetCount(side * side);
	m_Indices.SetCount(6 * side * side);
	// Build fills only 6 * n * n entries, 96 of the 150 for power 2; the rest stay 0.
	for (uint16& index : m_Indices)
		index = 0;
	m_Triangles.SetCount(2 * n * n);
	return true;
}

// A start corner other than -1 is kept. Of corners equally near, the lowest index wins because the
// comparison is strict.
void CCoreDispInfo::FindStartCorner()
{
	if (m_BaseQuad.m_nStartCorner != -1)
		return;
	// This is a squared distance: if no corner lies within about 31,600 units, the start corner
	// stays -1 and RotateCornersToStart changes nothing.
	float best = 1e9f;
	for (int i = 0; i < 4; ++i)
	{
		const float distance = (m_BaseQuad.m_vStartPosition - m_BaseQuad.m_Points[i]).LengthSqr();
		if (distance < best)
		{
			best = distance;
			m_BaseQuad.m_nStartCorner = i;
		}
	}
}

// Run after FindStartCorner, and once only: the start index is not reset, so a second call would
// turn the corners again. Start corner 2 gives the order 2, 3, 0, 1.
void CCoreDispInfo::RotateCornersToStart()
{
	const int s = m_BaseQuad.m_nStartCorner;
	if (s < 0 || s > 3)
		return;
	// Gathered in temporaries first, since writing in place would overwrite corners still to be
	// read.
	Vector points[4], normals[4];
	Vector2D texCoords[4];
	for (int k = 0; k < 4; ++k)
	{
		points[k] = m_BaseQuad.m_Points[(s + k) % 4];
		normals[k] = m_BaseQuad.m_Normals[(s + k) % 4];
		texCoords[k] = m_BaseQuad.m_TexCoords[(s + k) % 4];
	}
	for (int k = 0; k < 4; ++k)
	{
		m_BaseQuad.m_Points[k] = points[k];
		m_BaseQuad.m_Normals[k] = normals[k];
		m_BaseQuad.m_TexCoords[k] = texCoords[k];
	}
}

// The order matters: normals are taken from the displaced positions, and tangents from the
// normals. The vertex offsets and field distances must be set after Setup and before this call.
bool CCoreDispInfo::Build()
{
	const int n = 1 << m_nPower;
	if (m_BaseQuad.m_nPointCount != 4 || m_nPower < DISP_MIN_POWER || m_nPower > DISP_MAX_POWER ||
		m_Vertices.Count() != (n + 1) * (n + 1))
		return false;
	const float invN = 1.0f / float(n);
	BuildPositions(n, invN);
	BuildNormals(n);
	BuildTangents();
	BuildTexCoords(n, invN);
	BuildIndices(n);
	return true;
}

void CCoreDispInfo::BuildPositions(int n, float invN)
{
	const Vector* p = m_BaseQuad.m_Points;
	for (int r = 0; r <= n; ++r)
	{
		Vector left, right;
		DispRowEnds(p, float(r) * invN, left, right);
		// Columns run from the left end to the right end, so a vertex's index is its row times n +
		// 1 plus its column.
		const Vector step = (right - left) * invN;
		for (int c = 0; c <= n; ++c)
		{
			DispVertex_t& v = m_Vertices[r * (n + 1) + c];
			const Vector flat = left + step * float(c);
			v.m_vFlatPosition = flat;
			v.m_vPosition = flat + v.m_vOffset + v.m_vFieldDirection * v.m_flFieldDistance;
		}
	}
}

// Averages the unit normals of both triangles in each cell touching the vertex: 8 for an inner
// vertex, 4 on an edge, 2 at a corner. The count is therefore never zero. The average is not
// normalized again, so it is shorter than 1 where the surface bends.
void CCoreDispInfo::BuildNormals(int n)
{
	const int side = n + 1;
	for (int r = 0; r <= n; ++r)
	{
		for (int c = 0; c <= n; ++c)
		{
			Vector sum(0, 0, 0);
			int count = 0;
			if (r < n && c < n)
			{
				AddCellNormals(m_Vertices, side, r, c, sum);
				count += 2;
			}
			if (c > 0 && r < n)
			{
				AddCellNormals(m_Vertices, side, r, c - 1, sum);
				count += 2;
			}
			if (c > 0 && r > 0)
			{
				AddCellNormals(m_Vertices, side, r - 1, c - 1, sum);
				count += 2;
			}
			if (c < n && r > 0)
			{
				AddCellNormals(m_Vertices, side, r - 1, c, sum);
				count += 2;
			}
			m_Vertices[r * side + c].m_vNormal = sum * (1.0f / float(count));
		}
	}
}

void CCoreDispInfo::BuildTangents()
{
	const Vector* p = m_BaseQuad.m_Points;
	// Crosses the column direction with the row direction, the same sense as in AddCellNormals.
	const Vector face = Unit(CrossProduct(p[3] - p[0], p[1] - p[0]));
	const bool flip = DotProduct(face, CrossProduct(m_BaseQuad.m_vSAxis, m_BaseQuad.m_vTAxis)) > 0.0f;
	for (DispVertex_t& v : m_Vertices)
	{
		v.m_vTangentT = Unit(m_BaseQuad.m_vTAxis);
		// S is made perpendicular to the normal first, then T is rebuilt from S and the normal,
		// which keeps T on the side of the texture's T axis.
		v.m_vTangentS = Unit(CrossProduct(v.m_vNormal, v.m_vTangentT));
		v.m_vTangentT = Unit(CrossProduct(v.m_vTangentS, v.m_vNormal));
		// Turned only after T is rebuilt; turning S earlier would reverse T as well.
		if (flip)
			v.m_vTangentS = -v.m_vTangentS;
	}
}

// Uses the same row and column layout as BuildPositions, but displacement does not shift the
// coordinates.
void CCoreDispInfo::BuildTexCoords(int n, float invN)
{
	const Vector2D* t = m_BaseQuad.m_TexCoords;
	for (int r = 0; r <= n; ++r)
	{
		Vector2D left, right;
		DispRowEnds(t, float(r) * invN, left, right);
		for (int c = 0; c <= n; ++c)
			m_Vertices[r * (n + 1) + c].m_vTexCoord = left + (right - left) * invN * float(c);
	}
}

void CCoreDispInfo::BuildIndices(int n)
{
	const int side = n + 1;
	int count = 0;
	for (int r = 0; r < n; ++r)
	{
		for (int c = 0; c < n; ++c)
		{
			const int v = r * side + c;
			// The diagonal alternates like a checkerboard, a row holding an odd number of vertices.
			const int even[6] = {v, v + side, v + side + 1, v, v + side + 1, v + 1};
			// With 5 vertices a row, cell 0 gives triangles 0, 5, 6 and 0, 6, 1, while cell 1
			// gives 1, 6, 2 and 2, 6, 7.
			const int odd[6] = {v, v + side, v + 1, v + 1, v + side, v + side + 1};
			const int* cell = v % 2 == 0 ? even : odd;
			for (int i = 0; i < 6; ++i)
				m_Indices[count++] = uint16(cell[i]);
		}
	}
	m_nIndexCount = count;
	// The 2 * n * n triangles take three indices each, exactly the count written above.
	for (int t = 0; t < m_Triangles.Count(); ++t)
	{
		for (int i = 0; i < 3; ++i)
			m_Triangles[t].m_nIndices[i] = m_Indices[3 * t + i];
		m_Triangles[t].m_nFlags = 0;
	}
}

const DispGridTables_t* CCoreDispInfo::GridTables() const
{
	return GetDispGridTables(m_nPower);
}

// A side outside 0 to 3 gives null. The pointer refers into this object's base quadrilateral, so
// it must not outlive the object.
const DispSideLink_t* CCoreDispInfo::SideLink(int side) const
{
	return side >= 0 && side < 4 ? &m_BaseQuad.m_SideLinks[side] : nullptr;
}

const DispCornerLinks_t* CCoreDispInfo::CornerLinks(int corner) const
{
	return corner >= 0 && corner < 4 ? &m_BaseQuad.m_CornerLinks[corner] : nullptr;
}

// Null stands for no neighbour, an unset list or an index past its end, so callers must test the
// result.
CDispUtilsHelper* CCoreDispInfo::DispByIndex(uint16 index) const
{
	if (index == DISP_NO_NEIGHBOUR || !m_pDispList || int(index) >= m_nDispListCount)
		return nullptr;
	return m_pDispList[index];
}
