// Normalisation and perpendicular bases of vectors.
#pragma once

#include <mathlib/vector.h>

// The rare lengths of NormalizeVectorInPlace (zero, or squares that under- or overflow), out of line.
float NormalizeVectorOutOfRange(Vector& v, float len);

// Normalises v and returns its length; a zero vector stays zero with length 0. Lengths outside [1e-17, 1e17] are
// handled in double precision (the returned length is clamped to the largest float). In line: the mesh passes
// normalise a few vectors per corner.
inline float NormalizeVectorInPlace(Vector& v)
{
	const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	if (len >= 1e-17f && len <= 1e17f) [[likely]]
	{
		v *= 1.0f / len;
		return len;
	}
	return NormalizeVectorOutOfRange(v, len);
}
// A copy of v normalised as above.
Vector NormalizedVector(const Vector& v);
// A unit vector perpendicular to the unit vector v; returns the length before the final normalisation.
float OrthogonalVector(const Vector& v, Vector& out);
// Two unit vectors perpendicular to v and to each other, with a x b = v / |v|.
void PerpendicularVectors(const Vector& v, Vector& a, Vector& b);
// Normalises d in place and builds right = d x r and up = right x d (r = X, or Y when d is nearly X);
// returns the length of up before its normalisation.
float BasisFromDirection(Vector& d, Vector& up, Vector& right);
// a = the unit part of w perpendicular to v, b = v x a; falls back to PerpendicularVectors when w is parallel to v.
void PerpendicularPairFromHint(const Vector& v, const Vector& w, Vector& a, Vector& b);
// Branch-free orthonormal basis of a unit normal.
void OrthonormalBasisFromNormal(const Vector& n, Vector& b1, Vector& b2);
// Directions of growing u and v over a triangle from its corner texture coordinates, each normalised; both zero
// when the texture coordinates do not span the triangle (|det| <= 1e-12).
void ComputeTriangleTangents(const Vector& p0, const Vector& p1, const Vector& p2, const Vector2D& t0,
	const Vector2D& t1, const Vector2D& t2, Vector& outU, Vector& outV);
