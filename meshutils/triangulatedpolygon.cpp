/*
 * Holds a polygon as points with optional per-point data, and derives from them a triangle list,
 * bounds and a normal that later queries rely on. Init fills the arrays and ends in Triangulate,
 * which must run again after the points change. Point queries search the triangle list first and
 * fall back on the outline or on a linear UV mapping when no triangle holds the point. The free
 * functions turn three corners and their UVs into gradients, and from gradients into texture axes
 * or a tangent.
 */
#include <meshutils/triangulatedpolygon.h>

#include <meshutils/triangulatepolygon.h>

#include "texcoordbounds.h"

#include <mathlib/boxqueries.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/vmatrix.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kConvexTolerance = 1e-7f;
// A gradient is too short for a tangent below a length of 1e-12f. The square root rounds correctly and never falls
// as its argument grows, so "length < 1e-12f" is exactly "squared length < the smallest float whose root rounds to
// 1e-12f or more" (checked over every non-negative float, infinity and NaN included): no root is taken.
constexpr float kTinyGradientLengthSqr = 0x1.357c28p-80f;

// x minus x truncated toward zero: a negative coordinate keeps a negative fraction.
float Frac(float x)
{
	return x - std::trunc(x);
}

Vector UnitVector(Vector v)
{
	NormalizeVectorInPlace(v);
	return v;
}

// Two unit vectors perpendicular to a direction.
void VectorPerpendiculars(Vector dir, Vector& first, Vector& second)
{
	if (dir.Length() > 1e-5f)
		NormalizeVectorInPlace(dir);
	// Near the z axis the cross product with z used below would be too short to normalise well.
	// The fixed pair keeps the same handedness, as second is still dir cross first.
	if (std::fabs(dir.x) < 0.001f && std::fabs(dir.y) < 0.001f)
	{
		first = Vector(0, 1, 0);
		second = Vector(-dir.z, 0, 0);
		return;
	}
	first = UnitVector(Vector(-dir.y, dir.x, 0));
	second = UnitVector(dir.Cross(first));
}
} // namespace

// Arrays passed as null stay empty, and the queries detect that by comparing counts with the
// points. A negative count is treated as zero.
void CTriangulatedPolygon::Init(const Vector* pPoints, const Vector2D* pUVs, const Vector4D* pTintColors,
	const Vector4D* pBlendParams, int nCount)
{
	m_Points.RemoveAll();
	m_UVs.RemoveAll();
	m_TintColors.RemoveAll();
	m_BlendParams.RemoveAll();
	nCount = std::max(nCount, 0);
	m_Points.AddMultipleToTail(nCount, pPoints);
	if (pUVs)
		m_UVs.AddMultipleToTail(nCount, pUVs);
	if (pTintColors)
		m_TintColors.AddMultipleToTail(nCount, pTintColors);
	if (pBlendParams)
		m_BlendParams.AddMultipleToTail(nCount, pBlendParams);
	Triangulate();
}

