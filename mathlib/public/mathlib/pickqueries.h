// Picking queries in the forms the editor's tile code asks them: the fraction at which a segment crosses a
// triangle, and the distance from a 2D point to an infinite line.
#pragma once

#include <mathlib/vector.h>

// The fraction along the segment (start to start + delta, 0 to 1) at which it crosses the triangle a b c; 0 for a
// miss; -1 for a back face (the segment runs along the normal of a b c) when cullBackFaces asks for culling.
float IntersectRayTriangle(const Vector& start, const Vector& delta, const Vector& a, const Vector& b, const Vector& c,
	bool cullBackFaces);

// The distance from p to the infinite line through a and b. t (when given) receives the line parameter
// ((p - a) . (b - a)) / |b - a|^2, unclamped, 0 for a line shorter than sqrt(1e-5).
float DistanceToLine2D(const Vector2D& p, const Vector2D& a, const Vector2D& b, float* t = nullptr);
