// Rays, segments, spheres, boxes and triangles. A ray is a start and a delta; parameter t gives start + t * delta.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

// Raw slab-clipping result; planes 0-2 are the minimum x, y, z faces, 3-5 the maximum faces.
struct BoxTraceResult
{
	float m_flEnterFraction = -1.0f;
	float m_flExitFraction = 1.0f;
	int32 m_nHitPlane = -1;
	bool m_bStartsInside = true;
};

bool IntersectRayWithSphere(const Vector& start, const Vector& delta, const Vector& centre, float radius, float& t1,
							float& t2);
// The ray test limited to t in [0, 1], with the parameters clamped to it.
bool IntersectSegmentWithSphere(const Vector& start, const Vector& delta, const Vector& centre, float radius,
								float& t1, float& t2);
// Where the segment enters the sphere (the start when it begins inside); entry may be null.
bool IntersectSegmentWithSphereEntry(const Vector& start, const Vector& delta, const Vector& centre, float radius,
									 Vector* entry);
bool IntersectRayWithAABB(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs,
						  float tolerance, BoxTraceResult& result);
// Separating-axis test with the tolerance added to every box radius. (alias: TriangleIntersectsBox)
bool TriangleOverlapsBox(const Vector& centre, const Vector& halfExtents, const Vector& a, const Vector& b,
						 const Vector& c, float tolerance);
