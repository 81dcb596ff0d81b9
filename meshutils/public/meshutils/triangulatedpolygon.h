// A planar polygon with optional per-point texture coordinates and values, its triangulation and point queries in
// its plane; and small texture-space helpers for UV-mapped triangles.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

struct TriangleVertexBarycentric_t;

struct TrianglePointLocation_t
{
	int32 m_nTriangle = -1;
	float m_flWeights[3] = {}; // of the triangle's corners, in index order
};

class CTriangulatedPolygon
{
public:
	// Copies count points and the per-point arrays that are given, then triangulates.
	void Init(const Vector* pPoints, const Vector2D* pUVs, const Vector4D* pTintColors, const Vector4D* pBlendParams,
		int nCount);
	void Triangulate();
	bool IsConvex();
	bool FindTriangleContainingPoint(const Vector& point, TrianglePointLocation_t* pOut) const;
	// Outside the polygon the texture coordinate is extrapolated from its most reliable corner.
	Vector2D GetUVAtPoint(const Vector& point);
	// Outside the polygon the value along the nearest edge.
	Vector4D InterpolatePointData(const Vector& point, const CUtlVector<Vector4D>& values,
		const Vector4D& defaultValue) const;
	// Subtracts the whole-number part (truncated) of the uv bounds' centre from every uv.
	void RecenterUVs();
	void SnapPointsToGrid(float flGridSize);
	// Clips count positions of a triangle soup from first against this polygon (as a whole when convex, else
	// triangle by triangle) and appends the resulting triangles.
	void ClipTriangles(const Vector& projectionDir, float flProjectionDepth, bool bFilterByFacing,
		float flMaxFacingAngle, const Vector* pTriangleData, int nFirstVertex, int nVertexCount,
		CUtlVector<Vector>& outPositions, CUtlVector<TriangleVertexBarycentric_t>* pOutBarycentrics);

	int32 m_nConvexState = 0; // 0 unknown, 1 convex, 2 not convex
	Vector m_vNormal;
	Vector m_vMins;
	Vector m_vMaxs;
	CUtlVector<Vector> m_Points;
	CUtlVector<Vector2D> m_UVs;
	CUtlVector<Vector4D> m_TintColors;
	CUtlVector<Vector4D> m_BlendParams;
	CUtlVector<int32> m_TriangleIndices;
};

// u(P) = uv0.u + gradU . (P - P0) in the triangle's plane. False on degenerate uvs or a singular frame, with the
// gradients left at (1, 0, 0) and (0, 1, 0).
bool ComputeUVGradients(const Vector corners[3], const Vector2D uvs[3], Vector* pGradU, Vector* pGradV);
bool ComputeTextureAxesFromUVs(const Vector corners[3], const Vector2D uvs[3], const Vector2D& textureSize,
	Vector4D* pAxisU, Vector4D* pAxisV, Vector2D* pScale);
void FindBestUVCorner(const Vector* pPoints, const Vector2D* pUVs, int nCount, Vector outCorners[3],
	Vector2D outUVs[3]);
void ComputeTangentFromUVGradients(const Vector& gradU, const Vector& gradV, const Vector& normal,
	Vector4D* pOutTangent);
Vector ComputeTriangleNormal(const Vector& a, const Vector& b, const Vector& c);
// Equal up to whole-number offsets (fractions truncated toward zero).
bool AreUVsEquivalent(const Vector2D& a, const Vector2D& b);
