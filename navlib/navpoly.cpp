// The geometric half of an area: corners from the shared geometry, centre, normal, bounds and flatness, edge normals,
// degeneracy and the box overlap the spatial grid uses.
#include <navlib/navarea.h>

#include <navlib/nav_mesh.h>

#include <mathlib/boxqueries.h>
#include <mathlib/vectorbasis.h>

#include <cfloat>
#include <cmath>

// Starts with inverted bounds, mins above maxs, which mark a polygon without extent: OverlapsBox2D
// rejects them against any finite box. The geometry is borrowed from the mesh and may be null,
// which the corner queries check.
CNavPoly::CNavPoly(CNavMesh* pMesh)
	: m_vMins(FLT_MAX, FLT_MAX, FLT_MAX), m_vMaxs(-FLT_MAX, -FLT_MAX, -FLT_MAX),
	  m_pGeometry(pMesh ? &pMesh->GetGeometry() : nullptr)
{
}

// With -1 the centre, normal and bounds keep their previous values.
void CNavPoly::SetPolygon(int polygon)
{
	m_nPolygon = polygon;
	if (polygon != -1)
		UpdateGeometry();
}

// Without a valid polygon this gives MAX_EDGES while GetCorners gives 0, so loops over the
// connection lists still visit each edge.
int CNavPoly::GetEdgeCount() const
{
	if (m_nPolygon == -1 || !m_pGeometry || !m_pGeometry->IsValidPolygon(m_nPolygon))
		return MAX_EDGES;
	return m_pGeometry->GetPolygon(m_nPolygon).m_nVertexCount;
}

Vector CNavPoly::GetCorner(int i) const
{
	if (m_nPolygon == -1 || !m_pGeometry)
		return Vector();
	return m_pGeometry->GetPolygonCorner(m_nPolygon, i);
}

// Writes only the first n entries of corners; the rest stay untouched.
int CNavPoly::GetCorners(Vector corners[MAX_EDGES]) const
{
	if (m_nPolygon == -1 || !m_pGeometry || !m_pGeometry->IsValidPolygon(m_nPolygon))
		return 0;
	const int n = m_pGeometry->GetPolygon(m_nPolygon).m_nVertexCount;
	for (int i = 0; i < n; ++i)
		corners[i] = m_pGeometry->GetPolygonCorner(m_nPolygon, i);
	return n;
}

// Fan triangles (c0, ck, c(k-1)) for k from n-1 down to 2.
void CNavPoly::UpdateGeometry()
{
	Vector c[MAX_EDGES];
	const int n = GetCorners(c);
	if (m_nPolygon == -1)
		return;
	if (n == 0)
	{
		m_vCenter = Vector();
		m_vNormal = Vector(0.0f, 0.0f, 1.0f);
		m_vMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
		m_vMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
		m_bFlat = true;
		return;
	}
	float totalArea = 0.0f;
	Vector weightedCentre;
	Vector weightedNormal;
	for (int k = n - 1; k >= 2; --k)
	{
		// The cross product is twice the triangle's area long and points up when the corners run
		// counter-clockwise seen from above.
		const Vector cross = CrossProduct(c[k - 1] - c[0], c[k] - c[0]);
		const float length = cross.Length();
		const float area = 0.5f * length;
		const Vector centroid = (c[0] + c[k] + c[k - 1]) * (1.0f / 3.0f);
		// Weighting by area gives the true centroid. For the rectangle (0,0), (4,0), (4,2), (0,2)
		// both triangles have area 4, and their centroids (4/3, 4/3) and (8/3, 2/3) average to (2,
		// 1).
		weightedCentre += centroid * area;
		const Vector unit = length > 1e-9f ? cross * (1.0f / length) : Vector(0.0f, 0.0f, 1.0f);
		weightedNormal += unit * area;
		totalArea += area;
	}
	if (totalArea > 1e-6f)
	{
		m_vCenter = weightedCentre * (1.0f / totalArea);
		// A mean of unit normals, not normalized again: for a bent polygon it is shorter than 1.
		m_vNormal = weightedNormal * (1.0f / totalArea);
	}
	else
	{
		// Slivers, and polygons of fewer than three corners, have no area to divide by.
		m_vCenter = c[0];
		m_vNormal = Vector(0.0f, 0.0f, 1.0f);
	}
	m_vMins = c[0];
	m_vMaxs = c[0];
	for (int i = 1; i < n; ++i)
	{
		for (int a = 0; a < 3; ++a)
		{
			if (c[i][a] < m_vMins[a])
				m_vMins[a] = c[i][a];
			if (c[i][a] > m_vMaxs[a])
				m_vMaxs[a] = c[i][a];
		}
	}
	// Flatness is height difference, not slope: corners at z 10.00 and 10.04 are flat, 10.00 and
	// 10.06 are not.
	m_bFlat = m_vMaxs.z - m_vMins.z < 0.05f;
}

