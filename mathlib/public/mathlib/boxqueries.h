// Picking and overlap queries on boxes, triangles and lines.
#pragma once

#include <mathlib/intersection.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>

// A ray or a swept box; the box centre moves from start to start + delta, start offset is added back to results.
struct SweptRay
{
	Vector m_Start;
	float m_flPad0 = 0.0f;
	Vector m_Delta;
	float m_flPad1 = 0.0f;
	Vector m_StartOffset;
	float m_flPad2 = 0.0f;
	Vector m_Extents;
	float m_flPad3 = 0.0f;
	bool m_IsRay = true;

	void Init(const Vector& start, const Vector& end)
	{
		m_Start = start;
		m_Delta = end - start;
		m_StartOffset = Vector(0, 0, 0);
		m_Extents = Vector(0, 0, 0);
		m_IsRay = true;
	}
};

struct RayBoxTrace
{
	Vector m_vStartPos;
	Vector m_vEndPos;
	Vector m_vPlaneNormal;
	float m_flPlaneDist = 0.0f;
	int32 m_nHit = 0;
	float m_flFraction = 1.0f;
	int8 m_nPlaneIndex = 0;
	uint8 m_bStartInSolid = 0;
};

Vector ClosestPointOnTriangle(const Vector& p, const Vector& a, const Vector& b, const Vector& c);
// Touching boxes overlap. Inline: it sits in the inner loops of box scans.
inline bool BoxesOverlap(const Vector& mins1, const Vector& maxs1, const Vector& mins2, const Vector& maxs2)
{
	for (int i = 0; i < 3; ++i)
		if (mins1[i] > maxs2[i] || mins2[i] > maxs1[i])
			return false;
	return true;
}
// Separating-axis test of two boxes placed by angles and origin: false as soon as an axis has ra + rb below
// |projected centre offset| + tolerance. Nearly parallel edge pairs (|cos| >= 0.999) are not tried as cross axes.
bool OrientedBoxesIntersect(const Vector& origin1, const QAngle& angles1, const Vector& mins1, const Vector& maxs1,
							const Vector& origin2, const QAngle& angles2, const Vector& mins2, const Vector& maxs2,
							float tolerance);
bool IsPointInOrientedBox(const Vector& point, const Vector& origin, const QAngle& angles, const Vector& mins,
						  const Vector& maxs);
bool ClipRayToBox(const SweptRay& ray, const Vector& mins, const Vector& maxs, float tolerance, RayBoxTrace& trace,
				  float* exitFraction = nullptr);
// Hit fraction in [0, 1], or -1 for no hit.
float IntersectRayWithTriangle(const SweptRay& ray, const Vector& v0, const Vector& v1, const Vector& v2,
							   bool cullBackFaces);
bool SegmentIntersectsBox(const Vector& mins, const Vector& maxs, const Vector& start, const Vector& delta);
// Parameters along the normalised directions of the closest points; true only when those points are equal.
bool IntersectLinesExact(const Vector& origin1, const Vector& dir1, const Vector& origin2, const Vector& dir2, float& s,
						 float& t);
// (u, v) of point in the quad p0 p1 p2 p3, with p0 at (0, 0), p1 at (1, 0), p2 at (1, 1) and p3 at (0, 1):
// 1 inside (both in [0, 1]), 0 outside, 2 when no solution exists (u = v = -99999).
int InverseBilinearInQuad(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& point,
						  float& u, float& v);
// lerp(lerp(A, C, v), lerp(B, D, v), u) per component.
Vector2D BilinearInterpolate2D(const Vector2D& a, const Vector2D& b, const Vector2D& c, const Vector2D& d,
							   const Vector2D& uv);
