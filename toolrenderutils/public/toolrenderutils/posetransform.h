// The 32-byte transform of bones and attachments: a position, a uniform scale in the fourth float, then the
// rotation quaternion x, y, z, w.
#pragma once

#include <mathlib/vector.h>

struct PoseTransform_t
{
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	float m_flScale = 1.0f;
	float m_Rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};

	static PoseTransform_t Identity() { return PoseTransform_t(); }
};
static_assert(sizeof(PoseTransform_t) == 32);