// The normal lies in the polygon's plane and points inward. For the edge (0,0) to (4,0) with
// normal +z, (-4,0,0) x (0,0,1) gives (0,4,0), towards the interior. An edge without length yields
// the x axis.
Vector CNavPoly::GetEdgeNormal(int edge) const
{
	const int n = GetEdgeCount();
	if (n <= 0)
		return Vector(1.0f, 0.0f, 0.0f);
	const Vector a = GetCorner(edge);
	const Vector b = GetCorner((edge + 1) % n);
	Vector normal = CrossProduct(a - b, m_vNormal);
	if (NormalizeVectorInPlace(normal) == 0.0f)
		return Vector(1.0f, 0.0f, 0.0f);
	return normal;
}

// True as well when there are no corners, as the area sum is then 0.
bool CNavPoly::IsDegenerate() const
{
	Vector c[MAX_EDGES];
	const int n = GetCorners(c);
	float totalArea = 0.0f;
	for (int k = n - 1; k >= 2; --k)
		totalArea += 0.5f * CrossProduct(c[k - 1] - c[0], c[k] - c[0]).Length();
	if (totalArea == 0.0f)
		return true;
	// A quad with two merged corners can still have area, so each pair is compared; the limit on
	// the squared distance means closer than 1e-5.
	for (int i = 0; i < n; ++i)
		for (int j = i + 1; j < n; ++j)
			if ((c[i] - c[j]).LengthSqr() < 1e-10f)
				return true;
	return false;
}

namespace
{
template <class T>
inline T Min(T a, T b)
{
	return b < a ? b : a;
}
template <class T>
inline T Max(T a, T b)
{
	return a < b ? b : a;
}

// Separating-axis test of a triangle and a box in the xy-plane; touching counts as overlapping.
bool TriangleOverlapsBox2D(const Vector& a, const Vector& b, const Vector& c, float minX, float minY, float maxX,
	float maxY)
{
	// The box's own axes come first, as plain bounds checks; the loop below adds the three edge
	// normals.
	if (Max(a.x, Max(b.x, c.x)) < minX || Min(a.x, Min(b.x, c.x)) > maxX)
		return false;
	if (Max(a.y, Max(b.y, c.y)) < minY || Min(a.y, Min(b.y, c.y)) > maxY)
		return false;
	const Vector corners[3] = {a, b, c};
	for (int e = 0; e < 3; ++e)
	{
		const Vector& p = corners[e];
		const Vector& q = corners[(e + 1) % 3];
		// The edge's normal in the plane.
		const double nx = double(q.y) - p.y;
		// The normal needs no unit length, since both extents scale alike. For the triangle (0,0),
		// (4,0), (0,4) and the box (3,3) to (5,5), the slanted edge gives 0 to 16 against 24 to
		// 40: separated, though the bounds overlap.
		const double ny = double(p.x) - q.x;
		double triMin = 0.0, triMax = 0.0;
		for (int i = 0; i < 3; ++i)
		{
			const double d = nx * corners[i].x + ny * corners[i].y;
			triMin = i == 0 ? d : Min(triMin, d);
			triMax = i == 0 ? d : Max(triMax, d);
		}
		// The box's extent along the normal from its corners: the outer cells of the grid reach to +-FLT_MAX, where a
		// centre and half size would lose the finite edge.
		const double xs[2] = {minX, maxX}, ys[2] = {minY, maxY};
		double boxMin = 0.0, boxMax = 0.0;
		for (int i = 0; i < 4; ++i)
		{
			// Bit 0 of i picks the x side and bit 1 the y side, covering the four corners.
			const double d = nx * xs[i & 1] + ny * ys[i >> 1];
			boxMin = i == 0 ? d : Min(boxMin, d);
			boxMax = i == 0 ? d : Max(boxMax, d);
		}
		if (boxMax < triMin || boxMin > triMax)
			return false;
	}
	return true;
}
} // namespace

bool CNavPoly::OverlapsBox2D(float minX, float minY, float maxX, float maxY) const
{
	if (m_vMaxs.x < minX || m_vMins.x > maxX || m_vMaxs.y < minY || m_vMins.y > maxY)
		return false;
	Vector c[MAX_EDGES];
	// Without corners the bounds are inverted and would pass the containment test below against
	// any box, hence its n >= 3.
	const int n = GetCorners(c);
	// A polygon whose box lies in the box overlaps it with every fan triangle.
	if (n >= 3 && m_vMins.x >= minX && m_vMaxs.x <= maxX && m_vMins.y >= minY && m_vMaxs.y <= maxY)
		return true;
	for (int k = n - 1; k >= 2; --k)
	{
		if (TriangleOverlapsBox2D(c[0], c[k], c[k - 1], minX, minY, maxX, maxY))
			return true;
	}
	return false;
}

// Takes the nearest of the fan triangles' closest points; on a tie the earlier triangle wins.
// Fewer than three corners give the zero point, which a caller cannot tell from a real result at
// the origin.
Vector CNavPoly::ClosestPointOnPolygon(const Vector* corners, int count, const Vector& point)
{
	if (count < 3)
		return Vector();
	Vector best;
	float bestDistSqr = 0.0f;
	bool bHave = false;
	for (int k = count - 1; k >= 2; --k)
	{
		const Vector p = ClosestPointOnTriangle(point, corners[0], corners[k], corners[k - 1]);
		const float d = (p - point).LengthSqr();
		if (!bHave || d < bestDistSqr)
		{
			best = p;
			bestDistSqr = d;
			bHave = true;
		}
	}
	return best;
}