void CTriangulatedPolygon::Triangulate()
{
	const int n = m_Points.Count();
	// A polygon of n corners gives at most n - 2 triangles, so 5 corners reserve 9 indices. The
	// list is cut down below to what was really written, which may be nothing.
	m_TriangleIndices.SetCount(n >= 3 ? 3 * (n - 2) : 0);
	m_vMins = Vector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
	m_vMaxs = Vector(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
	for (const Vector& p : m_Points)
	{
		for (int k = 0; k < 3; ++k)
		{
			m_vMins[k] = std::min(m_vMins[k], p[k]);
			m_vMaxs[k] = std::max(m_vMaxs[k], p[k]);
		}
	}
	float planeConstant;
	PolygonNormalAndArea(m_Points.Base(), n, m_vNormal, planeConstant);
	const int written = n >= 3
		? TriangulatePolygon(m_Points.Base(), n, m_vNormal, m_TriangleIndices.Base(), m_TriangleIndices.Count())
		: 0;
	m_TriangleIndices.SetCount(written);
	// Zero means not yet known, so the next IsConvex call works it out for the new points and
	// normal.
	m_nConvexState = 0;
}

// Caches its answer: 1 for convex, 2 for not. The first turn picks the side that all later turns
// must share, within the tolerance; a first turn of exactly zero counts as the negative side.
bool CTriangulatedPolygon::IsConvex()
{
	if (m_nConvexState != 0)
		return m_nConvexState == 1;
	const int n = m_Points.Count();
	m_nConvexState = 1;
	bool positive = false;
	for (int i = 0; i < n; ++i)
	{
		const Vector& p0 = m_Points[i];
		const Vector& p1 = m_Points[(i + 1) % n];
		const Vector& p2 = m_Points[(i + 2) % n];
		const float o = -m_vNormal.Dot((p1 - p0).Cross(p2 - p1));
		if (i == 0)
		{
			positive = o > 0.0f;
			continue;
		}
		if (positive ? o + kConvexTolerance < 0.0f : o - kConvexTolerance > 0.0f)
		{
			m_nConvexState = 2;
			break;
		}
	}
	return m_nConvexState == 1;
}

// The first triangle that accepts the point wins. The weights follow the order of that triangle's
// three indices, and pOut is left untouched when none matches.
bool CTriangulatedPolygon::FindTriangleContainingPoint(const Vector& point, TrianglePointLocation_t* pOut) const
{
	for (int t = 0; t + 2 < m_TriangleIndices.Count(); t += 3)
	{
		float w[3];
		if (!BarycentricFromAreas(m_Points[m_TriangleIndices[t]], m_Points[m_TriangleIndices[t + 1]],
				m_Points[m_TriangleIndices[t + 2]], point, w[0], w[1], w[2]))
			continue;
		if (pOut)
		{
			pOut->m_nTriangle = t / 3;
			std::copy(w, w + 3, pOut->m_flWeights);
		}
		return true;
	}
	return false;
}

Vector2D CTriangulatedPolygon::GetUVAtPoint(const Vector& point)
{
	const int n = m_Points.Count();
	if (m_UVs.Count() < n || n == 0)
		return Vector2D(0, 0);
	// A convex quad is interpolated over all four corners, so the result does not kink along the
	// diagonal of its two triangles. Here s runs from corner 0 to 1 and t from 0 to 3: s = 1, t =
	// 0 gives the UV of corner 1.
	if (n == 4 && IsConvex())
	{
		float s, t;
		if (InverseBilinearInQuad(m_Points[0], m_Points[1], m_Points[2], m_Points[3], point, s, t) == 1)
		{
			const Vector2D a = m_UVs[0] + (m_UVs[3] - m_UVs[0]) * t;
			const Vector2D b = m_UVs[1] + (m_UVs[2] - m_UVs[1]) * t;
			return a + (b - a) * s;
		}
	}
	TrianglePointLocation_t location;
	if (FindTriangleContainingPoint(point, &location))
	{
		Vector2D uv(0, 0);
		for (int k = 0; k < 3; ++k)
			uv = uv + m_UVs[m_TriangleIndices[location.m_nTriangle * 3 + k]] * location.m_flWeights[k];
		return uv;
	}
	// Outside every triangle the mapping is extended linearly from one well-shaped corner. If no
	// gradients can be found, ComputeUVGradients still leaves the x and y axes in them, so its
	// result need not be checked.
	Vector corners[3];
	Vector2D uvs[3];
	FindBestUVCorner(m_Points.Base(), m_UVs.Base(), n, corners, uvs);
	Vector gradU, gradV;
	ComputeUVGradients(corners, uvs, &gradU, &gradV);
	const Vector d = point - corners[0];
	return Vector2D(uvs[0].x + gradU.Dot(d), uvs[0].y + gradV.Dot(d));
}

Vector4D CTriangulatedPolygon::InterpolatePointData(const Vector& point, const CUtlVector<Vector4D>& values,
	const Vector4D& defaultValue) const
{
	const int n = m_Points.Count();
	if (values.Count() < n || n < 3)
		return defaultValue;
	TrianglePointLocation_t location;
	if (FindTriangleContainingPoint(point, &location))
	{
		Vector4D out;
		for (int k = 0; k < 3; ++k)
			out = out + values[m_TriangleIndices[location.m_nTriangle * 3 + k]] * location.m_flWeights[k];
		return out;
	}
	// Outside the triangles the value comes from the nearest outline edge. Edge i runs from point
	// i - 1 to point i, so bestS = 0.25 takes three quarters of the former and one quarter of the
	// latter.
	int bestEdge = 0;
	float bestDistSqr = 0.0f, bestS = 0.0f;
	for (int i = 0; i < n; ++i)
	{
		const Vector& a = m_Points[(i + n - 1) % n];
		float s = 0.0f;
		const Vector closest = ClosestPointOnSegment(point, a, m_Points[i], &s);
		const float distSqr = (closest - point).LengthSqr();
		if (i == 0 || distSqr < bestDistSqr)
		{
			bestEdge = i;
			bestDistSqr = distSqr;
			bestS = s;
		}
	}
	return values[(bestEdge + n - 1) % n] * (1.0f - bestS) + values[bestEdge] * bestS;
}

void CTriangulatedPolygon::RecenterUVs()
{
	const TexCoordBounds_t bounds = FiniteTexCoordBounds(m_UVs.Base(), m_UVs.Count());
	// An axis without a finite value is not moved.
	const Vector2D offset(bounds.HasAxis(0) ? std::trunc(bounds.Centre(0)) : 0.0f,
		bounds.HasAxis(1) ? std::trunc(bounds.Centre(1)) : 0.0f);
	// The offset is a whole number on each axis, so a repeating texture looks unchanged. A centre
	// of 3.7 moves by 3 to 0.7, and one of -2.4 moves by -2 to -0.4.
	for (Vector2D& uv : m_UVs)
		uv = uv - offset;
}

// Halves round upward: on a grid of 8, 12 becomes 16 and -12 becomes -8. The grid size must not be
// zero. Only the points change; triangles, bounds, normal and cached convexity stay as they were
// until Triangulate runs.
void CTriangulatedPolygon::SnapPointsToGrid(float flGridSize)
{
	for (Vector& p : m_Points)
	{
		for (int k = 0; k < 3; ++k)
			p[k] = std::floor(p[k] / flGridSize + 0.5f) * flGridSize;
	}
}

bool ComputeUVGradients(const Vector corners[3], const Vector2D uvs[3], Vector* pGradU, Vector* pGradV)
{
	*pGradU = Vector(1, 0, 0);
	*pGradV = Vector(0, 1, 0);
	const Vector e1 = corners[1] - corners[0], e2 = corners[2] - corners[0];
	const Vector2D d1 = uvs[1] - uvs[0], d2 = uvs[2] - uvs[0];
	// Both UV edges are shorter than 0.001, so they give no direction. The outputs keep the
	// default axes set above.
	if (d1.x * d1.x + d1.y * d1.y < 1e-6f && d2.x * d2.x + d2.y * d2.y < 1e-6f)
		return false;
	float det = d1.x * d2.y - d2.x * d1.y;
	if (std::fabs(det) < 1e-6f)
		det = 1e-6f;
	// Solves the two edge equations for the movement in space per unit of u and of v.
	const Vector dPdu = (e1 * d2.y - e2 * d1.y) / det;
	const Vector dPdv = (e2 * d1.x - e1 * d2.x) / det;
	// The inverse's first two rows are the gradients: each gives 1 against its own column and 0
	// against the others. The perpendicular third column thus keeps both in the triangle's plane.
	// With 64 units per u and per v along x and y, gradU is (1/64, 0, 0).
	const Vector third = dPdu.Cross(dPdv);
	VMatrix frame, inverse;
	const Vector columns[3] = {dPdu, dPdv, third};
	for (int r = 0; r < 4; ++r)
	{
		for (int c = 0; c < 4; ++c)
			frame.m[r][c] = r < 3 && c < 3 ? columns[c][r] : (r == 3 && c == 3 ? 1.0f : 0.0f);
	}
	if (!MatrixInverseGeneral(frame, inverse))
		return false;
	*pGradU = Vector(inverse.m[0][0], inverse.m[0][1], inverse.m[0][2]);
	*pGradV = Vector(inverse.m[1][0], inverse.m[1][1], inverse.m[1][2]);
	return true;
}

bool ComputeTextureAxesFromUVs(const Vector corners[3], const Vector2D uvs[3], const Vector2D& textureSize,
	Vector4D* pAxisU, Vector4D* pAxisV, Vector2D* pScale)
{
	Vector gradU, gradV;
	if (!ComputeUVGradients(corners, uvs, &gradU, &gradV))
		return false;
	// A gradient's length is texture repeats per unit of space, so the scale is units per texel: a
	// 512 texture repeating every 128 units gives 0.25.
	const float lenU = gradU.Length(), lenV = gradV.Length();
	const Vector axisU = gradU / lenU, axisV = gradV / lenV;
	*pScale = Vector2D(1.0f / (textureSize.x * lenU), 1.0f / (textureSize.y * lenV));
	auto shift = [&](const Vector& grad, float uv, float size) {
		// The shift makes the axis reproduce the UV at corner 0, up to whole repeats. A UV of 0.25
		// against a projection of 0.75 gives -0.5, wrapped to 0.5, or 256 texels of 512.
		float f = Frac(uv) - Frac(grad.Dot(corners[0]));
		f = Frac(f);
		if (f < 0.0f)
			f += 1.0f;
		float w = f * size;
		// Adding 1 to a tiny negative fraction can round to exactly 1, which would give a shift
		// equal to the size; it wraps to 0.
		if (w >= size)
			w -= size;
		return w;
	};
	*pAxisU = Vector4D(axisU.x, axisU.y, axisU.z, shift(gradU, uvs[0].x, textureSize.x));
	*pAxisV = Vector4D(axisV.x, axisV.y, axisV.z, shift(gradV, uvs[0].y, textureSize.y));
	return true;
}

void FindBestUVCorner(const Vector* pPoints, const Vector2D* pUVs, int nCount, Vector outCorners[3],
	Vector2D outUVs[3])
{
	if (nCount <= 2)
	{
		for (int k = 0; k < 3; ++k)
		{
			outCorners[k] = Vector();
			outUVs[k] = Vector2D();
		}
		return;
	}
	// Corner i scores its edges to i - 1 and to i + 1. The edge to i - 1 is the previous corner's edge to i reversed;
	// its unit vector and squared length are those of the edge to i with every sign flipped (only the signs of zero
	// parts may differ), and the score takes the dot product's magnitude, so each edge is normalised once, not twice.
	const Vector closing = pPoints[0] - pPoints[nCount - 1];
	const Vector closingUnit = UnitVector(closing);
	const float closingLengthSqr = closing.LengthSqr();
	Vector prevUnit = closingUnit;
	float prevLengthSqr = closingLengthSqr;
	int best = 0;
	float bestScore = -1.0f;
	for (int i = 0; i < nCount; ++i)
	{
		Vector nextUnit = closingUnit;
		float nextLengthSqr = closingLengthSqr;
		if (i + 1 < nCount)
		{
			const Vector b = pPoints[i + 1] - pPoints[i];
			nextUnit = UnitVector(b);
			nextLengthSqr = b.LengthSqr();
		}
		// Favours long edges meeting near a right angle: perpendicular edges of 3 and 4 score 144,
		// while a corner on a straight line scores 0. Ties keep the earlier corner.
		const float m = (1.0f - std::fabs(prevUnit.Dot(nextUnit))) * prevLengthSqr * nextLengthSqr;
		if (m > bestScore)
		{
			bestScore = m;
			best = i;
		}
		prevUnit = nextUnit;
		prevLengthSqr = nextLengthSqr;
	}
	// The chosen corner comes first because ComputeUVGradients measures both its edges from entry
	// 0.
	const int order[3] = {best, (best + nCount - 1) % nCount, (best + 1) % nCount};
	for (int k = 0; k < 3; ++k)
	{
		outCorners[k] = pPoints[order[k]];
		outUVs[k] = pUVs[order[k]];
	}
}

void ComputeTangentFromUVGradients(const Vector& gradUIn, const Vector& gradVIn, const Vector& normal,
	Vector4D* pOutTangent)
{
	Vector gradU = gradUIn, gradV = gradVIn;
	// If either gradient is too short, both are replaced, so the pair stays perpendicular and
	// unmirrored about the normal.
	if (gradU.LengthSqr() < kTinyGradientLengthSqr || gradV.LengthSqr() < kTinyGradientLengthSqr)
		VectorPerpendiculars(normal, gradU, gradV);
	// This is gradU flattened into the surface plane. The second candidate is the in-plane
	// direction perpendicular to gradV, its sign chosen by the mirroring so that both agree when
	// the mapping has no shear; a sheared one gets the direction halfway between.
	const Vector t1 = UnitVector(normal.Cross(gradU).Cross(normal));
	const bool mirrored = gradU.Cross(gradV).Dot(normal) < 0.0f;
	const Vector t2 = mirrored ? UnitVector(normal.Cross(gradV)) : UnitVector(gradV.Cross(normal));
	const Vector t = UnitVector(t1 + t2);
	*pOutTangent = Vector4D(t.x, t.y, t.z, mirrored ? -1.0f : 1.0f);
}

Vector ComputeTriangleNormal(const Vector& a, const Vector& b, const Vector& c)
{
	return UnitVector((b - a).Cross(c - a));
}

// Whole repeats are ignored, so 0.25 and 3.25 match. The limit applies to the squared distance,
// which makes it about 0.00024 in UV units.
bool AreUVsEquivalent(const Vector2D& a, const Vector2D& b)
{
	const float du = Frac(a.x) - Frac(b.x), dv = Frac(a.y) - Frac(b.y);
	return du * du + dv * dv < 5.9604645e-8f;
}
