// The 32-byte transform of bones and attachments: position, uniform scale in the fourth float, rotation quaternion
// (x, y, z, w). P ∘ L is ComposeTransforms (parent, local); identity is position 0, scale 1, rotation (0, 0, 0, 1).
#pragma once

#include <mathlib/transform.h>

#include <cmath>

using PoseTransform_t = CTransform;
static_assert(sizeof(PoseTransform_t) == 32, "pose transforms are 32 bytes");

// Whether every float of the transform is a finite number: poses that come with files may hold others.
inline bool IsFiniteTransform(const PoseTransform_t& t)
{
	return std::isfinite(t.m_vPosition.x) && std::isfinite(t.m_vPosition.y) && std::isfinite(t.m_vPosition.z) &&
		std::isfinite(t.m_flScale) && std::isfinite(t.m_orientation.x) && std::isfinite(t.m_orientation.y) &&
		std::isfinite(t.m_orientation.z) && std::isfinite(t.m_orientation.w);
}
