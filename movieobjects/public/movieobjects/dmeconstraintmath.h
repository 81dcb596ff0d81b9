// The shared steps of the rig constraints: a cheap slerp, aligned quaternion products and inverses, the orientation
// that aims an axis, and directions through matrices with their scale taken out.
#pragma once

#include <mathlib/quaternion.h>

// A polynomial stand-in for the spherical blend from q0 (t = 0) to q1 (t = 1), taking the shorter arc; the result
// is normalised, and a zero-length result is the identity.
Quaternion ApproxSlerp(const Quaternion& q0, const Quaternion& q1, float t);
// p * q with q first negated when that brings it closer to p.
Quaternion AlignedQuaternionMultiply(const Quaternion& p, const Quaternion& q);
// The conjugate divided by the squared length; the identity for a zero quaternion.
Quaternion QuaternionInvert(const Quaternion& q);
// The rotation whose X axis points along aim and whose Z axis is up made perpendicular to it.
Quaternion OrientationFromAimAndUp(const Vector& aim, const Vector& up);
// v through the 3x3 part of m, divided by the cube root of the product of m's column lengths.
Vector RotateDirectionRemovingScale(const Vector& v, const matrix3x4_t& m);
// Normalised copy; the zero vector stays zero.
Vector NormalizedOrZero(const Vector& v);
// The rotation part of a matrix after its scale is split off.
Quaternion RotationWithoutScale(const matrix3x4_t& m);
