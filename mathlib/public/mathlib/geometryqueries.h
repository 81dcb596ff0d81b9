// Closest points and distances between points, lines, segments and boxes; triangle areas, barycentric weights and
// tangent frames; polygon planes; random directions.
#pragma once

#include <mathlib/vector.h>

class CUniformRandomStreamImpl;

// t is the line parameter (0 at a, 1 at b); a null t is skipped.
// A line shorter than sqrt(1e-5) counts as the point a (t = 0). t is not clamped.
Vector ClosestPointOnLine(const Vector& p, const Vector& a, const Vector& b, float* t = nullptr);
// The same with t clamped to [0, 1].
Vector ClosestPointOnSegment(const Vector& p, const Vector& a, const Vector& b, float* t = nullptr);
float PointLineDistanceSqr(const Vector& p, const Vector& a, const Vector& b, float* t = nullptr);
float PointLineDistance2D(const Vector2D& p, const Vector2D& a, const Vector2D& b, float* t = nullptr);
float PointSegmentDistance(const Vector& p, const Vector& a, const Vector& b, float* t = nullptr);
// 0 inside the box.
float PointAABBDistanceSqr(const Vector& mins, const Vector& maxs, const Vector& p);
// Corner i takes maxs.x for bit 2, maxs.y for bit 1, maxs.z for bit 0, else the mins component.
void AABBCorners(const Vector& mins, const Vector& maxs, Vector corners[8]);

float TriangleArea(const Vector& a, const Vector& b, const Vector& c);
// Unsigned area weights of a, b and c; true when they sum to 1 within 0.001 (p in the triangle or on its border).
// A degenerate triangle gives zeros and false.
bool BarycentricFromAreas(const Vector& a, const Vector& b, const Vector& c, const Vector& p, float& u, float& v,
						  float& w);
// Unit tangent (along u) and bitangent (along v); both zero when the texture mapping is degenerate.
void TriangleTangentSpace(const Vector& p0, const Vector& p1, const Vector& p2, const Vector2D& uv0,
						  const Vector2D& uv1, const Vector2D& uv2, Vector& tangent, Vector& bitangent);
// Newell's method: unit normal (right-hand rule) and plane constant -(normal . centroid). No points give zeros.
void PolygonNormalAndArea(const Vector* points, int count, Vector& normal, float& planeConstant);

// Uniform over the unit sphere; takes two draws from the stream.
Vector RandomUnitVector(CUniformRandomStreamImpl& stream);
