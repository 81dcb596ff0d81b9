// The tile code's picking queries, answered by the general ray and line queries in its conventions: a miss is 0
// rather than -1, so that callers can keep every positive fraction.
#include <mathlib/pickqueries.h>

#include <mathlib/boxqueries.h>
#include <mathlib/geometryqueries.h>

float IntersectRayTriangle(const Vector& start, const Vector& delta, const Vector& a, const Vector& b, const Vector& c,
	bool cullBackFaces)
{
	if (cullBackFaces && (b - a).Cross(c - a).Dot(delta) >= 0.0f)
		return -1.0f;
	SweptRay ray;
	ray.Init(start, start);
	ray.m_Delta = delta;
	const float fraction = IntersectRayWithTriangle(ray, a, b, c, false);
	return fraction < 0.0f ? 0.0f : fraction;
}

float DistanceToLine2D(const Vector2D& p, const Vector2D& a, const Vector2D& b, float* t)
{
	return PointLineDistance2D(p, a, b, t);
}
