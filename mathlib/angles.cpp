/*
 * Converts between angles in degrees, rotation matrices and direction vectors. A QAngle holds
 * pitch in x, yaw in y and roll in z, and a matrix holds the forward, left and up axes as its
 * columns. Most conversions from angles go through one routine for these axes, so a change of
 * convention there must be matched in the reverse conversions. Those use arc tangents and treat a
 * nearly vertical forward axis separately. The functions keep no state between calls.
 */
#include <mathlib/angles.h>
#include <mathlib/mathconst.h>

#include <cmath>

namespace
{
struct SinCos
{
	float s, c;
};
inline SinCos SinCosDeg(float degrees)
{
	const float r = degrees * kDegToRad;
	return {std::sin(r), std::cos(r)};
}

void RotationColumns(const QAngle& a, Vector& f, Vector& l, Vector& u)
{
	const SinCos p = SinCosDeg(a.x), y = SinCosDeg(a.y), r = SinCosDeg(a.z);
	// Roll is applied first, then pitch, then yaw. Positive pitch looks down: a pitch of 90 gives
	// a forward of (0, 0, -1).
	f = {p.c * y.c, p.c * y.s, -p.s};
	l = {r.s * p.s * y.c - r.c * y.s, r.s * p.s * y.s + r.c * y.c, r.s * p.c};
	u = {r.c * p.s * y.c + r.s * y.s, r.c * p.s * y.s - r.s * y.c, r.c * p.c};
}
} // namespace

void AnglesToMatrix(const QAngle& angles, matrix3x4_t& out)
{
	AnglesAndOriginToMatrix(angles, Vector(0, 0, 0), out);
}

void AnglesAndOriginToMatrix(const QAngle& angles, const Vector& origin, matrix3x4_t& out)
{
	Vector f, l, u;
	RotationColumns(angles, f, l, u);
	MatrixFromAxesAndOrigin(origin, f, l, u, out);
}

void AnglesToMatrixTransposed(const QAngle& angles, matrix3x4_t& out)
{
	Vector f, l, u;
	RotationColumns(angles, f, l, u);
	// The axes become rows, which transposes the matrix; for a pure rotation that is its inverse.
	const Vector rows[3] = {f, l, u};
	for (int r = 0; r < 3; ++r)
	{
		out[r][0] = rows[r].x;
		out[r][1] = rows[r].y;
		out[r][2] = rows[r].z;
		out[r][3] = 0.0f;
	}
}

void AnglesAndOriginToInverseMatrix(const QAngle& angles, const Vector& origin, matrix3x4_t& out)
{
	AnglesToMatrixTransposed(angles, out);
	// The translation is the origin turned back and negated. For yaw 90 and origin (1, 0, 0) it is
	// (0, 1, 0).
	for (int r = 0; r < 3; ++r)
		out[r][3] = -(out[r][0] * origin.x + out[r][1] * origin.y + out[r][2] * origin.z);
}

void AnglesToVectors(const QAngle& angles, Vector* forward, Vector* left, Vector* up)
{
	Vector f, l, u;
	RotationColumns(angles, f, l, u);
	if (forward)
		*forward = f;
	if (left)
		*left = l;
	if (up)
		*up = u;
}

Vector AnglesToForward(const QAngle& angles)
{
	const SinCos p = SinCosDeg(angles.x), y = SinCosDeg(angles.y);
	return {p.c * y.c, p.c * y.s, -p.s};
}

void AxisAngleToMatrix(const Vector& a, float degrees, matrix3x4_t& out)
{
	const float s = std::sin(degrees * kDegToRad);
	const float c = std::cos(degrees * kDegToRad);
	const float k = 1.0f - c;
	const float x = a.x, y = a.y, z = a.z;
	// The axis must have unit length, or the result is no rotation. For axis (0, 0, 1) and 90
	// degrees, x turns into y.
	out[0][0] = (1.0f - x * x) * c + x * x;
	out[1][1] = (1.0f - y * y) * c + y * y;
	out[2][2] = (1.0f - z * z) * c + z * z;
	out[1][0] = x * y * k + s * z;
	out[0][1] = x * y * k - s * z;
	out[2][0] = x * z * k - s * y;
	out[0][2] = x * z * k + s * y;
	out[2][1] = y * z * k + s * x;
	out[1][2] = y * z * k - s * x;
	out[0][3] = out[1][3] = out[2][3] = 0.0f;
}

QAngle* MatrixToQAngle(const matrix3x4_t& m, QAngle& out)
{
	// The horizontal length of the forward axis, which is the cosine of the pitch. Near zero, yaw
	// and roll turn about the same line, so roll is set to 0 and yaw is read from the left axis.
	const float h = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0]);
	float pitch, yaw, roll;
	if (h > 0.001f)
	{
		yaw = std::atan2(m[1][0], m[0][0]);
		pitch = std::atan2(-m[2][0], h);
		roll = std::atan2(m[2][1], m[2][2]);
	}
	else
	{
		yaw = std::atan2(-m[0][1], m[1][1]);
		pitch = std::atan2(-m[2][0], h);
		roll = 0.0f;
	}
	out = QAngle(pitch * kRadToDeg, yaw * kRadToDeg, roll * kRadToDeg);
	return &out;
}

QAngle MatrixToAngles(const matrix3x4_t& m)
{
	QAngle a;
	MatrixToQAngle(m, a);
	return a;
}

QAngle VectorToAngles(const Vector& d)
{
	float pitch, yaw;
	if (d.x == 0.0f && d.y == 0.0f)
	{
		yaw = 0.0f;
		// Straight up is 270 and straight down is 90; a zero vector also gets 90.
		pitch = d.z > 0.0f ? 270.0f : 90.0f;
	}
	else
	{
		yaw = std::atan2(d.y, d.x) * 180.0f / kPi;
		// Brings the angles into 0 to 360, unlike MatrixToQAngle, which gives signed ones: for (1,
		// 0, 1) the pitch of -45 becomes 315.
		if (yaw < 0.0f)
			yaw += 360.0f;
		pitch = std::atan2(-d.z, std::sqrt(d.x * d.x + d.y * d.y)) * 180.0f / kPi;
		if (pitch < 0.0f)
			pitch += 360.0f;
	}
	return QAngle(pitch, yaw, 0.0f);
}

QAngle VectorsToAngles(const Vector& f, const Vector& u)
{
	Vector left = u.Cross(f);
	// Exact reciprocal square root stands in for the estimate plus Newton step; the epsilon keeps zero finite.
	left *= 1.0f / std::sqrt(left.LengthSqr() + kFloatEpsilon);
	const float h = std::sqrt(f.x * f.x + f.y * f.y);
	float pitch, yaw, roll;
	if (h > 0.001f)
	{
		yaw = std::atan2(f.y, f.x);
		pitch = std::atan2(-f.z, h);
		// The z of the true up, (f / |f|) x left: without the division a long forward vector would bend the roll.
		const float invLen = 1.0f / std::sqrt(h * h + f.z * f.z);
		roll = std::atan2(left.z, (f.x * left.y - f.y * left.x) * invLen);
	}
	else
	{
		// With a vertical forward, yaw comes from the left axis, which is (-sin, cos) of the yaw
		// when roll is 0.
		yaw = std::atan2(-left.x, left.y);
		pitch = std::atan2(-f.z, h);
		roll = 0.0f;
	}
	return QAngle(pitch * kRadToDeg, yaw * kRadToDeg, roll * kRadToDeg);
}
