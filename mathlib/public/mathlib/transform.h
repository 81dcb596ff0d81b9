// A placement: position with a uniform scale, and a rotation. p maps to position + scale * rotate(q, p).
#pragma once

#include <mathlib/quaternion.h>

class alignas(16) CTransform
{
public:
	constexpr CTransform() = default;
	constexpr CTransform(const Vector& position, float scale, const Quaternion& orientation)
		: m_vPosition(position), m_flScale(scale), m_orientation(orientation)
	{
	}

	Vector TransformPoint(const Vector& p) const;
	constexpr bool operator==(const CTransform&) const = default;

	// Two four-lane values: (position, scale) and the quaternion.
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	float m_flScale = 1.0f;
	Quaternion m_orientation;
};

// Position 0, scale 1, rotation (0, 0, 0, 1).
extern const CTransform g_IdentityTransform;

CTransform ComposeTransforms(const CTransform& parent, const CTransform& child);
CTransform InvertTransform(const CTransform& t);
// Scale is the largest axis length; rotation from the unit axes.
void TransformFromAxesAndOrigin(CTransform& out, const Vector& xAxis, const Vector& yAxis, const Vector& zAxis,
								const Vector& origin);
// Rotation (axis * sin(a/2), cos(a/2)) with the axis as given; a zero axis or angle gives the identity.
void TransformFromAxisAngle(CTransform& out, const Vector& axis, float degrees);
