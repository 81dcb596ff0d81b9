// Convex polygons on a plane, cut down from a world-sized square by the planes of a solid.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

inline constexpr int MaxWindingPoints = 128;
// Points within this distance of a plane count as lying on it.
inline constexpr float WindingOnEpsilon = 0.01f;
// A freed winding's count holds this marker until its memory is released.
inline constexpr uint32 WindingFreedMarker = 0xDEADDEADu;

// The record and its points come from g_pMemAlloc.
struct Winding
{
	int32 m_nNumPoints;
	Vector* m_pPoints;
};

// A new winding with room for count points (zero-filled, count 0); more than MaxWindingPoints is fatal.
Winding* NewWinding(int count);
// Releases a winding; releasing it twice is fatal.
void FreeWinding(Winding* w);
// A four-point square on the plane normal . p = d, large enough to cover the world.
Winding* BasePolyForPlane(const Vector& normal, float d);
// The part of w in front of the plane (normal . p - d > 0): w itself when nothing lies behind (or every point lies
// on the plane), a new winding when the plane cuts it, null when nothing lies in front. w is freed when not returned.
Winding* ClipWinding(Winding* w, const Vector& normal, float d);
// Drops points closer than tolerance to an earlier point, in place.
void RemoveDuplicateWindingPoints(Winding* w, float tolerance);
// normalise((p0 - p1) x (p2 - p1)).
Vector PlaneNormalFromPoints(const Vector& p0, const Vector& p1, const Vector& p2);
