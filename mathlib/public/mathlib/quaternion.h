// Rotations as quaternions x, y, z, w (w the scalar part; identity (0, 0, 0, 1)).
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>

struct alignas(16) Quaternion
{
	float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

	constexpr Quaternion() = default;
	constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

	constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
	constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
	constexpr Quaternion operator-() const { return {-x, -y, -z, -w}; }
	constexpr bool operator==(const Quaternion&) const = default;
	constexpr Vector Imaginary() const { return {x, y, z}; }
};

// The storage record of a quaternion: the same four floats in the same order.
using QuaternionStorage = Quaternion;

inline constexpr float QuaternionDot(const Quaternion& a, const Quaternion& b)
{
	return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr Quaternion QuaternionConjugate(const Quaternion& q)
{
	return {-q.x, -q.y, -q.z, q.w};
}

// v' = v + w*t + q.xyz x t with t = 2 * (q.xyz x v); the rotation of v for a unit q.
Vector QuaternionRotate(const Quaternion& q, const Vector& v);

Quaternion AnglesToQuaternion(const QAngle& angles);
// From the rotation part of a matrix by the trace method; not normalised further.
Quaternion Matrix3x4ToQuaternion(const matrix3x4_t& m);
void Matrix3x4ToQuaternionStore(const matrix3x4_t& m, QuaternionStorage& out);
// SplitMatrixScale, then the rotation of the unit axes; the position is column 3.
void MatrixDecompose(const matrix3x4_t& m, Quaternion& rotation, Vector& position, Vector& scale);
Quaternion AxesToQuaternion(const Vector& forward, const Vector& left, const Vector& up);
Quaternion QuaternionFromXAxisAndUp(const Vector& forward, const Vector& up);
// Rotation matrix of q (scaled by |q|^2 for a non-unit q) with origin as translation.
void QuaternionOriginToMatrix(const Quaternion& q, const Vector& origin, matrix3x4_t& out);
void QuaternionAndOriginToMatrix(const Quaternion& q, matrix3x4_t& out, fltx4 origin);
void QuaternionOriginScaleToMatrix(const Quaternion& q, const Vector& origin, float scale, matrix3x4_t& out);
void QuaternionOriginScale3ToMatrix(const Quaternion& q, const Vector& origin, const Vector& scale, matrix3x4_t& out);
QAngle QuaternionToAngles(const Quaternion& q);
// Roll, pitch, yaw in radians, in that order.
void QuaternionToEulerRadians(const Quaternion& q, float out[3]);
Vector QuaternionForwardAxis(const Quaternion& q);
Vector QuaternionUpAxis(const Quaternion& q);
void QuaternionToAxes(const Quaternion& q, Vector* forward, Vector* left, Vector* up);

// p * q (q applied first).
Quaternion QuaternionMultiply(const Quaternion& p, const Quaternion& q);
// Normalises in place and returns the length; a zero quaternion becomes the identity and 1 is returned.
float QuaternionNormalize(Quaternion& q);
// Angle in degrees in [0, 180], independent of the signs of a and b.
float QuaternionAngleBetween(const Quaternion& a, const Quaternion& b);
// The unit rotation turning unit direction a onto unit direction b.
Quaternion QuaternionFromTo(const Vector& a, const Vector& b);
// Weighted mean rotation (weights may be null); count <= 0 gives the identity.
void AverageQuaternions(Quaternion& out, int count, const Quaternion* quaternions, const float* weights);
Quaternion AverageQuaternionsValue(int count, const Quaternion* quaternions, const float* weights);

// The box rotated by q and bounded again.
void RotateAABB(const Quaternion& q, const Vector& mins, const Vector& maxs, Vector& outMins, Vector& outMaxs);
