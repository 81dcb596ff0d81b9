#include <movieobjects/dmeconstraintmath.h>

#include <mathlib/matrix3x4.h>

#include <cmath>

Quaternion ApproxSlerp(const Quaternion& q0, const Quaternion& q1, float t)
{
	const float dot = QuaternionDot(q0, q1);
	const float d = std::fabs(dot);
	const float g = t - 0.5f;
	const float a = ((3.55645f - 1.43519f * d) * d - 3.2452f) * d + 1.0904f;
	const float b = (0.215638f * d - 1.06021f) * d + 0.848013f;
	const float k = (a * g * g + b) * (g * t * (t - 1.0f)) + t;
	const float k0 = 1.0f - k;
	// The second weight changes sign when the two lie more than half a turn apart: the shorter arc.
	const float k1 = dot > 0.0f ? k : -k;
	Quaternion r(k0 * q0.x + k1 * q1.x, k0 * q0.y + k1 * q1.y, k0 * q0.z + k1 * q1.z, k0 * q0.w + k1 * q1.w);
	const float lengthSqr = QuaternionDot(r, r);
	if (!(lengthSqr > 0.0f))
		return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
	const float inv = 1.0f / std::sqrt(lengthSqr);
	return Quaternion(r.x * inv, r.y * inv, r.z * inv, r.w * inv);
}

Quaternion AlignedQuaternionMultiply(const Quaternion& p, const Quaternion& q)
{
	const Quaternion sum(p.x + q.x, p.y + q.y, p.z + q.z, p.w + q.w);
	const Quaternion diff(p.x - q.x, p.y - q.y, p.z - q.z, p.w - q.w);
	return QuaternionMultiply(p, QuaternionDot(sum, sum) < QuaternionDot(diff, diff) ? -q : q);
}

Quaternion QuaternionInvert(const Quaternion& q)
{
	const float lengthSqr = QuaternionDot(q, q);
	if (lengthSqr == 0.0f)
		return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
	const float inv = 1.0f / lengthSqr;
	return Quaternion(-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv);
}

Vector NormalizedOrZero(const Vector& v)
{
	const float length = v.Length();
	return length > 0.0f ? v / length : Vector(0.0f, 0.0f, 0.0f);
}

Quaternion OrientationFromAimAndUp(const Vector& aim, const Vector& up)
{
	const Vector x = NormalizedOrZero(aim);
	const Vector z = NormalizedOrZero(up - x * DotProduct(up, x));
	const Vector y = NormalizedOrZero(CrossProduct(z, x));
	Quaternion q(y.z - z.y, z.x - x.z, x.y - y.x, 1.0f + x.x + y.y + z.z);
	if (QuaternionDot(q, q) > 1.1920929e-7f)
	{
		QuaternionNormalize(q);
		return q;
	}
	// Near a half turn the shortcut loses its precision: the general conversion of the basis.
	matrix3x4_t basis;
	MatrixFromAxesAndOrigin(Vector(0.0f, 0.0f, 0.0f), x, y, z, basis);
	return Matrix3x4ToQuaternion(basis);
}

Vector RotateDirectionRemovingScale(const Vector& v, const matrix3x4_t& m)
{
	const Vector rotated = Matrix3x4RotateVector(m, v);
	const float volume = m.GetColumn(0).Length() * m.GetColumn(1).Length() * m.GetColumn(2).Length();
	const float scale = std::cbrt(volume);
	// A matrix that flattens space has no scale to take out.
	return scale > 0.0f && std::isfinite(scale) ? rotated / scale : rotated;
}

Quaternion RotationWithoutScale(const matrix3x4_t& m)
{
	matrix3x4_t unit;
	SplitMatrixScale(m, unit);
	return Matrix3x4ToQuaternion(unit);
}
