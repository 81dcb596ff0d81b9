/*
 * Applies, combines, inverts and builds transforms made of a rotation, one uniform scale and a
 * position. A point is rotated, scaled and then moved, and the composition and inverse formulas
 * depend on that order.
 */
#include <mathlib/mathconst.h>
#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>

Vector CTransform::TransformPoint(const Vector& p) const
{
	return m_vPosition + QuaternionRotate(m_orientation, p) * m_flScale;
}

// The result applies child first, then parent, so the child's position is rotated and scaled by
// the parent.
CTransform ComposeTransforms(const CTransform& parent, const CTransform& child)
{
	CTransform out;
	out.m_vPosition = parent.m_vPosition + QuaternionRotate(parent.m_orientation, child.m_vPosition) * parent.m_flScale;
	out.m_flScale = parent.m_flScale * child.m_flScale;
	const Quaternion& p = parent.m_orientation;
	Quaternion c = child.m_orientation;
	const Quaternion sum(p.x + c.x, p.y + c.y, p.z + c.z, p.w + c.w);
	const Quaternion diff(p.x - c.x, p.y - c.y, p.z - c.z, p.w - c.w);
	// A quaternion and its negation are the same rotation. The sum is shorter than the difference
	// when the dot product is negative, and flipping c then changes only the sign of the product.
	if (QuaternionDot(sum, sum) < QuaternionDot(diff, diff))
		c = -c;
	out.m_orientation = QuaternionMultiply(p, c);
	// Renormalizing keeps rounding errors from building up over long chains.
	QuaternionNormalize(out.m_orientation);
	return out;
}

CTransform InvertTransform(const CTransform& t)
{
	CTransform out;
	const Quaternion conj = QuaternionConjugate(t.m_orientation);
	float len = std::sqrt(QuaternionDot(conj, conj));
	if (len == 0.0f)
		len = kFloatEpsilon;
	const Quaternion q(conj.x / len, conj.y / len, conj.z / len, conj.w / len);
	out.m_orientation = q;
	if (t.m_flScale == 1.0f)
	{
		out.m_vPosition = -QuaternionRotate(conj, t.m_vPosition);
		out.m_flScale = 1.0f;
	}
	else
	{
		// A zero scale is replaced to avoid dividing by zero. With scale 2, position (4, 0, 0) and
		// no rotation, the inverse has scale 0.5 and position (-2, 0, 0).
		const float scale = t.m_flScale != 0.0f ? t.m_flScale : kFloatEpsilon;
		out.m_flScale = 1.0f / scale;
		out.m_vPosition = -QuaternionRotate(q, t.m_vPosition) * out.m_flScale;
	}
	return out;
}

void TransformFromAxesAndOrigin(CTransform& out, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
								const Vector& origin)
{
	matrix3x4_t m, unit;
	MatrixFromAxesAndOrigin(origin, xAxis, yAxis, zAxis, m);
	const Vector scale = SplitMatrixScale(m, unit);
	out.m_orientation = Matrix3x4ToQuaternion(unit);
	out.m_vPosition = origin;
	// Only one scale can be stored, so the largest of the three is kept.
	out.m_flScale = std::max(scale.x, std::max(scale.y, scale.z));
}

void TransformFromAxisAngle(CTransform& out, const Vector& axis, float degrees)
{
	out.m_vPosition = Vector(0, 0, 0);
	out.m_flScale = 1.0f;
	if ((axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) || degrees == 0.0f)
	{
		out.m_orientation = Quaternion();
		return;
	}
	// The axis is used as given, so it must have unit length for a unit quaternion. 90 degrees
	// about Z gives about (0, 0, 0.707, 0.707).
	const float half = degrees * kDegToRad * 0.5f;
	const float s = std::sin(half);
	out.m_orientation = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}
