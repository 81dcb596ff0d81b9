/*
 * Evaluates a Hermite curve and aims joints along it. ComputeSplineJointOrientation picks an up
 * hint in world space, moves hint and target into the parent's space, and hands both to
 * SplineAimQuaternion, which maps local Y to the aim direction and Z to the up side.
 */
#include <mathlib/mathconst.h>
#include <mathlib/splinejoint.h>
#include <mathlib/vectorbasis.h>

#include <cmath>

Vector EvalHermiteSpline(const Vector& p0, const Vector& p1, const Vector& t0, const Vector& t1, float s)
{
	const float s2 = s * s, s3 = s2 * s;
	// h0 falls from 1 to 0 as s goes from 0 to 1, so the curve starts at p0 and ends at p1.
	const float h0 = 2.0f * s3 - 3.0f * s2 + 1.0f;
	return p0 * h0 + p1 * (1.0f - h0) + t0 * (s3 - 2.0f * s2 + s) + t1 * (s3 - s2);
}

void ComputeSplineJointOrientation(Quaternion& out, const Vector& target, const CTransform& parent, const Vector& up,
								   const Vector& jointPos, const CTransform* reference, int mode)
{
	const CTransform parentInv = InvertTransform(parent);
	Vector hint = up;
	switch (mode)
	{
	case SPLINE_UP_AS_GIVEN:
		break;
	case SPLINE_UP_TOWARDS_REFERENCE:
		// jointPos is in parent space and must become a world position before the subtraction.
		if (reference)
			hint = NormalizedVector(reference->m_vPosition - parent.TransformPoint(jointPos));
		break;
	case SPLINE_UP_PARENT_ROTATION:
		hint = QuaternionRotate(parent.m_orientation, up);
		break;
	default:
		if (reference)
			hint = QuaternionRotate(reference->m_orientation, up);
		break;
	}
	const Vector localHint = QuaternionRotate(parentInv.m_orientation, hint);
	const Vector dir = NormalizedVector(parentInv.TransformPoint(target) - jointPos);
	out = SplineAimQuaternion(dir, localHint);
}

Quaternion SplineAimQuaternion(const Vector& forward, const Vector& up)
{
	const Vector f = NormalizedVector(forward);
	const Vector u = NormalizedVector(up - f * up.Dot(f));
	const Vector s = NormalizedVector(f.Cross(u));
	matrix3x4_t m;
	MatrixFromAxesAndOrigin(Vector(0, 0, 0), s, f, u, m);
	// These terms are 4w times the wanted quaternion, so normalising suffices while w is not close
	// to zero.
	Quaternion e(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1], 1.0f + m[0][0] + m[1][1] + m[2][2]);
	const float lenSqr = QuaternionDot(e, e);
	if (lenSqr > kFloatEpsilon)
	{
		const float inv = 1.0f / std::sqrt(lenSqr);
		return Quaternion(e.x * inv, e.y * inv, e.z * inv, e.w * inv);
	}
	// About a half turn: 1 + trace vanishes, so take the largest-diagonal branch of the matrix conversion.
	return Matrix3x4ToQuaternion(m);
}
